/*
 * Checks the watched attendance values through an application scope: the chosen day, the list a
 * group starts on, the view mode, the counts per day and the summaries of a range. Each test
 * builds its own ScopeFixture, so no stored choice or row passes from one test to another. The
 * tests on stored marks seed rows in a transaction, watch the value and pump events until it is
 * filled, while those on the day, the starting list and the view mode read it at once.
 */
#include "features/attendance/attendance_values.h"

#include "data/documents/attendance_sessions.h"
#include "data/repositories/attendance_repository.h"
#include "data/repositories/groups_repository.h"
#include "support/app_scope_fixture.h"
#include "support/seed.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using S = AttendanceStatus;
using test::pumpUntil;

// The fixture's clock says Monday 16 November 2026, 10:00.
const QString kToday = QStringLiteral("2026-11-16");

// Today is kept as nullopt and not as a date, so choosing 2026-11-16 while the clock says that day
// gives nullopt again.
TEST(AttendanceValuesTest, ChosenDayStoresTodayAsNone) {
    test::ScopeFixture f;
    auto day = f.scope->watch<AttendanceDayValue>(1);
    ASSERT_TRUE(day->hasValue()); // today, known at once
    EXPECT_EQ(*day->value(), std::nullopt);
    EXPECT_EQ(AttendanceDayValue::select(*f.scope, *day, QStringLiteral("2026-11-13")),
              std::optional<QString>(QStringLiteral("2026-11-13")));
    EXPECT_EQ(*day->value(), std::optional<QString>(QStringLiteral("2026-11-13")));
    EXPECT_EQ(AttendanceDayValue::select(*f.scope, *day, kToday), std::nullopt);
    EXPECT_EQ(*day->value(), std::nullopt);
    // Another group has a day of its own.
    EXPECT_EQ(*f.scope->watch<AttendanceDayValue>(2)->value(), std::nullopt);
}

// The change falls exactly on 14:00: 13:59 still gives list 0. The clock is handed to the
// fixture's constructor, so each case needs a new one.
TEST(AttendanceValuesTest, ListStartsInTheAfternoonFromTwoOClock) {
    const std::pair<QTime, int> cases[] = {{QTime(13, 59), 0}, {QTime(14, 0), 1}, {QTime(8, 0), 0}};
    for (const auto& [time, session] : cases) {
        test::ScopeFixture f(QDateTime(QDate(2026, 11, 16), time));
        EXPECT_EQ(*f.scope->watch<AttendanceSessionValue>(1)->value(), session)
            << time.toString().toStdString();
    }
}

TEST(AttendanceValuesTest, ViewModeStartsAsGridAndToggles) {
    test::ScopeFixture f;
    EXPECT_EQ(*f.scope->single<AttendanceViewModeValue>().value(), AttendanceViewMode::grid);
    EXPECT_EQ(AttendanceViewModeValue::toggle(*f.scope), AttendanceViewMode::list);
    EXPECT_EQ(AttendanceViewModeValue::toggle(*f.scope), AttendanceViewMode::grid);
}

TEST(AttendanceValuesTest, DayCountsFollowTheNumberOfLists) {
    test::ScopeFixture f;
    const qint64 g = test::seed::group(f.db(), QStringLiteral("1r A"));
    const QList<qint64> ids = test::seed::students(f.db(), g, 2);
    test::await(f.db().transaction([&](Db& db) {
        AttendanceRepository::setStatus(db, QStringLiteral("2026-11-12"), g, 0, S::absent, ids[0]);
        // This mark goes into list 1 while the group still keeps one list, so it must stay out of
        // the counts until the second list is switched on.
        AttendanceRepository::setStatus(db, QStringLiteral("2026-11-13"), g, 1, S::late, ids[1]);
    }));
    auto two = f.scope->watch<AttendanceTwoSessionsValue>(g);
    auto counts = f.scope->watch<AttendanceDayCountsValue>(g);
    ASSERT_TRUE(pumpUntil([&] { return counts->hasValue() && two->hasValue(); }));
    EXPECT_FALSE(*two->value());
    // One list: only the rows of list 0.
    EXPECT_EQ(*counts->value(),
              (QList<DayCounts>{{QStringLiteral("2026-11-12"), {0, 1, 0, 0}, std::nullopt}}));

    test::await(f.db().transaction(
        [&](Db& db) { writeAttendanceSessions(db, *GroupsRepository::getGroup(db, g), true); }));
    // The old value is still there after the write, so hasValue() would not wait for the refresh;
    // the size going from 1 to 2 does.
    ASSERT_TRUE(pumpUntil([&] { return counts->value()->size() == 2; }));
    EXPECT_TRUE(*two->value());
    // The newest day comes first. The late mark is the third figure of the second list, and the
    // first list is all zeros.
    EXPECT_EQ(counts->value()->at(0),
              (DayCounts{QStringLiteral("2026-11-13"), {}, AttendanceCounts{0, 0, 1, 0}}));
    // With two lists, the second counts are present even when they are all zero; with one list
    // they were nullopt.
    EXPECT_EQ(counts->value()->at(1),
              (DayCounts{QStringLiteral("2026-11-12"), {0, 1, 0, 0}, AttendanceCounts{}}));

    // A missing group keeps one list.
    auto gone = f.scope->watch<AttendanceTwoSessionsValue>(9999);
    ASSERT_TRUE(pumpUntil([&] { return gone->hasValue(); }));
    EXPECT_FALSE(*gone->value());
}

TEST(AttendanceValuesTest, SummariesOfARange) {
    test::ScopeFixture f;
    const qint64 g = test::seed::group(f.db(), QStringLiteral("1r A"));
    const QList<qint64> ids = test::seed::students(f.db(), g, 2);
    // Only the first mark counts as an absence in November: the same student is present in list 1,
    // which leaves one half day. The December mark is outside the range, so its student gets no
    // entry at all.
    test::await(f.db().transaction([&](Db& db) {
        AttendanceRepository::setStatus(db, QStringLiteral("2026-11-12"), g, 0, S::absent, ids[0]);
        AttendanceRepository::setStatus(db, QStringLiteral("2026-11-12"), g, 1, S::present, ids[0]);
        AttendanceRepository::setStatus(db, QStringLiteral("2026-12-01"), g, 0, S::late, ids[1]);
    }));
    auto summaries = f.scope->watch<AttendanceSummariesValue>(
        AttendanceSummariesValue::Key{g, QStringLiteral("2026-11-01"), QStringLiteral("2026-11-30")});
    ASSERT_TRUE(pumpUntil([&] { return summaries->hasValue(); }));
    ASSERT_EQ(summaries->value()->size(), 1);
    EXPECT_EQ(summaries->value()->value(ids[0]).halfDays, 1);
}

} // namespace
} // namespace brevalo
