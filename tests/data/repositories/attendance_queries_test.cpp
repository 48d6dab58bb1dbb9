/*
 * Checks the attendance operations that can be undone, and the counts per day. markAllPresent
 * answers the ids it added, which removePresentMarks takes to undo it; clearDay answers the
 * deleted rows, which restore takes to put them back. The tests change marks between the two
 * halves to see which later changes survive. Marks are kept apart by student, day and session, the
 * session being the list of the day.
 */
#include "data/repositories/attendance_queries.h"

#include "data/repositories/attendance_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/schema_test_support.h"
#include "support/seed.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

using schema_test::integer;
using schema_test::SchemaFile;
namespace seed = test::seed;

using Q = AttendanceQueries;
using Repo = AttendanceRepository;
using S = AttendanceStatus;

const QString kDay = QStringLiteral("2025-03-12");

// file must stay above s, which refers into it, and the group must exist before its students are
// seeded.
struct AttendanceQueriesTest : ::testing::Test {
    SchemaFile file;
    Db& s = file.db;
    qint64 g = seed::group(s, QStringLiteral("A"));
    QList<qint64> ids = seed::students(s, g, 8);

    // A student without a mark yields a default record here, so this cannot tell a missing mark
    // from a real one. Use has() to check for absence.
    S status(qint64 student, qint64 session = 0) {
        return Repo::getDay(s, g, kDay, session).value(student).status;
    }
    bool has(qint64 student, qint64 session = 0) {
        return Repo::getDay(s, g, kDay, session).contains(student);
    }
    // Counts every row, whatever the group, day or session.
    qint64 count() { return integer(s, QStringLiteral("SELECT COUNT(*) FROM attendance_records")); }
};

} // namespace

TEST_F(AttendanceQueriesTest, MarkAllPresentAddsTheUnmarkedAndAnswersTheirIdsAscending) {
    const qint64 a = ids[0], b = ids[1], c = ids[2];
    Repo::setStatus(s, kDay, g, 0, S::absent, b);
    Repo::setStatus(s, kDay, g, 1, S::late, c); // the other list does not count
    // b already has a mark in this list and is skipped, and the repeated a is added once. The
    // answer is sorted, not in the order of the argument.
    EXPECT_EQ(Q::markAllPresent(s, kDay, g, 0, {c, b, a, a}), (QList<qint64>{a, c}));
    EXPECT_EQ(status(a), S::present);
    EXPECT_EQ(status(b), S::absent);
    EXPECT_EQ(status(c), S::present);
    // Everybody marked: nothing written, nothing answered.
    EXPECT_TRUE(Q::markAllPresent(s, kDay, g, 0, {a, b, c}).isEmpty());
    EXPECT_TRUE(Q::markAllPresent(s, kDay, g, 0, {}).isEmpty());
    // The two marks set by hand, for b in list 0 and c in list 1, plus the two added for a and c
    // in list 0.
    EXPECT_EQ(count(), 4);
}

TEST_F(AttendanceQueriesTest, RemovePresentMarksTakesBackOnlyUntouchedPresentRows) {
    const qint64 a = ids[0], b = ids[1], c = ids[2], d = ids[3], e = ids[4];
    // Kept for the undo below, which must be limited to the ids that this call added.
    const QList<qint64> marked = Q::markAllPresent(s, kDay, g, 0, {a, b, c, d});
    ASSERT_EQ(marked, (QList<qint64>{a, b, c, d}));
    Repo::setStatus(s, kDay, g, 0, S::absent, b);                                      // changed since
    Repo::setNote(s, Repo::getDay(s, g, kDay, 0).value(c).id, QStringLiteral("tard")); // got a note
    Repo::setStatus(s, kDay, g, 1, S::present, a);                                     // another list
    Repo::setStatus(s, kDay, g, 0, S::present, e);                                     // not in the undo
    // Only a and d are removed. b is no longer present and c carries a note, so deleting either
    // would lose something entered after the bulk mark.
    EXPECT_EQ(Q::removePresentMarks(s, kDay, g, 0, marked), 2);
    EXPECT_FALSE(has(a));
    EXPECT_EQ(status(b), S::absent);
    EXPECT_EQ(status(c), S::present);
    EXPECT_FALSE(has(d));
    EXPECT_TRUE(has(e));
    EXPECT_TRUE(has(a, 1));
    // An empty list removes nothing; it does not stand for the whole day.
    EXPECT_EQ(Q::removePresentMarks(s, kDay, g, 0, {}), 0);
}

TEST_F(AttendanceQueriesTest, ClearDayAnswersTheRowsAndRestoreBringsThemBack) {
    const qint64 a = ids[0], b = ids[1], c = ids[2];
    Repo::setStatus(s, kDay, g, 0, S::absent, a);
    // Read before the excuse and the note are set, because both calls need the id of the row. The
    // id is compared again after the restore.
    const AttendanceRecord before = Repo::getDay(s, g, kDay, 0).value(a);
    Repo::setJustified(s, before.id, true);
    Repo::setNote(s, before.id, QStringLiteral("metge"));
    Repo::setStatus(s, kDay, g, 0, S::late, b);
    Repo::setStatus(s, kDay, g, 1, S::present, a);
    Repo::setStatus(s, QStringLiteral("2025-03-13"), g, 0, S::absent, c);

    // One list: the afternoon stays.
    const QList<AttendanceRecord> morning = Q::clearDay(s, g, kDay, 0);
    // a and b of list 0. The returned rows are the only copy left after the call, so whoever wants
    // to undo must keep them.
    EXPECT_EQ(morning.size(), 2);
    EXPECT_TRUE(has(a, 1));
    EXPECT_FALSE(has(a, 0));

    // A mark taken again meanwhile is replaced by the restored one.
    Repo::setStatus(s, kDay, g, 0, S::present, a);
    EXPECT_EQ(Q::restore(s, morning), 2);
    const AttendanceRecord back = Repo::getDay(s, g, kDay, 0).value(a);
    // The old row comes back whole, with its id, excuse and note, and replaces the present mark
    // made in between.
    EXPECT_EQ(back.id, before.id);
    EXPECT_EQ(back.status, S::absent);
    EXPECT_TRUE(back.justified);
    EXPECT_EQ(back.note, QStringLiteral("metge"));
    EXPECT_EQ(status(b), S::late);

    // No list: both go; other days stay.
    const QList<AttendanceRecord> both = Q::clearDay(s, g, kDay, std::nullopt);
    // Without a session both lists are cleared: a and b from list 0 and a from list 1. The one row
    // left is c on the following day.
    EXPECT_EQ(both.size(), 3);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(Q::restore(s, {}), 0);
}

TEST_F(AttendanceQueriesTest, RestoreSkipsDeletedStudentsAndGroups) {
    const qint64 a = ids[0], b = ids[1];
    const qint64 other = seed::group(s, QStringLiteral("B"));
    const qint64 x = seed::student(s, other, QStringLiteral("Xavi"));
    Repo::setStatus(s, kDay, g, 0, S::absent, a);
    Repo::setStatus(s, kDay, g, 0, S::absent, b);
    Repo::setStatus(s, kDay, other, 0, S::late, x);
    // Rows of both groups are joined in one list, so a single restore meets a valid row, a deleted
    // student and a deleted group.
    QList<AttendanceRecord> rows = Q::clearDay(s, g, kDay, std::nullopt);
    rows << Q::clearDay(s, other, kDay, std::nullopt);
    ASSERT_EQ(rows.size(), 3);
    GroupsRepository::deleteStudent(s, b);
    GroupsRepository::deleteGroup(s, other);
    // Only the row of a still has both its student and its group. The others are skipped without
    // making the call fail.
    EXPECT_EQ(Q::restore(s, rows), 1);
    EXPECT_TRUE(has(a));
    EXPECT_EQ(count(), 1);
}

TEST_F(AttendanceQueriesTest, DayCountsOfOneListOrBoth) {
    Repo::setStatus(s, QStringLiteral("2025-03-10"), g, 0, S::present, ids[0]);
    Repo::setStatus(s, QStringLiteral("2025-03-10"), g, 0, S::absent, ids[1]);
    Repo::setStatus(s, QStringLiteral("2025-03-10"), g, 0, S::absent, ids[2]);
    Repo::setStatus(s, QStringLiteral("2025-03-11"), g, 1, S::late, ids[0]);
    const qint64 other = seed::group(s, QStringLiteral("B"));
    Repo::setStatus(s, QStringLiteral("2025-03-10"), other, 0, S::absent,
                    seed::student(s, other, QStringLiteral("X")));

    // Counts list 0 only, so 2025-03-11, which has just a mark in list 1, gives no entry. The
    // absence in the other group would have made three.
    const QList<DayCounts> one = Q::dayCounts(s, g);
    ASSERT_EQ(one.size(), 1);
    // The empty last field means that the second list was not asked for.
    EXPECT_EQ(one[0], (DayCounts{QStringLiteral("2025-03-10"), {1, 2, 0, 0}, std::nullopt}));

    const QList<DayCounts> two = Q::dayCountsBySession(s, g);
    ASSERT_EQ(two.size(), 2);
    // The latest day comes first. With both lists requested the second counts are always set, and
    // they are all zero for a day without marks there, as in the next entry.
    EXPECT_EQ(two[0], (DayCounts{QStringLiteral("2025-03-11"), {}, AttendanceCounts{0, 0, 1, 0}}));
    EXPECT_EQ(two[1], (DayCounts{QStringLiteral("2025-03-10"), {1, 2, 0, 0}, AttendanceCounts{}}));
}

TEST_F(AttendanceQueriesTest, FailuresLeaveNothingWritten) {
    // A student id that does not exist breaks the insert; the transaction keeps nothing.
    EXPECT_ANY_THROW(Q::markAllPresent(s, kDay, g, 0, {ids[0], 99999}));
    // ids[0] alone would have been accepted, so zero rows shows that one bad id undoes the whole
    // call.
    EXPECT_EQ(count(), 0);
}
