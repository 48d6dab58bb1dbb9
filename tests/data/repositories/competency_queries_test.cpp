/*
 * Runs the competency queries against the database handle `s` inherited from the fixture: code
 * clashes, use counts, restore after a delete, and removal of competencies that nothing links to.
 * The tests begin with one group, term and block and two activities, write links through the
 * repository, then call the query and read the tables back. Order matters in the restore tests:
 * the row, its activity ids, the criteria snapshot and the adaptation ticks must be read before
 * the delete, because the delete takes the links with it.
 */
#include "data/repositories/competency_queries.h"

#include "data/repositories/gradebook_test_fixture.h"
#include "support/qstring_printer.h"

using namespace brevalo;
using test::integer;
using Q = CompetencyQueries;
using Repo = GradebookRepository;

namespace {

// Members are initialised in declaration order, so the group and term exist before the block that
// takes their ids, and the block before its activities. Moving one up would pass an uninitialised
// id.
struct CompetencyQueriesTest : test::GradebookTest {
    qint64 g = addGroup();
    qint64 t = addTerm();
    qint64 cat = block(g, t);
    qint64 a1 = activity(cat, QStringLiteral("Primera"));
    qint64 a2 = activity(cat, QStringLiteral("Segona"));

    // With no student the competency is shared by the group; with one it is personal to that
    // student.
    qint64 competency(const QString& code, std::optional<qint64> student = std::nullopt) {
        return Repo::addCompetency(s, code, QStringLiteral("Descripció"), g, student);
    }
    // Empty when the row is gone, so tests dereference the result only where the row must exist.
    std::optional<Competency> row(qint64 id) {
        const auto rows = selectRows<Competency>(s, QStringLiteral("WHERE id = ?"), {id});
        return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
    }
    // Every call makes a new rubric with a single criterion and ties it to the evaluation
    // criterion for this activity. The rubric criterion's id is returned because it is the key of
    // the link map.
    qint64 rubricLink(qint64 activityId, qint64 criterionId) {
        const qint64 rubricCriterion = addRubricCriterion(addRubric());
        Repo::setRubricCriterionLinks(s, activityId, {{rubricCriterion, criterionId}});
        return rubricCriterion;
    }
    // A table name cannot be bound as an SQL parameter, hence the concatenation; callers pass
    // literals.
    qint64 count(const QString& table) { return integer(s, QStringLiteral("SELECT COUNT(*) FROM ") + table); }
};

} // namespace

TEST_F(CompetencyQueriesTest, CodeExistsInThePartitionOnly) {
    const qint64 ce1 = competency(QStringLiteral("CE1"));
    const auto rows = Repo::getCompetencies(s, g);
    // The comparison ignores case, so "ce1" finds the stored "CE1".
    EXPECT_TRUE(competencyCodeExists(QStringLiteral("ce1"), rows));
    // Passing the row's own id leaves it out, so a competency saved with its code unchanged does
    // not clash with itself.
    EXPECT_FALSE(competencyCodeExists(QStringLiteral("CE1"), rows, ce1));
    EXPECT_FALSE(competencyCodeExists(QStringLiteral("  "), rows));
}

TEST_F(CompetencyQueriesTest, ActivitiesCountOnceWhicheverWayTheyUseACompetency) {
    const qint64 ce = competency(QStringLiteral("CE1"));
    const qint64 k1 = Repo::addCriterion(s, QStringLiteral("1.1"), ce, QStringLiteral("a"));
    const qint64 k2 = Repo::addCriterion(s, QStringLiteral("1.2"), ce, QStringLiteral("b"));
    // a1 reaches the competency three times, once directly and twice through criteria, and a2 once
    // through a rubric criterion. Counted per activity that makes 2, not 4.
    Repo::setActivityCompetencies(s, a1, {ce});
    Repo::setActivityCriteria(s, a1, {k1, k2});
    rubricLink(a2, k2);
    EXPECT_EQ(Q::getCompetencyActivityCount(s, ce), 2);
    // The id list holds direct links only, so a2 is absent although it was counted above. Links
    // through criteria travel in the snapshot instead.
    EXPECT_EQ(Q::getCompetencyActivityIds(s, ce), QList<qint64>{a1});

    // Per term: an activity of another term or group does not count.
    const qint64 t2 =
        addTerm(QStringLiteral("T2"), QStringLiteral("2031-01-08"), QStringLiteral("2031-03-20"));
    const qint64 other = activity(block(g, t2), QStringLiteral("Altre trimestre"));
    Repo::setActivityCompetencies(s, other, {ce});
    // In term t the count is a1 and a2, in t2 just the new activity; the count without a term adds
    // them up, 2 + 1 = 3.
    EXPECT_EQ(Q::getCompetencyLinkCounts(s, g, t), (QMap<qint64, int>{{ce, 2}}));
    EXPECT_EQ(Q::getCompetencyLinkCounts(s, g, t2), (QMap<qint64, int>{{ce, 1}}));
    EXPECT_EQ(Q::getCompetencyActivityCount(s, ce), 3);
}

TEST_F(CompetencyQueriesTest, RestorePutsBackTheCompetencyWithItsLinks) {
    const qint64 ce = competency(QStringLiteral("CE1"));
    const qint64 k1 = Repo::addCriterion(s, QStringLiteral("1.1"), ce, QStringLiteral("a"));
    Repo::setActivityCompetencies(s, a1, {ce});
    Repo::setActivityCriteria(s, a2, {k1});
    // With this each kind of link has exactly one row to lose and bring back: direct on a1,
    // criterion on a2, rubric criterion on a1.
    const qint64 rubricCriterion = rubricLink(a1, k1);
    const Competency before = *row(ce);
    const auto ids = Q::getCompetencyActivityIds(s, ce);
    const auto snapshot = Q::snapshotCriteria(s, ce);
    ASSERT_EQ(snapshot.criteria.size(), 1);
    ASSERT_EQ(snapshot.criterionLinks.size(), 1);
    ASSERT_EQ(snapshot.rubricLinks.size(), 1);

    Repo::deleteCompetency(s, ce);
    // Proves that the delete reached the rubric links too, so what is read below can come only
    // from the restore.
    ASSERT_EQ(count(QStringLiteral("rubric_criterion_links")), 0);
    EXPECT_TRUE(Q::restoreCompetency(s, before, ids, snapshot));
    EXPECT_EQ(row(ce)->uid, before.uid);
    EXPECT_EQ(Q::getCompetencyActivityIds(s, ce), QList<qint64>{a1});
    EXPECT_EQ(Repo::getActivityCriterionIds(s, a2), QSet<qint64>{k1});
    EXPECT_EQ(Repo::getRubricCriterionLinks(s, a1), (QMap<qint64, qint64>{{rubricCriterion, k1}}));

    // With every activity gone meanwhile: back without links.
    Repo::deleteCompetency(s, ce);
    Repo::deleteActivity(s, a1);
    Repo::deleteActivity(s, a2);
    // The ids and the snapshot still name a1 and a2. Those links have to be dropped rather than
    // fail the whole restore, while the competency and its one criterion return.
    EXPECT_TRUE(Q::restoreCompetency(s, before, ids, snapshot));
    EXPECT_TRUE(row(ce).has_value());
    EXPECT_EQ(count(QStringLiteral("evaluation_criteria")), 1);
    EXPECT_EQ(count(QStringLiteral("activity_competencies")), 0);
    EXPECT_EQ(count(QStringLiteral("activity_evaluation_criteria")), 0);
}

TEST_F(CompetencyQueriesTest, RestoreRefusesATakenCodeAndASkippedInsert) {
    const qint64 ce = competency(QStringLiteral("CE1"));
    const Competency before = *row(ce);
    Repo::deleteCompetency(s, ce);
    const qint64 clash = competency(QStringLiteral("ce1"));
    const qint64 changes = totalChanges();
    // "ce1" occupies "CE1" because case is ignored. The unchanged counter shows that the refusal
    // comes before any write.
    EXPECT_FALSE(Q::restoreCompetency(s, before, {a1}, std::nullopt));
    EXPECT_EQ(totalChanges(), changes);

    // Another row took its uid meanwhile (a synced copy): the insert is skipped, so no success.
    Repo::deleteCompetency(s, clash);
    const qint64 other = competency(QStringLiteral("CE9"));
    // CE1 is free again by now, so the borrowed uid is the only obstacle left.
    executeSql(s, QStringLiteral("UPDATE competencies SET uid = ? WHERE id = ?"), {*before.uid, other});
    EXPECT_FALSE(Q::restoreCompetency(s, before, {a1}, std::nullopt));
    // The link to a1 must not be written when the competency itself did not come back.
    EXPECT_EQ(count(QStringLiteral("activity_competencies")), 0);
}

TEST_F(CompetencyQueriesTest, RestoreOfAPersonalCompetencyNeedsTheSupportPlanForItsTicks) {
    const qint64 anna = addStudent(g);
    executeSql(s, QStringLiteral("UPDATE students SET support_plan = 1 WHERE id = ?"), {anna});
    // A personal code may repeat a shared one.
    competency(QStringLiteral("P1"));
    const qint64 p1 = competency(QStringLiteral("P1"), anna);
    Repo::setAdaptedCompetencies(s, a1, {p1}, anna);
    Repo::setAdaptedCompetencies(s, a2, {p1}, anna);
    const Competency before = *row(p1);
    const auto ticks = Repo::getCompetencyAdaptations(s, p1);
    ASSERT_EQ(ticks.size(), 2);

    Repo::deleteCompetency(s, p1);
    Repo::deleteActivity(s, a2);
    // Of the two ticks, the one on the deleted a2 is dropped and the one on a1 returns.
    EXPECT_TRUE(Q::restoreCompetency(s, before, {}, std::nullopt, ticks));
    EXPECT_EQ(Repo::getCompetencyAdaptations(s, p1).size(), 1);

    Repo::deleteCompetency(s, p1);
    executeSql(s, QStringLiteral("UPDATE students SET support_plan = 0 WHERE id = ?"), {anna});
    // With the support plan off the competency still returns and the call still succeeds, but
    // neither tick is written.
    EXPECT_TRUE(Q::restoreCompetency(s, before, {}, std::nullopt, ticks));
    EXPECT_TRUE(row(p1).has_value());
    EXPECT_TRUE(Repo::getCompetencyAdaptations(s, p1).isEmpty());
}

TEST_F(CompetencyQueriesTest, UndoOfABulkAddKeepsEveryLinkedCompetency) {
    EXPECT_EQ(Q::deleteUnlinkedCompetencies(s, {}), 0);
    const auto ids = Q::addCompetencies(s, g,
                                        {{QStringLiteral("CE1"), QStringLiteral("a")},
                                         {QStringLiteral("CE2"), {}},
                                         {QStringLiteral("CE3"), {}},
                                         {QStringLiteral("CE4"), {}}});
    ASSERT_EQ(ids.size(), 4);
    EXPECT_EQ(sortOrderOf(QStringLiteral("competencies"), ids[3]), 3);
    // Linked directly, through a criterion, through a rubric criterion; the last one not at all.
    Repo::setActivityCompetencies(s, a1, {ids[0]});
    const qint64 k2 = Repo::addCriterion(s, QStringLiteral("2.1"), ids[1], QStringLiteral("x"));
    Repo::setActivityCriteria(s, a2, {k2});
    const qint64 k3 = Repo::addCriterion(s, QStringLiteral("3.1"), ids[2], QStringLiteral("y"));
    rubricLink(a1, k3);

    // The answer is the number of competencies kept, not deleted. Five ids name four competencies,
    // the repeated one counts once, CE4 goes and three stay.
    EXPECT_EQ(Q::deleteUnlinkedCompetencies(s, ids + QList<qint64>{ids[0]}), 3);
    EXPECT_TRUE(row(ids[0]) && row(ids[1]) && row(ids[2]));
    EXPECT_FALSE(row(ids[3]));
    EXPECT_EQ(Repo::getActivityCriterionIds(s, a2), QSet<qint64>{k2});
}
