#pragma once

#include <QString>

#include <optional>

namespace brevalo {

// Shown for a value that is missing (em dash).
inline const QString kMissingValue = QStringLiteral("\u2014");
// Goes between a number and "%".
inline const QString kNoBreakSpace = QStringLiteral("\u00A0");

// --- Rounding shared by score texts, score colours and qualitative levels ------------------------

// Nearest whole number, halves away from zero (0.5 -> 1, -0.5 -> -1). Never gives -0.
double roundHalfAwayFromZero(double value);

// The score brought to one decimal: value × 10, nudged by 1e-9 away from zero (so 6.05 × 10 =
// 60.49999… still reaches 61), rounded with halves away from zero, divided by 10.
double roundToOneDecimal(double value);

// --- Numbers -------------------------------------------------------------------------------------

// Decimal comma, no thousands separator, at most `maxDecimals` decimals (0 to 20), trailing zeros
// dropped. Rounds the exact binary value; an exact tie rounds away from zero (0.125 -> "0,13").
QString formatNumber(double value, int maxDecimals = 2);

// `formatNumber` with up to 6 decimals, for an edit field.
QString formatForEdit(double value);

// Accepts a decimal number with a comma or a point (and an optional exponent); gives none for an
// empty text, anything else, and values that are not finite.
std::optional<double> parseNumber(const QString& text);

// One decimal ("6,3"), or "—" for none.
QString formatScore(std::optional<double> score);

// A ratio as a whole percent, halves away from zero: 23 of 40 is 58, though 23.0 / 40 × 100 is
// 57.49999… in binary.
double roundPercent(double ratio);

// A ratio as a whole percent ("88 %" with a no-break space), or "—" for none.
QString formatPercent(std::optional<double> ratio);

// A weight that is already a percentage ("33,33 %" with a no-break space).
QString formatWeight(double weight);

// Behaviour points with a sign: "+3", "0", "-2".
QString formatPoints(long long points);

// None when the edited value equals the value before, else the edited value.
template <typename T> std::optional<T> editedValue(const T& after, const T& before) {
    if (after == before)
        return std::nullopt;
    return after;
}

// --- Catalan "of" --------------------------------------------------------------------------------

// "d'" before numbers read with a leading vowel (1, 11, 11000–11999), else "de ".
QString deNumber(long long n);
// "d'Anna", "d'Hug", "de Iolanda", "de Joan"; the name keeps its case.
QString deName(const QString& name);

} // namespace brevalo
