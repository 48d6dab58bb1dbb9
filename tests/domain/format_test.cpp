/*
 * Pins how numbers, scores, percentages, points and days turn into Catalan text, how typed numbers
 * are read back, and how "de" elides before numbers and names. Most tests run a table of inputs
 * and expected strings through one function and name the failing input in the message. Two
 * rounding policies sit side by side: formatNumber rounds the exact binary value, while scores and
 * percentages correct for values stored just below a tie. Day functions take a year-month-day key
 * and throw FormatFailure when it is malformed.
 */
#include "base/format.h"
#include "domain/day_format.h"

#include "base/app_error.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brevalo;

namespace {

// U+00A0 keeps a number and its percent sign on one line; an ordinary space would look the same in
// a failure message but not compare equal.
const QString nbsp = QStringLiteral("\u00A0");

// The expected text is held as UTF-8 bytes and decoded at the comparison.
struct NumberCase {
    double value;
    int maxDecimals;
    const char* expected;
};

} // namespace

// maxDecimals is an upper limit: trailing zeros and a bare comma are dropped, so 7.5 gives "7,5"
// and 7 gives "7". 0.125 is exact in binary and is a true tie, giving "0,13"; 2.005 is stored
// slightly lower and gives 2.00, shown as "2". A result that rounds to zero loses its minus sign,
// as -0.001 does.
TEST(FormatNumberTest, RoundsTheExactValueWithTiesAwayFromZero) {
    const NumberCase cases[] = {
        {7.5, 2, "7,5"},
        {7, 2, "7"},
        {7.456, 2, "7,46"},
        {1234.5, 2, "1234,5"},
        {-0.001, 2, "0"},
        {-0.0, 2, "0"},
        {0.125, 2, "0,13"},   // exact tie: away from zero, not to even
        {-0.125, 2, "-0,13"}, // and symmetric below zero
        {2.005, 2, "2"},      // stored just below the tie
        {2.675, 2, "2,67"},   // likewise
        {0.5, 0, "1"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {-0.4, 0, "0"},
        {9.995, 2, "9,99"}, // 9.99499999…
        {9.9951, 2, "10"},  // carry through every digit
        {999.999, 2, "1000"},
        {1.0 / 3, 6, "0,333333"},
        {1e20, 2, "100000000000000000000"},
        {5e-324, 2, "0"},
        {0.1 + 0.2, 20, "0,30000000000000004441"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.maxDecimals), QString::fromUtf8(c.expected))
            << c.value << " with " << c.maxDecimals;
}

// An edit field holds more digits than a displayed value, yet still rounds: 2.1234565 has seven
// decimals and comes back as 2,123457.
TEST(FormatNumberTest, EditFormKeepsSixDecimals) {
    EXPECT_EQ(formatForEdit(2.1234565), QStringLiteral("2,123457"));
    EXPECT_EQ(formatForEdit(0.1), QStringLiteral("0,1"));
    EXPECT_EQ(formatForEdit(12), QStringLiteral("12"));
}

// Outer blanks, a leading plus, a missing digit group on one side of the separator and an exponent
// are all accepted. "1,5E-1" reads as 1.5 × 0.1 = 0.15.
TEST(ParseNumberTest, AcceptsDecimalCommaOrPoint) {
    const std::pair<const char*, double> accepted[] = {
        {"3,5", 3.5}, {"3.5", 3.5}, {"  7 ", 7},  {"-2,25", -2.25}, {"+4", 4},
        {",5", 0.5},  {"5,", 5},    {"1e2", 100}, {"1,5E-1", 0.15}, {"0", 0},
    };
    for (const auto& [text, value] : accepted) {
        const auto parsed = parseNumber(QString::fromUtf8(text));
        // Stops before the dereference below, which would be undefined on an empty optional.
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_DOUBLE_EQ(*parsed, value) << text;
    }
}

TEST(ParseNumberTest, RefusesWhatIsNotADecimalNumber) {
    // Several of these would pass a general floating-point parser: the names for NaN and infinity,
    // and hexadecimal. "1e999" is well formed but exceeds the range of double, and "٣" is a digit
    // outside ASCII. An inner blank is refused too, so "1 000" is not read as a thousand.
    const char* refused[] = {"",          "   ", "1,2,3", "abc", "NaN",       "nan", "Infinity",
                             "-Infinity", "inf", "0x10",  "1e",  "e5",        "--1", ".",
                             "1 000",     "5%",  "1e999", "٣",   "3,5 punts", "+-1"};
    for (const char* text : refused)
        EXPECT_FALSE(parseNumber(QString::fromUtf8(text)).has_value()) << text;
}

// The decimal is kept even when it is zero, so 10 gives "10,0". 6.05 is stored just below the tie
// and exact rounding would give 6,0; the nudge lifts it to "6,1". It must stay small enough to
// leave 4.94 at "4,9".
TEST(FormatScoreTest, OneDecimalWithNudge) {
    const std::pair<double, const char*> cases[] = {
        {6.25, "6,3"}, {6.05, "6,1"}, {10, "10,0"},   {0, "0,0"},      {4.95, "5,0"},
        {4.94, "4,9"}, {7.5, "7,5"},  {-0.04, "0,0"}, {-1.25, "-1,3"}, {9.96, "10,0"},
    };
    for (const auto& [score, expected] : cases)
        EXPECT_EQ(formatScore(score), QString::fromUtf8(expected)) << score;
    // A missing score and NaN share the em dash, so neither can be mistaken for a zero.
    EXPECT_EQ(formatScore(std::nullopt), QStringLiteral("\u2014"));
    EXPECT_EQ(formatScore(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("\u2014"));
}

// The numeric rounding must agree with the displayed text, otherwise a decision made on the
// rounded number could contradict the score on screen.
TEST(FormatScoreTest, SharedRoundingMatchesScoreText) {
    EXPECT_DOUBLE_EQ(roundToOneDecimal(6.05), 6.1);
    EXPECT_DOUBLE_EQ(roundToOneDecimal(4.95), 5.0);
    EXPECT_DOUBLE_EQ(roundToOneDecimal(4.94), 4.9);
    EXPECT_DOUBLE_EQ(roundToOneDecimal(-1.25), -1.3);
    // Equality cannot tell -0.0 from 0.0, so the sign bit is checked directly.
    EXPECT_FALSE(std::signbit(roundToOneDecimal(-0.04)));
    EXPECT_DOUBLE_EQ(roundHalfAwayFromZero(2.5), 3);
    EXPECT_DOUBLE_EQ(roundHalfAwayFromZero(-2.5), -3);
    EXPECT_FALSE(std::signbit(roundHalfAwayFromZero(-0.2)));
}

// The input is a fraction, scaled by 100 before rounding: 0.875 becomes 87.5 and then 88, and
// 0.005 becomes 0.5 and then 1. A tiny negative shows as plain 0.
TEST(FormatPercentTest, WholePercentWithNoBreakSpace) {
    EXPECT_EQ(formatPercent(0.875), QStringLiteral("88") + nbsp + QStringLiteral("%"));
    EXPECT_EQ(formatPercent(0.005), QStringLiteral("1") + nbsp + QStringLiteral("%"));
    EXPECT_EQ(formatPercent(0), QStringLiteral("0") + nbsp + QStringLiteral("%"));
    EXPECT_EQ(formatPercent(1), QStringLiteral("100") + nbsp + QStringLiteral("%"));
    EXPECT_EQ(formatPercent(-0.001), QStringLiteral("0") + nbsp + QStringLiteral("%"));
    EXPECT_EQ(formatPercent(std::nullopt), QStringLiteral("\u2014"));
}

// The thirds are the counterweight: 33.33… and 66.66… are not ties and must round normally to 33
// and 67, so the correction may not simply push values up.
TEST(FormatPercentTest, ExactHalvesOfCountsRoundUpThoughTheirRatioIsBinary) {
    // 23 of 40 is 57.5 %, but 23.0 / 40 * 100 is 57.49999… in binary.
    const struct {
        int part, whole;
        const char* shown;
    } cases[] = {{23, 40, "58"},   {29, 200, "15"}, {57, 200, "29"}, {113, 200, "57"},
                 {115, 200, "58"}, {39, 40, "98"},  {1, 3, "33"},    {2, 3, "67"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatPercent(double(c.part) / c.whole),
                  QString::fromLatin1(c.shown) + nbsp + QStringLiteral("%"))
            << c.part << "/" << c.whole;
}

// A weight is already a percentage and is not scaled: 50 shows as 50 %, where formatPercent would
// need 0.5.
TEST(FormatWeightTest, TwoDecimalsAndPercentSign) {
    EXPECT_EQ(formatWeight(33.333), QStringLiteral("33,33") + nbsp + QStringLiteral("%"));
    EXPECT_EQ(formatWeight(50), QStringLiteral("50") + nbsp + QStringLiteral("%"));
    EXPECT_EQ(formatWeight(12.5), QStringLiteral("12,5") + nbsp + QStringLiteral("%"));
}

TEST(FormatPointsTest, SignOnlyForPositives) {
    EXPECT_EQ(formatPoints(3), QStringLiteral("+3"));
    EXPECT_EQ(formatPoints(1), QStringLiteral("+1"));
    EXPECT_EQ(formatPoints(0), QStringLiteral("0"));
    EXPECT_EQ(formatPoints(-2), QStringLiteral("-2"));
}

// The outer optional says whether there was a change and the inner one holds the new value, so "no
// change" and "changed to empty" stay distinct.
TEST(EditedValueTest, NoneWhenUnchanged) {
    EXPECT_EQ(editedValue(QStringLiteral("a"), QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(editedValue(QStringLiteral("b"), QStringLiteral("a")), QStringLiteral("b"));
    // Clearing an optional field is a change: the result holds an empty value.
    const auto cleared = editedValue(std::optional<double>(), std::optional<double>(2.0));
    // Guards the cleared-> access on the next line.
    ASSERT_TRUE(cleared.has_value());
    EXPECT_FALSE(cleared->has_value());
    EXPECT_EQ(editedValue(std::optional<double>(), std::optional<double>()), std::nullopt);
    EXPECT_EQ(editedValue(2.5, 2.0), 2.5);
}

// The compact and weekday forms use abbreviations and omit the year; the heading omits it too and
// starts with a capital, while the long form stays in lower case.
TEST(FormatDayTest, CatalanFormsOfOneDay) {
    const QString day = QStringLiteral("2025-02-03"); // a Monday
    EXPECT_EQ(formatDayShort(day), QStringLiteral("03/02/2025"));
    EXPECT_EQ(formatDayCompact(day), QStringLiteral("3 de febr."));
    EXPECT_EQ(formatDayWithWeekday(day), QStringLiteral("dl., 3 de febr."));
    EXPECT_EQ(formatDayLong(day), QStringLiteral("dilluns, 3 de febrer del 2025"));
    EXPECT_EQ(formatDayHeading(day), QStringLiteral("Dilluns, 3 de febrer"));
}

// "de" becomes "d’" with the typographic apostrophe U+2019 before abril, agost and octubre, in
// full and abbreviated forms alike. 14 April 2024 is a Sunday, which catches a weekday table that
// starts on the wrong day. "maig" is short enough to carry no abbreviation point.
TEST(FormatDayTest, ElisionBeforeVowelMonthsAndSundayFirst) {
    EXPECT_EQ(formatDayLong(QStringLiteral("2024-04-14")),
              QStringLiteral("diumenge, 14 d\u2019abril del 2024"));
    EXPECT_EQ(formatDayCompact(QStringLiteral("2024-08-01")), QStringLiteral("1 d\u2019ag."));
    EXPECT_EQ(formatDayWithWeekday(QStringLiteral("2024-10-19")), QStringLiteral("ds., 19 d\u2019oct."));
    EXPECT_EQ(formatDayHeading(QStringLiteral("2024-03-01")), QStringLiteral("Divendres, 1 de març"));
    EXPECT_EQ(formatDayCompact(QStringLiteral("2024-05-31")), QStringLiteral("31 de maig"));
    // Parts need no zero padding in the key; the output pads the day and month to two digits and
    // the year to four.
    EXPECT_EQ(formatDayShort(QStringLiteral("0987-1-5")), QStringLiteral("05/01/0987"));
    EXPECT_EQ(formatDayLong(QStringLiteral("2024-12-25")),
              QStringLiteral("dimecres, 25 de desembre del 2024"));
}

TEST(FormatDayTest, MalformedKeyFails) {
    // No real day, or not three parts: "Dia no vàlid". A part that is not a whole number fails
    // with the number parse's own format failure.
    const std::pair<const char*, const char*> bad[] = {{"", "Dia no vàlid"},
                                                       {"2024-02-30", "Dia no vàlid"},
                                                       {"2023-02-29", "Dia no vàlid"},
                                                       {"2024-13-01", "Dia no vàlid"},
                                                       {"2024-00-10", "Dia no vàlid"},
                                                       {"2024-01", "Dia no vàlid"},
                                                       {"2024-01-01-01", "Dia no vàlid"},
                                                       {"2024/01/01", "Dia no vàlid"},
                                                       {"2024-01-xx", "Nombre no vàlid"},
                                                       {"2024-0x1-01", "Nombre no vàlid"}};
    for (const auto& [key, message] : bad) {
        try {
            formatDayShort(QString::fromUtf8(key));
            // Records the failure without leaving the test, so the remaining keys are still tried.
            ADD_FAILURE() << key << " was accepted";
        } catch (const FormatFailure& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message)) << key;
        }
    }
    // 29 February is refused for 2023 above but valid here, since 2024 is a leap year.
    EXPECT_EQ(formatDayShort(QStringLiteral("2024-02-29")), QStringLiteral("29/02/2024"));
}

// The choice follows the spoken number, not its first digit: 1, 11 and the whole range 11000 to
// 11999 elide, while 111 and 10999 also begin with 1 and do not.
TEST(DeNumberTest, ElidesBeforeNumbersReadWithAVowel) {
    const std::pair<long long, const char*> cases[] = {
        {1, "d'1"},      {11, "d'11"}, {11000, "d'11000"}, {11999, "d'11999"},  {12000, "de 12000"},
        {111, "de 111"}, {8, "de 8"},  {0, "de 0"},        {10999, "de 10999"}, {-1, "de -1"},
    };
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(deNumber(n), QString::fromUtf8(expected)) << n;
}

// A leading h is silent and is skipped, so Helena elides like Anna. An i or u followed by another
// vowel acts as a consonant: Iolanda and Huelva keep "de", but Hug and Ulrich elide. Case and
// accents make no difference to the vowel test. Names without a vowel after the h, and the empty
// name, keep "de". The apostrophe here is the straight one, unlike in the day forms.
TEST(DeNameTest, ElidesBeforeVowelsButNotSemivowels) {
    const char* cases[][2] = {
        {"Anna", "d'Anna"},      {"Helena", "d'Helena"},
        {"Hug", "d'Hug"},        {"Iolanda", "de Iolanda"},
        {"Huelva", "de Huelva"}, {"Joan", "de Joan"},
        {"Ígor", "d'Ígor"},      {"Uèsiu", "de Uèsiu"},
        {"h", "de h"},           {"", "de "},
        {"ÒSCAR", "d'ÒSCAR"},    {"Ulrich", "d'Ulrich"},
        {"Iu", "de Iu"},         {"I", "d'I"},
        {"Úrsula", "d'Úrsula"},  {"Hhh", "de Hhh"},
        {"ui", "de ui"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deName(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];
}
