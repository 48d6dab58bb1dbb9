/*
 * Checks run from plain functions and notifiers up to a whole app scope over a real database file.
 * The scope tests build a ScopeFixture, wait with pumpUntil for a first value, write to the
 * database and wait again until the change shows up. Results arrive through the event loop, so a
 * read straight after a write could still see the old value. The scope tests assert their waits,
 * because the lines that follow dereference what was waited for.
 */
#include "data/repositories/groups_repository.h"
#include "state/shared_values.h"
#include "support/app_scope_fixture.h"
#include "support/seed.h"
#include "support/wait.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace brevalo;

TEST(Today, SwitchesOneSecondAfterMidnightAcrossMonthsAndYears) {
    struct Case {
        QDateTime now;
        QDateTime check;
    };
    // From 23:59:59 the next check is two seconds away, and from noon about twelve hours; both
    // land on second 1 of the next day, so the date has surely changed when the check runs.
    const std::vector<Case> cases = {
        {QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59)), QDateTime(QDate(2026, 3, 15), QTime(0, 0, 1))},
        {QDateTime(QDate(2026, 1, 31), QTime(12, 0)), QDateTime(QDate(2026, 2, 1), QTime(0, 0, 1))},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextDayCheck(c.now), c.check);
    // The check is in the same reckoning as the time it follows.
    const QTimeZone madrid("Europe/Madrid");
    // One start time for each kind of QDateTime: named zone, fixed offset, UTC and local. The next
    // day is the one on which Madrid's clocks go forward, so adding a fixed number of seconds is
    // not the same as moving to the next date.
    for (const QDateTime& now : {QDateTime(QDate(2026, 3, 28), QTime(12, 0), madrid),
                                 QDateTime(QDate(2026, 3, 28), QTime(12, 0), Qt::OffsetFromUTC, 3 * 3600),
                                 QDateTime(QDate(2026, 3, 28), QTime(12, 0), Qt::UTC),
                                 QDateTime(QDate(2026, 3, 28), QTime(12, 0))}) {
        SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
        const QDateTime check = nextDayCheck(now);
        EXPECT_EQ(check.timeSpec(), now.timeSpec());
        EXPECT_EQ(check.date(), QDate(2026, 3, 29));
        EXPECT_EQ(check.time(), QTime(0, 0, 1));
        // A local time follows the zone of the machine that runs the test, so for it only the
        // spec, date and time are compared.
        if (now.timeSpec() == Qt::TimeZone) {
            EXPECT_EQ(check.timeZone(), madrid);
        } else if (now.timeSpec() != Qt::LocalTime) {
            EXPECT_EQ(check.offsetFromUtc(), now.offsetFromUtc());
        }
    }

    // The notifier's clock shares this pointer, so writing through it moves the time without
    // waiting for a real midnight.
    auto now = std::make_shared<QDateTime>(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
    TodayNotifier today([now] { return *now; });
    EXPECT_EQ(today.value(), QStringLiteral("2026-12-31"));
    EXPECT_GE(today.msUntilNextCheck(), 0); // the midnight timer is armed
    int changes = 0;
    QObject::connect(&today, &TodayNotifier::changed, [&] { ++changes; });
    today.refresh(); // same day: nothing
    EXPECT_EQ(changes, 0);
    *now = QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1));
    // The first refresh sees the new day and signals; the second finds the same day again, so the
    // count stays at 1.
    today.refresh();
    today.refresh();
    EXPECT_EQ(today.value(), QStringLiteral("2027-01-01"));
    EXPECT_EQ(changes, 1);
}

TEST(SelectedTerms, ChoicesFollowTheShownSchoolYear) {
    Term autumn2024;
    autumn2024.id = 11;
    autumn2024.startDay = QStringLiteral("2024-09-12");
    Term spring2024;
    spring2024.id = 12;
    spring2024.startDay = QStringLiteral("2024-01-08"); // school year 2023
    SelectedTermNotifier selected;
    // The term starts in January 2024 and so belongs to school year 2023, the year shown: the
    // choice is stored by year, not for group 7.
    selected.selectInGroup(7, 2023, spring2024);
    EXPECT_EQ(selected.value().byCourse, (QHash<int, qint64>{{2023, 12}}));
    EXPECT_TRUE(selected.value().byGroup.isEmpty());
    selected.selectInGroup(7, 2024, spring2024); // another year: this group only
    EXPECT_EQ(selected.value().byGroup, (QHash<qint64, qint64>{{7, 12}}));
    selected.selectInGroup(7, 2024, autumn2024); // the shown year: for all, and the group's own goes
    EXPECT_EQ(selected.value().byCourse, (QHash<int, qint64>{{2023, 12}, {2024, 11}}));
    EXPECT_TRUE(selected.value().byGroup.isEmpty());
    // Year 2025 does not match the term's 2023, so this adds an entry for group 8 alone. Term 12
    // is now held both by year 2023 and by group 8, and forget(12) has to clear both while 2024
    // keeps term 11.
    selected.selectInGroup(8, 2025, spring2024);
    const SelectedTerms after = selected.forget(12);
    EXPECT_EQ(after.byCourse, (QHash<int, qint64>{{2024, 11}}));
    EXPECT_TRUE(after.byGroup.isEmpty());
    EXPECT_EQ(selected.clear(), SelectedTerms{});
}

TEST(LiveFamily, AValueOutlivesItsLastHolderUntilTheEndOfTheTurn) {
    int builds = 0;
    LiveFamily<int, int> family([&builds](Live<int>& live, const int& key) {
        ++builds;
        live.setValue(key * 10);
    });
    auto a = family.get(1);
    EXPECT_EQ(a->value(), 10);
    // The second get finds the value still held by the first, so the builder does not run again.
    EXPECT_EQ(family.get(1).get(), a.get());
    // A QPointer does not keep the object alive; it turns null when the object is destroyed, which
    // is how the test sees the release.
    QPointer<Live<int>> watched(a.get());
    a.reset();
    auto again = family.get(1); // a page switch in the same turn keeps it
    EXPECT_EQ(again.get(), watched.data());
    EXPECT_EQ(builds, 1);
    again.reset();
    // The release needs the event loop to run, so the test pumps events instead of checking at
    // once.
    EXPECT_TRUE(test::pumpUntil([&] { return watched.isNull(); }));
    EXPECT_EQ(family.size(), 0);
    // Nothing was kept after the release, so the same key runs the builder a second time.
    family.get(1);
    EXPECT_EQ(builds, 2);
}

TEST(AppScope, SettingsTermsAndGroupsAreLiveOverTheDatabase) {
    test::ScopeFixture f;
    AppScope& scope = *f.scope;
    ASSERT_TRUE(test::pumpUntil([&] { return scope.settings().hasValue(); }));
    EXPECT_FALSE(scope.settings().value()->onboardingDone);
    ASSERT_TRUE(test::pumpUntil([&] { return scope.terms().hasValue() && scope.groups().hasValue(); }));
    EXPECT_TRUE(scope.groups().value()->isEmpty());

    // Both writes go in one transaction and nothing asks the scope to reload: settings and groups
    // have to notice the change themselves.
    test::await(scope.database().transaction([](Db& db) {
        SettingsRepository::setBool(db, QStringLiteral("onboardingDone"), true);
        test::seed::group(db, QStringLiteral("1r ESO A"), {.subject = QStringLiteral("Matemàtiques")});
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return scope.settings().value()->onboardingDone; }));
    ASSERT_TRUE(test::pumpUntil([&] { return scope.groups().value()->size() == 1; }));

    const qint64 groupId = scope.groups().value()->first().id;
    auto group = scope.watch<GroupValue>(groupId);
    auto students = scope.watch<StudentsValue>(groupId);
    ASSERT_TRUE(test::pumpUntil([&] { return group->hasValue() && students->hasValue(); }));
    EXPECT_EQ(group->value()->value().name, QStringLiteral("1r ESO A"));
    test::seed::student(scope.database(), groupId, QStringLiteral("Marta"), QStringLiteral("Puig"));
    ASSERT_TRUE(test::pumpUntil([&] { return students->value()->size() == 1; }));
}

TEST(AppScope, GroupPagesShowTheCurrentYearsTermWithoutBlocks) {
    test::ScopeFixture f(QDateTime(QDate(2026, 11, 16), QTime(10, 0)));
    AppScope& scope = *f.scope;
    const qint64 groupId = test::seed::group(scope.database(), QStringLiteral("2n B"));
    auto course = scope.watch<GroupTermCourseValue>(groupId);
    auto term = scope.watch<GroupTermValue>(groupId);
    ASSERT_TRUE(test::pumpUntil([&] { return term->hasValue() && term->value()->has_value(); }));
    EXPECT_EQ(course->value(), 2026);
    EXPECT_EQ(courseOfTerm(**term->value()), 2026);
}

TEST(AppScope, InvalidatingTheDatabaseRebuildsOverANewOne) {
    test::ScopeFixture f;
    // The fixture's opener reads this flag when it is called, so it has to be set before the scope
    // first opens its database.
    f.setOpenFails(true);
    AppScope& scope = *f.scope;
    ASSERT_TRUE(test::pumpUntil([&] { return scope.settings().hasError(); }));
    EXPECT_FALSE(scope.settings().hasValue());
    // Taken before the invalidation on purpose: the same live object has to fill from the new
    // database, so holders need not fetch it again.
    auto groups = &scope.groups();
    f.setOpenFails(false);
    scope.invalidateDatabase();
    EXPECT_TRUE(scope.settings().isLoading());
    EXPECT_TRUE(scope.settings().hasError()); // the last failure stays until the reload ends
    ASSERT_TRUE(test::pumpUntil([&] { return scope.settings().hasValue(); }));
    EXPECT_FALSE(scope.settings().hasError());
    ASSERT_TRUE(test::pumpUntil([&] { return groups->hasValue(); }));
}
