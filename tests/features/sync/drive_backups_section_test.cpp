#include "features/backup/backup_test_support.h"
#include "features/sync/drive_backups_section.h"
#include "features/sync/sync_test_support.h"
#include "support/seed.h"
#include "ui/dialog_host.h"
#include "ui/widgets/settings_widgets.h"
#include "ui/widgets/snack_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <future>

namespace brevalo {
namespace {

struct DriveBackupsSectionTest : ::testing::Test {
    // Declared before the window, so it is destroyed after it: the section inside the window
    // refers to this scope.
    test::SyncedScope s;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by the window as its child, and null until show() has run.
    SnackMessenger* messenger = nullptr;

    // Call it once per test, as it gives the window its layout. What the section should meet
    // first, such as a connected account or a forced answer, has to be set up before the call.
    AutoBackupsSection* show() {
        hostDialogsIn(window.get());
        auto* layout = new QVBoxLayout(window.get());
        auto* section = new AutoBackupsSection(*s.f.scope, window.get());
        layout->addWidget(section);
        messenger = new SnackMessenger(window.get());
        window->resize(720, 640);
        window->show();
        return section;
    }
    // Gives an empty string both for a label that is not visible and for a blank one, so waiting
    // for a non-empty text waits for both conditions.
    QString text(QWidget* root, const QString& name) {
        test::deliverPosted();
        auto* label = test::visibleChild<QLabel>(root, name);
        return label ? label->text() : QString();
    }
};

TEST_F(DriveBackupsSectionTest, DisconnectedItOnlyInvitesToConnect) {
    auto* section = show();
    EXPECT_TRUE(text(section, QStringLiteral("drive-backups-about"))
                    .startsWith(QStringLiteral("Connecta la sincronia")));
    EXPECT_FALSE(test::visibleChild<QWidget>(section, QStringLiteral("drive-backups-list")));
}

TEST_F(DriveBackupsSectionTest, ListsTheBackupsRetriesAFailedListingAndRestoresOne) {
    // Forced before connecting, so that the first run and the section's own listing both meet the
    // 503, which stays in force until clearForced().
    s.google.force({QStringLiteral("/drive/v3/files"), "GET", 503, "", 100});
    s.connect(); // the run fails offline, but the account is connected
    auto* section = show();
    ASSERT_TRUE(test::pumpUntil(
        [&] { return !text(section, QStringLiteral("drive-backups-unreadable")).isEmpty(); }));

    // Drive answers again: the first run leaves the week's backup, and "Torna-ho a provar" lists it.
    s.google.clearForced();
    test::waitTask(s.controller().syncNow());
    // Exactly one backup, so the restore button found by name below can only belong to it.
    ASSERT_EQ(s.google.countStartingWith(QStringLiteral("copia-auto-")), 1);
    test::click(section, QStringLiteral("drive-backups-retry"));
    ASSERT_TRUE(test::pumpUntil(
        [&] { return test::visibleChild<QWidget>(section, QStringLiteral("drive-backups-list")); }));

    // Added after the copy was made, so the data differ from the backup when it is restored.
    test::seed::group(s.f.db(), QStringLiteral("Després de la còpia"));
    QWidget* list = test::visibleChild<QWidget>(section, QStringLiteral("drive-backups-list"));
    test::click(list, QStringLiteral("backup-entry-restore"));
    ASSERT_TRUE(test::waitForDialog(QStringLiteral("confirm-dialog")));
    test::click(test::visibleDialog(QStringLiteral("confirm-dialog")), QStringLiteral("confirm-ok"));
    ASSERT_TRUE(test::pumpUntil([&] {
        return messenger->current() &&
               messenger->current()->text() == QStringLiteral("S'han restaurat les dades");
    }));
    EXPECT_EQ(s.controller().status().phase, SyncPhase::idle);
}

// The section goes while the copy is being restored: the restore ends, and the term choices are
// still forgotten, without the section.
TEST_F(DriveBackupsSectionTest, ARestoreEndingAfterTheSectionWentStillFinishes) {
    s.connect();
    ASSERT_EQ(s.google.countStartingWith(QStringLiteral("copia-auto-")), 1);
    QPointer<AutoBackupsSection> section = show();
    ASSERT_TRUE(test::pumpUntil(
        [&] { return test::visibleChild<QWidget>(section, QStringLiteral("drive-backups-list")); }));
    Term term;
    term.id = 1;
    term.startDay = QStringLiteral("2025-09-08");
    s.f.scope->selectedTerms().selectInGroup(1, 0, term);
    // The choice must differ from the empty one, or the wait at the end would succeed before
    // anything was restored.
    ASSERT_NE(s.f.scope->selectedTerms().value(), SelectedTerms{});

    test::click(test::visibleChild<QWidget>(section, QStringLiteral("drive-backups-list")),
                QStringLiteral("backup-entry-restore"));
    ASSERT_TRUE(test::waitForDialog(QStringLiteral("confirm-dialog")));
    // The database is held, so the restore is still running when the section goes.
    std::promise<void> release;
    // The job blocks the database until the promise is fulfilled. If an assertion returns early,
    // destroying the promise also makes the shared state ready, so the wait still ends.
    QFuture<void> held = s.f.db().run([gate = release.get_future().share()](Db&) { gate.wait(); });
    test::click(test::visibleDialog(QStringLiteral("confirm-dialog")), QStringLiteral("confirm-ok"));
    // The progress dialog shows that the restore has begun; deleting the section earlier would not
    // test a restore under way.
    ASSERT_TRUE(test::waitForDialog(QStringLiteral("progress-dialog")));
    delete section;
    release.set_value();
    ASSERT_TRUE(test::pumpUntil([&] { return s.f.scope->selectedTerms().value() == SelectedTerms{}; }));
    // No snack bar this time, unlike in the test above, where the section was still there when the
    // restore ended.
    EXPECT_FALSE(messenger->current());
    EXPECT_EQ(s.controller().status().phase, SyncPhase::idle);
}

} // namespace
} // namespace brevalo
