/*
 * Turns numbers into Catalan-style text and back, and picks the form of "of" before numbers and
 * names. `formatNumber` works on decimal digits: `exactDecimal` writes out the full binary value
 * and `roundDecimalText` rounds that text, so no second binary rounding creeps in. Scores and
 * percents instead round in floating point after a tiny nudge, so that values such as 6.05 round
 * as they read. The functions share no mutable state and can be called in any order.
 */
#include "base/format.h"

#include "base/app_error.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace brevalo {

namespace {

// Digits of `text` (no sign, may hold one '.') rounded at `decimals` places, halves up in
// magnitude. `text` holds the exact decimal expansion, so this is exact.
std::string roundDecimalText(const std::string& text, int decimals) {
    const auto point = text.find('.');
    std::string intPart = point == std::string::npos ? text : text.substr(0, point);
    std::string fracPart = point == std::string::npos ? std::string() : text.substr(point + 1);
    // The first dropped digit alone decides, because the text is exact. It must be read before the
    // resize below cuts it off: "0.125" at 2 decimals sees '5' and becomes "0.13".
    const bool roundUp = fracPart.size() > static_cast<size_t>(decimals) && fracPart[decimals] >= '5';
    fracPart.resize(decimals, '0');
    // Without the point a carry runs straight from the decimals into the whole part.
    std::string digits = intPart + fracPart;
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        // Every digit was a 9: "9.99" at 1 decimal gives "99", then "00", then "100".
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i];
    }
    // Counted after the carry, so an added digit falls to the whole part: "100" with 1 decimal
    // splits into "10.0".
    const size_t intLength = digits.size() - decimals;
    if (decimals == 0)
        return digits;
    return digits.substr(0, intLength) + '.' + digits.substr(intLength);
}

// The exact decimal expansion of a finite, non-negative double.
std::string exactDecimal(double magnitude) {
    int exponent = 0;
    // Gives the exponent for a fraction in [0.5, 1). For 0.125 it is -2, so 55 decimals are asked
    // for, more than enough. The cap of 1100 still covers the smallest double, 2^-1074, which
    // needs 1074.
    std::frexp(magnitude, &exponent);
    // A double m·2^e has at most 53 - e fractional binary digits, hence as many decimal ones.
    const int precision = std::clamp(53 - exponent, 0, 1100);
    // The largest double has 309 digits before the point, so 330 extra characters leave room for
    // them and the point.
    std::string buffer(static_cast<size_t>(precision) + 330, '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::fixed, precision);
    buffer.resize(static_cast<size_t>(result.ptr - buffer.data()));
    return buffer;
}

} // namespace

double roundHalfAwayFromZero(double value) {
    const double rounded = std::round(value);
    // `std::round(-0.4)` is -0, which equals 0 and is replaced here by a plain 0.
    return rounded == 0 ? 0.0 : rounded;
}

double roundToOneDecimal(double value) {
    double t = value * 10;
    t += t >= 0 ? 1e-9 : -1e-9;
    return roundHalfAwayFromZero(t) / 10;
}

QString formatNumber(double value, int maxDecimals) {
    // NaN and infinity have no decimal expansion, so they must leave before `exactDecimal`.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const int decimals = std::clamp(maxDecimals, 0, 20);
    std::string text = roundDecimalText(exactDecimal(std::fabs(value)), decimals);
    // Zeros are dropped only after a point; without this test "100" at 0 decimals would shrink to
    // "1".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // The sign is decided after rounding, so -0.001 at 2 decimals gives "0", not "-0".
    if (std::signbit(value) && text != "0")
        text.insert(text.begin(), '-');
    QString result = QString::fromLatin1(text);
    result.replace(QLatin1Char('.'), QLatin1Char(','));
    return result;
}

QString formatForEdit(double value) {
    return formatNumber(value, 6);
}

std::optional<double> parseNumber(const QString& text) {
    QString cleaned = text.trimmed();
    // Both separators become a point, so "1.234,5" turns into "1.234.5" and is refused, while
    // "1,234" reads as 1.234.
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    if (cleaned.isEmpty())
        return std::nullopt;
    // Decimal syntax only: no words, no hexadecimal, no digits of other scripts.
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!decimal.match(cleaned).hasMatch())
        return std::nullopt;
    std::string ascii = cleaned.toStdString();
    // `from_chars` takes a leading minus but not a plus, so the plus is skipped.
    size_t start = ascii.front() == '+' ? 1 : 0;
    double value = 0;
    const auto result = std::from_chars(ascii.data() + start, ascii.data() + ascii.size(), value);
    // Syntax alone is not enough: "1e999" matches the pattern but does not fit a double.
    if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString formatScore(std::optional<double> score) {
    if (!score || !std::isfinite(*score))
        return kMissingValue;
    double t = *score * 10;
    t += t >= 0 ? 1e-9 : -1e-9;
    const double tenths = roundHalfAwayFromZero(t);
    // Converting a double beyond the range of `long long` is undefined, so huge scores skip the
    // integer path.
    if (std::fabs(tenths) >= 1e15)
        return formatNumber(tenths / 10, 1);
    const long long whole = static_cast<long long>(tenths);
    // The sign is written separately because the division loses it: -0.3 gives whole = -3, and -3
    // / 10 is 0. With magnitude 3 the text is "-0,3". A whole score keeps its decimal: 7 gives
    // "7,0".
    const long long magnitude = whole < 0 ? -whole : whole;
    return QStringLiteral("%1%2,%3")
        .arg(whole < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 10)
        .arg(magnitude % 10);
}

double roundPercent(double ratio) {
    // Nudged away from zero as a score's tenths are.
    double percent = ratio * 100;
    percent += percent >= 0 ? 1e-9 : -1e-9;
    return roundHalfAwayFromZero(percent);
}

QString formatPercent(std::optional<double> ratio) {
    if (!ratio || !std::isfinite(*ratio))
        return kMissingValue;
    // The percent is already whole, so `formatNumber` only writes it out: 0.875 gives 87.5, then
    // 88.
    return formatNumber(roundPercent(*ratio), 0) + kNoBreakSpace + QLatin1Char('%');
}

QString formatWeight(double weight) {
    return formatNumber(weight) + kNoBreakSpace + QLatin1Char('%');
}

QString formatPoints(long long points) {
    // `QString::number` brings its own minus, so only the plus is added, and 0 stays bare.
    return points >= 1 ? QLatin1Char('+') + QString::number(points) : QString::number(points);
}

QString deNumber(long long n) {
    // These are read "un", "onze" and "onze mil…". 111 is read "cent onze" and so takes "de".
    const bool vowel = n == 1 || n == 11 || (n >= 11000 && n <= 11999);
    return (vowel ? QStringLiteral("d'") : QStringLiteral("de ")) + QString::number(n);
}

QString deName(const QString& name) {
    // Only this lowercase copy is tested and trimmed. The h is silent, so "Hug" is judged as "ug"
    // and takes "d'".
    QString lower = name.toLower();
    if (lower.startsWith(QLatin1Char('h')))
        lower.remove(0, 1);
    // An empty name, or a lone "H".
    if (lower.isEmpty())
        return QStringLiteral("de ") + name;
    static const QString vowels = QStringLiteral("aàáeèéiíïoòóuúü");
    static const QString afterI = QStringLiteral("aàáeèéoòóuúü");
    static const QString afterU = QStringLiteral("aàáeèéoòóiíï");
    const QChar first = lower[0];
    if (!vowels.contains(first))
        return QStringLiteral("de ") + name;
    if (lower.size() > 1) {
        const QChar second = lower[1];
        // An unaccented i or u before another vowel sounds as a consonant and blocks the elision:
        // "Iolanda" has i then o. An accented í or ú at the start is not caught here and takes
        // "d'".
        if ((first == QLatin1Char('i') && afterI.contains(second)) ||
            (first == QLatin1Char('u') && afterU.contains(second)))
            return QStringLiteral("de ") + name;
    }
    return QStringLiteral("d'") + name;
}

} // namespace brevalo
