/*
 * Continuing a group moves it into the current school year: its blocks are copied into that year's
 * terms, its creation time becomes now and it leaves the archive. Each test lays out terms and
 * blocks, calls continueGroup with a fixed time and reads the rows back. The ContinuedGroup it
 * returns holds the ids of the new blocks and the group's former state, and undoContinueGroup
 * takes it to reverse the move. Terms are made only when the year has none, and they stay after an
 * undo or a failed call.
 */
#include "data/course_terms/continue_group.h"

#include "data/course_terms/course_terms_fixture.h"
#include "data/repositories/group_courses.h"

#include <QRegularExpression>

using namespace brevalo;
using namespace brevalo::test;

namespace {

// Falls in the school year 2025-26, so terms that start in September 2024 belong to the year
// before.
const QDateTime kNow(QDate(2025, 9, 15), QTime(10, 30));

struct ContinueGroupTest : CourseTermsTest {
    // "term: name uid" of the group's blocks, by term start day, then sort order.
    QStringList blocksOf(qint64 groupId) {
        // In SQL a null uid would turn the whole joined text into null, hence the '-'. The id
        // comes last in the order to settle equal sort orders.
        return column(s, QStringLiteral("SELECT t.name || ': ' || c.name || ' ' || COALESCE(c.uid, '-') "
                                        "FROM categories c JOIN terms t ON t.id = c.term_id "
                                        "WHERE c.group_id = %1 ORDER BY t.start_day, c.sort_order, c.id")
                             .arg(groupId));
    }
    // "term: name" of the group's blocks, in the same order.
    QStringList blockNames(qint64 groupId) {
        // Leaves the uid out, for tests whose blocks have none that could be foretold.
        return column(s, QStringLiteral("SELECT t.name || ': ' || c.name "
                                        "FROM categories c JOIN terms t ON t.id = c.term_id "
                                        "WHERE c.group_id = %1 ORDER BY t.start_day, c.sort_order, c.id")
                             .arg(groupId));
    }
    qint64 createdAt(qint64 groupId) {
        return integer(s, QStringLiteral("SELECT created_at FROM groups WHERE id = %1").arg(groupId));
    }
    bool archived(qint64 groupId) {
        return integer(s, QStringLiteral("SELECT archived FROM groups WHERE id = %1").arg(groupId)) != 0;
    }
};

} // namespace

TEST_F(ContinueGroupTest, EachNewTermGetsTheFormulaOfTheTermAtTheSamePosition) {
    const qint64 s0 = term("1r", "2024-09-01", "2024-12-23", QStringLiteral("s0"), 0);
    const qint64 s1 = term("2n", "2025-01-07", "2025-03-31", QStringLiteral("s1"), 1);
    const qint64 s2 = term("3r", "2025-04-01", "2025-06-30", QStringLiteral("s2"), 2);
    const qint64 g = group("1r A", QDate(2024, 9, 5), QStringLiteral("g"));
    // The activity is there to show that a copy takes over the block but not its activities.
    activity(block(g, s0, "Exàmens", CategoryKind::standard, QStringLiteral("b0")), "2024-10-01");
    block(g, s1, "Projectes", CategoryKind::standard, QStringLiteral("b1"));
    block(g, s1, "Punts", CategoryKind::dailyPoints, QStringLiteral("b2"));
    block(g, s2, "Deures", CategoryKind::standard, QStringLiteral("b3"));

    const ContinuedGroup continued = continueGroup(s, g, kNow);
    // mid(3) skips the three terms made above. Each new term takes the name and dates of the old
    // one a year later: 2024-09-01 becomes 2025-09-01.
    EXPECT_EQ(terms().mid(3), (QStringList{"1r 2025-09-01..2025-12-23 term-default-2025-26-0",
                                           "2n 2026-01-07..2026-03-31 term-default-2025-26-1",
                                           "3r 2026-04-01..2026-06-30 term-default-2025-26-2"}));
    const QStringList blocks = blocksOf(g);
    // Four old blocks and four new ones; the new terms start later, so the copies come last.
    ASSERT_EQ(blocks.size(), 8);
    // The uid joins those of the group, the new term and the source block: g,
    // term-default-2025-26-0 and b0 for the first.
    EXPECT_EQ(blocks.mid(4, 2), (QStringList{"1r: Exàmens cont-g-term-default-2025-26-0-b0",
                                             "2n: Projectes cont-g-term-default-2025-26-1-b1"}));
    // Daily points are left to the triggers, which key them by group and term.
    EXPECT_EQ(blocks[6], "2n: Punts daily-g-term-default-2025-26-1");
    EXPECT_EQ(blocks[7], "3r: Deures cont-g-term-default-2025-26-2-b3");
    // Includes the daily points block, even though a trigger made it.
    EXPECT_EQ(continued.categoryIds.size(), 4);
    EXPECT_EQ(integer(s, QStringLiteral(
                             "SELECT COUNT(*) FROM activities a JOIN categories c ON c.id = a.category_id "
                             "WHERE c.id IN (%1, %2, %3, %4)")
                             .arg(continued.categoryIds[0])
                             .arg(continued.categoryIds[1])
                             .arg(continued.categoryIds[2])
                             .arg(continued.categoryIds[3])),
              0);

    // The group belongs to the new school year at once.
    EXPECT_EQ(createdAt(g), kNow.toSecsSinceEpoch());
    EXPECT_EQ(loadGroupCourses(s, 2025).value(g).course, 2025);
}

TEST_F(ContinueGroupTest, GapsAndShortSchoolYearsTakeTheLastFormulaAndExistingOnesStay) {
    const qint64 a = term("A", "2024-09-01", "2024-12-23", std::nullopt, 0);
    term("B", "2025-01-07", "2025-03-31", std::nullopt, 1);
    const qint64 c = term("C", "2025-04-01", "2025-06-30", std::nullopt, 2);
    // Has a formula, but 2024 is the nearer year with one, so nothing is copied from here.
    const qint64 older = term("Vell", "2023-09-01", "2023-12-22", std::nullopt, 3);
    term("X", "2025-09-01", "2025-12-23", std::nullopt, 4);
    term("Y", "2026-01-07", "2026-03-31", std::nullopt, 5);
    // Already has a block in this group, so continuing must add nothing to it.
    const qint64 z = term("Z", "2026-04-01", "2026-06-20", std::nullopt, 6);
    term("W", "2026-06-21", "2026-06-30", std::nullopt, 7);
    const qint64 g = group();
    block(g, older, "D'abans");
    block(g, a, "De l'A");
    block(g, c, "De la C");
    block(g, z, "Ja hi era");

    const ContinuedGroup continued = continueGroup(s, g, kNow);
    // B had no formula, so Y takes the last one of 2024; so does W, past 2024's three terms.
    EXPECT_EQ(blockNames(g), (QStringList{"Vell: D'abans", "A: De l'A", "C: De la C", "X: De l'A",
                                          "Y: De la C", "Z: Ja hi era", "W: De la C"}));
    // The copies are in X, Y and W; Z kept its own block.
    EXPECT_EQ(continued.categoryIds.size(), 3);
    // No new terms: 2025 had its own.
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM terms"), 8);
}

TEST_F(ContinueGroupTest, ATakenUidMakesTheCopyTakeARandomOne) {
    const qint64 s0 = term("1r", "2024-09-01", "2024-12-23", QStringLiteral("s0"));
    const qint64 t0 = term("1r", "2025-09-01", "2025-12-23", QStringLiteral("t0"));
    const qint64 g = group("1r A", QDate(2024, 9, 5), QStringLiteral("g"));
    block(g, s0, "Exàmens", CategoryKind::standard, QStringLiteral("b0"));
    const qint64 other = group("Un altre");
    // Takes the very uid the copy would get from group g, term t0 and block b0, and it does so in
    // another group, so uids must be unique across groups.
    block(other, t0, "Ocupat", CategoryKind::standard, QStringLiteral("cont-g-t0-b0"));

    const ContinuedGroup continued = continueGroup(s, g, kNow);
    ASSERT_EQ(continued.categoryIds.size(), 1);
    const QString uid =
        text(s, QStringLiteral("SELECT uid FROM categories WHERE id = %1").arg(continued.categoryIds[0]));
    // 32 lowercase hex digits, so the copy did not fail or reuse the taken uid.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(uid).hasMatch()) << uid.toStdString();
}

TEST_F(ContinueGroupTest, UndoPutsTheGroupBackAndRemovesCopiesThatStayedEmpty) {
    const qint64 s0 = term("1r", "2024-09-01", "2024-12-23");
    const qint64 s1 = term("2n", "2025-01-07", "2025-06-30");
    // The last argument makes the group archived, a state the undo has to bring back.
    const qint64 g = group("1r A", QDate(2024, 9, 5), std::nullopt, true);
    block(g, s0, "Exàmens");
    block(g, s0, "Deures");
    block(g, s1, "Projectes");
    const qint64 before = createdAt(g);

    const ContinuedGroup continued = continueGroup(s, g, kNow);
    EXPECT_FALSE(archived(g));
    EXPECT_TRUE(continued.wasArchived);
    ASSERT_EQ(continued.categoryIds.size(), 3);
    // The ids follow term and sort order, so index 1 is the copy of Deures.
    const qint64 used = continued.categoryIds[1];
    // An activity makes this copy one in use, which the undo must not delete.
    activity(used, "2025-10-01");

    undoContinueGroup(s, continued);
    EXPECT_TRUE(archived(g));
    EXPECT_EQ(createdAt(g), before);
    // The copies of Exàmens and Projectes are gone; the second Deures is the used copy in the new
    // 1r.
    EXPECT_EQ(blockNames(g), (QStringList{"1r: Exàmens", "1r: Deures", "2n: Projectes", "1r: Deures"}));
    EXPECT_EQ(integer(s, QStringLiteral("SELECT COUNT(*) FROM categories WHERE id = %1").arg(used)), 1);
    // The new school year's terms stay.
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM terms"), 4);
}

TEST_F(ContinueGroupTest, AGroupWithoutEarlierFormulaIsStillMovedIntoTheYear) {
    // No terms and no blocks exist, so there is nothing to copy, yet the creation time still has
    // to move.
    const qint64 g = group("Nou", QDate(2023, 10, 1));
    const ContinuedGroup continued = continueGroup(s, g, kNow);
    EXPECT_TRUE(continued.categoryIds.isEmpty());
    EXPECT_FALSE(continued.wasArchived);
    EXPECT_EQ(createdAt(g), kNow.toSecsSinceEpoch());
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM categories"), 0);

    undoContinueGroup(s, continued);
    EXPECT_FALSE(archived(g));
    // The fixture dates a group at noon of the given day, and the undo must restore that exact
    // second.
    EXPECT_EQ(createdAt(g), QDateTime(QDate(2023, 10, 1), QTime(12, 0)).toSecsSinceEpoch());
}

TEST_F(ContinueGroupTest, AMissingGroupFailsButTheYearKeepsItsTerms) {
    // No group has this id. The year's terms are kept although the call throws, so they must not
    // be rolled back with the rest.
    EXPECT_THROW(continueGroup(s, 4242, kNow), AppError);
    // With no earlier terms to follow, the year gets three.
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM terms"), 3);
}
