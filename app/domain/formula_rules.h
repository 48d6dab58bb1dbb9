#pragma once

// The rules of a term's formula: checks of the numbers typed into its forms, the weight total, the
// one attitude-from-points block per group and term, the ready-made formulas, summaries and
// reordering. Pure functions; the block and term helpers take any row type with the named fields.

#include "base/format.h"
#include "domain/enums.h"
#include "domain/school_year.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace brevalo {

enum class WeightTotalStatus { complete, under, over };

// Why a number typed in a form field was refused.
enum class NumberInputError { empty, invalid, outOfRange };

// Accepted: no error and the value. Out of range: the error and the value read. Empty or
// unreadable: the error alone.
struct NumberCheck {
    std::optional<NumberInputError> error;
    std::optional<double> value;

    bool accepted() const { return !error.has_value(); }
    bool operator==(const NumberCheck&) const = default;
};

// Between 0 (excluded with `minExclusive`, else included) and `max` (included).
NumberCheck checkNumber(const QString& text, double max, bool minExclusive = false);
// An activity's maximum score: above 0, at most 1000.
NumberCheck checkMaxScore(const QString& text);
// The value of one class point: above 0, at most 10.
NumberCheck checkPointValue(const QString& text);
// The starting grade of an attitude block: 0 to 10.
NumberCheck checkPointsBase(const QString& text);
// A block's weight in percent, 0 to 100; every "%" of the text is ignored.
NumberCheck checkCategoryWeight(const QString& text);

// The sum of the weights above 0 (zero, negative and not-a-number weights add nothing).
double sumWeights(const QList<double>& weights);
// Complete when within 0.005 of 100.
WeightTotalStatus weightTotalStatus(double total);
// The filled part of the total bar: total / 100 within 0..1.
double weightProgress(double total);

// ---- ready-made formulas ----------------------------------------------------------------------

enum class PresetBlockName { exams, assignments, dailyWork, exam1, exam2, project, tasks, tests, attitude };

struct PresetCategory {
    PresetBlockName name;
    double weight;
    CategoryKind kind;
    bool operator==(const PresetCategory&) const = default;
};
using FormulaPreset = QList<PresetCategory>;

// The three presets offered on an empty term, in their order.
const QList<FormulaPreset>& formulaPresets();
// The label that becomes the block's name ("Exàmens"...). `dailyWork` and `attitude` both read
// "Actitud": the first is the points-based block, the second an ordinary one.
QString presetBlockLabel(PresetBlockName name);
// "Exàmens 50 % · Treballs 30 % · Actitud 20 %".
QString presetSummary(const FormulaPreset& preset,
                      const std::function<QString(PresetBlockName)>& label = presetBlockLabel);
bool presetHasDailyPoints(const FormulaPreset& preset);

// ---- blocks -------------------------------------------------------------------------------------

// "name weight" items joined by " · ", the weight as formatWeight gives it.
QString weightSummary(const QList<std::pair<QString, double>>& items);

template <class Block> QString formulaSummary(const QList<Block>& blocks) {
    QList<std::pair<QString, double>> items;
    for (const Block& b : blocks)
        items.append({b.name, b.weight});
    return weightSummary(items);
}

// The first attitude-from-points block other than `skipId` (any when none is given).
template <class Block>
std::optional<Block> existingDailyPoints(const QList<Block>& blocks,
                                         std::optional<qint64> skipId = std::nullopt) {
    for (const Block& b : blocks)
        if (b.kind == CategoryKind::dailyPoints && (!skipId || b.id != *skipId))
            return b;
    return std::nullopt;
}

// Copying is refused exactly when both formulas have an attitude-from-points block.
bool copyWouldDuplicateDailyPoints(const QList<CategoryKind>& sourceKinds,
                                   const QList<CategoryKind>& targetKinds);

// The ids with the one at `from` moved to its final position `to` (clamped to the list).
QList<qint64> reorderIds(const QList<qint64>& ids, int from, int to);

// The terms that can receive the current term's formula: the other terms, of the current term's
// school year when that term is in the list, that hold no block of the group. In list order.
template <class TermRow>
QList<TermRow> termsWithoutFormula(const QList<TermRow>& terms, const QHash<qint64, int>& blockCounts,
                                   qint64 currentTermId) {
    std::optional<int> course;
    for (const TermRow& t : terms)
        if (t.id == currentTermId) {
            course = courseOfStartDay(t.startDay);
            break;
        }
    QList<TermRow> out;
    for (const TermRow& t : terms) {
        if (t.id == currentTermId)
            continue;
        if (course && courseOfStartDay(t.startDay) != *course)
            continue;
        if (blockCounts.value(t.id, 0) != 0)
            continue;
        out.append(t);
    }
    return out;
}

} // namespace brevalo
