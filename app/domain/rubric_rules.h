#pragma once

#include "domain/enums.h"
#include "domain/grading.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace brevalo {

enum class RubricInputError {
    required,
    invalidNumber,
    outOfRange,
    tooLow,
    tooHigh,
    duplicate,
    notPositive,
    weightTooHigh
};

// Exactly one of the two is present.
struct NumberInput {
    std::optional<double> value;
    std::optional<RubricInputError> error;
    bool operator==(const NumberInput&) const = default;
};

// A level score from 0 to 10, strictly between `below` and `above` when given, and not one of
// `otherScores`.
NumberInput checkLevelScore(const QString& text, std::optional<double> below, std::optional<double> above,
                            const QList<double>& otherScores);
// A criterion weight above 0 and at most 100.
NumberInput checkCriterionWeight(const QString& text);

// Columns of the level buttons: as many as fit in `width`, spread evenly over the rows.
int levelGridColumns(int count, double width);

struct StudentNeighbours {
    std::optional<qint64> previous;
    std::optional<qint64> next;
    int position = 0; // 1-based; 0 when the student is not listed
    int total = 0;
    bool operator==(const StudentNeighbours&) const = default;
};
StudentNeighbours studentNeighbours(const QList<qint64>& studentIds, qint64 studentId);

// A new list with the item at `from` moved to `to` (clamped); throws std::out_of_range for a bad
// `from`.
template <class T> QList<T> moveItem(const QList<T>& items, int from, int to) {
    if (from < 0 || from >= items.size())
        throw std::out_of_range("from");
    QList<T> result = items;
    T item = result.takeAt(from);
    result.insert(std::clamp(to, 0, int(result.size())), std::move(item));
    return result;
}

struct LevelOrder {
    qint64 id = 0;
    double score = 0;
};
// Ids by score ascending; equal scores keep their input order.
QList<qint64> levelIdsByScore(const QList<LevelOrder>& records);

// Comparing one student's rubric result before and after a change of the rubric.

// Equal when both are none or both differ by less than 1e-9.
bool sameRubricNumber(std::optional<double> a, std::optional<double> b);

// Criterion id -> score of its chosen level, for the criteria whose level has a score.
LevelScores chosenLevelScores(const QMap<int, qint64>& choices, const QMap<qint64, double>& levelScores);

// One weight's share of the positive weights; none when no weight is positive.
std::optional<double> criterionShare(double weight, const QList<double>& weights);
// Criterion id -> share, for each positive weight.
QMap<int, double> criterionShares(const QList<CriterionWeight>& weights);

// Whether a change alters the student's normalised result on one activity, or what a linked
// criterion passes on to its evaluation criterion (its share and its chosen score).
bool rubricAssessmentChanges(const LevelScores& newScores, const LevelScores& oldScores,
                             const QSet<int>& linkedCriteria, bool missingAsZero, bool markedAfter,
                             bool markedBefore, std::optional<GradeStatus> status,
                             const QList<CriterionWeight>& newWeights,
                             const QList<CriterionWeight>& oldWeights);

} // namespace brevalo
