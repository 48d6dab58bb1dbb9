/*
 * Saves PNG pictures of the backup screen, its restore confirmation and the start-up recovery
 * screen, once in each theme, and skips itself when no output folder is set. A theme's pass uses
 * two scopes in turn: the first fills a database and writes an automatic backup into a temporary
 * folder, the second has a garbage database and shows that same folder on the recovery screen. The
 * pictures are not compared with anything here; the assertions check that the views have appeared
 * before they are grabbed.
 */
#include "data/database_files.h"
#include "features/backup/backup_screen.h"
#include "features/backup/backup_test_support.h"
#include "features/backup/startup_recovery_screen.h"
#include "features/groups/home_test_support.h"
#include "shell/app.h"
#include "support/backup_year.h"
#include "support/screenshots.h"
#include "support/task_wait.h"
#include "support/temp_dir.h"
#include "ui/routes.h"
#include "ui/theme.h"

#include <QDir>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// The backup screen with automatic backups listed, its restore confirmation, and the start-up
// recovery screen with automatic backups, in both themes.
TEST(BackupScreenshots, BackupScreenAndStartupRecovery) {
    const QString folder = test::screenshotFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "BREVALO_SCREENSHOTS is not set";
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyTheme(brightness);
        const QString suffix = test::themeName(brightness);
        const auto save = [&](QWidget* w, const QString& name) {
            w->grab().save(folder + QLatin1Char('/') + name + QLatin1Char('-') + suffix +
                           QStringLiteral(".png"));
        };
        // Declared outside both blocks because the backup written by the first scope is what the
        // second one lists. Being made anew in each pass, it keeps the dark pass from starting
        // with the light pass's copy.
        test::TempDir files;
        {
            test::ScopeFixture f;
            auto filling = f.db().run([](Db& db) {
                test::fillYear(
                    db, {.groups = 2, .studentsPerGroup = 3, .activitiesPerGroup = 2, .photoBytes = 100});
                SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
                SettingsRepository::setValue(db, settingKey::lastBackupAt,
                                             QStringLiteral("2026-10-20T09:00:00"));
            });
            test::await(filling);
            test::useLocalBackupsIn(*f.scope, files.path());
            test::waitTask(localBackupController(*f.scope).backupIfDue());
            test::RoutedWindow window(*f.scope, QSize(1000, 1000));
            appRouter(*f.scope).go(location::settingsBackup());
            auto* section = window.waitFor<QWidget>(QStringLiteral("local-backups-section"));
            ASSERT_TRUE(section);
            ASSERT_TRUE(test::pumpUntil(
                [&] { return window.find<QWidget>(QStringLiteral("local-backups-list")) != nullptr; }));
            test::drain(f.db());
            save(window.window.get(), QStringLiteral("backup-screen"));

            QWidget* list =
                test::visibleChild<QWidget>(window.window.get(), QStringLiteral("local-backups-list"));
            test::click(list, QStringLiteral("backup-entry-restore"));
            ASSERT_TRUE(test::waitForDialog(QStringLiteral("confirm-dialog")));
            test::drain(f.db());
            save(window.window.get(), QStringLiteral("backup-restore-confirm"));
            // Cancelling and waiting for the dialog to go lets the window be destroyed without a
            // confirmation still open on it.
            test::click(test::visibleDialog(QStringLiteral("confirm-dialog")),
                        QStringLiteral("confirm-cancel"));
            test::pumpUntil([] { return test::visibleDialog(QStringLiteral("confirm-dialog")) == nullptr; });
        }
        {
            test::ScopeFixture f;
            // The file is overwritten only once the database is closed, and the scope is
            // invalidated afterwards. The new content is 4096 letters "x", which lacks the header
            // SQLite expects, so opening it fails.
            QFuture<void> closing = f.scope->closeDatabase();
            test::pumpUntil([&] { return closing.isFinished(); });
            test::writeFile(f.folder() + QStringLiteral("/notara.sqlite"), QByteArray(4096, 'x'));
            f.scope->invalidateDatabase();
            StartupFolders& folders = f.scope->local<StartupFolders>();
            // Both folders are replaced before NotaraApp is made, so the recovery screen looks at
            // the test's files from its first listing on.
            folders.databaseFolder = [folder = f.folder()]() -> std::optional<QString> { return folder; };
            folders.defaultBackupFolder = [folder = files.path()] { return folder; };
            NotaraApp root(*f.scope);
            root.resize(900, 900);
            root.show();
            ASSERT_TRUE(
                test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("startup-failure"); }));
            auto* screen = root.findChild<StartupRecoveryScreen*>();
            ASSERT_TRUE(test::pumpUntil([&] { return screen->autoBackupsLoaded(); }));
            test::deliverPosted();
            save(&root, QStringLiteral("startup-recovery"));
        }
    }
    // The theme is shared by the whole application and the loop ends on dark, so it is put back
    // for tests that run later in the same process.
    applyTheme(Brightness::light);
}

} // namespace
} // namespace brevalo
