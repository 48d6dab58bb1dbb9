/*
 * Renders the home page and a group's page off seeded data and saves window grabs as PNG files,
 * once per brightness, then the home page of a scope with no groups in light only. Each pass
 * builds its own fixture, database and window, so nothing seeded or clicked carries over to the
 * next. Within a pass the order matters: settings and groups are seeded before the window exists,
 * the router is sent to a page, and a picture is taken once a widget or message that marks the
 * page as ready has appeared.
 */
#include "features/group/group_shell.h"
#include "features/groups/home_screen.h"
#include "features/groups/home_test_support.h"
#include "shell/routes.h"
#include "support/screenshots.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QDir>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

namespace seed = test::seed;
using test::pumpUntil;
using test::setSetting;

// Fills a year of real-looking groups and photographs the home page and a group's page.
TEST(HomeScreenshots, HomeAndGroupPages) {
    const QString folder = test::screenshotFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "BREVALO_SCREENSHOTS is not set";

    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyTheme(brightness);
        const QString suffix = test::themeName(brightness);
        test::ScopeFixture f(QDateTime(QDate(2026, 11, 16), QTime(16, 30)));
        AppScope& scope = *f.scope;
        AppDatabase& db = scope.database();
        // Without this setting the router answers the home location with the onboarding screen,
        // and the wait below would fail.
        setSetting(scope, QStringLiteral("onboardingDone"), QStringLiteral("true"));
        setSetting(scope, QStringLiteral("teacherName"), QStringLiteral("Marta Puigdomènech"));
        const QString maths = QStringLiteral("Matemàtiques");
        const qint64 a = seed::group(db, QStringLiteral("3r ESO A"), {.subject = maths, .color = 0xFF3B5BDB});
        const qint64 b = seed::group(db, QStringLiteral("3r ESO B"), {.subject = maths, .color = 0xFFE8590C});
        seed::group(db,
                    QStringLiteral(
                        "4t ESO C — Tecnologia i digitalització, grup de tarda amb desdoblament de dijous"),
                    {.subject = QStringLiteral("Tecnologia"), .color = 0xFF2B8A3E});
        seed::group(db, QStringLiteral("Optativa de robòtica"), {.color = 0xFF862E9C, .archived = true});
        const qint64 old =
            seed::group(db, QStringLiteral("2n ESO A"), {.subject = maths, .color = 0xFF1098AD});
        seed::createdAt(db, old, QDateTime(QDate(2025, 10, 1), QTime(9, 0)));
        seed::students(db, a, 24);
        seed::students(db, b, 1);
        // 27 days before the fixture's date of 16 November; the wait for the backup reminder
        // depends on it.
        setSetting(scope, QStringLiteral("lastBackupAt"), QStringLiteral("2026-10-20T09:00:00"));

        // Declared after the fixture so that it is destroyed first: its destructor still asks the
        // scope's router for the view.
        test::RoutedWindow window(scope);
        // Once everything the page watches has arrived and been laid out.
        auto shoot = [&](const QString& name) {
            test::drain(db);
            window.window->grab().save(folder + QLatin1Char('/') + name + QLatin1Char('-') + suffix +
                                       QStringLiteral(".png"));
        };
        appRouter(scope).go(QStringLiteral("/"));
        ASSERT_TRUE(
            pumpUntil([&] { return window.find<QWidget>(QStringLiteral("backup-reminder")) != nullptr; }));
        // Clicked before both home pictures, so the wide and the narrow one show the same state.
        if (auto* archived = window.find<QAbstractButton>(QStringLiteral("archivedGroups")))
            archived->click();
        shoot(QStringLiteral("home"));

        window.window->resize(560, 800);
        shoot(QStringLiteral("home-narrow"));
        // Back to the window's starting size, so the group page is first taken wide.
        window.window->resize(1280, 800);

        appRouter(scope).go(QStringLiteral("/groups/%1?tab=grades").arg(a),
                            groupShellSnackExtra(QStringLiteral("S'ha desat el grup")));
        // The top page may not be the group shell yet, in which case the cast gives null and the
        // wait goes on until the grades tab shows its message.
        ASSERT_TRUE(pumpUntil([&] {
            auto* shell = qobject_cast<GroupShellScreen*>(appRouter(scope).topPage());
            SnackMessenger* messenger = shell ? shell->tabMessenger(GroupTab::grades) : nullptr;
            return messenger != nullptr && messenger->current() != nullptr;
        }));
        shoot(QStringLiteral("group-shell"));
        window.window->resize(700, 800);
        shoot(QStringLiteral("group-shell-narrow"));
    }
    {
        // The loop ended on dark, so light has to be set again.
        applyTheme(Brightness::light);
        test::ScopeFixture f;
        setSetting(*f.scope, QStringLiteral("onboardingDone"), QStringLiteral("true"));
        test::RoutedWindow window(*f.scope);
        appRouter(*f.scope).go(QStringLiteral("/"));
        ASSERT_TRUE(
            pumpUntil([&] { return window.find<QWidget>(QStringLiteral("home-welcome")) != nullptr; }));
        test::drain(f.scope->database());
        window.window->grab().save(folder + QStringLiteral("/home-welcome-light.png"));
    }
}

} // namespace
} // namespace brevalo
