/*
 * Checks how PointsRepository reads and writes reasons and point events: filtering and sorting,
 * partial updates, reordering, deletes and live queries. Most tests replace the seeded reasons
 * with a small known list, call the static methods on the fixture's Db, and compare returned row
 * counts, list order or sync stamps. The stamps show whether a row was rewritten even when its
 * visible values look right. The last test uses a repository object over AppDatabase, where
 * committed writes must reach the listeners as new lists.
 */
#include "data/repositories/points_repository.h"

#include "base/app_error.h"
#include "data/schema_test_support.h"
#include "support/seed.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

using schema_test::integer;
using schema_test::SchemaFile;

using Repo = PointsRepository;
namespace seed = test::seed;

// Keeps the order of the events, so comparing the result checks sorting as well as content.
QList<qint64> ids(const QList<PointEvent>& events) {
    QList<qint64> out;
    for (const auto& e : events)
        out << e.id;
    return out;
}

struct PointsRepositoryTest : ::testing::Test {
    SchemaFile file;
    Db& s = file.db;
    qint64 g = seed::group(s, QStringLiteral("A"));
    qint64 a = seed::student(s, g, QStringLiteral("Anna"));

    // Replaces the whole table. Each reason gets value 1, and ids rise in the order given, which
    // settles ties in sort_order. Labels are placed directly in the SQL, so they must not contain
    // a single quote.
    void onlyReasons(const QList<std::tuple<const char*, int, bool>>& reasons) {
        s.exec(QStringLiteral("DELETE FROM point_reasons"));
        for (const auto& [label, order, archived] : reasons)
            s.exec(QStringLiteral("INSERT INTO point_reasons (label, value, sort_order, archived) "
                                  "VALUES ('%1', 1, %2, %3)")
                       .arg(QString::fromUtf8(label))
                       .arg(order)
                       .arg(archived ? 1 : 0));
    }
    QStringList labels(bool includeArchived) {
        QStringList out;
        for (const auto& r : Repo::getReasons(s, includeArchived))
            out << r.label;
        return out;
    }
    // Changes when a reason is rewritten, which lets a test tell a touched row from one left
    // alone.
    qint64 stamp(qint64 id) {
        return integer(s, QStringLiteral("SELECT sync_updated_at FROM point_reasons WHERE id = %1").arg(id));
    }
};

} // namespace

TEST_F(PointsRepositoryTest, ReasonsLeaveArchivedOutUnlessAsked) {
    EXPECT_FALSE(Repo::getReasons(s).isEmpty()); // seeded with the database
    onlyReasons({{"C", 1, false}, {"B", 0, true}, {"A", 2, false}, {"D", 1, false}});
    // C and D share order 1, so C comes first because it was inserted first. B has the lowest
    // order but is archived, so it shows up only in the full list.
    EXPECT_EQ(labels(false), QStringList({"C", "D", "A"}));
    EXPECT_EQ(labels(true), QStringList({"B", "C", "D", "A"}));
}

TEST_F(PointsRepositoryTest, UpdateReasonWritesOnlyWhatIsGiven) {
    onlyReasons({{"Ajuda", 0, false}});
    const PointReason before = Repo::getReasons(s).first();
    // The row exists, but an empty set of changes updates nothing and so reports 0 rows.
    EXPECT_EQ(Repo::updateReason(s, before.id, {}), 0);
    EXPECT_EQ(
        Repo::updateReason(s, before.id,
                           {.label = QStringLiteral("  Col·labora  "), .emoji = QStringLiteral(" 🤝 ")}),
        1);
    PointReason after = Repo::getReasons(s).first();
    EXPECT_EQ(after.label, "Col·labora");
    EXPECT_EQ(after.emoji, "🤝");
    // The value was not given, so it stays at 1 while label and emoji are trimmed and stored.
    EXPECT_EQ(after.value, before.value);

    EXPECT_EQ(Repo::updateReason(s, before.id, {.value = -2, .archived = true}), 1);
    EXPECT_TRUE(Repo::getReasons(s).isEmpty());
    // Once archived, the reason can be read only by asking for archived ones too.
    after = Repo::getReasons(s, true).first();
    EXPECT_EQ(after.value, -2);
    EXPECT_EQ(after.label, "Col·labora");
    // The table holds a single reason, so this id matches nothing; that gives 0 rather than an
    // exception.
    EXPECT_EQ(Repo::updateReason(s, before.id + 100, {.archived = false}), 0);
}

TEST_F(PointsRepositoryTest, TooLongLabelIsRefusedBeforeWriting) {
    onlyReasons({{"Ajuda", 0, false}});
    const qint64 id = Repo::getReasons(s).first().id;
    // The text has 44 characters but 40 after trimming, so the limit applies to the trimmed label
    // and 40 is still accepted.
    EXPECT_NO_THROW(Repo::updateReason(s, id, {.label = QStringLiteral("  ") + QString(40, 'x') + "  "}));
    // One character over the limit. The valid value 7 travels in the same call and must be dropped
    // with the label, which is why the value is still 1 below.
    EXPECT_THROW(Repo::updateReason(s, id, {.label = QString(41, 'y'), .value = 7}), InvalidDataFailure);
    const PointReason r = Repo::getReasons(s).first();
    EXPECT_EQ(r.label, QString(40, 'x'));
    EXPECT_EQ(r.value, 1);
}

TEST_F(PointsRepositoryTest, ReorderWritesOnlyMovedReasons) {
    onlyReasons({{"A", 0, false}, {"B", 1, false}, {"C", 2, false}, {"D", 3, false}});
    QList<qint64> order;
    for (const auto& r : Repo::getReasons(s))
        order << r.id;
    // Gives every row the same known stamp, so any row written later stands out by having a
    // different one.
    s.exec(QStringLiteral("UPDATE point_reasons SET sync_updated_at = 1"));

    Repo::reorderReasons(s, order);
    // The order passed in is the current one, so no row may be written.
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM point_reasons WHERE sync_updated_at <> 1"), 0);

    // C and B swap; A stays; D is left out and keeps its place.
    Repo::reorderReasons(s, {order[0], order[2], order[1]});
    EXPECT_EQ(labels(false), QStringList({"A", "C", "B", "D"}));
    // The indexes follow the original order A, B, C, D. B goes from 1 to 2 and C from 2 to 1, so
    // just those two get new stamps.
    EXPECT_EQ(stamp(order[0]), 1);
    EXPECT_NE(stamp(order[1]), 1);
    EXPECT_NE(stamp(order[2]), 1);
    EXPECT_EQ(stamp(order[3]), 1);
}

TEST_F(PointsRepositoryTest, AddPointStoresATrimmedLabelAndAnOptionalReason) {
    onlyReasons({{"Ajuda", 0, false}});
    const qint64 reason = Repo::getReasons(s).first().id;
    const qint64 with = Repo::addPoint(s, "2024-09-10", g, "  Ajuda  ", reason, a, 1);
    const qint64 without = Repo::addPoint(s, "2024-09-10", g, "Xerrameca", std::nullopt, a, -1);
    const auto events = Repo::getStudentPoints(s, a);
    ASSERT_EQ(events.size(), 2);
    // Both events share a day and may share a second, so they are told apart by id instead of by
    // position.
    for (const auto& e : events) {
        EXPECT_TRUE(e.uid.has_value());
        // Allows a minute of difference, as the creation time comes from the clock during the run.
        EXPECT_LE(qAbs(e.createdAt.secsTo(QDateTime::currentDateTime())), 60);
        if (e.id == with) {
            EXPECT_EQ(e.label, "Ajuda");
            EXPECT_EQ(e.reasonId, reason);
        } else {
            EXPECT_EQ(e.id, without);
            EXPECT_EQ(e.reasonId, std::nullopt);
            EXPECT_EQ(e.value, -1);
        }
    }
    // Neither the reason nor the student below exists, so the database refuses the row. This
    // surfaces as SqliteFailure, unlike the InvalidDataFailure of a label that is too long.
    EXPECT_THROW(Repo::addPoint(s, "2024-09-10", g, "x", reason + 100, a, 1), SqliteFailure);
    EXPECT_THROW(Repo::addPoint(s, "2024-09-10", g, "x", std::nullopt, a + 100, 1), SqliteFailure);
    EXPECT_EQ(Repo::deletePoint(s, with), 1);
    // Deleting an id that is already gone is not an error; it reports 0 rows.
    EXPECT_EQ(Repo::deletePoint(s, with), 0);
    // Also shows that the refused add with an unknown reason left no row for this student.
    EXPECT_EQ(ids(Repo::getStudentPoints(s, a)), QList<qint64>({without}));
}

TEST_F(PointsRepositoryTest, DeletedReasonLeavesItsEvents) {
    onlyReasons({{"Ajuda", 0, false}});
    const qint64 reason = Repo::getReasons(s).first().id;
    Repo::addPoint(s, "2024-09-10", g, "Ajuda", reason, a, 2);
    EXPECT_EQ(Repo::deleteReason(s, reason), 1);
    // The event holds its own label and value, so both readers still return them after the reason
    // is deleted; only the link becomes empty.
    for (const auto& list :
         {Repo::getGroupPoints(s, g, "2024-09-01", "2024-09-30"), Repo::getStudentPoints(s, a)}) {
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list.first().label, "Ajuda");
        EXPECT_EQ(list.first().value, 2);
        EXPECT_EQ(list.first().reasonId, std::nullopt);
    }
}

TEST_F(PointsRepositoryTest, GroupPointsByRangeNewestFirst) {
    const qint64 other = seed::group(s, QStringLiteral("B"));
    const qint64 b = seed::student(s, other, QStringLiteral("Biel"));
    const qint64 first = Repo::addPoint(s, "2024-09-01", g, "x", std::nullopt, a, 1);
    const qint64 last = Repo::addPoint(s, "2024-09-30", g, "x", std::nullopt, a, 1);
    const qint64 outside = Repo::addPoint(s, "2024-10-01", g, "x", std::nullopt, a, 1);
    // Its day is inside the range queried below, but it belongs to the other group and must not
    // appear.
    Repo::addPoint(s, "2024-09-15", other, "x", std::nullopt, b, 1);
    // Same second: the higher id comes first. An earlier time comes after.
    s.exec("UPDATE point_events SET created_at = 1000");
    const qint64 older = Repo::addPoint(s, "2024-09-20", g, "x", std::nullopt, a, 1);
    // This event has the highest id and a day between the other two, so only its earlier creation
    // time can put it last in the group list.
    s.exec(QStringLiteral("UPDATE point_events SET created_at = 900 WHERE id = %1").arg(older));

    // Both ends of the range count: the events of the 1st and the 30th are included. Their times
    // are equal at 1000, so the higher id, last, leads; older follows with 900.
    EXPECT_EQ(ids(Repo::getGroupPoints(s, g, "2024-09-01", "2024-09-30")),
              QList<qint64>({last, first, older}));
    // A range that starts and ends on the same day covers that day.
    EXPECT_EQ(ids(Repo::getGroupPoints(s, g, "2024-10-01", "2024-10-01")), QList<qint64>({outside}));

    // The student's list goes by day first.
    EXPECT_EQ(ids(Repo::getStudentPoints(s, a)), QList<qint64>({outside, last, older, first}));
}

TEST(PointsRepositoryWatchTest, ReasonsAndGroupPointsFollowWrites) {
    test::TempDir dir;
    AppDatabase database{dir.file(QStringLiteral("live.sqlite")), schemaOpener()};
    Repo repo{database};
    const auto [g, a] = test::await(database.transaction([](Db& db) {
        const qint64 group = seed::group(db, QStringLiteral("A"));
        return std::pair{group, seed::student(db, group, QStringLiteral("Anna"))};
    }));
    // Declared before the subscriptions, whose callbacks hold references to these lists. Locals
    // are destroyed in reverse order, so the lists outlive s1, s2 and s3.
    QList<QList<PointReason>> active, all;
    QList<QList<PointEvent>> points;
    auto s1 = repo.watchReasons().listen([&](const auto& v) { active.append(v); });
    auto s2 = repo.watchReasons(true).listen([&](const auto& v) { all.append(v); });
    auto s3 =
        repo.watchGroupPoints(g, "2024-09-01", "2024-09-30").listen([&](const auto& v) { points.append(v); });
    // Each watch first delivers the current list. Waiting for all three before writing gives the
    // later counts a fixed starting point.
    ASSERT_TRUE(test::pumpUntil([&] { return active.size() == 1 && all.size() == 1 && points.size() == 1; }));
    // An assertion that stops the test, because the next line reads the first element.
    ASSERT_FALSE(active.first().isEmpty());
    const qint64 reason = active.first().first().id;

    test::await(database.transaction([&](Db& db) { Repo::updateReason(db, reason, {.archived = true}); }));
    ASSERT_TRUE(test::pumpUntil([&] { return active.size() == 2 && all.size() == 2; }));
    // Archiving takes the reason out of the active list, while the full list below keeps its size.
    EXPECT_EQ(active.last().size(), active.first().size() - 1);
    EXPECT_EQ(all.last().size(), all.first().size());

    // The reason is archived by now but can still be linked to a new point. The day is the last
    // one of the watched range, so the listener must receive it.
    test::await(
        database.transaction([&](Db& db) { Repo::addPoint(db, "2024-09-30", g, "Ajuda", reason, a, 1); }));
    ASSERT_TRUE(test::pumpUntil([&] { return points.size() == 2; }));
    EXPECT_EQ(points.last().size(), 1);
}
