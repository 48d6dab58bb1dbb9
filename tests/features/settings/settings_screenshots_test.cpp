/*
 * Checks that a theme picked in the settings reaches the running app, and takes pictures of the
 * settings, terms, wipe, policy and onboarding widgets in both themes. The picture test compares
 * no pixels: it fills a database, routes or builds each widget, waits until it is ready and saves
 * a PNG. Both tests store onboardingDone before they route anywhere. The theme is shared by the
 * whole process, so each picture pass applies it before it builds widgets.
 */
#include "data/demo/demo_data.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/backup/backup_test_support.h"
#include "features/groups/home_test_support.h"
#include "features/legal/privacy_policy_screen.h"
#include "features/onboarding/onboarding_screen.h"
#include "features/settings/settings_screen.h"
#include "features/settings/wipe_flow.h"
#include "features/terms/term_edit_sheet.h"
#include "features/terms/terms_screen.h"
#include "shell/app.h"
#include "support/screenshots.h"
#include "support/temp_dir.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"

#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// Choosing a theme in the settings switches the running app at once.
TEST(SettingsThemeTest, ChoosingAThemeSwitchesTheAppLive) {
    test::ScopeFixture f;
    // Stored and awaited before the app is built, so that the app comes up in its routed frame and
    // the route to the settings can be followed.
    auto writing = f.db().run(
        [](Db& db) { SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true")); });
    test::await(writing);
    NotaraApp app(*f.scope);
    app.resize(900, 700);
    app.show();
    ASSERT_TRUE(test::pumpUntil([&] { return app.shownFrame() == QStringLiteral("routed-app"); }));
    appRouter(*f.scope).go(location::settings());
    // The radio buttons are looked up without a null check in the loop, so the settings body has
    // to exist first.
    ASSERT_TRUE(test::pumpUntil([&] { return app.findChild<SettingsBody*>() != nullptr; }));
    // Whatever theme the app starts with, the click on light comes after dark and so has to make a
    // real change. Ending on light also leaves that theme for the tests that follow.
    for (const auto& [name, brightness] :
         {std::pair{QStringLiteral("settings-theme-dark"), Brightness::dark},
          std::pair{QStringLiteral("settings-theme-light"), Brightness::light}}) {
        app.findChild<QRadioButton*>(name)->click();
        ASSERT_TRUE(test::pumpUntil([&] { return currentTheme().brightness == brightness; }));
    }
}

TEST(SettingsScreenshots, SettingsTermsOnboardingAndPolicy) {
    const QString folder = test::screenshotFolder();
    // GTEST_SKIP returns from the test, so without a folder no database is filled and no file is
    // written.
    if (folder.isEmpty())
        GTEST_SKIP() << "BREVALO_SCREENSHOTS is not set";
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyTheme(brightness);
        const QString suffix = test::themeName(brightness);
        // Declared before the fixture and so destroyed after it: the backup folder outlives the
        // scope that points to it.
        test::TempDir files;
        test::ScopeFixture f;
        auto filling = f.db().run([](Db& db) {
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
            SettingsRepository::setValue(db, settingKey::teacherName, QStringLiteral("Marta Puig"));
            SettingsRepository::setValue(db, settingKey::lastBackupAt, QStringLiteral("2026-11-10T09:00:00"));
            // A fixed clock keeps the demo data the same from run to run. The backup stored above
            // is six days older, and the term sheet below gets the same day, 2026-11-16.
            loadDemoData(db, std::nullopt, QDateTime(QDate(2026, 11, 16), QTime(10, 0)));
            SettingsRepository::addTerm(db, QStringLiteral("1r trimestre"), QStringLiteral("2025-09-01"),
                                        QStringLiteral("2025-12-22"));
            // Index 1 needs at least two terms: the one just added and another already stored.
            // Only startDay is named in the change, so its other fields keep their defaults.
            const QList<Term> terms = SettingsRepository::getTerms(db);
            SettingsRepository::updateTerm(db, terms.at(1).id, {.startDay = QStringLiteral("2026-12-20")});
        });
        test::await(filling);
        test::useLocalBackupsIn(*f.scope, files.path());
        test::RoutedWindow window(*f.scope, QSize(900, 1400));

        appRouter(*f.scope).go(location::settings());
        ASSERT_TRUE(window.waitFor<SettingsBody>(QStringLiteral("settings-body")));
        test::drain(f.db());
        window.window->grab().save(folder + QStringLiteral("/settings-") + suffix + QStringLiteral(".png"));
        auto* scroll = window.find<QScrollArea>(QStringLiteral("settings-scroll"));
        // A grab holds just the part scrolled into view, so the end of the page needs its own
        // picture, taken after the posted events of the scroll are delivered.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        test::deliverPosted();
        window.window->grab().save(folder + QStringLiteral("/settings-end-") + suffix +
                                   QStringLiteral(".png"));

        appRouter(*f.scope).go(location::settingsTerms());
        ASSERT_TRUE(window.waitFor<TermsScreen>(QStringLiteral("terms-screen")));
        test::drain(f.db());
        window.window->grab().save(folder + QStringLiteral("/terms-") + suffix + QStringLiteral(".png"));
        {
            // The sheet is a stack object with a parent, so its block must end before the window
            // is destroyed; otherwise the window would delete it too. A term list that has no
            // value yet counts as empty.
            TermEditSheet sheet(std::nullopt, f.scope->terms().value().value_or(QList<Term>()),
                                QStringLiteral("2026-11-16"), window.window.get());
            sheet.setStart(QStringLiteral("2026-12-01"));
            sheet.resize(560, sheet.sizeHint().height());
            sheet.grab().save(folder + QStringLiteral("/term-sheet-") + suffix + QStringLiteral(".png"));
            // Lower than its content: it scrolls.
            sheet.resize(400, 240);
            sheet.grab().save(folder + QStringLiteral("/term-sheet-low-") + suffix + QStringLiteral(".png"));
        }
        {
            WipeDialog dialog(
                {false, std::nullopt, 3, QStringLiteral("/home/docent/Còpies de seguretat"), 1});
            dialog.resize(520, 480);
            dialog.grab().save(folder + QStringLiteral("/wipe-dialog-") + suffix + QStringLiteral(".png"));
        }
        {
            PrivacyPolicyScreen policy;
            policy.resize(800, 1000);
            policy.show();
            // The policy's text is not there at once after show(), and a grab before that would
            // miss it.
            ASSERT_TRUE(test::pumpUntil([&] { return policy.text() != nullptr; }));
            test::deliverPosted();
            policy.grab().save(folder + QStringLiteral("/privacy-policy-") + suffix + QStringLiteral(".png"));
        }
        {
            OnboardingScreen onboarding(*f.scope);
            onboarding.resize(800, 700);
            onboarding.show();
            test::deliverPosted();
            onboarding.grab().save(folder + QStringLiteral("/onboarding-1-") + suffix +
                                   QStringLiteral(".png"));
            // Pages count from 0: index 2 is the picture named onboarding-3, and the screen starts
            // on onboarding-1.
            onboarding.goTo(2);
            // The last page once it has slid in, with a name typed: one label floats, one rests.
            ASSERT_TRUE(test::pumpUntil([&] {
                test::deliverPosted();
                return !onboarding.findChild<QWidget*>(QStringLiteral("onboarding-page-slide"));
            }));
            onboarding.findChild<QLineEdit*>(QStringLiteral("onboarding-teacher"))
                ->setText(QStringLiteral("Anna Puig"));
            test::deliverPosted();
            onboarding.grab().save(folder + QStringLiteral("/onboarding-3-") + suffix +
                                   QStringLiteral(".png"));
        }
    }
    // The last pass leaves the dark theme on, which would carry over to later tests in this
    // process.
    applyTheme(Brightness::light);
}

} // namespace
} // namespace brevalo
