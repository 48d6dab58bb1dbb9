#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace brevalo {

// The size the main window asks for, in logical pixels.
inline constexpr QRect kMainWindowRequest{10, 10, 1280, 800};
inline constexpr QSize kMainWindowMinimum{400, 560};

// The first place and size of the main window in physical pixels: the logical request scaled by
// dpi / 96 (cut toward zero), then fitted into the monitor's work area when it is known.
QRect initialWindowGeometry(const QRect& logicalRequest, double dpi, const std::optional<QRect>& workArea);

// The smallest size the window can be dragged to, in physical pixels.
QSize minimumWindowSize(double dpi);

} // namespace brevalo
