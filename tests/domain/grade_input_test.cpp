/*
 * Pins how typed grade text becomes a score, a status, an empty input or an error, and how that
 * input relates to a stored mark. parseGradeInput produces the value; gradeInputMatches then tells
 * whether it differs from what is stored, and gradeFieldText gives the text a field starts with.
 * The remaining tests cover the keypad, stepping through students and counting qualitative levels.
 */
#include "domain/grade_input.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brevalo;

namespace {

using S = GradeStatus;
constexpr std::optional<double> none = std::nullopt;

// These short builders keep the tables below readable and set the input's kind through its own
// factories.
GradeInput score(double v) {
    return GradeInput::ofScore(v);
}
GradeInput status(S s) {
    return GradeInput::ofStatus(s);
}
GradeInput invalid(GradeInputError e) {
    return GradeInput::invalid(e);
}

} // namespace

// The range depends on the given maximum: 15 is accepted out of 20, and 10,01 is refused out of 10
// without being clamped. Status words ignore case and accept "N.P." and "n/p", but not a blank
// inside or a partial word such as "exem".
TEST(GradeInputTest, ParsesTypedText) {
    const GradeInput empty = GradeInput::emptyInput();
    const auto nan = invalid(GradeInputError::notANumber);
    const auto range = invalid(GradeInputError::outOfRange);
    const struct {
        const char* text;
        double max;
        GradeInput expected;
    } cases[] = {
        {" 7,5 ", 10, score(7.5)},
        {"7.5", 10, score(7.5)},
        {"7,25", 10, score(7.25)},
        {"7,5,1", 10, nan},
        {"10,01", 10, range},
        {"10", 10, score(10)},
        {"0", 10, score(0)},
        {"-0,5", 10, range},
        {"1e1", 10, score(10)},
        {"N.P.", 10, status(S::notSubmitted)},
        {"np", 10, status(S::notSubmitted)},
        {"n/p", 10, status(S::notSubmitted)},
        {"n p", 10, nan},
        {"EX", 10, status(S::exempt)},
        {"Exempta", 10, status(S::exempt)},
        {"exem", 10, nan},
        {"no presentat", 10, nan},
        {"", 10, empty},
        {"   \t", 10, empty},
        {"nan", 10, nan},
        {"inf", 10, nan},
        {"15", 20, score(15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseGradeInput(QString::fromUtf8(c.text), c.max), c.expected);
    }
}

TEST(GradeInputTest, NegativeZeroBecomesPlainZero) {
    for (const char* text : {"-0", "-0,0"}) {
        const GradeInput in = parseGradeInput(QString::fromLatin1(text), 10);
        // The score field is meaningful for this kind only, so the test stops if parsing went
        // another way.
        ASSERT_EQ(in.kind, GradeInputKind::score) << text;
        // -0.0 would compare equal to 0, hence the look at the sign bit.
        EXPECT_FALSE(std::signbit(in.score)) << text;
    }
}

TEST(GradeInputTest, ErrorTexts) {
    EXPECT_EQ(gradeInputErrorText(GradeInputError::notANumber, 10), "Escriu una nota, NP o Ex");
    // The maximum goes through the Catalan number form, giving "7,5" and not "7.5".
    EXPECT_EQ(gradeInputErrorText(GradeInputError::outOfRange, 7.5), "Ha de ser entre 0 i 7,5");
}

TEST(GradeInputTest, FieldTextMatchingAndMarks) {
    const std::optional<GradeMark> noRow;
    // A row may exist for its comment alone; it must then behave like an ungraded one.
    const GradeMark commentOnly{none, S::normal, QStringLiteral("Falta l'annex")};
    const GradeMark seven{7.0, S::normal, {}};
    // The status takes precedence over the score left beside it: the field shows NP, and typing 8
    // counts as a change.
    const GradeMark npWithJunk{8.0, S::notSubmitted, QStringLiteral("tard")};
    const GradeMark exempt{none, S::exempt, {}};

    EXPECT_EQ(gradeFieldText(noRow), "");
    EXPECT_EQ(gradeFieldText(std::optional(commentOnly)), "");
    EXPECT_EQ(gradeFieldText(std::optional(GradeMark{7.5, S::normal, {}})), "7,5");
    EXPECT_EQ(gradeFieldText(std::optional(GradeMark{8.0, S::normal, {}})), "8");
    EXPECT_EQ(gradeFieldText(std::optional(npWithJunk)), "NP");
    EXPECT_EQ(gradeFieldText(std::optional(exempt)), "Ex");

    const GradeInput empty = GradeInput::emptyInput();
    // Empty input matches both a missing row and a comment-only row, so leaving the field blank is
    // no change.
    EXPECT_TRUE(gradeInputMatches(empty, noRow));
    EXPECT_TRUE(gradeInputMatches(empty, std::optional(commentOnly)));
    EXPECT_FALSE(gradeInputMatches(empty, std::optional(seven)));
    EXPECT_TRUE(gradeInputMatches(score(7), std::optional(seven)));
    // Scores are compared exactly, without rounding to the displayed decimals.
    EXPECT_FALSE(gradeInputMatches(score(7.0001), std::optional(seven)));
    EXPECT_FALSE(gradeInputMatches(score(8), std::optional(npWithJunk)));
    EXPECT_TRUE(gradeInputMatches(status(S::notSubmitted), std::optional(npWithJunk)));
    EXPECT_FALSE(gradeInputMatches(status(S::exempt), noRow));
    // An invalid input matches nothing, not even a missing row.
    EXPECT_FALSE(gradeInputMatches(invalid(GradeInputError::notANumber), noRow));

    EXPECT_FALSE(hasMark(std::optional(commentOnly), std::nullopt));
    EXPECT_TRUE(hasMark(std::optional(exempt), std::nullopt));
    // A rubric counts as a mark once it has a score; three criteria with none assessed are not
    // enough.
    EXPECT_FALSE(hasMark(noRow, std::optional(RubricResult{none, 0, 3})));
    EXPECT_TRUE(hasMark(noRow, std::optional(RubricResult{5.0, 1, 3})));
}

// Keys exist for maximums from 1 to 20; outside that range, or for NaN, the list is empty. A
// fractional maximum is cut down, so 7.5 offers 0 to 7, and 20 gives 21 keys because zero is
// included.
TEST(GradeInputTest, KeypadValues) {
    EXPECT_TRUE(keypadValues(0.5).isEmpty());
    EXPECT_TRUE(keypadValues(21).isEmpty());
    EXPECT_TRUE(keypadValues(std::numeric_limits<double>::quiet_NaN()).isEmpty());
    EXPECT_EQ(keypadValues(1), (QList<int>{0, 1}));
    EXPECT_EQ(keypadValues(7.5), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(keypadValues(20).size(), 21);
    EXPECT_EQ(keypadValues(20).last(), 20);
}

TEST(GradeInputTest, StudentStepping) {
    const QList<qint64> order{4, 9, 2};
    EXPECT_EQ(nextStudentId({}, 4), std::nullopt);
    // An unknown id steps forward to the first student but has no previous one. Neither direction
    // wraps around at the ends.
    EXPECT_EQ(nextStudentId(order, 77), 4);
    EXPECT_EQ(nextStudentId(order, 4), 9);
    EXPECT_EQ(nextStudentId(order, 2), std::nullopt);
    EXPECT_EQ(previousStudentId(order, 4), std::nullopt);
    EXPECT_EQ(previousStudentId(order, 77), std::nullopt);
    EXPECT_EQ(previousStudentId(order, 2), 9);
}

// The scale fixes which levels appear and in what order, including those with a count of zero.
// Missing scores are not counted.
TEST(GradeInputTest, LevelDistribution) {
    using L = QualitativeLevel;
    EXPECT_EQ(levelDistribution({}, GradeScale::catalan),
              (LevelCounts{{L::na, 0}, {L::as, 0}, {L::an, 0}, {L::ae, 0}}));
    // 4.96 falls in the second level and 4.94 in the first, in line with their one-decimal forms
    // 5.0 and 4.9.
    EXPECT_EQ(levelDistribution({4.96, 4.94, none, 9.0}, GradeScale::catalan),
              (LevelCounts{{L::na, 1}, {L::as, 1}, {L::an, 0}, {L::ae, 1}}));
    EXPECT_EQ(levelDistribution({6.0}, GradeScale::numeric),
              (LevelCounts{{L::ins, 0}, {L::suf, 0}, {L::be, 1}, {L::nt, 0}, {L::ex, 0}}));
}
