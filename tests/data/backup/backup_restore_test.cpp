/*
 * Restoring a backup replaces the rows of a database as a whole while some settings of the
 * computer stay, and wiping goes back to the starting rows. The tests run both on SQLite databases
 * and read the result with plain queries. Most backups come from filling a source database,
 * exporting it and decoding the bytes, so the restored data has passed through the codec. The last
 * two tests are a pair: the parent starts this same program as a child that restores in a loop,
 * kills it and checks the database file left behind.
 */
#include "../schema_test_support.h"
#include "data/backup/backup_codec.h"
#include "data/backup/backup_restore.h"
#include "data/sync/change_tracking.h"
#include "data/tables/table_ops.h"
#include "support/backup_year.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace brevalo;
using namespace brevalo::schema_test;

namespace {

const QDateTime kExportTime(QDate(2025, 1, 31), QTime(17, 5, 9, 123), Qt::UTC);

// The default size gives 2 × 3 = 6 students, each with a photo, which the counts in the tests rely
// on.
BackupData yearBackup(const test::YearSize& size = {
                          .groups = 2, .studentsPerGroup = 3, .activitiesPerGroup = 2, .photoBytes = 50}) {
    SchemaDb source;
    test::fillYear(*source, size);
    // The old lastBackupAt is there to be overridden: after a restore the setting must show the
    // export time, not 2020.
    executeSql(*source,
               QStringLiteral("INSERT INTO settings (key, value) VALUES ('themePreference', 'dark'), "
                              "('lastBackupAt', '2020-01-01T00:00:00')"));
    // A file may carry keys that never travel; a restore must still ignore them.
    QByteArray bytes = exportBackup(*source, kExportTime);
    BackupData data = decodeBackup(bytes);
    // Added after decoding, so restoreBackup has to drop these itself, whatever the export left
    // out. The theme 'light' differs from the source's 'dark' and the target's 'system', so the
    // value found afterwards tells where it came from.
    data.rowsOf<SettingEntry>() << SettingEntry{QStringLiteral("syncAccount"), QStringLiteral("a@b.cat")}
                                << SettingEntry{QStringLiteral("deviceId"), QStringLiteral("altre")}
                                << SettingEntry{QStringLiteral("themePreference"), QStringLiteral("light")};
    return data;
}

QString setting(Db& db, const QString& key) {
    auto st = db.prepare(QStringLiteral("SELECT value FROM settings WHERE key = ?"));
    bindAll(st, {key});
    return st.executeStep() ? QString::fromUtf8(st.getColumn(0).getText()) : QStringLiteral("<none>");
}

} // namespace

TEST(BackupRestoreTest, ReplacesEveryRowAndKeepsOnlyThisComputersSettings) {
    const BackupData data = yearBackup();
    SchemaDb s;
    Db& db = *s;
    const QString device = setting(db, "deviceId");
    // Three groups here against two in the backup let the group count tell a replacement from a
    // merge.
    test::fillYear(db, {.groups = 3, .studentsPerGroup = 2, .activitiesPerGroup = 1, .photoBytes = 10});
    executeSql(db, QStringLiteral("INSERT INTO settings (key, value) VALUES ('themePreference', 'system'), "
                                  "('localBackupDir', '/media/usb'), ('syncAccount', 'meu@x.cat'), "
                                  "('onboardingDone', 'true'), ('autoBackupAt', '2025-01-01T00:00:00Z'), "
                                  "('handoverNotes.9.2024', 'meves')"));
    restoreBackup(db, data);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM \"groups\""), 2);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM students"), 6);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM student_photos"), 6);
    EXPECT_EQ(column(db, "SELECT name FROM \"groups\" ORDER BY id"), (QStringList{"1r ESO A", "2r ESO B"}));
    EXPECT_EQ(setting(db, "deviceId"), device);
    EXPECT_EQ(setting(db, "themePreference"), "system");
    EXPECT_EQ(setting(db, "localBackupDir"), "/media/usb");
    EXPECT_EQ(setting(db, "onboardingDone"), "true");
    // Neither account survives, the computer's own or the one in the file.
    EXPECT_EQ(setting(db, "syncAccount"), "<none>");
    EXPECT_EQ(setting(db, "autoBackupAt"), "<none>");
    // Without the third argument of restoreBackup the computer's notes go too, and only those in
    // the file remain.
    EXPECT_EQ(setting(db, "handoverNotes.9.2024"), "<none>");
    EXPECT_EQ(setting(db, "handoverNotes.1.2025"), "Notes del fitxer");
    EXPECT_EQ(setting(db, "lastBackupAt"), "2025-01-31T17:05:09.123Z");
    EXPECT_EQ(setting(db, "teacherName"), "Núria 👩‍🏫 Puig");
    EXPECT_FALSE(isSyncApplying(db));

    // The same file again gives the same rows.
    const QStringList grades =
        column(db, "SELECT id || ':' || IFNULL(score, 'null') FROM grades ORDER BY id");
    // The ids are already in the database by now, so the second restore has to clear them before
    // it inserts.
    restoreBackup(db, data);
    EXPECT_EQ(column(db, "SELECT id || ':' || IFNULL(score, 'null') FROM grades ORDER BY id"), grades);
}

TEST(BackupRestoreTest, KeepingDeviceNotesPrefersThisComputersText) {
    BackupData data = yearBackup();
    data.rowsOf<SettingEntry>() << SettingEntry{QStringLiteral("handoverNotes.9.2024"),
                                                QStringLiteral("del fitxer")};
    SchemaDb s;
    executeSql(*s,
               QStringLiteral("INSERT INTO settings (key, value) VALUES ('handoverNotes.9.2024', 'meves')"));
    // With true, 'meves' wins over 'del fitxer' under the same key, while notes that only the file
    // has still come in.
    restoreBackup(*s, data, true);
    EXPECT_EQ(setting(*s, "handoverNotes.9.2024"), "meves");
    EXPECT_EQ(setting(*s, "handoverNotes.1.2025"), "Notes del fitxer");
}

TEST(BackupRestoreTest, AFailingRestoreChangesNothing) {
    BackupData data = yearBackup();
    data.rowsOf<Student>() << data.rowsOf<Student>().first(); // the same id twice
    SchemaDb s;
    test::fillYear(*s, {.groups = 1, .studentsPerGroup = 2, .activitiesPerGroup = 1, .photoBytes = 10});
    const QStringList before = column(*s, "SELECT first_name FROM students ORDER BY id");
    try {
        restoreBackup(*s, data);
        // FAIL returns from the test, so the checks below run only after a BackupException was
        // caught.
        FAIL() << "no failure";
    } catch (const BackupException& e) {
        EXPECT_EQ(e.kind(), BackupError::restoreFailed);
        // The error underneath stays reachable through the restoreFailed that wraps it.
        EXPECT_TRUE(e.cause());
    }
    // The old names and the 2 old photos must still be there, not the backup's 6.
    EXPECT_EQ(column(*s, "SELECT first_name FROM students ORDER BY id"), before);
    EXPECT_EQ(integer(*s, "SELECT count(*) FROM student_photos"), 2);
    // The flag has to be down after a failure as well, not only after a restore that succeeds.
    EXPECT_FALSE(isSyncApplying(*s));
}

TEST(BackupRestoreTest, RowsDeletedSinceTheBackupComeBackNewerThanTheirDeletion) {
    SchemaDb s;
    Db& db = *s;
    test::fillYear(db, {.groups = 2, .studentsPerGroup = 2, .activitiesPerGroup = 1, .photoBytes = 0});
    const BackupData data = decodeBackup(exportBackup(db, kExportTime));
    const qint64 kept = integer(db, "SELECT sync_updated_at FROM \"groups\" WHERE id = 2");
    // One hour ahead, in milliseconds, so stamping restored rows with the current time would leave
    // them older than their deletion.
    const qint64 deletedAt = QDateTime::currentMSecsSinceEpoch() + 3'600'000; // a clock ahead of this one
    db.exec("DELETE FROM \"groups\" WHERE id = 1");
    // Runs before the term's tombstone is added, so that one keeps its own time of 5.
    db.exec(QStringLiteral("UPDATE sync_tombstones SET deleted_at = %1").arg(deletedAt));
    // A default term's tombstone whose term the file lacks stays.
    db.exec("INSERT INTO sync_tombstones VALUES ('terms', 'term-default-2030-31-0', 5)");
    restoreBackup(db, data);
    EXPECT_GE(integer(db, "SELECT sync_updated_at FROM \"groups\" WHERE id = 1"), deletedAt + 1);
    // The row that came back counts as a change made by this computer.
    EXPECT_EQ(text(db, "SELECT sync_device FROM \"groups\" WHERE id = 1"),
              text(db, "SELECT value FROM settings WHERE key = 'deviceId'"));
    // Group 2 was never deleted, so it keeps the time it had in the backup: only rows with a
    // tombstone get a new one.
    EXPECT_EQ(integer(db, "SELECT sync_updated_at FROM \"groups\" WHERE id = 2"), kept);
    EXPECT_EQ(column(db, "SELECT sync_key FROM sync_tombstones"), QStringList{"term-default-2030-31-0"});
}

TEST(BackupRestoreTest, APhotoWithoutMetadataIsDatedAtTheRestore) {
    BackupData data = yearBackup();
    const qint64 id = data.photos.firstKey();
    // Only the metadata goes; the photo's bytes stay in the backup and must still be restored.
    data.photoMeta.remove(id);
    SchemaDb s;
    // Whole seconds, as in updated_at, so a restore within the same second gives an equal value
    // and the check needs >=.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    restoreBackup(*s, data);
    EXPECT_GE(
        integer(*s, QStringLiteral("SELECT updated_at FROM student_photos WHERE student_id = %1").arg(id)),
        before);
    // Photos that still have their metadata keep the date from the backup.
    EXPECT_EQ(integer(*s, "SELECT count(*) FROM student_photos WHERE updated_at = 1760000001"), 2);
}

TEST(BackupRestoreTest, WipingLeavesAFreshStartWithThisComputersSettings) {
    SchemaDb s;
    Db& db = *s;
    const QString device = setting(db, "deviceId");
    test::fillYear(db, {.groups = 1, .studentsPerGroup = 2, .activitiesPerGroup = 1, .photoBytes = 10});
    executeSql(db, QStringLiteral("INSERT INTO settings (key, value) VALUES ('themePreference', 'dark'), "
                                  "('onboardingDone', 'true'), ('syncAccount', 'a@b.cat')"));
    // Leaves a tombstone, so the zero expected after the wipe proves that something was cleared.
    db.exec("DELETE FROM students WHERE id = 1");
    ASSERT_GT(integer(db, "SELECT count(*) FROM sync_tombstones"), 0);
    wipeAllData(db, QDateTime(QDate(2025, 10, 1), QTime(9, 0)));
    EXPECT_EQ(integer(db, "SELECT count(*) FROM students"), 0);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM student_photos"), 0);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM sync_tombstones"), 0);
    // The wipe does not leave these tables empty: it puts back 3 terms and 6 point reasons to
    // start from.
    EXPECT_EQ(integer(db, "SELECT count(*) FROM terms"), 3);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM point_reasons"), 6);
    // onboardingDone goes here although a restore keeps it, so a wiped program starts as new.
    EXPECT_EQ(column(db, "SELECT key FROM settings ORDER BY key"),
              (QStringList{"deviceId", "themePreference"}));
    EXPECT_EQ(setting(db, "deviceId"), device);
}

// The child side of the next test: restores two backups in turn until it is killed.
TEST(BackupRestoreTest, ChildRestoresUntilKilled) {
    const QByteArray folder = qgetenv("BREVALO_RESTORE_CHILD");
    // The parent sets the variable for its child alone; in a normal run it is empty and the
    // endless loop below is never reached.
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of RestoreKilledMidwayLeavesEitherWholeBackup";
    Db db(QString::fromUtf8(folder) + QStringLiteral("/notara.sqlite"));
    openSchema(db);
    const auto read = [&](const char* name) {
        QFile file(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name));
        file.open(QIODevice::ReadOnly);
        return decodeBackup(file.readAll());
    };
    const BackupData a = read("a.brevalo");
    const BackupData b = read("b.brevalo");
    for (int round = 0;; ++round) {
        // Even rounds restore b and odd rounds a, so each round replaces the other backup's rows.
        restoreBackup(db, round % 2 ? a : b);
        // By round 2 the order was b, a, b. Both backups have been in the database by the time the
        // parent sees the file, so a kill can't find it still empty.
        if (round == 2) {
            QFile ready(QString::fromUtf8(folder) + QStringLiteral("/ready"));
            ready.open(QIODevice::WriteOnly);
        }
    }
}

TEST(BackupRestoreTest, RestoreKilledMidwayLeavesEitherWholeBackup) {
    test::TempDir dir;
    const auto writeBackup = [&](const char* name, int groups) {
        SchemaDb source;
        test::fillYear(
            *source, {.groups = groups, .studentsPerGroup = 25, .activitiesPerGroup = 30, .photoBytes = 500});
        QFile file(dir.file(QLatin1String(name)));
        file.open(QIODevice::WriteOnly);
        file.write(exportBackup(*source, kExportTime));
    };
    // The sizes differ in every count checked later: 4 groups give 100 students and 3000 grades, 7
    // give 175 and 5250.
    writeBackup("a.brevalo", 4);
    writeBackup("b.brevalo", 7);
    {
        // Creates the schema, then the scope closes this connection before the child opens the
        // same file.
        Db db(dir.file(QStringLiteral("notara.sqlite")));
        openSchema(db);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BREVALO_RESTORE_CHILD"), dir.path());
    child.setProcessEnvironment(env);
    // Runs this same test program again, with the filter narrowed to the child's test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=BackupRestoreTest.ChildRestoresUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(test::pumpUntil([&] { return QFile::exists(dir.file(QStringLiteral("ready"))); }, 120000));
    // The child spends nearly all its time inside a restore's transaction: the kill lands in one.
    ::kill(pid_t(child.processId()), SIGKILL);
    // The child must be gone before the file is opened again, since a live process could still
    // hold locks or write.
    ASSERT_TRUE(child.waitForFinished(30000));

    Db db(dir.file(QStringLiteral("notara.sqlite")));
    // SIGKILL gave the child no chance to roll back, so SQLite's own recovery has to discard the
    // unfinished transaction here.
    openSchema(db);
    EXPECT_EQ(text(db, "PRAGMA integrity_check"), "ok");
    const qint64 groups = integer(db, "SELECT count(*) FROM \"groups\"");
    // The group count tells which backup won; the counts below must then all belong to that same
    // one.
    ASSERT_TRUE(groups == 4 || groups == 7) << groups;
    EXPECT_EQ(integer(db, "SELECT count(*) FROM students"), groups * 25);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM grades"), groups * 25 * 30);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM student_photos"), groups * 25);
    EXPECT_FALSE(isSyncApplying(db));
}
