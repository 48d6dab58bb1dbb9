/*
 * Drives the backup screen from its buttons down to the rows in the database: making a copy,
 * restoring it, refusing wrong files and cancelling. FakeNativeServices answers the file dialogs,
 * so a test sets saveAnswer or openAnswer before the click and can inspect the recorded requests
 * afterwards. Exports and restores finish later, so each click is followed by a wait for a snack,
 * a dialog or a cleared busy flag before anything is checked. The last two tests do without the
 * fixture and cover the hint that follows the sync and the text of the confirmation.
 */
#include "data/backup/backup_restore.h"
#include "features/backup/backup_files.h"
#include "features/backup/backup_screen.h"
#include "features/backup/backup_test_support.h"
#include "features/groups/home_test_support.h"
#include "features/sync/sync_test_support.h"
#include "support/backup_year.h"
#include "support/task_wait.h"
#include "support/temp_dir.h"
#include "ui/routes.h"

#include <QLabel>
#include <QProcess>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// Opens the screen on a small filled year: 2 groups of 3 students make 6 students, and 2
// activities for each make 12 grades. The window is declared last and reset in TearDown, so it
// goes before the scope, the folder and the fake dialogs that it works with.
class BackupScreenTest : public ::testing::Test {
protected:
    test::ScopeFixture f;
    test::TempDir files;
    test::FakeNativeServices native;
    std::unique_ptr<test::RoutedWindow> window;

    void SetUp() override {
        auto filling = f.db().run([](Db& db) {
            test::fillYear(db,
                           {.groups = 2, .studentsPerGroup = 3, .activitiesPerGroup = 2, .photoBytes = 300});
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        });
        test::await(filling);
        // Automatic copies are sent to a temporary folder, so that the tests leave nothing in the
        // user's own.
        test::useLocalBackupsIn(*f.scope, files.file(QStringLiteral("auto")));
        // The settings load asynchronously; waiting for them here means the window and the router
        // start with the stored values.
        ASSERT_TRUE(test::pumpUntil([&] { return f.scope->settings().hasValue(); }));
        window = std::make_unique<test::RoutedWindow>(*f.scope);
        appRouter(*f.scope).go(location::settingsBackup());
        ASSERT_TRUE(window->waitFor<BackupScreen>(QStringLiteral("backup-screen")));
    }
    void TearDown() override { window.reset(); }

    BackupScreen* screen() { return window->find<BackupScreen>(QStringLiteral("backup-screen")); }
    // Counts the rows of a table straight from the database, so the checks do not depend on what
    // the screen shows. A table name cannot be bound as a parameter, hence the quoting. count(*)
    // returns one row even for an empty table, so a single step is enough and a wiped table gives
    // 0.
    qint64 count(const QString& table) {
        auto counting = f.db().run([table](Db& db) {
            auto st = db.prepare(QStringLiteral("SELECT count(*) FROM ") + quoted(table));
            st.executeStep();
            return st.getColumn(0).getInt64();
        });
        return test::await(counting);
    }
    QString lastLine() { return window->find<QLabel>(QStringLiteral("backup-last"))->text(); }
};

} // namespace

TEST_F(BackupScreenTest, AFileMadeHereIsReadByUnzipAndRestoredAfterAWipe) {
    EXPECT_EQ(lastLine(), QStringLiteral("Encara no n'has fet cap."));
    // Dismissing the save dialog changes nothing.
    test::click(screen(), QStringLiteral("backup-export"));
    // No save answer is set yet, which plays the part of a dismissed dialog. Waiting for the
    // request as well as for the idle screen keeps the wait from ending before the export has
    // begun.
    ASSERT_TRUE(test::pumpUntil([&] { return native.saveRequests.size() == 1 && !screen()->isBusy(); }));
    EXPECT_TRUE(native.saveRequests[0].suggestedName.startsWith(QStringLiteral("brevalo-copia-")));
    EXPECT_EQ(lastLine(), QStringLiteral("Encara no n'has fet cap."));
    EXPECT_EQ(window->snackText(), QString());

    const QString path = files.file(QStringLiteral("copia.brevalo"));
    native.saveAnswer = path;
    test::click(screen(), QStringLiteral("backup-export"));
    ASSERT_TRUE(test::pumpUntil([&] {
        return window->snackText() == QStringLiteral("Còpia feta. Recorda desar-la en un lloc segur.");
    }));
    // The line with the last copy is waited for separately, as it may change later than the snack
    // appears.
    ASSERT_TRUE(test::pumpUntil([&] { return lastLine().startsWith(QStringLiteral("Última còpia: ")); }));
    QProcess unzip;
    // The -Z1 option makes unzip print only the entry names, one on each line. Reading the file
    // with an outside tool shows that it is an ordinary zip; the program must be installed where
    // the test runs.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const QStringList entries =
        QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Seven entries fit one data file, which must come first, and one photo for each of the 6
    // students.
    ASSERT_EQ(entries.size(), 7);
    EXPECT_EQ(entries.first(), QStringLiteral("notara.json"));
    EXPECT_TRUE(entries.last().startsWith(QStringLiteral("photos/")));

    auto wiping = wipeAllData(f.db());
    test::waitTask(std::move(wiping));
    // The database has to be empty before the restore, or the counts at the end could come from
    // rows that were there all along.
    ASSERT_EQ(count(QStringLiteral("students")), 0);

    native.openAnswer = path;
    test::click(screen(), QStringLiteral("backup-restore"));
    QDialog* confirm = test::waitForDialog(QStringLiteral("confirm-dialog"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->findChild<QPushButton*>(QStringLiteral("confirm-ok"))->text(),
              QStringLiteral("Substitueix totes les dades actuals"));
    // The database is empty at this point, so these figures can only have been read from the
    // chosen file: 2 groups, 2 × 3 students and 6 × 2 grades.
    EXPECT_TRUE(confirm->findChild<QLabel*>(QStringLiteral("confirm-message"))
                    ->text()
                    .contains(QStringLiteral("2 grups · 6 alumnes · 12 notes")));
    test::click(confirm, QStringLiteral("confirm-ok"));
    ASSERT_TRUE(
        test::pumpUntil([&] { return window->snackText() == QStringLiteral("S'han restaurat les dades"); }));
    EXPECT_EQ(count(QStringLiteral("students")), 6);
    EXPECT_EQ(count(QStringLiteral("grades")), 12);
    EXPECT_EQ(count(QStringLiteral("student_photos")), 6);
    // The button works again once the restore has ended, so another one can be started.
    EXPECT_TRUE(screen()->findChild<QPushButton*>(QStringLiteral("backup-restore"))->isEnabled());
}

TEST_F(BackupScreenTest, FilesThatAreNoBackupShowTheErrorDialogAndChangeNothing) {
    // 300 MB, never read: a sparse file costs nothing.
    const QString huge = files.file(QStringLiteral("enorme.brevalo"));
    {
        // The inner block closes the file before the screen gets to open it.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(300LL * 1000 * 1000));
    }
    // This one is a well-formed zip with an unrelated entry, so being a readable archive is not
    // enough to pass as a backup. Both files must lead to the same message.
    const QString otherZip = files.file(QStringLiteral("altre.zip"));
    test::writeFile(otherZip, writeZipArchive({{QStringLiteral("foto.jpg"), QByteArray("x"), true}},
                                              QDateTime::currentDateTime()));
    for (const QString& path : {huge, otherZip}) {
        native.openAnswer = path;
        test::click(screen(), QStringLiteral("backup-restore"));
        QDialog* error = test::waitForDialog(QStringLiteral("backup-error-dialog"));
        ASSERT_TRUE(error) << path.toStdString();
        EXPECT_EQ(error->findChild<QLabel*>(QStringLiteral("backup-error-message"))->text(),
                  QStringLiteral("Aquest fitxer no és una còpia de Brevalo. No s'ha canviat res."));
        test::click(error, QStringLiteral("backup-error-close"));
        // The next round clicks the same button, so the refused restore must be over first.
        ASSERT_TRUE(test::pumpUntil([&] { return !screen()->isRestoring(); }));
    }
    EXPECT_EQ(count(QStringLiteral("students")), 6);
}

// Student 1 is deleted after the copy is made, so the file holds 6 students and the database 5. A
// restore that went ahead in spite of the cancel would show up as 6.
TEST_F(BackupScreenTest, CancellingTheConfirmationLeavesEverythingAsItWas) {
    const QString path = files.file(QStringLiteral("copia.brevalo"));
    auto exporting = exportBackup(f.db(), QDateTime::currentDateTime());
    test::writeFile(path, test::waitTask(std::move(exporting)));
    auto deleting = f.db().run([](Db& db) { db.exec(QStringLiteral("DELETE FROM students WHERE id = 1")); });
    test::await(deleting);
    native.openAnswer = path;
    test::click(screen(), QStringLiteral("backup-restore"));
    QDialog* confirm = test::waitForDialog(QStringLiteral("confirm-dialog"));
    ASSERT_TRUE(confirm);
    // Export is blocked while the confirmation is open; cancelling must give both buttons back.
    EXPECT_FALSE(screen()->findChild<QPushButton*>(QStringLiteral("backup-export"))->isEnabled());
    test::click(confirm, QStringLiteral("confirm-cancel"));
    ASSERT_TRUE(test::pumpUntil([&] { return !screen()->isRestoring(); }));
    EXPECT_TRUE(screen()->findChild<QPushButton*>(QStringLiteral("backup-export"))->isEnabled());
    EXPECT_TRUE(screen()->findChild<QPushButton*>(QStringLiteral("backup-restore"))->isEnabled());
    EXPECT_EQ(count(QStringLiteral("students")), 5);

    // Cancelling the file dialog shows nothing.
    native.openAnswer.reset();
    test::click(screen(), QStringLiteral("backup-restore"));
    // The earlier click made the first request, so the second belongs to this one. Checking
    // isRestoring() alone could succeed before the click had any effect.
    ASSERT_TRUE(test::pumpUntil([&] { return native.openRequests.size() == 2 && !screen()->isRestoring(); }));
    EXPECT_EQ(native.openRequests.last().title, QStringLiteral("Tria la còpia que vols restaurar"));
    EXPECT_EQ(test::visibleDialog(QStringLiteral("backup-error-dialog")), nullptr);
}

// The restore hint follows the sync: a connected one merges a restore instead of replacing. The
// copies of this computer come before those of the Drive.
TEST(BackupScreenSync, TheRestoreHintFollowsTheSyncAndLocalCopiesComeFirst) {
    test::SyncedScope s;
    test::TempDir files;
    test::useLocalBackupsIn(*s.f.scope, files.path());
    ASSERT_TRUE(test::pumpUntil([&] { return s.f.scope->settings().hasValue(); }));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* screen = new BackupScreen(*s.f.scope, &window);
    layout->addWidget(screen);
    window.resize(800, 1400);
    window.show();
    auto* hint = screen->findChild<QLabel*>(QStringLiteral("backup-restore-hint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(),
              QStringLiteral("Recupera les dades d'un fitxer de còpia (per exemple, en un mòbil o "
                             "un ordinador nou). Se substituiran totes les dades d'aquest "
                             "dispositiu."));
    auto* local = screen->findChild<QWidget*>(QStringLiteral("local-backups-section"));
    auto* drive = screen->findChild<QWidget*>(QStringLiteral("drive-backups-section"));
    ASSERT_TRUE(local && drive);
    // Positions mean something only after the sections are shown and laid out, so both must be
    // visible before they are compared.
    ASSERT_TRUE(test::pumpUntil([&] { return local->isVisible() && drive->isVisible(); }));
    // Mapping both to the screen gives them the same origin, whatever their parents are; the
    // smaller y is the higher section.
    EXPECT_LT(local->mapTo(screen, QPoint()).y(), drive->mapTo(screen, QPoint()).y());

    s.connect();
    // The label found before connecting is used again, so its text must change in place, without
    // the screen being built anew.
    EXPECT_TRUE(test::pumpUntil([&] {
        return hint->text() ==
               QStringLiteral(
                   "Recupera les dades d'un fitxer de còpia. Com que la sincronia està connectada, "
                   "tornarà tot el que s'hagi esborrat des d'aquell moment, a tots els aparells, i es "
                   "conservarà el que s'hagi afegit o canviat després.");
    })) << hint->text().toStdString();
}

// The summary holds the date, then the numbers of groups, students, grades and damaged photos. No
// grades reads "cap nota" and not a zero, and no damaged photos leaves that sentence out.
TEST(BackupConfirmMessage, SaysTheDateTheCountsAndTheDamagedPhotos) {
    BackupSummary summary{QDateTime(QDate(2025, 1, 31), QTime(18, 5)), 3, 71, 0, 0};
    EXPECT_EQ(backupConfirmMessage(catalan(), summary),
              QStringLiteral(
                  "Data de la còpia: 31/01/2025, 18:05\n3 grups · 71 alumnes · cap nota\n\nSe substituiran "
                  "totes les dades actuals d'aquest dispositiu. Si no n'estàs segur, fes abans una còpia "
                  "de les dades actuals."));
    // Counts of 1 take the singular, and 2 damaged photos add their own line. The optional last
    // argument replaces the closing warning about the current data.
    summary = {QDateTime(QDate(2025, 1, 31), QTime(18, 5)), 1, 1, 1, 2};
    EXPECT_EQ(backupConfirmMessage(catalan(), summary, QStringLiteral("Final.")),
              QStringLiteral(
                  "Data de la còpia: 31/01/2025, 18:05\n1 grup · 1 alumne · 1 nota\nHi ha 2 fotos malmeses "
                  "que no es poden recuperar: aquells alumnes es quedaran sense foto.\n\nFinal."));
}

} // namespace brevalo
