/*
 * Gives the layout sources one shared way to align a block in its room and to compare widths.
 */
#pragma once

// Helpers shared by the layout's own sources.

#include "formats/pdf/pdf_layout.h"

#include <algorithm>

namespace brevalo::layout {

// Slack for sums of widths, so that rounding alone does not force a line break.
inline constexpr double kEpsilon = 1e-6;

inline double alignOffset(PdfAlign align, double room, double size) {
    // Content wider than its room starts at the left edge, not before it.
    const double free = std::max(0.0, room - size);
    switch (align) {
    case PdfAlign::start:
        return 0;
    case PdfAlign::center:
        return free / 2;
    case PdfAlign::end:
        return free;
    }
    return 0;
}

inline PdfLaid shifted(PdfLaid laid, double dx, double width) {
    // Nothing to move or widen, so no extra closure is wrapped around the paint.
    if (dx == 0 && laid.width == width)
        return laid;
    auto paint = std::move(laid.paint);
    return PdfLaid{width, laid.height, [paint, dx](PdfCanvas& c, double x, double y) {
                       if (paint)
                           paint(c, x + dx, y);
                   }};
}

} // namespace brevalo::layout
