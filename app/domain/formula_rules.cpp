/*
 * Checks typed numbers, totals weights, supplies ready-made formulas and reorders ids. The field
 * checks differ in their bounds and share checkNumber, which trims, parses and then compares.
 * weightTotalStatus and weightProgress take a plain total such as sumWeights returns, and
 * presetSummary hands its labelled items to weightSummary for the final text. The one lasting
 * object is the preset table.
 */
#include "domain/formula_rules.h"

#include <algorithm>
#include <cmath>

namespace brevalo {

NumberCheck checkNumber(const QString& text, double max, bool minExclusive) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {NumberInputError::empty, std::nullopt};
    const std::optional<double> value = parseNumber(trimmed);
    // Infinity and not-a-number count as unreadable here, not as out of range, so no value is
    // returned with the error.
    if (!value || !std::isfinite(*value))
        return {NumberInputError::invalid, std::nullopt};
    const bool aboveMin = minExclusive ? *value > 0 : *value >= 0;
    if (aboveMin && *value <= max)
        return {std::nullopt, value};
    return {NumberInputError::outOfRange, value};
}

NumberCheck checkMaxScore(const QString& text) {
    return checkNumber(text, 1000, true);
}

NumberCheck checkPointValue(const QString& text) {
    return checkNumber(text, 10, true);
}

NumberCheck checkPointsBase(const QString& text) {
    return checkNumber(text, 10);
}

NumberCheck checkCategoryWeight(const QString& text) {
    QString plain = text;
    // "30 %" leaves "30 ", which checkNumber trims; a lone "%" ends up as empty input.
    plain.remove(QLatin1Char('%'));
    return checkNumber(plain, 100);
}

double sumWeights(const QList<double>& weights) {
    double total = 0;
    for (double w : weights)
        if (w > 0) // false for not-a-number too
            total += w;
    return total;
}

WeightTotalStatus weightTotalStatus(double total) {
    // The tolerance absorbs small rounding: 99.996 is complete, but three weights of 33.33 add up
    // to 99.99 and stay under.
    if (std::abs(total - 100) < 0.005)
        return WeightTotalStatus::complete;
    return total >= 100 ? WeightTotalStatus::over : WeightTotalStatus::under;
}

double weightProgress(double total) {
    // Written as a negation so that not-a-number also gives 0; a plain total <= 0 would let it
    // through.
    if (!(total > 0))
        return 0;
    return std::min(total / 100, 1.0);
}

const QList<FormulaPreset>& formulaPresets() {
    using P = PresetBlockName;
    // Built on the first call and kept, so the returned reference stays valid. The weights of each
    // preset add up to 100, for example 50 + 30 + 20.
    static const QList<FormulaPreset> presets = {
        {{P::exams, 50, CategoryKind::standard},
         {P::assignments, 30, CategoryKind::standard},
         {P::dailyWork, 20, CategoryKind::dailyPoints}},
        {{P::exam1, 30, CategoryKind::standard},
         {P::exam2, 30, CategoryKind::standard},
         {P::project, 40, CategoryKind::standard}},
        {{P::tasks, 60, CategoryKind::standard},
         {P::tests, 30, CategoryKind::standard},
         {P::attitude, 10, CategoryKind::standard}},
    };
    return presets;
}

QString presetBlockLabel(PresetBlockName name) {
    switch (name) {
    case PresetBlockName::exams:
        return QStringLiteral("Exàmens");
    case PresetBlockName::assignments:
        return QStringLiteral("Treballs");
    case PresetBlockName::dailyWork:
    case PresetBlockName::attitude:
        return QStringLiteral("Actitud");
    case PresetBlockName::exam1:
        return QStringLiteral("Examen 1");
    case PresetBlockName::exam2:
        return QStringLiteral("Examen 2");
    case PresetBlockName::project:
        return QStringLiteral("Projecte");
    case PresetBlockName::tasks:
        return QStringLiteral("Tasques");
    case PresetBlockName::tests:
        return QStringLiteral("Proves");
    }
    // Reached just for a value outside the enumeration. With no default case above, compilers can
    // warn when a new member lacks a label.
    return {};
}

QString presetSummary(const FormulaPreset& preset, const std::function<QString(PresetBlockName)>& label) {
    QList<std::pair<QString, double>> items;
    for (const PresetCategory& c : preset)
        items.append({label(c.name), c.weight});
    return weightSummary(items);
}

bool presetHasDailyPoints(const FormulaPreset& preset) {
    return std::any_of(preset.begin(), preset.end(),
                       [](const PresetCategory& c) { return c.kind == CategoryKind::dailyPoints; });
}

QString weightSummary(const QList<std::pair<QString, double>>& items) {
    QStringList parts;
    for (const auto& [name, weight] : items)
        parts << name + QLatin1Char(' ') + formatWeight(weight);
    return parts.join(QStringLiteral(" · "));
}

bool copyWouldDuplicateDailyPoints(const QList<CategoryKind>& sourceKinds,
                                   const QList<CategoryKind>& targetKinds) {
    return sourceKinds.contains(CategoryKind::dailyPoints) && targetKinds.contains(CategoryKind::dailyPoints);
}

QList<qint64> reorderIds(const QList<qint64>& ids, int from, int to) {
    QList<qint64> out = ids;
    // A bad source position leaves the order unchanged; this also covers an empty list.
    if (from < 0 || from >= out.size())
        return out;
    const qint64 moved = out.takeAt(from);
    // The size is read after the removal, so `to` is an index in the finished list: moving index 0
    // of 1, 2, 3 to 2 clamps to 2 and gives 2, 3, 1. A negative `to` puts the id first.
    out.insert(std::clamp(to, 0, int(out.size())), moved);
    return out;
}

} // namespace brevalo
