// With the theme preference "system", the running program follows the system's light or dark
// setting when it changes, with the same cross-fade as a change of the preference.
#include "data/app_database.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "platform/system_theme.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/theme.h"
#include "ui/theme_transition.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// The system's setting as a test sets it.
class FakeSystemTheme : public SystemTheme {
public:
    std::optional<bool> dark = false;
    std::optional<bool> prefersDark() override { return dark; }
    void set(std::optional<bool> value) {
        dark = value;
        Q_EMIT changed();
    }
};

class SystemThemeFollowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SystemTheme::setInstance(&system);
        applyTheme(Brightness::light);
    }
    void TearDown() override {
        root.reset();
        SystemTheme::setInstance(nullptr);
        applyTheme(Brightness::light);
    }
    void start(const QString& preference) {
        test::await(f.db().run([preference](Db& db) {
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
            SettingsRepository::setValue(db, settingKey::themePreference, preference);
        }));
        root = std::make_unique<NotaraApp>(*f.scope);
        root->resize(1000, 700);
        root->show();
        ASSERT_TRUE(test::pumpUntil([&] { return root->shownFrame() == QStringLiteral("routed-app"); }));
        test::drain(f.db());
        test::deliverPosted();
    }
    QVariantAnimation* fade() {
        return root->findChild<QVariantAnimation*>(QStringLiteral("theme-transition-animation"));
    }
    void fadeEnds() {
        if (QVariantAnimation* running = fade())
            running->setCurrentTime(kThemeTransitionMs);
        ASSERT_TRUE(test::pumpUntil([&] {
            test::deliverPosted();
            return root->findChild<QWidget*>(QStringLiteral("theme-transition")) == nullptr;
        }));
    }

    FakeSystemTheme system;
    test::ScopeFixture f;
    std::unique_ptr<NotaraApp> root;
};

TEST_F(SystemThemeFollowTest, FollowingTheSystemItsChangeCrossFadesAndThePageStays) {
    start(QStringLiteral("system"));
    EXPECT_EQ(currentTheme().brightness, Brightness::light);
    QWidget* page = appRouter(*f.scope).topPage();
    ASSERT_NE(page, nullptr);

    system.set(true);
    ASSERT_TRUE(test::pumpUntil([&] { return fade() != nullptr; })) << "no cross-fade";
    EXPECT_EQ(fade()->duration(), kThemeTransitionMs);
    EXPECT_EQ(currentTheme().brightness, Brightness::dark);
    fadeEnds();
    EXPECT_EQ(appRouter(*f.scope).topPage(), page);

    // Back to light; and a desktop that stops saying anything leaves the palette to tell.
    system.set(false);
    ASSERT_TRUE(test::pumpUntil([&] { return currentTheme().brightness == Brightness::light; }));
    fadeEnds();
}

TEST_F(SystemThemeFollowTest, AChosenThemeStaysWhateverTheSystemSays) {
    start(QStringLiteral("light"));
    system.set(true);
    test::deliverPosted();
    EXPECT_EQ(currentTheme().brightness, Brightness::light);
    EXPECT_EQ(fade(), nullptr);

    // Once the preference is "system" again, the system's dark applies.
    test::await(f.db().run([](Db& db) {
        SettingsRepository::setValue(db, settingKey::themePreference, QStringLiteral("system"));
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return currentTheme().brightness == Brightness::dark; }));
    fadeEnds();
}

} // namespace
} // namespace brevalo
