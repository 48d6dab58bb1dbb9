/*
 * Picks the colour for a score by sorting it into one of six bands and using the band as an index
 * into fixed tables, and derives darker or paler colours by arithmetic.
 */
#include "formats/pdf/pdf_colors.h"

#include "base/format.h"

#include <cmath>

namespace brevalo::pdfColor {

namespace {

// Band index: 0 none, 1 below 5, 2 below 6, 3 below 7, 4 below 9, 5 from 9.
int band(std::optional<double> score) {
    if (!score || !std::isfinite(*score))
        return 0;
    // Rounding precedes the comparison, so 4.96 counts as 5.0 and falls in band 2, not 1.
    const double value = roundToOneDecimal(*score);
    if (value < 5)
        return 1;
    if (value < 6)
        return 2;
    if (value < 7)
        return 3;
    if (value < 9)
        return 4;
    return 5;
}

} // namespace

QColor scoreBand(std::optional<double> score) {
    static const QRgb bands[] = {0x9E9E9E, 0xC62828, 0xEF6C00, 0x9E9D24, 0x2E7D32, 0x1565C0};
    return QColor(bands[band(score)]);
}

QColor scoreLightInk(std::optional<double> score) {
    static const QRgb inks[] = {0x626262, 0xB62525, 0x9E4700, 0x656417, 0x286E2C, 0x145FB4};
    return QColor(inks[band(score)]);
}

QColor scoreInk(std::optional<double> score) {
    const QColor c = scoreBand(score);
    const double r = c.redF();
    const double g = c.greenF();
    const double b = c.blueF();
    const double luminance = 0.299 * r + 0.587 * g + 0.114 * b;
    if (luminance <= 0.36)
        return c;
    // Luminance is a linear sum, so scaling all three channels by k scales it too and keeps the
    // hue: 0.72 gives k 0.5 and ends at 0.36.
    const double k = 0.36 / luminance;
    return QColor::fromRgbF(float(r * k), float(g * k), float(b * k));
}

QColor tint(const QColor& color, double f) {
    // A channel of 0.2 with f 0.5 becomes 1 - 0.8 * 0.5 = 0.6; f 0 gives white.
    const auto mix = [f](float c) { return float(1 - (1 - c) * f); };
    return QColor::fromRgbF(mix(color.redF()), mix(color.greenF()), mix(color.blueF()));
}

} // namespace brevalo::pdfColor
