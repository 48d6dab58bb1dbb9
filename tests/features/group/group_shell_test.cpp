/*
 * Checks the screen that holds a group's tabs: how a tab and a one-time message are read from a
 * route, when tab pages are built, and what happens when the group is gone. Some tests create the
 * shell directly, others let the router open it in a window. The group's data arrives
 * asynchronously, so tests that depend on it pump events until the shell has reacted instead of
 * checking at once.
 */
#include "features/group/group_shell.h"

#include "data/repositories/groups_repository.h"
#include "features/groups/home_test_support.h"
#include "features/students/students_tab.h"
#include "shell/routes.h"
#include "ui/feedback.h"

#include "support/input.h"
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

namespace seed = test::seed;
using test::pumpUntil;

class GroupShellTest : public ::testing::Test {
protected:
    // Runs after the members below are initialised, so scope is already usable here.
    void SetUp() override {
        test::setSetting(scope, QStringLiteral("onboardingDone"), QStringLiteral("true"));
    }
    // The caller owns the shell and has to show it. At 1280 pixels it is wider than the 840 from
    // which the rail is used.
    std::unique_ptr<GroupShellScreen> shell(GroupTab tab, std::optional<QString> snack = std::nullopt) {
        auto s = std::make_unique<GroupShellScreen>(scope, groupId, tab, snack);
        s->resize(1280, 800);
        return s;
    }

    // The order of these three is needed: scope refers into f, and groupId is made by writing
    // through scope. Destruction runs the other way, so f goes last.
    test::ScopeFixture f;
    AppScope& scope = *f.scope;
    qint64 groupId = seed::group(scope.database(), QStringLiteral("3r A"));
};

TEST(GroupTabNames, QueryNamesAndFallback) {
    EXPECT_EQ(groupTabFromName(QStringLiteral("points")), GroupTab::points);
    EXPECT_EQ(groupTabFromName(QStringLiteral("students")), GroupTab::students);
    // A name that matches no tab falls back to attendance, as an empty one does.
    EXPECT_EQ(groupTabFromName(QStringLiteral("week")), GroupTab::attendance);
    EXPECT_EQ(groupTabFromName(QString()), GroupTab::attendance);
    // Guards against a tab whose name is not read back: it would come out as attendance and fail
    // here.
    for (const GroupTab tab : kGroupTabs)
        EXPECT_EQ(groupTabFromName(groupTabName(tab)), tab);
}

TEST(GroupShellSnackExtra, OnlyATextUnderSnackCounts) {
    // QVariant can turn the number 3 into the text "3", so the function has to look at the stored
    // type and not just convert.
    EXPECT_EQ(groupShellSnackFrom(QVariantMap{{"snack", 3}}), std::nullopt);
    EXPECT_EQ(groupShellSnackFrom(QVariantMap{{"snack", QStringLiteral("Desat")}}), QStringLiteral("Desat"));
    EXPECT_EQ(groupShellSnackFrom(QVariantList{QStringLiteral("Desat")}), std::nullopt);
    EXPECT_EQ(groupShellSnackFrom(QVariant()), std::nullopt);
    // Writer and reader have to agree on the key, which this round trip checks.
    EXPECT_EQ(groupShellSnackFrom(groupShellSnackExtra(QStringLiteral("Hola"))), QStringLiteral("Hola"));
}

TEST_F(GroupShellTest, TabsAreBuiltOnFirstVisitAndKept) {
    auto s = shell(GroupTab::points);
    // The initial tab is built with the shell, before it is shown; the others have no page until
    // they are visited.
    EXPECT_TRUE(s->isOpened(GroupTab::points));
    EXPECT_FALSE(s->isOpened(GroupTab::grades));
    EXPECT_EQ(s->tabPage(GroupTab::grades), nullptr);
    // Kept to compare later: the same pointer after leaving and returning means the page was
    // hidden, not built again.
    QWidget* points = s->tabPage(GroupTab::points);
    ASSERT_NE(points, nullptr);
    // isVisible() is true only when all parents are visible too, so the checks below need a shown
    // shell.
    s->show();
    test::click(s->findChild<QAbstractButton*>(QStringLiteral("nav-grades")), Qt::LeftButton);
    EXPECT_EQ(s->currentTab(), GroupTab::grades);
    EXPECT_NE(s->tabPage(GroupTab::grades), nullptr);
    EXPECT_FALSE(points->isVisible());
    test::click(s->findChild<QAbstractButton*>(QStringLiteral("nav-points")), Qt::LeftButton);
    EXPECT_EQ(s->tabPage(GroupTab::points), points);
    EXPECT_TRUE(points->isVisible());
    // The students tab is the students screen of the group.
    s->selectTab(GroupTab::students);
    EXPECT_NE(qobject_cast<StudentsTab*>(s->tabPage(GroupTab::students)), nullptr);
}

TEST_F(GroupShellTest, RouteOpensTheNamedTabOrAttendance) {
    test::RoutedWindow window(scope);
    appRouter(scope).go(QStringLiteral("/groups/%1?tab=points").arg(groupId));
    auto* s = qobject_cast<GroupShellScreen*>(appRouter(scope).topPage());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->currentTab(), GroupTab::points);
    appRouter(scope).go(QStringLiteral("/groups/%1?tab=week").arg(groupId));
    // Asked for again after the second go, because the page on top may be another object by then.
    s = qobject_cast<GroupShellScreen*>(appRouter(scope).topPage());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->currentTab(), GroupTab::attendance);
}

TEST_F(GroupShellTest, NewInitialTabSwitchesOnlyWhenItChanges) {
    auto s = shell(GroupTab::attendance);
    s->selectTab(GroupTab::grades);
    // The new value is compared with the previous initial tab, not with the current one.
    // Attendance again is no change, so the user's move to grades stands; students differs from
    // attendance and switches the tab.
    s->setInitialTab(GroupTab::attendance);
    EXPECT_EQ(s->currentTab(), GroupTab::grades);
    s->setInitialTab(GroupTab::students);
    EXPECT_EQ(s->currentTab(), GroupTab::students);
}

TEST_F(GroupShellTest, RailFromEightHundredFortyPixels) {
    auto s = shell(GroupTab::attendance);
    s->show();
    // One pixel below the limit and then exactly on it: 839 still has the bottom bar, 840 already
    // has the rail.
    s->resize(839, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(s->showsRail());
    EXPECT_TRUE(s->findChild<QWidget*>(QStringLiteral("group-bottom-bar"))->isVisible());
    s->resize(840, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(s->showsRail());
    EXPECT_FALSE(s->findChild<QWidget*>(QStringLiteral("group-bottom-bar"))->isVisible());
}

TEST_F(GroupShellTest, DeletedGroupTurnsIntoTheNotFoundPage) {
    auto s = shell(GroupTab::attendance);
    s->show();
    // The shell follows this value: once it has loaded, the shell knows the group is there.
    auto group = scope.watch<GroupValue>(groupId);
    ASSERT_TRUE(pumpUntil([&] { return group->hasValue() && !group->isLoading(); }));
    EXPECT_FALSE(s->showsNotFound());
    // Nothing tells the shell about the deletion directly; it has to notice through the value it
    // follows. The id is copied into the lambda, which then does not need the fixture.
    test::await(
        scope.database().transaction([id = groupId](Db& db) { GroupsRepository::deleteGroup(db, id); }));
    ASSERT_TRUE(pumpUntil([&] { return s->showsNotFound(); }));
    // The tabs go away with the group, and their messengers with them.
    EXPECT_EQ(s->tabMessenger(GroupTab::attendance), nullptr);
    // An id that was never seeded leads to the same page, without a group having been there first.
    auto missing = std::make_unique<GroupShellScreen>(scope, 9999);
    ASSERT_TRUE(pumpUntil([&] { return missing->showsNotFound(); }));
    EXPECT_FALSE(missing->isOpened(GroupTab::grades));
}

TEST_F(GroupShellTest, OneShotMessageStaysWithItsTab) {
    auto s = shell(GroupTab::grades, QStringLiteral("S'ha creat el grup"));
    s->show();
    // The message is not there right after show(), so its messenger is pumped until it holds one.
    ASSERT_TRUE(pumpUntil([&] { return s->tabMessenger(GroupTab::grades)->current() != nullptr; }));
    SnackBar* snack = s->tabMessenger(GroupTab::grades)->current();
    EXPECT_EQ(snack->text(), QStringLiteral("S'ha creat el grup"));
    EXPECT_FALSE(snack->hasAction());
    s->selectTab(GroupTab::attendance);
    // The pointer is still used after the switch: the message is hidden along with its tab and
    // does not move to the new one.
    EXPECT_FALSE(snack->isVisible());
    // Shown once per page.
    s->hide();
    // Showing the shell again would bring the message up on attendance, now the current tab, if it
    // were not used up. Posted events are delivered first so that a late one is not missed.
    s->show();
    test::deliverPosted();
    EXPECT_EQ(s->tabMessenger(GroupTab::attendance)->current(), nullptr);
}

TEST_F(GroupShellTest, OpenStudentsTabInsideAndOutsideAShell) {
    auto s = shell(GroupTab::grades);
    // Starting from a widget inside a shell, the call switches that shell's tab.
    openStudentsTab(s->tabPage(GroupTab::grades), groupId);
    EXPECT_EQ(s->currentTab(), GroupTab::students);

    test::RoutedWindow window(scope);
    QWidget* home = appRouter(scope).topPage();
    ASSERT_NE(home, nullptr);
    // The home page has no shell around it, so the same call goes through the router and ends at
    // the group's new-student route.
    openStudentsTab(home, groupId);
    ASSERT_TRUE(pumpUntil([&] {
        return appRouter(scope).location() == QStringLiteral("/groups/%1/students/new").arg(groupId);
    }));
}

} // namespace
} // namespace brevalo
