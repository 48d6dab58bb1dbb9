/*
 * Checks the rules for entering and arranging rubrics: parsing of scores and weights, grid
 * columns, neighbours, ordering, ready-made templates and name fitting. The input checks return a
 * NumberInput holding either a value or an error, and the tables compare that whole pair. The name
 * tests pass in a function that decorates a name, because the limit of 80 UTF-16 units applies to
 * the decorated result and not to the base alone.
 */
#include "domain/rubric_rules.h"
#include "domain/rubric_templates.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace brevalo;

namespace {

using E = RubricInputError;
// Keeps the table rows short; as a bound it means that there is no neighbouring level to compare
// with.
constexpr std::optional<double> none = std::nullopt;

// Expected result for accepted text: a value and no error.
NumberInput ok(double v) {
    return {v, std::nullopt};
}
// Expected result for rejected text: the value must be empty, even when the text did parse as a
// number.
NumberInput bad(E e) {
    return {std::nullopt, e};
}

// Puts the number after the name, as in Projecte (2). uniqueRubricName calls it to build the
// candidates it tries.
QString numbered(const QString& name, int n) {
    return name + QStringLiteral(" (%1)").arg(n);
}

} // namespace

TEST(RubricRulesTest, LevelScoreChecksInOrder) {
    struct Case {
        const char* text;
        std::optional<double> below, above;
        QList<double> others;
        NumberInput expected;
    };
    // The checks run in this order: blank, not a number, outside 0 to 10, against the neighbours,
    // then duplicates. The neighbour bounds are exclusive, with a small tolerance: 5,0000000005
    // still counts as 5 and is too low, and 6,0000000001 equals the existing 6. Comma and point
    // both work as decimal sign, but 1.000,5 with both is refused.
    const Case cases[] = {
        {"", none, none, {}, bad(E::required)},
        {"   ", none, none, {}, bad(E::required)},
        {"7,5", none, none, {}, ok(7.5)},
        {"7.5", none, none, {}, ok(7.5)},
        {"1.000,5", none, none, {}, bad(E::invalidNumber)},
        {"abc", none, none, {}, bad(E::invalidNumber)},
        {"inf", none, none, {}, bad(E::invalidNumber)},
        {"-0,5", none, none, {}, bad(E::outOfRange)},
        {"10,01", none, none, {}, bad(E::outOfRange)},
        {"10", none, none, {}, ok(10)},
        {"0", none, none, {}, ok(0)},
        {"5", 5.0, 8.0, {}, bad(E::tooLow)},
        {"5,0000000005", 5.0, 8.0, {}, bad(E::tooLow)},
        {"8", 5.0, 8.0, {}, bad(E::tooHigh)},
        {"6", 5.0, 8.0, {}, ok(6)},
        {"6", 5.0, 8.0, {6.0}, bad(E::duplicate)},
        {"4", 5.0, 8.0, {4.0}, bad(E::tooLow)}, // bounds come before the duplicate test
        {"6,0000000001", none, none, {6.0}, bad(E::duplicate)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(checkLevelScore(QString::fromUtf8(c.text), c.below, c.above, c.others), c.expected);
    }
}

TEST(RubricRulesTest, CriterionWeight) {
    // A weight must be above 0 and at most 100, with a small tolerance at the top: 100,0000000001
    // passes and 100,5 does not.
    const std::pair<const char*, NumberInput> cases[] = {
        {"", bad(E::required)},     {"x", bad(E::invalidNumber)},
        {"0", bad(E::notPositive)}, {"-1", bad(E::notPositive)},
        {"100", ok(100)},           {"100,5", bad(E::weightTooHigh)},
        {"0,1", ok(0.1)},           {"100,0000000001", ok(100.0000000001)},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(checkCriterionWeight(QString::fromUtf8(text)), expected);
    }
}

TEST(RubricRulesTest, LevelGridColumnsSpreadEvenly) {
    // Each row gives count, width and expected columns. Three columns fit at 376, as the row with
    // three levels shows, yet four levels take two there, making rows of 2 and 2 instead of 3 and
    // 1. A count of zero still gets one column.
    const std::tuple<int, double, int> cases[] = {
        {1, 50, 1},  {0, 900, 1}, {4, 120, 1}, {4, 1000, 4},
        {5, 400, 3}, {4, 376, 2}, {5, 504, 3}, {3, 376, 3},
    };
    for (const auto& [count, width, expected] : cases)
        EXPECT_EQ(levelGridColumns(count, width), expected) << count << " " << width;
}

TEST(RubricRulesTest, NeighboursAndMoving) {
    const QList<qint64> ids{10, 20, 30};
    // The fields are previous id, next id, position counted from 1 and total. An id that is not in
    // the list gets position 0 and no neighbours, while the total stays 3.
    EXPECT_EQ(studentNeighbours(ids, 10), (StudentNeighbours{std::nullopt, 20, 1, 3}));
    EXPECT_EQ(studentNeighbours(ids, 20), (StudentNeighbours{10, 30, 2, 3}));
    EXPECT_EQ(studentNeighbours(ids, 30), (StudentNeighbours{20, std::nullopt, 3, 3}));
    EXPECT_EQ(studentNeighbours(ids, 99), (StudentNeighbours{std::nullopt, std::nullopt, 0, 3}));

    const QList<int> items{1, 2, 3};
    EXPECT_EQ(moveItem(items, 0, -1), (QList<int>{1, 2, 3}));
    EXPECT_EQ(moveItem(items, 0, 99), (QList<int>{2, 3, 1}));
    EXPECT_EQ(moveItem(items, 2, 0), (QList<int>{3, 1, 2}));
    EXPECT_EQ(items, (QList<int>{1, 2, 3}));
    // Only the target is clamped; a source index equal to the size throws.
    EXPECT_THROW(moveItem(items, 3, 0), std::out_of_range);

    // Ids come out by rising score, and equal scores keep their input order: 1 stays ahead of 3,
    // both with 8.
    EXPECT_EQ(levelIdsByScore({{1, 8}, {2, 2.5}, {3, 8}, {4, 6}}), (QList<qint64>{2, 4, 1, 3}));
}

TEST(RubricTemplatesTest, TemplatesAndPresets) {
    const auto& templates = rubricTemplates();
    // Asserted before the loop, which indexes five entries.
    ASSERT_EQ(templates.size(), 5);
    const QStringList names{QStringLiteral("Expressió oral"), QStringLiteral("Producció escrita"),
                            QStringLiteral("Treball en grup"), QStringLiteral("Projecte"),
                            QStringLiteral("Resolució de problemes")};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(templates[i].name, names[i]);
        // The numeric value of the kind must match the position in the list, so reordering either
        // one alone breaks this.
        EXPECT_EQ(int(templates[i].kind), i);
        ASSERT_EQ(templates[i].criteria.size(), 4);
        for (const auto& c : templates[i].criteria)
            EXPECT_EQ(c.weight, 1.0);
    }
    EXPECT_EQ(templates[1].criteria[2],
              (RubricCriterionDraft{
                  QStringLiteral("Escriu sense errors d'ortografia, de gramàtica ni de puntuació."),
                  QStringLiteral("Correcció lingüística"), 1.0}));
    EXPECT_EQ(templates[4].description, QStringLiteral("Problemes de matemàtiques."));

    EXPECT_EQ(levelPreset(3), (QList<RubricLevelDraft>{{QStringLiteral("Insuficient"), 2.5},
                                                       {QStringLiteral("Satisfactori"), 6},
                                                       {QStringLiteral("Excel·lent"), 10}}));
    EXPECT_EQ(levelPreset(4).size(), 4);
    EXPECT_EQ(levelPreset(4)[2], (RubricLevelDraft{QStringLiteral("Assoliment notable"), 8}));
    // A count without a preset throws rather than returning an empty list.
    EXPECT_THROW(levelPreset(5), std::invalid_argument);
}

TEST(RubricTemplatesTest, UniqueNames) {
    const auto P = QStringLiteral("Projecte");
    // Names are compared without regard to case, so both the plain name and number 2 are taken,
    // and 3 is the first free one.
    EXPECT_EQ(uniqueRubricName(P, {QStringLiteral("projecte"), QStringLiteral("PROJECTE (2)")}, numbered),
              QStringLiteral("Projecte (3)"));
    // Accents do count here: the existing name without the accent does not block this one.
    EXPECT_EQ(uniqueRubricName(QStringLiteral("Resolució de problemes"),
                               {QStringLiteral("Resolucio de problemes")}, numbered),
              QStringLiteral("Resolució de problemes"));
    EXPECT_EQ(uniqueRubricName(QStringLiteral("  Projecte  "), {}, numbered), P);

    const QString longName = QString(85, QChar('a'));
    EXPECT_EQ(uniqueRubricName(longName, {}, numbered), QString(80, QChar('a')));
    // The suffix takes 4 of the 80 units, so the base is cut further, to 76.
    EXPECT_EQ(uniqueRubricName(longName, {QString(80, QChar('a'))}, numbered),
              QString(76, QChar('a')) + QStringLiteral(" (2)"));
}

TEST(RubricTemplatesTest, FitNameKeepsSurrogatePairsAndTrims) {
    const auto copy = [](const QString& s) { return s + QStringLiteral(" (còpia)"); };
    // 72 units left for the base: the emoji at 71..72 would be split, so it goes whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString base = QString(71, QChar('b')) + emoji + QString(10, QChar('c'));
    const QString fitted = fitName(base, copy);
    // The result has 71 + 8 = 79 units, one short of the limit, because the pair is dropped whole.
    EXPECT_EQ(fitted, QString(71, QChar('b')) + QStringLiteral(" (còpia)"));
    EXPECT_LE(fitted.size(), 80);

    // Trailing blanks of the shortened base go.
    const QString spaced = QString(70, QChar('x')) + QStringLiteral("   ") + QString(20, QChar('y'));
    // Cutting the base at 72 leaves 70 letters and two blanks, which would otherwise stand in
    // front of the suffix's own space.
    EXPECT_EQ(fitName(spaced, copy), QString(70, QChar('x')) + QStringLiteral(" (còpia)"));

    // A decoration of 80 units or more is itself cut, never inside a pair.
    const auto huge = [&](const QString& s) { return QString(79, QChar('d')) + emoji + s; };
    // The decoration alone has 79 + 2 = 81 units. Cutting at 80 would split the emoji, so 79
    // remain and the base vanishes.
    EXPECT_EQ(fitName(QStringLiteral("x"), huge), QString(79, QChar('d')));
}
