/*
 * Averages marks upward in stages: one mark becomes a 0–10 score, activity scores become a block
 * score, block scores a term result and term scores a course mean. The stages share no state;
 * normalizedScore's results reach computeTermResult through the ActivityScores hash the caller
 * fills. A missing score travels as nullopt and is left out of both the sum and the divisor, so a
 * gap narrows the basis of a mean instead of lowering it.
 */
#include "domain/grading.h"

#include "base/format.h"

#include <algorithm>

namespace brevalo {

namespace {

double clamp10(double value) {
    return std::clamp(value, 0.0, 10.0);
}

// The first entry with the id wins. An id that is not listed and an id listed without a score both
// give nullopt, so callers cannot tell them apart.
std::optional<double> lookup(const QList<std::pair<int, std::optional<double>>>& entries, int id) {
    for (const auto& [key, value] : entries) {
        if (key == id)
            return value;
    }
    return std::nullopt;
}

} // namespace

// The pointer refers into categories, so it holds only while this TermResult lives and its list is
// unchanged. A non-null result can still have no score: the block exists but nothing in it was
// marked.
const CategoryResult* TermResult::category(int blockId) const {
    for (const auto& [id, result] : categories) {
        if (id == blockId)
            return &result;
    }
    return nullptr;
}

std::optional<double> CurriculumAverages::criterion(int id) const {
    return lookup(criteria, id);
}

std::optional<double> CurriculumAverages::competency(int id) const {
    return lookup(competencies, id);
}

// The status is tested before the score, so an exempt mark of 8 still gives none and a
// notSubmitted one gives 0. Otherwise 7 out of 20 gives 3.5, and 22 out of 20 is held at 10.
std::optional<double> normalizedScore(std::optional<double> score, std::optional<GradeStatus> status,
                                      double maxScore, bool missingAsZero, bool activityHasMarks) {
    if (status == GradeStatus::exempt)
        return std::nullopt;
    if (status == GradeStatus::notSubmitted)
        return 0.0;
    // A maxScore of 0 or below would make the division meaningless, so such a mark falls through
    // to the missing-mark rule.
    if (score && maxScore > 0)
        return clamp10(*score / maxScore * 10);
    if (missingAsZero && activityHasMarks)
        return 0.0;
    return std::nullopt;
}

RubricResult rubricScore(const QList<CriterionWeight>& criteria, const LevelScores& levelScores) {
    RubricResult result;
    result.total = int(criteria.size());
    double weightSum = 0;
    double weightedSum = 0;
    for (const CriterionWeight& c : criteria) {
        const auto level = levelScores.constFind(c.criterionId);
        if (level == levelScores.cend())
            continue;
        // Counted before the weight test: a criterion of weight 0 is assessed but does not move
        // the score. Levels 6 at weight 2 and 9 at weight 1 give 21 / 3 = 7.
        ++result.assessed;
        if (c.weight > 0) {
            weightSum += c.weight;
            weightedSum += c.weight * clamp10(*level);
        }
    }
    if (weightSum > 0)
        result.score = weightedSum / weightSum;
    return result;
}

TermResult computeTermResult(const QList<ActivityInput>& activities, const ActivityScores& scores,
                             const QList<CategoryInput>& categories, int netPoints) {
    TermResult result;
    double weightedSum = 0;
    for (const CategoryInput& block : categories) {
        std::optional<double> blockScore;
        if (block.kind == CategoryKind::dailyPoints) {
            // Activities are ignored here and a score always results, so this block counts as
            // evaluated even with no points given. With base 5 and value 0.5, a net of 12 makes
            // 11, held at 10.
            blockScore = clamp10(block.pointsBase + block.pointValue * netPoints);
        } else {
            double sum = 0;
            double weights = 0;
            for (const ActivityInput& a : activities) {
                if (a.categoryId != block.id || a.weight <= 0)
                    continue;
                // value() yields an empty optional for an id not in the hash, so absent and
                // unscored activities are skipped alike.
                const auto s = scores.value(a.id);
                if (!s)
                    continue;
                sum += *s * a.weight;
                weights += a.weight;
            }
            if (weights > 0)
                blockScore = sum / weights;
        }

        // A repeated block id keeps its first place and the last result.
        bool replaced = false;
        for (auto& entry : result.categories) {
            if (entry.first == block.id) {
                entry.second = CategoryResult{blockScore};
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result.categories.append({block.id, CategoryResult{blockScore}});

        if (block.weight > 0) {
            result.totalWeight += block.weight;
            if (blockScore) {
                result.evaluatedWeight += block.weight;
                weightedSum += block.weight * *blockScore;
            }
        }
    }
    // Dividing by the evaluated weight rescales to what has been marked: a block of weight 60
    // scoring 8 beside an unscored one of weight 40 gives 8, not 4.8, and isPartial() tells that
    // 40 is still open.
    if (result.evaluatedWeight > 0)
        result.finalScore = weightedSum / result.evaluatedWeight;
    return result;
}

std::optional<double> courseScore(const QList<std::optional<double>>& termScores) {
    double sum = 0;
    int count = 0;
    for (const auto& s : termScores) {
        if (s) {
            sum += *s;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

QList<double> defaultLevelScores(int n) {
    switch (n) {
    case 3:
        return {2.5, 6.0, 10.0};
    case 4:
        return {2.5, 6.0, 8.0, 10.0};
    case 5:
        return {2.5, 5.5, 6.5, 8.0, 10.0};
    default:
        break;
    }
    QList<double> scores;
    // Evenly spaced steps rounded to two decimals, the top one being exactly 10: n = 6 starts at
    // 1.67. An n of 0 or below leaves the list empty.
    for (int i = 1; i <= n; ++i)
        scores.append(roundHalfAwayFromZero(i * 10.0 / n * 100) / 100);
    return scores;
}

double totalCategoryWeight(const QList<CategoryInput>& categories) {
    double total = 0;
    for (const CategoryInput& c : categories)
        total += std::max(c.weight, 0.0);
    return total;
}

} // namespace brevalo
