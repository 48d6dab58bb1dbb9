#pragma once

#include <QColor>

namespace brevalo {

// A colour for a figure or icon on the current theme's surfaces: on a dark theme the colour
// moved 35 % toward white, on a light one its light-surface ink.
QColor legibleColor(const QColor& color);

} // namespace brevalo
