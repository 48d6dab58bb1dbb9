/*
 * Checks how activity scores flow into averages for criteria and competencies. An activity counts
 * with its weight, either through direct links or through a rubric, whose linked criteria share
 * that weight in proportion to their own. What the rubric leaves uncovered stays with the
 * activity's score. Each test fills one set of inputs and works the expected average out by hand.
 */
#include "domain/grading.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// "No average" is compared as an empty optional, which keeps it apart from an average of 0.
constexpr std::optional<double> none = std::nullopt;

// Competency 100 has criteria 11 and 12; competency 200 has criterion 21.
CurriculumInputs baseInputs() {
    CurriculumInputs in;
    // Competency 300 has no criteria, so it must still be listed in the result, with no average.
    in.competencyIds = {100, 200, 300};
    in.criterionCompetency = {{11, 100}, {12, 100}, {21, 200}};
    return in;
}

} // namespace

TEST(CurriculumAveragesTest, DirectLinksAverageByActivityWeight) {
    CurriculumInputs in = baseInputs();
    // Activity 4 weighs nothing, so its 10 must not lift the average, and activity 3 has no score
    // and adds neither value nor weight.
    in.activities = {{1, 5, 1.0}, {2, 5, 3.0}, {3, 5, 1.0}, {4, 5, 0.0}};
    in.scores = {{1, 4.0}, {2, 8.0}, {3, none}, {4, 10.0}};
    in.activityCriteria = {{1, {11}}, {2, {11, 21}}, {3, {11}}, {4, {11}}};
    in.activityCompetencies = {{1, {200}}};

    const CurriculumAverages r = curriculumAverages(in);
    ASSERT_EQ(r.criteria.size(), 3);
    EXPECT_EQ(r.criteria[0].first, 11);
    EXPECT_EQ(r.criterion(11), (4.0 * 1 + 8.0 * 3) / 4);
    EXPECT_EQ(r.criterion(12), none);
    EXPECT_EQ(r.criterion(21), 8.0);
    EXPECT_EQ(r.competency(100), 7.0);
    // Activity 1 reaches 200 directly and activity 2 through criterion 21.
    EXPECT_EQ(r.competency(200), 7.0);
    EXPECT_EQ(r.competency(300), none);
    ASSERT_EQ(r.competencies.size(), 3);
    EXPECT_EQ(r.competencies[2].first, 300);
}

TEST(CurriculumAveragesTest, RubricCoveringHalfSharesTheActivityWithItsCriteria) {
    CurriculumInputs in = baseInputs();
    in.activities = {{1, 5, 2.0}};
    in.scores = {{1, 6.0}}; // the rubric score
    in.activityCriteria = {{1, {12}}};
    // Rubric criteria 40 and 41 of equal weight; only 40 is linked, to criterion 11.
    in.rubricWeights = {{1, {{40, 1.0}, {41, 1.0}}}};
    // Half of the rubric's weight is linked, so the other half stays with the activity and its
    // score of 6.
    in.rubricLinks = {{1, {{40, 11}}}};
    in.levelScores = {{1, {{40, 10.0}, {41, 2.0}}}};

    const CurriculumAverages r = curriculumAverages(in);
    EXPECT_EQ(r.criterion(11), 10.0);
    EXPECT_EQ(r.criterion(12), 6.0);
    // Contributions to 100: a1 = (6, 2 × 0.5) and r1-40 = (10, 2 × 0.5).
    EXPECT_EQ(r.competency(100), 8.0);
}

TEST(CurriculumAveragesTest, RubricCoveringEverythingLeavesOutTheActivityEntry) {
    CurriculumInputs in = baseInputs();
    in.activities = {{1, 5, 1.0}};
    in.scores = {{1, 5.0}};
    in.activityCriteria = {{1, {11}}}; // covered by the rubric: not counted directly
    in.activityCompetencies = {{1, {100}}};
    in.rubricWeights = {{1, {{40, 3.0}, {41, 1.0}, {42, 0.0}}}};
    in.rubricLinks = {{1, {{40, 11}, {41, 12}, {42, 21}}}}; // 42 weighs nothing: dropped
    in.levelScores = {{1, {{40, 4.0}, {41, 12.0}, {42, 9.0}}}};

    const CurriculumAverages r = curriculumAverages(in);
    EXPECT_EQ(r.criterion(11), 4.0);
    EXPECT_EQ(r.criterion(12), 10.0); // clamped
    EXPECT_EQ(r.criterion(21), none);
    // Criteria 40 and 41 weigh 3 and 1, so they take 0.75 and 0.25 of the activity: 3 + 2.5 = 5.5.
    // The clamped 10 is used, not 12.
    EXPECT_DOUBLE_EQ(*r.competency(100), (4.0 * 0.75 + 10.0 * 0.25));
    EXPECT_EQ(r.competency(200), none);
}

TEST(CurriculumAveragesTest, ZeroActivitiesAndMissingLevels) {
    CurriculumInputs in = baseInputs();
    in.activities = {{1, 5, 1.0}, {2, 5, 1.0}};
    in.scores = {{1, 0.0}, {2, 7.0}};
    in.rubricWeights = {{1, {{40, 1.0}}}, {2, {{50, 1.0}, {51, 1.0}}}};
    in.rubricLinks = {{1, {{40, 11}}}, {2, {{50, 11}, {51, 21}}}};
    in.zeroActivities = {1};             // no level chosen, yet counts as 0
    in.levelScores = {{2, {{50, 9.0}}}}; // 51 has no level: skipped

    const CurriculumAverages r = curriculumAverages(in);
    // Activity 1 brings its full weight with a 0, and criterion 50 brings half of activity 2: 4.5
    // / 1.5 = 3.
    EXPECT_DOUBLE_EQ(*r.criterion(11), (0.0 * 1 + 9.0 * 0.5) / 1.5);
    EXPECT_EQ(r.criterion(21), none);
    EXPECT_DOUBLE_EQ(*r.competency(100), (0.0 * 1 + 9.0 * 0.5) / 1.5);
    EXPECT_EQ(r.competency(200), none);
}
