#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/backup/backup_test_support.h"
#include "features/groups/home_test_support.h"
#include "features/onboarding/onboarding_screen.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/routes.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

class OnboardingTest : public ::testing::Test {
protected:
    test::ScopeFixture f;
    std::unique_ptr<test::RoutedWindow> window;

    void SetUp() override {
        ASSERT_TRUE(test::pumpUntil([&] { return f.scope->settings().hasValue(); }));
        window = std::make_unique<test::RoutedWindow>(*f.scope);
        appRouter(*f.scope).go(location::home());
        ASSERT_TRUE(window->waitFor<OnboardingScreen>(QStringLiteral("onboarding-screen")));
    }
    void TearDown() override { window.reset(); }

    OnboardingScreen* screen() { return window->find<OnboardingScreen>(QStringLiteral("onboarding-screen")); }
    QHash<QString, QString> stored() {
        auto reading = f.db().run([](Db& db) { return SettingsRepository::readValues(db); });
        return test::await(reading);
    }
    QString location() { return appRouter(*f.scope).location(); }
};

TEST_F(OnboardingTest, SkipThenStartWithNamesLandsHome) {
    auto* dots = window->find<OnboardingDots>(QStringLiteral("onboarding-dots"));
    EXPECT_EQ(dots->accessibleName(), QStringLiteral("Pàgina 1 de 3"));
    test::click(screen(), QStringLiteral("onboarding-next"));
    EXPECT_EQ(screen()->currentPage(), 1);
    test::click(screen(), QStringLiteral("onboarding-skip"));
    EXPECT_EQ(screen()->currentPage(), 2);
    EXPECT_EQ(dots->accessibleName(), QStringLiteral("Pàgina 3 de 3"));
    EXPECT_FALSE(window->find<QPushButton>(QStringLiteral("onboarding-skip"))->isVisible());
    EXPECT_FALSE(window->find<QPushButton>(QStringLiteral("onboarding-next"))->isVisible());

    QTest::keyClicks(window->find<QLineEdit>(QStringLiteral("onboarding-school")),
                     QStringLiteral("  Escola Nova  "));
    test::click(screen(), QStringLiteral("onboarding-start"));
    EXPECT_FALSE(window->find<QPushButton>(QStringLiteral("onboarding-demo"))->isEnabled());
    EXPECT_FALSE(window->find<QPushButton>(QStringLiteral("onboarding-restore"))->isEnabled());
    EXPECT_TRUE(window->find<QWidget>(QStringLiteral("onboarding-start-spinner"))->isVisible());
    ASSERT_TRUE(test::pumpUntil([&] { return location() == location::home(); }));
    const auto s = stored();
    EXPECT_EQ(s.value(settingKey::onboardingDone), QStringLiteral("true"));
    EXPECT_EQ(s.value(settingKey::schoolName), QStringLiteral("Escola Nova"));
    EXPECT_FALSE(s.contains(settingKey::teacherName));
    // Done: the onboarding location now leads home.
    appRouter(*f.scope).go(location::onboarding());
    ASSERT_TRUE(test::pumpUntil([&] { return location() == location::home(); }));
}

TEST_F(OnboardingTest, DemoOpensTheDemoGroup) {
    screen()->goTo(2);
    QTest::keyClicks(window->find<QLineEdit>(QStringLiteral("onboarding-teacher")), QStringLiteral("Pep"));
    test::click(screen(), QStringLiteral("onboarding-demo"));
    ASSERT_TRUE(test::pumpUntil([&] { return location().startsWith(QStringLiteral("/groups/")); }));
    auto reading = f.db().run([](Db& db) {
        auto st = db.prepare(QStringLiteral("SELECT id FROM groups WHERE name = '2n ESO B · Demo'"));
        st.executeStep();
        return st.getColumn(0).getInt64();
    });
    const qint64 groupId = test::await(reading);
    EXPECT_EQ(location(), location::group(groupId));
    EXPECT_EQ(stored().value(settingKey::teacherName), QStringLiteral("Pep"));
    EXPECT_EQ(stored().value(settingKey::onboardingDone), QStringLiteral("true"));
}

// The form's page is built when first turned to; starting from the first page still works.
TEST_F(OnboardingTest, StartingFromTheFirstPageLandsHome) {
    ASSERT_EQ(screen()->currentPage(), 0);
    runDetached(screen()->start());
    ASSERT_TRUE(test::pumpUntil([&] { return location() == location::home(); }));
    EXPECT_EQ(stored().value(settingKey::onboardingDone), QStringLiteral("true"));
}

TEST_F(OnboardingTest, RestoreLinkOpensTheBackupScreenBeforeOnboardingIsDone) {
    screen()->goTo(2);
    test::click(screen(), QStringLiteral("onboarding-restore"));
    ASSERT_TRUE(test::pumpUntil([&] { return location() == location::settingsBackup(); }));
}

} // namespace
} // namespace brevalo
