/*
 * Pins the arithmetic that leads from single marks to a course grade. Activity scores are first
 * normalised to 0..10, rubrics are reduced to one score, blocks average their activities, and the
 * term result averages the blocks; the course score is then the mean of the terms. At each stage a
 * missing value stays missing and leaves its weight out of the divisor, so it is kept apart from a
 * real zero.
 */
#include "domain/grading.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brevalo;

namespace {

constexpr std::optional<double> none = std::nullopt;

} // namespace

// The status is decided first: exempt gives no score and not submitted gives 0, whatever is
// stored. Otherwise the score is scaled by maxScore and clamped, as in 15 / 20 × 10 = 7.5. A
// maximum of 0 makes the score count as missing. Missing becomes 0 when missingAsZero and hasMarks
// are both set, so an activity that nobody has been marked on does not pull averages down.
TEST(GradingTest, NormalizedScore) {
    struct Case {
        const char* what;
        std::optional<double> score;
        std::optional<GradeStatus> status;
        double maxScore;
        bool missingAsZero;
        bool hasMarks;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"exempt ignores its stored score", 8.0, GradeStatus::exempt, 10, true, true, none},
        {"not submitted is 0", none, GradeStatus::notSubmitted, 10, false, false, 0.0},
        {"not submitted beats a stored score", 7.0, GradeStatus::notSubmitted, 10, false, true, 0.0},
        {"scaled to 10", 15.0, GradeStatus::normal, 20, false, true, 7.5},
        {"above the maximum is clamped", 12.0, GradeStatus::normal, 10, false, true, 10.0},
        {"below zero is clamped", -3.0, std::nullopt, 10, false, true, 0.0},
        {"maximum 0 counts as missing", 5.0, GradeStatus::normal, 0, false, true, none},
        {"maximum 0 with missing-as-zero", 5.0, GradeStatus::normal, 0, true, true, 0.0},
        {"missing with missing-as-zero", none, std::nullopt, 10, true, true, 0.0},
        {"missing, nobody marked yet", none, std::nullopt, 10, true, false, none},
        {"missing without missing-as-zero", none, GradeStatus::normal, 10, false, true, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(normalizedScore(c.score, c.status, c.maxScore, c.missingAsZero, c.hasMarks), c.expected);
    }
}

TEST(GradingTest, RubricScoreWeighsAssessedCriteria) {
    const QList<CriterionWeight> criteria = {{1, 2.0}, {2, 1.0}, {3, 0.0}, {4, 1.0}};
    // Criterion 4 has no level: skipped; criterion 3 counts as assessed but weighs nothing.
    const RubricResult r = rubricScore(criteria, {{1, 10.0}, {2, 4.0}, {3, 0.0}});
    EXPECT_DOUBLE_EQ(*r.score, 8.0);
    EXPECT_EQ(r.assessed, 3);
    EXPECT_EQ(r.total, 4);

    // The criterion with a positive weight has no level, and the two assessed ones weigh zero or
    // less. There is nothing to divide by, so the score is missing although assessed is 2.
    const RubricResult onlyZeroWeights = rubricScore({{1, 0.0}, {2, -1.0}, {3, 1.0}}, {{1, 5.0}, {2, 7.0}});
    EXPECT_EQ(onlyZeroWeights.score, none);
    EXPECT_EQ(onlyZeroWeights.assessed, 2);
    EXPECT_EQ(onlyZeroWeights.total, 3);

    // Level scores outside 0..10 are clamped.
    EXPECT_EQ(rubricScore({{1, 1.0}, {2, 1.0}}, {{1, 14.0}, {2, -2.0}}).score, 5.0);
    EXPECT_EQ(rubricScore({}, {}), (RubricResult{none, 0, 0}));
}

TEST(GradingTest, DailyPointsBlockIsClampedAndAlwaysScored) {
    // The last two fields are the base and the value of one point, so the score is 5 + points ×
    // 0.5. With 13 points that is 11.5, clamped to 10; with -11 it is -0.5, clamped to 0; with 3
    // it is 6.5. Zero points still give the base, so the block always has a score.
    const QList<CategoryInput> blocks = {{7, 100, CategoryKind::dailyPoints, 5.0, 0.5}};
    // Its activities are never read.
    const QList<ActivityInput> activities = {{1, 7, 1.0}};
    const ActivityScores scores = {{1, 0.0}};
    EXPECT_EQ(computeTermResult(activities, scores, blocks, 0).finalScore, 5.0);
    EXPECT_EQ(computeTermResult(activities, scores, blocks, 13).finalScore, 10.0);
    EXPECT_EQ(computeTermResult(activities, scores, blocks, -11).finalScore, 0.0);
    EXPECT_EQ(computeTermResult(activities, scores, blocks, 3).category(7)->score, 6.5);
}

// Blocks without a score drop out and the others share the final grade. Block 20 has none here, so
// the final equals block 10's 7.0 while 60 of 100 weight is evaluated, which makes the result
// partial.
TEST(GradingTest, TermResultReweighsAmongScoredBlocks) {
    const QList<CategoryInput> blocks = {{10, 60}, {20, 40}, {30, 0}};
    const QList<ActivityInput> activities = {
        {1, 10, 1.0}, {2, 10, 3.0}, // block 10: (4×1 + 8×3) ÷ 4 = 7
        {3, 10, 0.0},               // weight 0: never counts
        {4, 10, 2.0},               // no score: skipped
        {5, 20, 1.0},               // none in scores: skipped
        {6, 30, 1.0},               // block of weight 0
    };
    const ActivityScores scores = {{1, 4.0}, {2, 8.0}, {3, 0.0}, {5, none}, {6, 2.0}};
    const TermResult r = computeTermResult(activities, scores, blocks, 0);
    // The categories keep the order of the given blocks, and the size is checked before they are
    // indexed.
    ASSERT_EQ(r.categories.size(), 3);
    EXPECT_EQ(r.categories[0].first, 10);
    EXPECT_EQ(r.categories[1].first, 20);
    EXPECT_EQ(r.categories[2].first, 30);
    EXPECT_EQ(r.category(10)->score, 7.0);
    EXPECT_EQ(r.category(20)->score, none);
    EXPECT_EQ(r.category(30)->score, 2.0); // has a result, leaves the final alone
    // An unknown id gives a null pointer, so a caller must check before using the result.
    EXPECT_EQ(r.category(99), nullptr);
    EXPECT_EQ(r.finalScore, 7.0);
    EXPECT_EQ(r.evaluatedWeight, 60);
    EXPECT_EQ(r.totalWeight, 100);
    EXPECT_TRUE(r.isPartial());

    const ActivityScores both = {{1, 4.0}, {2, 8.0}, {5, 9.5}};
    const TermResult full = computeTermResult(activities, both, blocks, 0);
    // Both weighted blocks now have a score: (420 + 380) / 100 = 8. The block of weight 0 has
    // none, yet the result is not partial.
    EXPECT_DOUBLE_EQ(*full.finalScore, (7.0 * 60 + 9.5 * 40) / 100);
    EXPECT_FALSE(full.isPartial());

    // With no scores the final is missing rather than 0, while the total weight still reports the
    // whole formula.
    const TermResult empty = computeTermResult(activities, {}, blocks, 0);
    EXPECT_EQ(empty.finalScore, none);
    EXPECT_EQ(empty.evaluatedWeight, 0);
    EXPECT_EQ(empty.totalWeight, 100);
}

TEST(GradingTest, CourseScoreIsThePlainMeanOfPresentTerms) {
    // (6 + 8) / 2 = 7: the missing term is not counted in the divisor.
    EXPECT_EQ(courseScore({6.0, none, 8.0}), 7.0);
    EXPECT_EQ(courseScore({none, none}), none);
    EXPECT_EQ(courseScore({}), none);
}

// Three to five levels use uneven fixed scores. Other counts are spaced evenly as 10 × i / n and
// rounded to two decimals: with six levels the first is 1.67 and the last is exactly 10. Zero or a
// negative count gives an empty list.
TEST(GradingTest, DefaultLevelScores) {
    EXPECT_EQ(defaultLevelScores(3), (QList<double>{2.5, 6.0, 10.0}));
    EXPECT_EQ(defaultLevelScores(4), (QList<double>{2.5, 6.0, 8.0, 10.0}));
    EXPECT_EQ(defaultLevelScores(5), (QList<double>{2.5, 5.5, 6.5, 8.0, 10.0}));
    EXPECT_EQ(defaultLevelScores(6), (QList<double>{1.67, 3.33, 5.0, 6.67, 8.33, 10.0}));
    EXPECT_EQ(defaultLevelScores(1), QList<double>{10.0});
    EXPECT_EQ(defaultLevelScores(2), (QList<double>{5.0, 10.0}));
    EXPECT_EQ(defaultLevelScores(16).first(), 0.63); // 0.625: half away from zero
    EXPECT_TRUE(defaultLevelScores(0).isEmpty());
    EXPECT_TRUE(defaultLevelScores(-2).isEmpty());
}

TEST(GradingTest, TotalCategoryWeightIgnoresNonPositiveWeights) {
    // The negative weight is skipped rather than subtracted: 60 + 40 = 100, not 90.
    EXPECT_EQ(totalCategoryWeight({{1, 60}, {2, 0}, {3, -10}, {4, 40}}), 100);
    EXPECT_EQ(totalCategoryWeight({}), 0);
}
