/*
 * Checks the numbers typed for a rubric and computes what follows from its weights and chosen
 * levels. The two input checks share one path: the text is read as a finite number, then tested
 * against its limits in a fixed order, and the first failure is returned. The share functions turn
 * weights into fractions of the positive total. rubricAssessmentChanges combines them with the
 * scores and the common tolerance to compare a student's outcome before and after an edit. Nothing
 * here keeps state between calls.
 */
#include "domain/rubric_rules.h"

#include "base/format.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace brevalo {

namespace {
// Tolerance for comparing scores and shares, so that rounding noise does not make equal numbers
// differ.
constexpr double epsilon = 1e-9;

NumberInput failed(RubricInputError error) {
    return NumberInput{std::nullopt, error};
}

// Required and a finite number, or the error.
NumberInput readNumber(const QString& text) {
    if (text.trimmed().isEmpty())
        return failed(RubricInputError::required);
    const auto number = parseNumber(text);
    if (!number || !std::isfinite(*number))
        return failed(RubricInputError::invalidNumber);
    return NumberInput{number, std::nullopt};
}
} // namespace

NumberInput checkLevelScore(const QString& text, std::optional<double> below, std::optional<double> above,
                            const QList<double>& otherScores) {
    NumberInput input = readNumber(text);
    if (input.error)
        return input;
    const double v = *input.value;
    if (v < 0 || v > 10)
        return failed(RubricInputError::outOfRange);
    // A gap within the tolerance counts as equal: with `below` at 5, a score of 5 is too low and
    // 5.1 passes.
    if (below && !(v > *below + epsilon))
        return failed(RubricInputError::tooLow);
    if (above && !(v < *above - epsilon))
        return failed(RubricInputError::tooHigh);
    // The caller must leave the edited level's own score out of this list, or an unchanged score
    // would be reported as a duplicate.
    for (double other : otherScores)
        if (std::abs(other - v) < epsilon)
            return failed(RubricInputError::duplicate);
    return input;
}

NumberInput checkCriterionWeight(const QString& text) {
    NumberInput input = readNumber(text);
    if (input.error)
        return input;
    if (!(*input.value > 0))
        return failed(RubricInputError::notPositive);
    if (*input.value > 100 + epsilon)
        return failed(RubricInputError::weightTooHigh);
    return input;
}

int levelGridColumns(int count, double width) {
    if (count <= 1)
        return 1;
    // n columns need a width of 128n - 8, hence the added 8. The clamp keeps one column even when
    // the width is too small for it.
    const int fit = std::clamp(int(std::floor((width + 8) / 128)), 1, count);
    if (fit == count)
        return count;
    // Both divisions round up. Four buttons at width 400 fit 3 across, so they need 2 rows, and
    // spreading them over those rows gives 2 columns: 2 + 2 instead of 3 + 1.
    const int rows = (count + fit - 1) / fit;
    return (count + rows - 1) / rows;
}

StudentNeighbours studentNeighbours(const QList<qint64>& studentIds, qint64 studentId) {
    const int total = int(studentIds.size());
    // A repeated id resolves to its first place in the list.
    const int i = int(studentIds.indexOf(studentId));
    if (i < 0)
        return {std::nullopt, std::nullopt, 0, total};
    StudentNeighbours result{std::nullopt, std::nullopt, i + 1, total};
    if (i >= 1)
        result.previous = studentIds[i - 1];
    if (i + 1 < total)
        result.next = studentIds[i + 1];
    return result;
}

QList<qint64> levelIdsByScore(const QList<LevelOrder>& records) {
    // Positions are sorted instead of the records, which stay untouched; the stable sort is what
    // keeps ties in input order.
    QList<int> positions(records.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(),
                     [&](int a, int b) { return records[a].score < records[b].score; });
    QList<qint64> ids;
    ids.reserve(records.size());
    for (int p : positions)
        ids.append(records[p].id);
    return ids;
}

bool sameRubricNumber(std::optional<double> a, std::optional<double> b) {
    if (!a || !b)
        return !a && !b;
    return std::abs(*a - *b) < epsilon;
}

LevelScores chosenLevelScores(const QMap<int, qint64>& choices, const QMap<qint64, double>& levelScores) {
    LevelScores out;
    for (auto it = choices.cbegin(); it != choices.cend(); ++it) {
        // The lookup tells a level without a score, which is left out, from one that scores 0.
        const auto score = levelScores.constFind(it.value());
        if (score != levelScores.cend())
            out.insert(it.key(), score.value());
    }
    return out;
}

std::optional<double> criterionShare(double weight, const QList<double>& weights) {
    double total = 0;
    for (double w : weights)
        total += std::max(0.0, w);
    if (!(total > 0))
        return std::nullopt;
    return std::max(0.0, weight) / total;
}

QMap<int, double> criterionShares(const QList<CriterionWeight>& weights) {
    double total = 0;
    for (const auto& w : weights)
        if (w.weight > 0)
            total += w.weight;
    QMap<int, double> out;
    if (!(total > 0))
        return out;
    // A criterion without a positive weight gets no entry, where criterionShare would give it 0.
    for (const auto& w : weights)
        if (w.weight > 0)
            out.insert(w.criterionId, w.weight / total);
    return out;
}

namespace {
std::optional<double> valueOf(const QMap<int, double>& map, int key) {
    const auto it = map.constFind(key);
    return it == map.cend() ? std::nullopt : std::optional<double>(it.value());
}
} // namespace

bool rubricAssessmentChanges(const LevelScores& newScores, const LevelScores& oldScores,
                             const QSet<int>& linkedCriteria, bool missingAsZero, bool markedAfter,
                             bool markedBefore, std::optional<GradeStatus> status,
                             const QList<CriterionWeight>& newWeights,
                             const QList<CriterionWeight>& oldWeights) {
    if (status == GradeStatus::exempt)
        return false;
    const auto oldRaw = rubricScore(oldWeights, oldScores).score;
    const auto newRaw = rubricScore(newWeights, newScores).score;
    const auto oldResult = normalizedScore(oldRaw, status, 10, missingAsZero, markedBefore);
    const auto newResult = normalizedScore(newRaw, status, 10, missingAsZero, markedAfter);
    if (!sameRubricNumber(oldResult, newResult))
        return true;
    // The results are equal at this point, so a missing old one means that both are missing.
    if (linkedCriteria.isEmpty() || !oldResult)
        return false;
    // With no old rubric score, an existing result cannot have come from the chosen levels, so
    // their scores are not compared.
    const bool skipScores = status == GradeStatus::notSubmitted || !oldRaw;
    const auto oldShares = criterionShares(oldWeights);
    const auto newShares = criterionShares(newWeights);
    for (int id : linkedCriteria) {
        const auto newShare = valueOf(newShares, id);
        // The result can stay equal while a share moves: weights 1 and 1 changed to 3 and 1 take
        // the first share from 0.5 to 0.75.
        if (!sameRubricNumber(valueOf(oldShares, id), newShare))
            return true;
        if (!skipScores && newShare && !sameRubricNumber(valueOf(oldScores, id), valueOf(newScores, id)))
            return true;
    }
    return false;
}

} // namespace brevalo
