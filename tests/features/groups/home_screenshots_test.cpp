#include "shell/routes.h"
#include "ui/theme.h"
#include "features/group/group_shell.h"
#include "features/groups/home_screen.h"
#include "features/groups/home_test_support.h"

#include <QAbstractButton>
#include <QDir>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::addGroup;
using test::dateGroup;
using test::pumpUntil;
using test::setSetting;

// Fills a year of real-looking groups and photographs the home page and a group's page.
TEST(HomeScreenshots, HomeAndGroupPages) {
    const QString folder = qEnvironmentVariable("BREVALO_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "BREVALO_SCREENSHOTS is not set";
    QDir().mkpath(folder);

    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyTheme(brightness);
        const QString suffix =
            brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        test::ScopeFixture f(QDateTime(QDate(2026, 11, 16), QTime(16, 30)));
        AppScope& scope = *f.scope;
        setSetting(scope, QStringLiteral("onboardingDone"), QStringLiteral("true"));
        setSetting(scope, QStringLiteral("teacherName"), QStringLiteral("Marta Puigdomènech"));
        const qint64 a =
            addGroup(scope, QStringLiteral("3r ESO A"), QStringLiteral("Matemàtiques"), false, 0xFF3B5BDB);
        const qint64 b =
            addGroup(scope, QStringLiteral("3r ESO B"), QStringLiteral("Matemàtiques"), false, 0xFFE8590C);
        addGroup(scope,
                 QStringLiteral(
                     "4t ESO C — Tecnologia i digitalització, grup de tarda amb desdoblament de dijous"),
                 QStringLiteral("Tecnologia"), false, 0xFF2B8A3E);
        addGroup(scope, QStringLiteral("Optativa de robòtica"), {}, true, 0xFF862E9C);
        const qint64 old =
            addGroup(scope, QStringLiteral("2n ESO A"), QStringLiteral("Matemàtiques"), false, 0xFF1098AD);
        dateGroup(scope, old, QDateTime(QDate(2025, 10, 1), QTime(9, 0)));
        test::addStudents(scope, a, 24);
        test::addStudents(scope, b, 1);
        setSetting(scope, QStringLiteral("lastBackupAt"), QStringLiteral("2026-10-20T09:00:00"));

        test::RoutedWindow window(scope);
        appRouter(scope).go(QStringLiteral("/"));
        ASSERT_TRUE(
            pumpUntil([&] { return window.find<QWidget>(QStringLiteral("backup-reminder")) != nullptr; }));
        if (auto* archived = window.find<QAbstractButton>(QStringLiteral("archivedGroups")))
            archived->click();
        test::settle(300);
        window.window->grab().save(folder + QStringLiteral("/home-") + suffix + QStringLiteral(".png"));

        window.window->resize(560, 800);
        test::settle(300);
        window.window->grab().save(folder + QStringLiteral("/home-narrow-") + suffix +
                                   QStringLiteral(".png"));
        window.window->resize(1280, 800);

        appRouter(scope).go(QStringLiteral("/groups/%1?tab=grades").arg(a),
                          groupShellSnackExtra(QStringLiteral("S'ha desat el grup")));
        test::settle(400);
        window.window->grab().save(folder + QStringLiteral("/group-shell-") + suffix +
                                   QStringLiteral(".png"));
        window.window->resize(700, 800);
        test::settle(300);
        window.window->grab().save(folder + QStringLiteral("/group-shell-narrow-") + suffix +
                                   QStringLiteral(".png"));
    }
    {
        applyTheme(Brightness::light);
        test::ScopeFixture f;
        setSetting(*f.scope, QStringLiteral("onboardingDone"), QStringLiteral("true"));
        test::RoutedWindow window(*f.scope);
        appRouter(*f.scope).go(QStringLiteral("/"));
        test::settle(400);
        window.window->grab().save(folder + QStringLiteral("/home-welcome-light.png"));
    }
}

} // namespace
} // namespace brevalo
