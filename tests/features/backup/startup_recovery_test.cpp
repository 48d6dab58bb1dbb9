/*
 * Starts the app over a database file that cannot be opened and works through the recovery screen:
 * restoring the newest automatic backup, refusing a file that is not a backup, and undoing a
 * restore that fails. The fixture puts garbage in place of the closed database and points
 * StartupFolders at its own folders; its tests then create NotaraApp and wait for the
 * "startup-failure" frame. Results are checked on disk as well as on screen: the garbage must be
 * kept in a "notara-apartada-*" file after a success and be back in notara.sqlite after a failure.
 * The last test checks only the wording of failures.
 */
#include "data/backup/backup_codec.h"
#include "data/database_files.h"
#include "features/backup/backup_test_support.h"
#include "features/backup/startup_recovery_screen.h"
#include "features/sync/sync_controllers.h"
#include "shell/app.h"
#include "support/backup_year.h"
#include "support/task_wait.h"
#include "support/temp_dir.h"
#include "ui/error_reporting.h"

#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// A backup of a small year, as a file's bytes; `unwritable` makes one that decodes but cannot be written.
QByteArray yearBackupBytes(const QDateTime& at, bool unwritable = false) {
    // Declared before the database, so the connection is closed before the folder is removed.
    test::TempDir dir;
    Db db(dir.file(QStringLiteral("notara.sqlite")));
    openSchema(db);
    test::fillYear(db, {.groups = 1, .studentsPerGroup = 4, .activitiesPerGroup = 1, .photoBytes = 100});
    if (unwritable) { // Grades of students that are not there: the restore cannot write them.
        // With enforcement on, SQLite could reject the update. Switched off, it leaves grades
        // pointing at missing students: a student_id of 1 becomes 1000000.
        db.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db.exec(QStringLiteral("UPDATE grades SET student_id = student_id + 999999"));
    }
    return exportBackup(db, at);
}

class StartupRecoveryTest : public ::testing::Test {
protected:
    test::ScopeFixture f;
    test::TempDir backups;
    test::FakeNativeServices native;
    // Kept as a member so that the tests can compare the file byte for byte with what was written
    // here.
    QByteArray broken = QByteArray("això no és una base de dades").repeated(200);

    void SetUp() override {
        // The database file is garbage: opening it fails.
        QFuture<void> closing = f.scope->closeDatabase();
        // Closing has to finish before the file is overwritten, and the scope is invalidated only
        // after that, so the next opening meets the garbage.
        test::pumpUntil([&] { return closing.isFinished(); });
        test::writeFile(f.folder() + QStringLiteral("/notara.sqlite"), broken);
        f.scope->invalidateDatabase();
        StartupFolders& folders = f.scope->local<StartupFolders>();
        folders.databaseFolder = [folder = f.folder()]() -> std::optional<QString> { return folder; };
        folders.defaultBackupFolder = [folder = backups.path()] { return folder; };
    }
    // Lists the database files that a restore has moved out of the way; an empty list means that
    // none is left in the folder.
    QStringList setAside() {
        return QDir(f.folder()).entryList({QStringLiteral("notara-apartada-*.sqlite")}, QDir::Files);
    }
};

} // namespace

TEST_F(StartupRecoveryTest, TheNewestAutomaticBackupRestoresInPlaceOfTheBrokenData) {
    const QDateTime base(QDate(2026, 11, 1), QTime(10, 0), Qt::UTC);
    for (int i = 0; i < 5; ++i)
        test::writeFile(backups.file(autoBackupName(base.addDays(i), QStringLiteral("abc"))),
                        yearBackupBytes(base.addDays(i)));
    NotaraApp root(*f.scope);
    root.resize(900, 700);
    root.show();
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("startup-failure"); }));
    auto* screen = root.findChild<StartupRecoveryScreen*>();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->autoBackupsLoaded(); }));
    // Five copies were written, from 1 to 5 November, and the list holds four, newest first: i = 4
    // (5 November) down to i = 1 (2 November). The copy of 1 November is left out.
    ASSERT_EQ(screen->autoBackups().size(), 4);
    EXPECT_EQ(screen->autoBackups().first().time, base.addDays(4));
    EXPECT_EQ(screen->autoBackups().last().time, base.addDays(1));

    test::pumpUntil([&] {
        return test::visibleChild<QWidget>(screen, QStringLiteral("startup-auto-backups")) != nullptr;
    });
    // Each row's object name ends in the file name of its backup, so the newest one can be picked
    // without relying on the order of the widgets.
    QWidget* newest = test::visibleChild<QWidget>(screen, QStringLiteral("startup-backup-") +
                                                              screen->autoBackups().first().name);
    ASSERT_TRUE(newest);
    test::click(newest, QStringLiteral("backup-entry-restore"));
    QDialog* confirm = test::waitForDialog(QStringLiteral("confirm-dialog"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->findChild<QPushButton*>(QStringLiteral("confirm-ok"))->text(),
              QStringLiteral("Restaura la còpia"));
    test::click(confirm, QStringLiteral("confirm-ok"));
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("routed-app"); }));
    auto counting = f.db().run([](Db& db) {
        auto st = db.prepare(QStringLiteral("SELECT count(*) FROM students"));
        st.executeStep();
        return st.getColumn(0).getInt64();
    });
    // The backup was filled with one group of four students, so a count of four shows that its
    // rows are in the database now open.
    EXPECT_EQ(test::await(counting), 4);
    ASSERT_EQ(setAside().size(), 1);
    QFile kept(f.folder() + QLatin1Char('/') + setAside().first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), broken);
}

TEST_F(StartupRecoveryTest, AFailedRestorePutsTheBrokenFilesBackAndSaysSo) {
    NotaraApp root(*f.scope);
    root.show();
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("startup-failure"); }));
    auto* screen = root.findChild<StartupRecoveryScreen*>();
    ASSERT_TRUE(screen);

    // Not a backup: said, nothing touched.
    const QString text = backups.file(QStringLiteral("nota.txt"));
    test::writeFile(text, "hola");
    native.openAnswer = text;
    test::click(screen, QStringLiteral("startup-restore-file"));
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* messenger = screen->findChild<SnackMessenger*>();
        return messenger && messenger->current() &&
               messenger->current()->text() ==
                   QStringLiteral("Aquest fitxer no és una còpia de Brevalo. No s'ha canviat res.");
    }));
    // The refusal comes before any file is moved, so no set-aside copy may exist.
    EXPECT_TRUE(setAside().isEmpty());

    // A backup that cannot be written: the broken file comes back under its own name.
    const QString bad = backups.file(QStringLiteral("dolenta.brevalo"));
    test::writeFile(bad, yearBackupBytes(QDateTime::currentDateTime(), true));
    native.openAnswer = bad;
    test::click(screen, QStringLiteral("startup-restore-file"));
    QDialog* confirm = test::waitForDialog(QStringLiteral("confirm-dialog"));
    ASSERT_TRUE(confirm);
    test::click(confirm, QStringLiteral("confirm-ok"));
    ASSERT_TRUE(test::pumpUntil([&] {
        // The screen is looked up from the root on every try, because a failed restore may end in
        // a newly made recovery screen with its own messenger.
        auto* s = root.findChild<StartupRecoveryScreen*>();
        auto* messenger = s ? s->findChild<SnackMessenger*>() : nullptr;
        const QString text = messenger && messenger->current() ? messenger->current()->text() : QString();
        // The refusal shown earlier also ends in "No s'ha canviat res.", so it is told apart by
        // its beginning; otherwise a message left from the first half could end the wait too soon.
        const bool kindText = text.endsWith(QStringLiteral("No s'ha canviat res.")) &&
                              !text.startsWith(QStringLiteral("Aquest fitxer"));
        return kindText || text.endsWith(QStringLiteral("Les dades d'abans tornen a ser on eren."));
    }));
    EXPECT_TRUE(setAside().isEmpty());
    QFile back(f.folder() + QStringLiteral("/notara.sqlite"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), broken);
    EXPECT_EQ(root.shownFrame(), QStringLiteral("startup-failure"));

    // The program ending here has nothing to send: no sync is made only to flush as it closes.
    QFuture<void> flushing = flushSyncBeforeExit(*f.scope);
    // Checked without pumping events: the future must already be finished when it is returned.
    EXPECT_TRUE(flushing.isFinished());
    EXPECT_FALSE(f.scope->hasLocal<SyncControllers>());
    EXPECT_TRUE(f.log().recentEntries().filter(QStringLiteral("sincronia")).isEmpty())
        << f.log().recentEntries().join('\n').toStdString();
}

TEST(StartupRestoreFailedMessage, NamesAKnownCauseOrTheKind) {
    // Failures are passed as exception pointers, so exceptions of unrelated types can go through
    // the same function.
    const auto message = [](std::exception_ptr failure) {
        return startupRestoreFailedMessage(catalan(), failure);
    };
    // A known backup error has a complete sentence of its own, compared whole. The file system
    // failure below is checked only by its opening words, as the rest depends on the kind of
    // failure.
    EXPECT_EQ(message(std::make_exception_ptr(BackupException(BackupError::corrupt))),
              QStringLiteral("El fitxer està malmès o incomplet. No s'ha canviat res."));
    EXPECT_TRUE(message(std::make_exception_ptr(FileSystemFailure(QStringLiteral("x"), QStringLiteral("/a"))))
                    .startsWith(QStringLiteral("No s'ha pogut restaurar la còpia: ")));
}

} // namespace brevalo
