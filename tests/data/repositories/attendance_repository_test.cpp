/*
 * Checks how attendance marks are written, cleared, read and watched. A student has one mark per
 * day and session, which setStatus creates, changes in place or removes, while notes and excuses
 * are set through the id of an existing row. Most tests write through the repository and read back
 * with mark() or a raw count, so an unexpected extra row shows up too. The last test listens to
 * live queries on a database file and checks that a write reaches them.
 */
#include "data/repositories/attendance_repository.h"

#include "base/app_error.h"
#include "data/schema_test_support.h"
#include "support/seed.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

using schema_test::integer;
using schema_test::SchemaFile;
namespace seed = test::seed;

using Repo = AttendanceRepository;
using S = AttendanceStatus;

// s refers into file, and the students need their groups, so the order of these members matters. d
// is the only student of other; the rest belong to g.
struct AttendanceRepositoryTest : ::testing::Test {
    SchemaFile file;
    Db& s = file.db;
    qint64 g = seed::group(s, QStringLiteral("A"));
    qint64 other = seed::group(s, QStringLiteral("B"));
    qint64 a = seed::student(s, g, QStringLiteral("Anna"));
    qint64 b = seed::student(s, g, QStringLiteral("Biel"));
    qint64 c = seed::student(s, g, QStringLiteral("Carla"));
    qint64 d = seed::student(s, other, QStringLiteral("Dídac"));

    // Looks in the group the student belongs to, so d is searched in other. A missing mark fails
    // the test here and a default record is returned, so the caller carries on instead of
    // crashing.
    AttendanceRecord mark(qint64 student, const QString& day = QStringLiteral("2024-09-10"),
                          qint64 session = 0) {
        const auto rows = Repo::getDay(s, student == d ? other : g, day, session);
        EXPECT_TRUE(rows.contains(student));
        return rows.value(student);
    }
    // The condition is appended to the SQL as it stands. The default "1" is always true and counts
    // the whole table.
    qint64 count(const QString& where = QStringLiteral("1")) {
        return integer(s, QStringLiteral("SELECT COUNT(*) FROM attendance_records WHERE ") + where);
    }
};

// mark() above spells out the same date as its default. Change both together, or mark(a) would
// look at another day.
const QString kDay = QStringLiteral("2024-09-10");

} // namespace

TEST_F(AttendanceRepositoryTest, StatusChangesKeepTheNoteAndClearTheExcuseOnlyForPresent) {
    Repo::setStatus(s, kDay, g, 0, S::absent, a);
    AttendanceRecord r = mark(a);
    EXPECT_EQ(r.status, S::absent);
    EXPECT_FALSE(r.justified);
    // A new mark starts without an excuse and with an empty note.
    EXPECT_EQ(r.note, "");
    EXPECT_EQ(r.groupId, g);
    EXPECT_EQ(r.session, 0);

    // The note is trimmed before it is stored. Both setters answer the number of rows changed.
    EXPECT_EQ(Repo::setNote(s, r.id, QStringLiteral("  metge  ")), 1);
    EXPECT_EQ(Repo::setJustified(s, r.id, true), 1);
    Repo::setStatus(s, kDay, g, 0, S::late, a);
    r = mark(a);
    EXPECT_EQ(r.status, S::late);
    // Going from absent to late keeps the excuse, since both are marks that can be excused.
    EXPECT_TRUE(r.justified);
    EXPECT_EQ(r.note, "metge");

    // The group passed on a change does not move the mark.
    Repo::setStatus(s, kDay, other, 0, S::present, a);
    r = mark(a);
    EXPECT_EQ(r.status, S::present);
    EXPECT_FALSE(r.justified);
    EXPECT_EQ(r.note, "metge");
    // mark() reads from g, so the row would not even be found if the change had moved it to other.
    // The single row counted next shows that no second mark was added.
    EXPECT_EQ(r.groupId, g);
    EXPECT_EQ(count(), 1);

    // The excuse was cleared for good by the present mark; going back to absent does not revive
    // it.
    Repo::setStatus(s, kDay, g, 0, S::absent, a);
    EXPECT_FALSE(mark(a).justified);
}

TEST_F(AttendanceRepositoryTest, WritesRefreshTheChangeTime) {
    Repo::setStatus(s, kDay, g, 0, S::absent, a);
    const qint64 id = mark(a).id;
    const auto stamp = [&] {
        return integer(s, QStringLiteral("SELECT updated_at FROM attendance_records WHERE id = %1").arg(id));
    };
    // Taken before the writes, in seconds. The comparison below allows five seconds of slack.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // All three writes aim at the same row. setStatus changes it in place, so id stays valid for
    // the other two.
    const std::function<void()> writes[] = {
        [&] { Repo::setStatus(s, kDay, g, 0, S::late, a); },
        [&] { Repo::setJustified(s, id, true); },
        [&] { Repo::setNote(s, id, QStringLiteral("x")); },
    };
    for (const auto& write : writes) {
        // Puts back an old time before each write, so that one write cannot hide another that
        // fails to refresh it.
        s.exec(QStringLiteral("UPDATE attendance_records SET updated_at = 5 WHERE id = %1").arg(id));
        write();
        EXPECT_GE(stamp(), now - 5);
    }
}

TEST_F(AttendanceRepositoryTest, NoneRemovesOnlyThatList) {
    Repo::setStatus(s, kDay, g, 0, S::absent, a);
    Repo::setStatus(s, kDay, g, 1, S::late, a);
    // An empty status deletes the row instead of storing a blank mark, and only in the given
    // session.
    Repo::setStatus(s, kDay, g, 1, std::nullopt, a);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(mark(a, kDay, 0).status, S::absent);
    // Removing an unmarked student is harmless.
    Repo::setStatus(s, kDay, g, 1, std::nullopt, b);
    EXPECT_EQ(count(), 1);
}

TEST_F(AttendanceRepositoryTest, NotesAndExcusesOfAMissingMarkChangeNothing) {
    Repo::setStatus(s, kDay, g, 0, S::absent, a);
    const qint64 id = mark(a).id;
    // A blank note is trimmed to an empty one, yet the row still counts as changed.
    EXPECT_EQ(Repo::setNote(s, id, QStringLiteral("   ")), 1);
    EXPECT_EQ(mark(a).note, "");
    // No row has this id, so the answer is 0 and nothing is thrown. A caller can tell from it that
    // the mark is gone.
    EXPECT_EQ(Repo::setJustified(s, id + 100, true), 0);
    EXPECT_EQ(Repo::setNote(s, id + 100, QStringLiteral("x")), 0);
}

TEST_F(AttendanceRepositoryTest, MarkAllPresentAddsOnlyTheUnmarked) {
    Repo::setStatus(s, kDay, g, 0, S::late, b);
    Repo::setStatus(s, kDay, g, 1, S::absent, a); // another list of the day does not count
    // Answers how many marks were added: a and c, because b is already late in this list.
    EXPECT_EQ(Repo::markAllPresent(s, kDay, g, 0, {a, b, c}), 2);
    EXPECT_EQ(mark(a).status, S::present);
    EXPECT_EQ(mark(b).status, S::late);
    EXPECT_EQ(mark(c).status, S::present);
    EXPECT_EQ(mark(a, kDay, 1).status, S::absent);
    EXPECT_EQ(Repo::markAllPresent(s, kDay, g, 0, {}), 0);
    EXPECT_EQ(Repo::markAllPresent(s, kDay, g, 0, {a, b, c}), 0);
    // Two marks set by hand and two added. The repeated call wrote nothing.
    EXPECT_EQ(count(), 4);
}

TEST_F(AttendanceRepositoryTest, MarkAllPresentIsAllOrNothing) {
    // a is a valid student, but the unknown one makes the insert fail and the mark for a must not
    // remain.
    EXPECT_THROW(Repo::markAllPresent(s, kDay, g, 0, {a, 9999}), SqliteFailure);
    EXPECT_EQ(count(), 0);
    // Here the student exists and the group does not; that is refused as well.
    EXPECT_THROW(Repo::setStatus(s, kDay, 9999, 0, S::absent, a), SqliteFailure);
    EXPECT_EQ(count(), 0);
}

TEST_F(AttendanceRepositoryTest, ClearDayTouchesOneGroupAndDay) {
    // Four marks in g on kDay, two per session. With the next day and the other group below there
    // are six rows in all.
    for (qint64 session : {0, 1}) {
        Repo::setStatus(s, kDay, g, session, S::absent, a);
        Repo::setStatus(s, kDay, g, session, S::absent, b);
    }
    Repo::setStatus(s, QStringLiteral("2024-09-11"), g, 0, S::absent, a);
    Repo::setStatus(s, kDay, other, 0, S::absent, d);

    EXPECT_EQ(Repo::clearDay(s, g, kDay, 0), 2);
    EXPECT_EQ(count(QStringLiteral("day = '2024-09-10' AND group_id = %1").arg(g)), 2);
    // Without a session the rest of the day goes: the two marks of session 1. What remains is the
    // mark of the next day and the one of the other group.
    EXPECT_EQ(Repo::clearDay(s, g, kDay), 2);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(count(QStringLiteral("group_id = %1").arg(other)), 1);
}

TEST_F(AttendanceRepositoryTest, ReadsByRangeAndByStudent) {
    // Deliberately out of order, so that the reads have to sort. 2024-08-31 and 2024-10-01 lie one
    // day outside the range and 2024-09-01 and 2024-09-30 on its ends.
    const struct {
        const char* day;
        qint64 session;
    } marks[] = {{"2024-09-30", 0}, {"2024-09-01", 1}, {"2024-10-01", 0},
                 {"2024-08-31", 0}, {"2024-09-15", 0}, {"2024-09-15", 1}};
    for (const auto& m : marks)
        Repo::setStatus(s, QString::fromLatin1(m.day), g, m.session, S::absent, a);
    // Falls inside the range but in another group; if it leaked in, the single day read below
    // would give 3 rows instead of 2.
    Repo::setStatus(s, QStringLiteral("2024-09-15"), other, 0, S::absent, d);

    QStringList days;
    for (const auto& r :
         Repo::getGroupRecords(s, g, QStringLiteral("2024-09-01"), QStringLiteral("2024-09-30")))
        days << r.day;
    // A group's range runs from the oldest day to the latest and includes both sessions.
    EXPECT_EQ(days, QStringList({"2024-09-01", "2024-09-15", "2024-09-15", "2024-09-30"}));
    EXPECT_EQ(Repo::getGroupRecords(s, g, QStringLiteral("2024-09-15"), QStringLiteral("2024-09-15")).size(),
              2);

    days.clear();
    for (const auto& r : Repo::getStudentRecords(s, a))
        days << r.day;
    // A student's history runs the other way, latest first, and has no date limits.
    EXPECT_EQ(days, QStringList({"2024-10-01", "2024-09-30", "2024-09-15", "2024-09-15", "2024-09-01",
                                 "2024-08-31"}));
}

TEST(AttendanceRepositoryWatchTest, DayFollowsWrites) {
    test::TempDir dir;
    AppDatabase database{dir.file(QStringLiteral("live.sqlite")), schemaOpener()};
    Repo repo{database};
    // Group and student are created before anyone listens, so these writes cannot add emissions to
    // the lists below.
    const auto [g, a] = test::await(database.transaction([](Db& db) {
        const qint64 group = seed::group(db, QStringLiteral("A"));
        return std::pair{group, seed::student(db, group, QStringLiteral("Anna"))};
    }));
    // Declared before the subscriptions, so the lists outlive the callbacks that append to them.
    QList<QMap<qint64, AttendanceRecord>> days;
    QList<QList<AttendanceRecord>> ranges;
    auto s1 = repo.watchDay(g, kDay, 0).listen([&](const auto& v) { days.append(v); });
    auto s2 = repo.watchGroupRecords(g, kDay, kDay).listen([&](const auto& v) { ranges.append(v); });
    // Both listeners must have delivered their first value before the write. Otherwise the empty
    // starting state and the change could not be told apart.
    ASSERT_TRUE(test::pumpUntil([&] { return days.size() == 1 && ranges.size() == 1; }));
    EXPECT_TRUE(days.first().isEmpty());

    test::await(database.transaction([&](Db& db) { Repo::setStatus(db, kDay, g, 0, S::late, a); }));
    // The write happens in a transaction outside repo, and both the day and the range must still
    // emit a second time.
    ASSERT_TRUE(test::pumpUntil([&] { return days.size() == 2 && ranges.size() == 2; }));
    EXPECT_EQ(days.last().value(a).status, S::late);
    EXPECT_EQ(ranges.last().size(), 1);
}
