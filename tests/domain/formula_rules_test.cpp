/*
 * Pins the rules for building a grading formula: checking typed weights and limits, totalling
 * weights, summarising blocks, keeping one class-points block per term, reordering, and finding
 * terms that still lack a formula. The functions are independent of each other and work on plain
 * values or lists. Local row types with just the needed fields stand in for real records, and
 * expected summaries are written out in full with their no-break spaces.
 */
#include "domain/formula_rules.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <limits>

using namespace brevalo;

namespace {

using E = NumberInputError;
constexpr std::nullopt_t none = std::nullopt;
const QString nbsp = QStringLiteral("\u00A0");

// The rule functions accept this local type, so they depend on its field names and not on one
// fixed record class. The defaults let a case leave out the kind when it is a standard block.
struct Block {
    qint64 id = 0;
    QString name;
    double weight = 0;
    CategoryKind kind = CategoryKind::standard;
};

struct TermRow {
    qint64 id = 0;
    QString startDay;
};

// Reduces rows to their ids, in list order, so a comparison also checks the order of the result.
QList<qint64> idsOf(const QList<TermRow>& terms) {
    QList<qint64> ids;
    for (const TermRow& t : terms)
        ids << t.id;
    return ids;
}

} // namespace

// A check returns an error and a value. Text that is empty or unreadable has no value, while an
// out-of-range number keeps the one that was read: "100,5" gives outOfRange together with 100.5.
TEST(FormulaRulesTest, NumberChecks) {
    struct Case {
        const char* what;
        std::function<NumberCheck(const QString&)> check;
        QString text;
        NumberCheck expected;
    };
    // The four checks differ in their bounds: a weight runs from 0 to 100 and a base from 0 to 10,
    // both including zero. A point value up to 10 and a maximum score up to 1000 must be above
    // zero.
    const auto weight = checkCategoryWeight;
    const auto base = checkPointsBase;
    const auto point = checkPointValue;
    const auto max = checkMaxScore;
    const Case cases[] = {
        {"empty", weight, "", {E::empty, none}},
        {"blank", weight, "   ", {E::empty, none}},
        {"only a percent sign", weight, "%", {E::empty, none}},
        {"letters", weight, "abc", {E::invalid, none}},
        {"two separators", weight, "1,2,3", {E::invalid, none}},
        {"infinity", weight, "Infinity", {E::invalid, none}},
        {"decimal comma", base, "5,5", {none, 5.5}},
        {"decimal point", base, "5.5", {none, 5.5}},
        {"percent after a blank", weight, "40 %", {none, 40.0}},
        {"percent after", weight, "40%", {none, 40.0}},
        {"percent before", weight, "%40", {none, 40.0}},
        {"whole weight", weight, "100", {none, 100.0}},
        {"zero weight", weight, "0", {none, 0.0}},
        {"weight above 100", weight, "100,5", {E::outOfRange, 100.5}},
        {"negative weight", weight, "-1", {E::outOfRange, -1.0}},
        {"base of 0", base, "0", {none, 0.0}},
        {"base of 10", base, "10", {none, 10.0}},
        {"base above 10", base, "10,01", {E::outOfRange, 10.01}},
        {"point value of 0", point, "0", {E::outOfRange, 0.0}},
        {"point value of 10", point, "10", {none, 10.0}},
        {"point value above 10", point, "10,01", {E::outOfRange, 10.01}},
        {"maximum of 1000", max, "1000", {none, 1000.0}},
        {"maximum above 1000", max, "1000,5", {E::outOfRange, 1000.5}},
        {"maximum of 0", max, "0", {E::outOfRange, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.check(c.text), c.expected);
    }
}

// Negative weights and NaN are left out of the sum and do not spoil it: 50 + 30 = 80 and 50 + 25 =
// 75.
TEST(FormulaRulesTest, WeightTotals) {
    EXPECT_EQ(sumWeights({50, 30, -10, 0}), 80);
    EXPECT_EQ(sumWeights({50, std::numeric_limits<double>::quiet_NaN(), 25}), 75);
    EXPECT_EQ(sumWeights({}), 0);

    struct Case {
        double total;
        WeightTotalStatus status;
        double progress;
    };
    // The total is compared with a small tolerance, so weights such as three rounded thirds can
    // still count as complete: 99.996 and 100.004 pass, 99.99 and 100.01 do not. Progress is total
    // / 100 held within 0 and 1, so 120 gives 1 and -5 gives 0.
    const Case cases[] = {
        {80, WeightTotalStatus::under, 0.8},       {100, WeightTotalStatus::complete, 1},
        {120, WeightTotalStatus::over, 1},         {99.996, WeightTotalStatus::complete, 0.99996},
        {100.004, WeightTotalStatus::complete, 1}, {100.01, WeightTotalStatus::over, 1},
        {99.99, WeightTotalStatus::under, 0.9999}, {-5, WeightTotalStatus::under, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(weightTotalStatus(c.total), c.status);
        EXPECT_DOUBLE_EQ(weightProgress(c.total), c.progress);
    }
}

TEST(FormulaRulesTest, PresetsAndSummaries) {
    const QList<FormulaPreset>& presets = formulaPresets();
    // Stops before the fixed indexes below if the list has shrunk.
    ASSERT_EQ(presets.size(), 3);
    EXPECT_EQ(presetSummary(presets[0]),
              "Exàmens 50" + nbsp + "% · Treballs 30" + nbsp + "% · Actitud 20" + nbsp + "%");
    EXPECT_EQ(presetSummary(presets[1]),
              "Examen 1 30" + nbsp + "% · Examen 2 30" + nbsp + "% · Projecte 40" + nbsp + "%");
    EXPECT_EQ(presetSummary(presets[2]),
              "Tasques 60" + nbsp + "% · Proves 30" + nbsp + "% · Actitud 10" + nbsp + "%");
    // Only the first preset's attitude block is scored from class points.
    EXPECT_TRUE(presetHasDailyPoints(presets[0]));
    EXPECT_FALSE(presetHasDailyPoints(presets[1]));
    EXPECT_FALSE(presetHasDailyPoints(presets[2]));
    // Applying a preset should leave nothing to adjust, so each must add up to a complete total.
    for (const FormulaPreset& preset : presets) {
        double total = 0;
        for (const PresetCategory& c : preset)
            total += c.weight;
        EXPECT_EQ(weightTotalStatus(total), WeightTotalStatus::complete);
    }
    // The optional callback supplies the block names, which lets a caller replace the default
    // Catalan ones; weights and separators stay the same.
    EXPECT_EQ(presetSummary(presets[0], [](PresetBlockName) { return QStringLiteral("X"); }),
              "X 50" + nbsp + "% · X 30" + nbsp + "% · X 20" + nbsp + "%");

    // Weights are rounded for display to two decimals, so 33.3333333 shows as 33,33.
    const QList<Block> blocks = {{1, "Exàmens", 33.3333333}, {2, "Treballs", 12.5}};
    EXPECT_EQ(formulaSummary(blocks), "Exàmens 33,33" + nbsp + "% · Treballs 12,5" + nbsp + "%");
    EXPECT_EQ(formulaSummary(QList<Block>{}), "");
}

TEST(FormulaRulesTest, OneAttitudeBlockPerTerm) {
    const QList<Block> blocks = {{1, "Exàmens", 50},
                                 {2, "Actitud", 20, CategoryKind::dailyPoints},
                                 {3, "Punts", 10, CategoryKind::dailyPoints}};
    // The result is the first match in list order. The optional second argument is the id of the
    // block being edited, which must not conflict with itself.
    EXPECT_EQ(existingDailyPoints(blocks)->id, 2);
    EXPECT_EQ(existingDailyPoints(blocks, 2)->id, 3) << "the edited block is skipped, not the others";
    EXPECT_EQ(existingDailyPoints(blocks, 1)->id, 2);
    // The shortened list holds blocks 1 and 2; with 2 left out no class-points block remains.
    EXPECT_FALSE(existingDailyPoints(blocks.mid(0, 2), 2));
    EXPECT_FALSE(existingDailyPoints(QList<Block>{}));

    using K = CategoryKind;
    // A duplicate needs a dailyPoints block on both sides; having one on a single side is fine.
    EXPECT_TRUE(copyWouldDuplicateDailyPoints({K::standard, K::dailyPoints}, {K::dailyPoints}));
    EXPECT_FALSE(copyWouldDuplicateDailyPoints({K::dailyPoints}, {K::standard}));
    EXPECT_FALSE(copyWouldDuplicateDailyPoints({K::standard}, {K::dailyPoints}));
    EXPECT_FALSE(copyWouldDuplicateDailyPoints({}, {}));
}

// The item is taken out first and then inserted at the target index of the shortened list: moving
// 0 to 2 takes 1 from {1, 2, 3}, leaves {2, 3} and appends it. Targets beyond either end are
// clamped, so 9 means last and -3 means first.
TEST(FormulaRulesTest, ReorderIds) {
    const QList<qint64> ids = {1, 2, 3};
    EXPECT_EQ(reorderIds(ids, 0, 2), (QList<qint64>{2, 3, 1}));
    EXPECT_EQ(reorderIds(ids, 2, 0), (QList<qint64>{3, 1, 2}));
    EXPECT_EQ(reorderIds(ids, 0, 9), (QList<qint64>{2, 3, 1}));
    EXPECT_EQ(reorderIds(ids, 1, -3), (QList<qint64>{2, 1, 3}));
    EXPECT_EQ(reorderIds(ids, 1, 1), ids);
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 3})) << "the given list stays";
}

TEST(FormulaRulesTest, TermsWithoutFormula) {
    const QList<TermRow> terms = {{1, "2024-09-10"}, {2, "2025-01-08"}, {3, "2025-04-01"},
                                  {4, "2025-09-10"}, {5, "2023-09-10"}, {6, "2024-xx-01"}};
    // A stored count of 0, as for term 4, means the same as no entry at all.
    const QHash<qint64, int> counts = {{1, 3}, {3, 2}, {4, 0}};
    // The other terms of 2024-25 without blocks; the malformed one counts by its leading year.
    EXPECT_EQ(idsOf(termsWithoutFormula(terms, counts, 1)), (QList<qint64>{2, 6}));
    // Term 4 starts in September 2025 and so belongs to the next school year, where it has no
    // companions; the current term itself is never offered.
    EXPECT_EQ(idsOf(termsWithoutFormula(terms, counts, 4)), (QList<qint64>{}));
    // With the current term not in the list, any other term of any year without blocks.
    EXPECT_EQ(idsOf(termsWithoutFormula(terms, counts, 99)), (QList<qint64>{2, 4, 5, 6}));
}
