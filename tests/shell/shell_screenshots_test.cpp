/*
 * Shows the app's root view in the light and the dark theme and saves pictures of the splash, of
 * home with a snack bar and of the startup failure. Each of the two blocks per theme starts from a
 * fresh scope, brings the root view to the wanted state by pumping the event loop, and then grabs
 * it. The assertions only make sure that the state was reached; the pictures are not compared with
 * anything.
 */
#include "shell/app.h"
#include "support/app_scope_fixture.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/theme.h"
#include "ui/widgets/snack_bar.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// Screens are grabbed only when BREVALO_SCREENSHOTS names a folder for them.
QString shotsFolder() {
    return qEnvironmentVariable("BREVALO_SCREENSHOTS");
}

void grabInto(QWidget& widget, const QString& name) {
    // Pending layout and style events are handled first, so the picture shows the widget as it
    // stands now.
    QCoreApplication::processEvents();
    widget.grab().save(QDir(shotsFolder()).filePath(name + QStringLiteral(".png")));
}

} // namespace

TEST(ShellScreenshots, SplashFailureAndSnackInBothThemes) {
    if (shotsFolder().isEmpty())
        GTEST_SKIP() << "BREVALO_SCREENSHOTS not set";
    // Saving a picture does not create missing folders, so the folder is made beforehand.
    QDir().mkpath(shotsFolder());
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString suffix =
            brightness == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        const QString pref =
            brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            // The scope is declared before the root view that refers to it, so it is destroyed
            // after it.
            test::ScopeFixture f;
            applyTheme(brightness);
            NotaraApp root(*f.scope);
            root.resize(1280, 800);
            root.show();
            // Taken right after showing, before the pumping below lets the startup run on to the
            // routed app.
            grabInto(root, QStringLiteral("shell-splash") + suffix);
            ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("routed-app"); }));
            // Both settings are written in one transaction, so they take effect together.
            test::await(f.db().transaction([pref](Db& db) {
                SettingsRepository::setValue(db, QStringLiteral("themePreference"), pref);
                SettingsRepository::setBool(db, QStringLiteral("onboardingDone"), true);
            }));
            // The app has taken the stored theme and left the welcome for home.
            ASSERT_TRUE(test::pumpUntil([&] { return currentTheme().brightness == brightness; }));
            test::drain(f.db());
            showSnackOn(appMessenger(), QStringLiteral("S'ha arxivat el grup 1r ESO A"),
                        SnackAction{QStringLiteral("Desfés"), [] {}});
            ASSERT_TRUE(test::pumpUntil(
                [] { return appMessenger() != nullptr && appMessenger()->current() != nullptr; }));
            test::deliverPosted();
            grabInto(root, QStringLiteral("shell-home-snack") + suffix);
        }
        {
            test::ScopeFixture f;
            // Set before the root view exists, so that its very first attempt to open the database
            // fails.
            f.setOpenFails(true);
            NotaraApp root(*f.scope);
            root.resize(1280, 800);
            root.show();
            ASSERT_TRUE(
                test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("startup-failure"); }));
            applyTheme(brightness);
            // The failure frame takes the theme when it is built; build it again in this one.
            f.scope->invalidateDatabase();
            // An error alone could still be the one from the first attempt; with loading over as
            // well, the second attempt has ended too.
            ASSERT_TRUE(
                test::pumpUntil([&] { return root.startupState().error && !root.startupState().loading; }));
            grabInto(root, QStringLiteral("shell-startup-failure") + suffix);
        }
    }
}
