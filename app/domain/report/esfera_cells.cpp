/*
 * Turns a score into the text or number of an export cell, and a script into a bookmarklet
 * address. A missing score stays missing throughout, so an ungraded student is never given the
 * lowest level or a 1.
 */
#include "domain/report/esfera_cells.h"

#include "base/format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brevalo {

std::optional<QualitativeLevel> esferaLevel(std::optional<double> score) {
    if (!score)
        return std::nullopt;
    return qualitativeLevel(GradeScale::catalan, *score);
}

QString esferaCell(QualitativeLevel level) {
    switch (level) {
    case QualitativeLevel::na:
    case QualitativeLevel::as:
    case QualitativeLevel::an:
    case QualitativeLevel::ae:
        return levelCode(level);
    default:
        return {};
    }
}

std::optional<int> esferaNumber(std::optional<double> score) {
    if (!score)
        return std::nullopt;
    const double shown = roundToOneDecimal(*score);
    // Below 5 the grade is cut, from 5 up it is rounded: 4.9 gives 4, 6.5 gives 7. The clamp then
    // lifts 0.3, cut to 0, up to 1.
    const double whole = shown >= 5 ? roundHalfAwayFromZero(shown) : std::floor(shown);
    return int(std::clamp(whole, 1.0, 10.0));
}

QString esferaBookmarkletUrl(const QString& script) {
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = script.toUtf8();
    QString out = QStringLiteral("javascript:");
    out.reserve(out.size() + utf8.size() * 3);
    for (const char ch : utf8) {
        // Made unsigned because bytes of 0x80 and above may be negative as char, and the shift
        // would then index outside kHex. An é, bytes C3 A9, becomes %C3%A9.
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          std::strchr("-_.!~*'()", c) != nullptr;
        // strchr also finds the terminating zero of its string, so a zero byte needs its own test
        // to be encoded as %00.
        if (keep && c != 0) {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 0xF]);
        }
    }
    return out;
}

} // namespace brevalo
