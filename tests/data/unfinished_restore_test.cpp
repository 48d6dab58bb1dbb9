// A restore that replaces the database is marked as begun until the new database is whole, so
// that whatever stops it half way (a kill, a power cut) the next opening puts the old one back.
#include "base/app_error.h"
#include "data/app_database.h"
#include "data/connection_native.h"
#include "data/database_files.h"
#include "data/db.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace brevalo;
using namespace std::chrono_literals;

namespace {

// A failed open ends only this helper: the test is marked as failed but its caller goes on. The
// file is closed on return, so the bytes are written before the next step looks at the folder.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The marker text lets a comparison tell a missing file from an empty one.
QByteArray read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Hidden files are included so that a leftover marker can't escape notice. The result is sorted by
// name, so expected lists have to be in that order.
QStringList listing(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A fixed moment makes the name of the copy predictable: 5 March 2025, 9:07:03 becomes
// 20250305-090703 in the stem below, with leading zeros.
const QDateTime kBegun(QDate(2025, 3, 5), QTime(9, 7, 3));
const QString kAside = "notara-apartada-20250305-090703";

} // namespace

// Each way a restore can stop leaves the folder as it was before the restore began.
TEST(UnfinishedRestore, TheNextOpeningPutsTheOldDatabaseBack) {
    struct Case {
        const char* stoppedWhere;
        std::function<void(const QString& folder)> stop;
        QStringList expected; // the folder afterwards
    };
    const auto file = [](const QString& folder, const QString& name) { return QDir(folder).filePath(name); };
    const std::vector<Case> cases = {
        {"before anything moved",
         [&](const QString& folder) {
             write(file(folder, "notara.sqlite"), "old");
             write(file(folder, "notara.sqlite-wal"), "old wal");
             // The marker is complete but no copy exists under the name it holds. The files in
             // place are then still the old ones and must not be deleted as half restored.
             write(file(folder, QString(kRestoreMarkerFileName)), (kAside + "\n").toUtf8());
         },
         {"notara.sqlite", "notara.sqlite-wal"}},
        {"while its marker was being written",
         [&](const QString& folder) {
             write(file(folder, "notara.sqlite"), "old");
             // Nine characters, "notara-ap", without the closing line break: a marker cut short.
             // It can't lead to a copy, so undoing must drop it and keep the database where it is.
             write(file(folder, QString(kRestoreMarkerFileName)), kAside.left(9).toUtf8());
         },
         {"notara.sqlite"}},
        {"half way through setting aside (a companion moved, the main file not yet)",
         [&](const QString& folder) {
             write(file(folder, "notara.sqlite"), "old");
             // Only the companion has been set aside, so the main file in place is still the old
             // one. It has to stay, and its companion has to come back beside it.
             write(file(folder, kAside + ".sqlite-wal"), "old wal");
             write(file(folder, QString(kRestoreMarkerFileName)), (kAside + "\n").toUtf8());
         },
         {"notara.sqlite", "notara.sqlite-wal"}},
        {"while the new database was being written",
         [&](const QString& folder) {
             write(file(folder, "notara.sqlite"), "old");
             write(file(folder, "notara.sqlite-wal"), "old wal");
             // Here the real call moves the files, so what is written next is new. The -shm file
             // had no old counterpart and must be gone afterwards.
             ASSERT_EQ(beginRestore(folder, kBegun), kAside);
             write(file(folder, "notara.sqlite"), "new, half");
             write(file(folder, "notara.sqlite-wal"), "new wal");
             write(file(folder, "notara.sqlite-shm"), "new shm");
         },
         {"notara.sqlite", "notara.sqlite-wal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stoppedWhere);
        test::TempDir dir;
        c.stop(dir.path());
        EXPECT_TRUE(undoUnfinishedRestore(dir.path()));
        EXPECT_EQ(listing(dir.path()), c.expected);
        EXPECT_EQ(read(dir.file("notara.sqlite")), "old");
        // The contents matter as well as the name: a write-ahead log belongs to its own main file,
        // so the new one must not end up beside the old database.
        if (c.expected.contains("notara.sqlite-wal")) {
            EXPECT_EQ(read(dir.file("notara.sqlite-wal")), "old wal");
        }
        EXPECT_FALSE(undoUnfinishedRestore(dir.path())) << "done once, nothing is left to undo";
    }
}

TEST(UnfinishedRestore, AFolderThatHeldNoDatabaseLosesTheHalfRestoredOne) {
    test::TempDir dir;
    write(dir.file("notara.sqlite-wal"), "stale");
    // With no main file there is no copy to name, so the result is empty. The marker is still in
    // force, and undoing clears the folder, stale log included.
    ASSERT_EQ(beginRestore(dir.path(), kBegun), std::nullopt);
    write(dir.file("notara.sqlite"), "new, half");
    write(dir.file("notara.sqlite-wal"), "new wal");
    EXPECT_TRUE(undoUnfinishedRestore(dir.path()));
    EXPECT_TRUE(listing(dir.path()).isEmpty()) << listing(dir.path()).join(' ').toStdString();
}

TEST(UnfinishedRestore, AFinishedRestoreKeepsTheNewDatabase) {
    test::TempDir dir;
    write(dir.file("notara.sqlite"), "old");
    ASSERT_EQ(beginRestore(dir.path(), kBegun), kAside);
    write(dir.file("notara.sqlite"), "restored");
    finishRestore(dir.path());
    EXPECT_FALSE(undoUnfinishedRestore(dir.path()));
    // Finishing removes the marker but keeps the old database under its set-aside name, where it
    // stays until it ages out.
    EXPECT_EQ(listing(dir.path()), QStringList({kAside + ".sqlite", "notara.sqlite"}));
    EXPECT_EQ(read(dir.file("notara.sqlite")), "restored");
}

TEST(UnfinishedRestore, SettingAsideThatFailsLeavesNoMarker) {
    test::TempDir dir;
    write(dir.file("notara.sqlite"), "old");
    // A folder with the copy's name blocks the move. The marker must go when the move fails,
    // because the restore never began and the next opening has nothing to undo.
    ASSERT_TRUE(QDir(dir.path()).mkdir(kAside + ".sqlite")); // in the way of the main file
    EXPECT_THROW(beginRestore(dir.path(), kBegun), FileSystemFailure);
    EXPECT_FALSE(QFile::exists(dir.file(QString(kRestoreMarkerFileName))));
    EXPECT_EQ(read(dir.file("notara.sqlite")), "old");
}

// The start-up clean-up runs beside the opening: while a restore is unfinished it must not take
// the copy that the opening is about to put back, however old its name says it is.
TEST(UnfinishedRestore, NoCopyAgesOutUntilARestoreFinishes) {
    test::TempDir dir;
    const QString older = setAsideStem(kBegun.addDays(-40));
    write(dir.file(older + ".sqlite"), "older");
    write(dir.file("notara.sqlite"), "old");
    ASSERT_EQ(beginRestore(dir.path(), kBegun), kAside);
    // By then the two copies are 45 and 85 days old, both past the 30-day limit. The age alone
    // would delete them, so the zero below comes from the unfinished restore, and the 2 after
    // finishing shows that both were due.
    const QDateTime later = kBegun.addDays(45);
    clearOldSetAsideDatabases([&] { return std::optional<QString>(dir.path()); }, later);
    EXPECT_EQ(deleteSetAsideDatabases(dir.path(), 30 * 24h, later), 0);
    EXPECT_TRUE(QFile::exists(dir.file(kAside + ".sqlite")));
    EXPECT_TRUE(QFile::exists(dir.file(older + ".sqlite")));

    write(dir.file("notara.sqlite"), "restored");
    finishRestore(dir.path());
    EXPECT_EQ(deleteSetAsideDatabases(dir.path(), 30 * 24h, later), 2);
}

// The program's opening is where a killed restore is found: it opens the old database, never the
// half-made one.
TEST(UnfinishedRestore, OpeningTheDatabaseUndoesIt) {
    test::TempDir dir;
    {
        // The inner scope closes the database before beginRestore moves its files; the half-made
        // one below is closed the same way.
        Db old(dir.file("notara.sqlite"));
        old.exec("CREATE TABLE old_data (x INTEGER); INSERT INTO old_data VALUES (42)");
    }
    ASSERT_TRUE(beginRestore(dir.path(), kBegun));
    {
        Db half(dir.file("notara.sqlite"));
        half.exec("CREATE TABLE half_restored (x INTEGER)");
    }
    {
        AppDatabase database(openConnection([&] { return dir.path(); }, {}));
        // The table old_data exists in the old database alone, so opening the half-made one would
        // make this query fail instead of giving 42.
        auto value = database.run([](Db& session) {
            auto st = session.prepare("SELECT x FROM old_data");
            st.executeStep();
            return st.getColumn(0).getInt();
        });
        EXPECT_EQ(value.result(), 42);
        // Waits until the database is closed before the folder is inspected and later removed.
        database.close().waitForFinished();
    }
    EXPECT_FALSE(QFile::exists(dir.file(QString(kRestoreMarkerFileName))));
    // The copy is moved back into place, not duplicated, so its set-aside name is free again.
    EXPECT_FALSE(QFile::exists(dir.file(kAside + ".sqlite")));
}
