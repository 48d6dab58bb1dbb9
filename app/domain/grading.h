#pragma once

#include "domain/enums.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include <optional>
#include <utility>

namespace brevalo {

// Every score here is a double on the 0–10 scale; a missing score is none, never 0 unless a rule
// says so.

struct ActivityInput {
    int id = 0;
    int categoryId = 0;
    double weight = 1.0; // within its block
    bool operator==(const ActivityInput&) const = default;
};

struct CategoryInput {
    int id = 0;
    double weight = 0; // in the term
    CategoryKind kind = CategoryKind::standard;
    // Only for a dailyPoints block.
    double pointsBase = 5.0;
    double pointValue = 0.5;
    bool operator==(const CategoryInput&) const = default;
};

struct CategoryResult {
    std::optional<double> score;
    bool operator==(const CategoryResult&) const = default;
};

struct TermResult {
    // One entry per input block, in input order.
    QList<std::pair<int, CategoryResult>> categories;
    std::optional<double> finalScore;
    double evaluatedWeight = 0; // positive weights of the blocks that have a score
    double totalWeight = 0;     // positive weights of all blocks

    // None for a block that is not in the result.
    const CategoryResult* category(int blockId) const;
    bool isPartial() const { return evaluatedWeight < totalWeight; }
    bool operator==(const TermResult&) const = default;
};

struct CriterionWeight {
    int criterionId = 0;
    double weight = 1.0;
    bool operator==(const CriterionWeight&) const = default;
};

struct RubricResult {
    std::optional<double> score;
    int assessed = 0; // criteria with a level chosen
    int total = 0;    // criteria of the rubric
    bool operator==(const RubricResult&) const = default;
};

// Normalised scores of a term's activities, by activity id; a missing entry counts as none.
using ActivityScores = QHash<int, std::optional<double>>;

// One mark of an activity on the 0–10 scale. An exempt mark never counts; not submitted is 0; a
// missing mark is 0 only with missing-as-zero on an activity somebody already has a mark for.
std::optional<double> normalizedScore(std::optional<double> score, std::optional<GradeStatus> status,
                                      double maxScore, bool missingAsZero, bool activityHasMarks);

// Rubric criterion id -> score of the level chosen for it.
using LevelScores = QMap<int, double>;

RubricResult rubricScore(const QList<CriterionWeight>& criteria, const LevelScores& levelScores);

TermResult computeTermResult(const QList<ActivityInput>& activities, const ActivityScores& scores,
                             const QList<CategoryInput>& categories, int netPoints);

struct CurriculumInputs {
    QList<ActivityInput> activities;
    ActivityScores scores;
    QList<int> competencyIds;                       // to report, in order
    QHash<int, QSet<int>> activityCompetencies;     // activity -> competencies linked directly
    QList<std::pair<int, int>> criterionCompetency; // criterion -> competency, in report order
    QSet<int> zeroActivities;                       // activities whose rubric-linked criteria count 0
    QHash<int, QSet<int>> activityCriteria;         // activity -> criteria linked directly
    QHash<int, LevelScores> levelScores;            // activity -> rubric criterion -> chosen level score
    QHash<int, QMap<int, int>> rubricLinks;         // activity -> rubric criterion -> evaluation criterion
    QHash<int, QMap<int, double>> rubricWeights;    // activity -> rubric criterion -> its weight
};

struct CurriculumAverages {
    QList<std::pair<int, std::optional<double>>> criteria;     // in criterionCompetency order
    QList<std::pair<int, std::optional<double>>> competencies; // in competencyIds order

    std::optional<double> criterion(int id) const;
    std::optional<double> competency(int id) const;
    bool operator==(const CurriculumAverages&) const = default;
};

// Averages of one student per evaluation criterion and per competency.
CurriculumAverages curriculumAverages(const CurriculumInputs& in);

// Plain mean of the term scores present; terms are not weighted.
std::optional<double> courseScore(const QList<std::optional<double>>& termScores);

// Scores for a new rubric's n levels, lowest first.
QList<double> defaultLevelScores(int n);

// Sum of the block weights, a weight of 0 or below counting as 0.
double totalCategoryWeight(const QList<CategoryInput>& categories);

} // namespace brevalo
