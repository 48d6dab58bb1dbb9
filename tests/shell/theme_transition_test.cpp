// A change of theme in the running program cross-fades over 200 ms with a linear curve, and the
// open page stays as it was.
#include "data/app_database.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/screenshots.h"
#include "support/started_program.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/theme.h"
#include "ui/theme_transition.h"

#include <QApplication>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QRgb halfWay(QRgb a, QRgb b) {
    return qRgb((qRed(a) + qRed(b)) / 2, (qGreen(a) + qGreen(b)) / 2, (qBlue(a) + qBlue(b)) / 2);
}

TEST(ThemeTransition, AChangeOfThemeCrossFadesOver200MsLinearly) {
    applyTheme(Brightness::light);
    test::ScopeFixture f;
    const std::unique_ptr<NotaraApp> started = test::startedProgram(f, QStringLiteral("light"));
    ASSERT_NE(started, nullptr);
    NotaraApp& root = *started;
    QWidget* page = appRouter(*f.scope).topPage();
    ASSERT_NE(page, nullptr);
    const QImage light = root.grab().toImage();

    auto switching = f.db().run([](Db& db) {
        SettingsRepository::setValue(db, settingKey::themePreference, QStringLiteral("dark"));
    });
    test::await(switching);
    QVariantAnimation* fade = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        fade = root.findChild<QVariantAnimation*>(QStringLiteral("theme-transition-animation"));
        return fade != nullptr;
    }));
    EXPECT_EQ(currentTheme().brightness, Brightness::dark);
    EXPECT_EQ(fade->duration(), kThemeTransitionMs);
    EXPECT_EQ(kThemeTransitionMs, 200);
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::Linear);
    fade->pause();
    // What the new theme repaints on its next turn is under the fade by the time it is seen.
    test::deliverPosted();
    test::drain(f.db());

    fade->setCurrentTime(100);
    const QImage middle = root.grab().toImage();
    if (const QString folder = test::screenshotFolder(); !folder.isEmpty())
        middle.save(folder + QStringLiteral("/theme-change-midway.png"));
    fade->setCurrentTime(200);
    ASSERT_TRUE(test::pumpUntil([&] {
        test::deliverPosted();
        return root.findChild<QWidget*>(QStringLiteral("theme-transition")) == nullptr;
    }));
    const QImage dark = root.grab().toImage();

    // Half-way every pixel is half the old look and half the new one.
    ASSERT_EQ(middle.size(), light.size());
    ASSERT_EQ(dark.size(), light.size());
    int differing = 0;
    for (int y = 5; y < light.height(); y += 37)
        for (int x = 5; x < light.width(); x += 41) {
            const QRgb from = light.pixel(x, y), to = dark.pixel(x, y);
            if (!near(from, to, 40))
                ++differing;
            EXPECT_TRUE(near(middle.pixel(x, y), halfWay(from, to), 6)) << x << "," << y;
        }
    EXPECT_GT(differing, 100); // the themes do differ where it was looked
    // The same page, not a new one.
    EXPECT_EQ(appRouter(*f.scope).topPage(), page);
    applyTheme(Brightness::light);
}

} // namespace
} // namespace brevalo
