/*
 * Checks, against a fresh schema database, how rubrics are listed with their uses, how choices are
 * restored, how levels and criteria are ordered, and how the effect of a change is predicted
 * before it is applied or copied. Each test adds grades and choices to the fixture's rubric,
 * activities and students, then reads back what the queries return or the tables hold. The impact
 * tests need changeImpact to leave the rows as they are, so that one set of data serves many
 * changes.
 */
#include "data/repositories/rubric_queries.h"

#include "data/repositories/rubric_test_support.h"
#include "data/schema_test_support.h"
#include "support/qstring_printer.h"
#include "support/seed.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

using schema_test::integer;
using schema_test::SchemaFile;
using Q = RubricsQueries;
using test::insertRow;
namespace seed = test::seed;

// A rubric of levels 2.5 / 5 / 10 and criteria C1, C2 (weight 1), used by two rubric activities of
// one group of four students.
struct RubricQueriesTest : test::RubricBlockFixture {
    // Members are initialised in the order they are declared, after those of the base fixture:
    // students need the group, the detail needs the rubric, and the activities need the rubric and
    // the block.
    QList<qint64> st = seed::students(s, g, 4);
    qint64 r = RubricsRepository::createRubric(
        s, QStringLiteral("R"), "", {{"Baix", 2.5}, {"Mig", 5}, {"Alt", 10}}, {{"", "C1", 1}, {"", "C2", 1}});
    RubricDetail d = *RubricsRepository::getDetail(s, r);
    // The detail lists levels by score, so indexes 0, 1 and 2 are 2.5, 5 and 10.
    qint64 low = d.levels[0].id, mid = d.levels[1].id, high = d.levels[2].id;
    qint64 c1 = d.criteria[0].id, c2 = d.criteria[1].id;
    qint64 a1 = activity(r), a2 = activity(r);

    // Takes the student before the criterion and level, while setAssessment takes it last. All
    // four ids are qint64, so a swapped pair still compiles.
    void assess(qint64 act, qint64 student, qint64 criterion, qint64 level) {
        RubricsRepository::setAssessment(s, act, criterion, level, student);
    }
    // A grade row with one column set (`value` as SQL).
    void grade(qint64 act, qint64 student, const char* column, const char* value) {
        // Column and value go into the statement as written, so a text value must bring its own
        // quotes and a number none.
        s.exec(QStringLiteral("INSERT INTO grades (activity_id, student_id, %1) VALUES (%2, %3, %4)")
                   .arg(QString::fromLatin1(column))
                   .arg(act)
                   .arg(student)
                   .arg(QString::fromLatin1(value)));
    }
    void status(qint64 act, qint64 student, const char* name) {
        s.exec(QStringLiteral("INSERT INTO grades (activity_id, student_id, status) VALUES (%1, %2, '%3')")
                   .arg(act)
                   .arg(student)
                   .arg(QString::fromLatin1(name)));
    }
    // Ties a rubric criterion to an evaluation criterion for one activity only; others using the
    // same rubric stay unlinked. The rows go in from parent to child, since each stores the id of
    // the one before. The competency code carries the rubric criterion's id, so linking c1 and c2
    // gives two different codes.
    void link(qint64 act, qint64 rubricCriterion) {
        const qint64 comp =
            insertRow(s, QStringLiteral("INSERT INTO competencies (group_id, code) VALUES (%1, 'CE%2')")
                             .arg(g)
                             .arg(rubricCriterion));
        const qint64 crit = insertRow(
            s, QStringLiteral("INSERT INTO evaluation_criteria (competency_id, code) VALUES (%1, '1.1')")
                   .arg(comp));
        s.exec(QStringLiteral(
                   "INSERT INTO rubric_criterion_links (activity_id, rubric_criterion_id, criterion_id) "
                   "VALUES (%1, %2, %3)")
                   .arg(act)
                   .arg(rubricCriterion)
                   .arg(crit));
    }
};

} // namespace

TEST_F(RubricQueriesTest, SummariesUsesAndGradedCounts) {
    const qint64 empty = RubricsRepository::createRubric(s, QStringLiteral("àbac"), "", {}, {});
    const qint64 twin = RubricsRepository::createRubric(s, QStringLiteral("ABAC"), "", {}, {});
    activity(r, "numeric"); // any type counts as a use
    const auto summaries = Q::loadSummaries(s);
    ASSERT_EQ(summaries.size(), 3);
    EXPECT_EQ(summaries[0].rubric.id, empty); // same folded name: by id
    EXPECT_EQ(summaries[1].rubric.id, twin);
    EXPECT_EQ(summaries[0].levelCount + summaries[0].criterionCount + summaries[0].useCount, 0);
    EXPECT_EQ(summaries[2].levelCount, 3);
    EXPECT_EQ(summaries[2].criterionCount, 2);
    EXPECT_EQ(summaries[2].useCount, 3);
    EXPECT_TRUE(Q::loadUses(s, empty).isEmpty());

    // A comment-only grade is no mark; a score plus assessments counts once; exempt counts.
    grade(a1, st[0], "comment", "'x'");
    grade(a1, st[1], "score", "7");
    assess(a1, st[1], c1, high);
    assess(a1, st[1], c2, low);
    status(a1, st[2], "exempt");
    // An archived group's use comes last.
    const qint64 old = seed::group(s, QStringLiteral("0 arxivat"));
    // The name "0 arxivat" would sort before group "A", and the activity below is dated a month
    // before the others, so only the archived flag can put it last.
    s.exec(QStringLiteral("UPDATE groups SET archived = 1 WHERE id = %1").arg(old));
    const qint64 oldBlock =
        insertRow(s, QStringLiteral("INSERT INTO categories (group_id, term_id, name) VALUES (%1, %2, 'B')")
                         .arg(old)
                         .arg(term));
    const qint64 archivedUse = insertRow(
        s, QStringLiteral("INSERT INTO activities (category_id, name, day, type, rubric_id) VALUES (%1, 'X', "
                          "'2024-09-01', 'rubric', %2)")
               .arg(oldBlock)
               .arg(r));
    const auto uses = Q::loadUses(s, r);
    ASSERT_EQ(uses.size(), 4);
    EXPECT_EQ(uses[0].activityId, a1);
    EXPECT_EQ(uses[0].gradedCount, 2);
    EXPECT_EQ(uses[1].gradedCount, 0);
    EXPECT_EQ(uses[3].activityId, archivedUse);
    EXPECT_TRUE(uses[3].groupArchived);
}

TEST_F(RubricQueriesTest, RestoreWritesOnlyWhatStillBelongsToTheRubric) {
    const qint64 other =
        RubricsRepository::createRubric(s, QStringLiteral("Altra"), "", {{"X", 1}}, {{"", "Y", 1}});
    const auto od = *RubricsRepository::getDetail(s, other);
    Q::restoreAssessment(s, a1, st[0], {});
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM rubric_assessments"), 0);

    RubricsRepository::deleteLevel(s, mid);
    Q::restoreAssessment(s, a1, st[0], {{c1, high}, {c2, mid}, {od.criteria[0].id, od.levels[0].id}});
    // Only the first pair is whole: the second names the deleted level, the third a criterion and
    // level that exist but belong to another rubric. Both are skipped without an error, and c1 is
    // still written.
    EXPECT_EQ(RubricsRepository::getStudentAssessment(s, a1, st[0]), (QMap<qint64, qint64>{{c1, high}}));
}

TEST_F(RubricQueriesTest, LevelsInScoreOrderAndRenumberingWritesOnlyMovedRows) {
    // 7 lies between 5 (order 1) and 10 (order 2), so the new level takes 2 and high moves up to
    // 3.
    const qint64 between = Q::addLevelInOrder(s, r, QStringLiteral("Entre"), 7);
    EXPECT_EQ(integer(s, QStringLiteral("SELECT sort_order FROM rubric_levels WHERE id = %1").arg(between)),
              2);
    EXPECT_EQ(integer(s, QStringLiteral("SELECT sort_order FROM rubric_levels WHERE id = %1").arg(high)), 3);

    // SQLite fires this trigger once for each row an UPDATE touches, even when the value stays the
    // same, so the counter shows writes that the final order would hide.
    s.exec("CREATE TEMP TABLE writes (n INTEGER); INSERT INTO writes VALUES (0); CREATE TEMP TRIGGER w AFTER "
           "UPDATE ON rubric_criteria BEGIN UPDATE writes SET n = n + 1; END;");
    // c1 and c2 already stand at 0 and 1, so nothing needs a write.
    Q::reorderCriteria(s, {c1, c2});
    EXPECT_EQ(integer(s, "SELECT n FROM writes"), 0);
    const qint64 c3 = Q::addCriterionAtEnd(s, r, QStringLiteral(" C3 "), "", 2);
    Q::reorderCriteria(s, {c3, c1, c2});
    const auto detail = *RubricsRepository::getDetail(s, r);
    EXPECT_EQ(detail.criteria[0].id, c3);
    EXPECT_EQ(detail.criteria[0].name, QStringLiteral("C3"));
}

// Results before any change, with both weights at 1: in a1, st[0] has (5 + 10) / 2 = 7.5 and st[1]
// has 5; in a2, st[0] has 5 from c1 alone, because the mean takes in only criteria with a choice.
// changedResults counts a student once per activity, lostAssessments counts single choices.
TEST_F(RubricQueriesTest, ImpactOfChanges) {
    // a1: three students chose `mid` somewhere; the fourth is exempt with a choice.
    assess(a1, st[0], c1, mid);
    assess(a1, st[0], c2, high);
    assess(a1, st[1], c1, mid);
    assess(a1, st[1], c2, mid);
    assess(a2, st[0], c1, mid);
    assess(a1, st[3], c1, mid);
    status(a1, st[3], "exempt");

    struct Case {
        const char* name;
        RubricChange change;
        int changed;
        int lost;
    };
    // Moving mid to 6 turns 7.5, 5 and 5 into 8, 6 and 6. Deleting it gives 10 and two students
    // with no result, and drops five choices, the exempt student's among them. Weight 3 on c1
    // turns only 7.5 into (3 * 5 + 10) / 4 = 6.25. Without c2, 7.5 becomes 5 while st[1] keeps 5,
    // so one result changes and two choices go.
    const Case cases[] = {
        {"rename level", LevelEdit{mid, QStringLiteral("Nou"), std::nullopt}, 0, 0},
        {"rename criterion", CriterionEdit{c1, QStringLiteral("Nou"), QStringLiteral("desc"), std::nullopt},
         0, 0},
        {"unchosen level score", LevelEdit{low, std::nullopt, 1.0}, 0, 0},
        // st[1] chose mid twice: all equal, result moves with the score; exempt never counts.
        {"chosen level score", LevelEdit{mid, std::nullopt, 6.0}, 3, 0},
        {"delete chosen level", LevelDeletion{mid}, 3, 5},
        // st[1]'s levels are equal: re-weighting keeps its result.
        {"reweight", CriterionEdit{c1, std::nullopt, std::nullopt, 3.0}, 1, 0},
        {"add criterion, unlinked", CriterionAddition{r, QStringLiteral("C3"), "", 1}, 0, 0},
        {"delete criterion", CriterionDeletion{c2}, 1, 2},
        {"missing level id", LevelDeletion{999999}, 0, 0},
    };
    // The cases share the rows above and expect counts from the same start, so changeImpact must
    // not carry out the change it is asked about.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto impact = Q::changeImpact(s, r, c.change);
        EXPECT_EQ(impact.changedResults, c.changed);
        EXPECT_EQ(impact.lostAssessments, c.lost);
        EXPECT_EQ(impact.uses.size(), 2);
    }
    const auto deleted = Q::changeImpact(s, r, LevelDeletion{mid});
    EXPECT_EQ(deleted.changedByActivity, (QMap<qint64, int>{{a1, 2}, {a2, 1}}));
    // mid exists but the rubric asked about does not, so the impact is empty and lists no uses.
    EXPECT_EQ(Q::changeImpact(s, 424242, LevelDeletion{mid}), RubricChangeImpact{});
}

TEST_F(RubricQueriesTest, ImpactThroughLinkedShares) {
    // Equal levels: re-weighting leaves the overall result, but the linked criterion's share moves.
    assess(a1, st[0], c1, mid);
    assess(a1, st[0], c2, mid);
    status(a1, st[1], "notSubmitted");
    link(a1, c1);
    // With weights 1 and 3 the mean is still (5 + 15) / 4 = 5, but c1's part of the whole falls
    // from 1/2 to 1/4.
    const auto reweight = Q::changeImpact(s, r, CriterionEdit{c2, std::nullopt, std::nullopt, 3.0});
    // Both the assessed and the not-submitted student pass a new share on to the evaluation criterion.
    EXPECT_EQ(reweight.changedByActivity, (QMap<qint64, int>{{a1, 2}}));
    // Adding a criterion shrinks every share of a linked activity.
    EXPECT_EQ(Q::changeImpact(s, r, CriterionAddition{r, QStringLiteral("C3"), "", 1}).changedResults, 2);
    // A new score of the chosen level: the assessed student changes, not-submitted stays 0.
    EXPECT_EQ(Q::changeImpact(s, r, LevelEdit{mid, std::nullopt, 5.0000000001}).changedResults, 0);
}

TEST_F(RubricQueriesTest, MissingAsZeroMakesDeletedOnlyChoiceCount) {
    s.exec("INSERT INTO settings (key, value) VALUES ('missingAsZero', 'true')");
    // This one choice marks a1, which is what gives its other three students a 0. a2 has no mark
    // before or after and adds nothing to the 4.
    assess(a1, st[0], c1, low);
    // Before: st[0] 2.5, the others 0 (the activity is marked). After: nobody has a mark, all none.
    EXPECT_EQ(Q::changeImpact(s, r, LevelDeletion{low}).changedResults, 4);
}

TEST_F(RubricQueriesTest, ApplyAndCopyWithChange) {
    assess(a1, st[0], c1, mid);
    Q::applyChange(s, LevelEdit{mid, QStringLiteral(" Mitjà "), 6.0});
    auto detail = *RubricsRepository::getDetail(s, r);
    EXPECT_EQ(detail.levels[1].name, QStringLiteral("Mitjà"));
    EXPECT_EQ(detail.levels[1].score, 6.0);
    Q::applyChange(s, CriterionAddition{r, QStringLiteral("C3"), QStringLiteral("d"), 2});
    EXPECT_EQ(RubricsRepository::getDetail(s, r)->criteria.size(), 3);
    // Lifting the lowest level above the next one reorders the copy's levels.
    const auto copy = Q::copyWithChange(s, r, LevelEdit{low, std::nullopt, 8.0}, QStringLiteral("R (còpia)"));
    ASSERT_TRUE(copy);
    const auto copied = *RubricsRepository::getDetail(s, *copy);
    QStringList names;
    for (const auto& l : copied.levels)
        names << l.name + QLatin1Char('=') + QString::number(l.sortOrder);
    // mid has been at 6 since the first change, so low lifted to 8 lands between it and 10. The
    // copy's orders are numbered afresh from 0 to match.
    EXPECT_EQ(names, (QStringList{"Mitjà=0", "Baix=1", "Alt=2"}));
    EXPECT_EQ(copied.criteria.size(), 3);
    EXPECT_EQ(
        integer(s, QStringLiteral("SELECT COUNT(*) FROM rubric_assessments WHERE activity_id = %1").arg(a1)),
        1);

    Q::applyChange(s, LevelDeletion{mid});
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM rubric_assessments"), 0);
    // An unknown rubric gives no id rather than an empty copy.
    EXPECT_FALSE(Q::copyWithChange(s, 424242, LevelDeletion{low}, QStringLiteral("X")));
}

TEST_F(RubricQueriesTest, ImpactCountsMarksAsTheUsesDo) {
    // The impact counts the uses' marks from its own reads: they equal the uses as listed.
    grade(a1, st[0], "comment", "'x'");
    grade(a1, st[1], "score", "7");
    assess(a1, st[1], c1, high);
    assess(a1, st[2], c2, low);
    status(a1, st[3], "exempt");
    status(a2, st[0], "notSubmitted");
    assess(a2, st[1], c1, mid);
    const qint64 numeric = activity(r, "numeric");
    grade(numeric, st[2], "score", "4");
    activity(r); // used, never marked
    const RubricChange changes[] = {
        LevelEdit{mid, std::nullopt, 6.0},
        LevelDeletion{low},
        CriterionAddition{r, QStringLiteral("C3"), "", 1},
        CriterionEdit{c1, std::nullopt, std::nullopt, 2.0},
        CriterionDeletion{c2},
    };
    // Read once, before the loop: the impact reports the marks as they stand, not as they would be
    // after the change.
    const auto uses = Q::loadUses(s, r);
    ASSERT_EQ(uses.size(), 4);
    // On failure, index() prints the position of the kind within the RubricChange variant, not the
    // position in the array above.
    for (const auto& change : changes)
        EXPECT_EQ(Q::changeImpact(s, r, change).uses, uses) << change.index();
}
