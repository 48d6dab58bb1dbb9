/*
 * Exercises the activity queries on one activity and three students: counting marks and comments,
 * finding the highest score, switching the type, filtering competency ids and counting personal
 * links. Grades and rubric assessments are inserted as plain rows, which lets a test combine
 * score, status, comment and assessment freely. Expected counts follow from which student has
 * which kind of row.
 */
#include "data/repositories/activity_queries.h"

#include "data/repositories/gradebook_test_fixture.h"
#include "support/qstring_printer.h"

using namespace brevalo;
using test::integer;
using Q = ActivityQueries;
using Repo = GradebookRepository;

namespace {

struct ActivityQueriesTest : test::GradebookTest {
    qint64 g = addGroup();
    qint64 t = addTerm();
    qint64 cat = block(g, t);
    qint64 a = activity(cat);
    qint64 anna = addStudent(g, QStringLiteral("Anna"));
    qint64 biel = addStudent(g, QStringLiteral("Biel"));
    qint64 carla = addStudent(g, QStringLiteral("Carla"));

    // Without a score the column is left unset, so a row can hold just a status or a comment.
    void grade(qint64 student, std::optional<double> score, GradeStatus status = GradeStatus::normal,
               const QString& comment = {}) {
        GradesCompanion row;
        row.activityId = a;
        row.studentId = student;
        if (score)
            row.score = *score;
        row.status = status;
        row.comment = comment;
        insertInto(s, row);
    }
    // Each call makes its own rubric, level and criterion, so several students can be assessed
    // without sharing anything. The level and the criterion are inserted first because the
    // assessment row needs their ids.
    void assess(qint64 student) {
        const qint64 rubric = addRubric();
        RubricLevelsCompanion l;
        l.rubricId = rubric;
        l.name = QStringLiteral("Assolit");
        l.score = 7;
        RubricAssessmentsCompanion r;
        r.activityId = a;
        r.studentId = student;
        r.criterionId = addRubricCriterion(rubric);
        r.levelId = insertInto(s, l);
        insertInto(s, r);
    }
};

} // namespace

TEST_F(ActivityQueriesTest, CountsMarksCommentsAndTheHighestScore) {
    EXPECT_EQ(Q::getActivityGradedCount(s, a), 0);
    EXPECT_EQ(Q::getActivityHighestScore(s, a), std::nullopt);
    grade(anna, std::nullopt, GradeStatus::notSubmitted);
    grade(biel, 7);
    assess(carla);
    // Anna counts through a status without a score, Biel through a score and Carla through an
    // assessment alone.
    EXPECT_EQ(Q::getActivityGradedCount(s, a), 3);
    // A rubric assessment of a student who also has a score adds nothing.
    assess(biel);
    // Biel now has both a grade and an assessment. Students are counted, not rows, so the result
    // is 3 and not 4.
    EXPECT_EQ(Q::getActivityGradedCount(s, a), 3);
    EXPECT_EQ(Q::getActivityHighestScore(s, a), 7.0);
    // An id without an activity gives zero, not an error.
    EXPECT_EQ(Q::getActivityGradedCount(s, 9999), 0);
    EXPECT_EQ(Q::getActivityCommentOnlyCount(s, 9999), 0);
}

TEST_F(ActivityQueriesTest, CommentOnlyRowsAndHighestNormalScore) {
    const qint64 dani = addStudent(g, QStringLiteral("Dani"));
    grade(anna, std::nullopt, GradeStatus::normal, QStringLiteral("   "));
    grade(biel, std::nullopt, GradeStatus::normal, QStringLiteral("Ha faltat"));
    grade(carla, std::nullopt, GradeStatus::normal, QStringLiteral("Amb rúbrica"));
    assess(carla);
    grade(dani, 4);
    // Only Biel qualifies. Anna's comment is blank, Carla also has an assessment and Dani has a
    // score.
    EXPECT_EQ(Q::getActivityCommentOnlyCount(s, a), 1);
    // Carla and Dani. A normal row without a score is not a mark, whatever its comment says.
    EXPECT_EQ(Q::getActivityGradedCount(s, a), 2);

    const qint64 b = activity(cat, QStringLiteral("Altra"));
    auto put = [&](qint64 student, std::optional<double> score, GradeStatus status) {
        GradesCompanion row;
        row.activityId = b;
        row.studentId = student;
        if (score)
            row.score = *score;
        row.status = status;
        insertInto(s, row);
    };
    put(anna, std::nullopt, GradeStatus::exempt);
    put(biel, std::nullopt, GradeStatus::notSubmitted);
    // Marks without a score give no maximum at all, not zero. Dani's 4 in the first activity does
    // not show up here either.
    EXPECT_EQ(Q::getActivityHighestScore(s, b), std::nullopt);
    put(carla, 4, GradeStatus::normal);
    put(dani, 8.5, GradeStatus::normal);
    EXPECT_EQ(Q::getActivityHighestScore(s, b), 8.5);
}

TEST_F(ActivityQueriesTest, SetActivityTypeTouchesOnlyTypeRubricAndMaximum) {
    const qint64 rubric = addRubric();
    // Moved away from 10 first, so that the reset to 10 for a rubric activity can be seen.
    Repo::updateActivity(s, a, ActivityChanges{.maxScore = 20.0});
    Q::setActivityType(s, a, rubric, ActivityType::rubric);
    auto row = *Repo::getActivity(s, a);
    EXPECT_EQ(row.type, ActivityType::rubric);
    EXPECT_EQ(row.rubricId, rubric);
    EXPECT_EQ(row.maxScore, 10.0);

    Repo::updateActivity(s, a, ActivityChanges{.maxScore = 7.0});
    // The rubric id is passed here too, yet the numeric type clears it. The maximum stays at 7, so
    // only the switch to a rubric resets it.
    Q::setActivityType(s, a, rubric, ActivityType::numeric);
    row = *Repo::getActivity(s, a);
    EXPECT_EQ(row.type, ActivityType::numeric);
    EXPECT_EQ(row.rubricId, std::nullopt);
    EXPECT_EQ(row.maxScore, 7.0);
    // The result is the number of activities changed, so an unknown id gives 0.
    EXPECT_EQ(Q::setActivityType(s, 9999, std::nullopt, ActivityType::numeric), 0);
}

TEST_F(ActivityQueriesTest, ExistingCompetencyIdsKeepsOnlyTheGroupsSharedOnes) {
    const qint64 other = addGroup(QStringLiteral("2n B"));
    const qint64 shared = Repo::addCompetency(s, QStringLiteral("CE1"), {}, g);
    const qint64 personal = Repo::addCompetency(s, QStringLiteral("P1"), {}, g, anna);
    // Has the same code as shared but lives in another group, so matching by code would wrongly
    // keep it.
    const qint64 foreign = Repo::addCompetency(s, QStringLiteral("CE1"), {}, other);
    const qint64 gone = Repo::addCompetency(s, QStringLiteral("CE2"), {}, g);
    Repo::deleteCompetency(s, gone);
    EXPECT_EQ(Q::existingCompetencyIds(s, g, {shared, personal, foreign, gone}), QSet<qint64>{shared});
    EXPECT_TRUE(Q::existingCompetencyIds(s, g, {}).isEmpty());
    Repo::setActivityCompetencies(s, a, {shared});
    EXPECT_EQ(Q::getActivityCompetencyIds(s, a), QSet<qint64>{shared});
}

TEST_F(ActivityQueriesTest, PersonalLinkCountsAreOfTheTermOnly) {
    const qint64 t2 =
        addTerm(QStringLiteral("T2"), QStringLiteral("2031-01-08"), QStringLiteral("2031-03-20"));
    const qint64 a2 = activity(cat, QStringLiteral("Segona"));
    const qint64 a3 = activity(block(g, t2), QStringLiteral("Altre trimestre"));
    executeSql(s, QStringLiteral("UPDATE students SET support_plan = 1 WHERE id = ?"), {anna});
    const qint64 p1 = Repo::addCompetency(s, QStringLiteral("P1"), {}, g, anna);
    const qint64 p2 = Repo::addCompetency(s, QStringLiteral("P2"), {}, g, anna);
    // p1 is linked to three activities, of which a and a2 are in the first term and a3 is in the
    // second, so the count for t is 2.
    for (qint64 activityId : {a, a2, a3})
        Repo::setAdaptedCompetencies(s, activityId, {p1}, anna);
    const auto counts = Q::getPersonalCompetencyLinkCounts(s, g, t);
    EXPECT_EQ(counts.value(p1), 2);
    // A competency without links has no entry, so callers should read the map with a default
    // instead of expecting a stored zero.
    EXPECT_FALSE(counts.contains(p2));
}
