#pragma once

#include <QColor>

#include <optional>

namespace brevalo::pdfColor {

// The colour roles shared by the documents.
inline const QColor ink = QColor(0x21, 0x21, 0x21);
inline const QColor muted = QColor(0x61, 0x61, 0x61);
inline const QColor accent = QColor(0x39, 0x49, 0xAB);
inline const QColor headerFill = QColor(0xEE, 0xF0, 0xF8);
inline const QColor rule = QColor(0xBD, 0xBD, 0xBD);
inline const QColor groupMean = QColor(0x9E, 0x9E, 0x9E);
inline const QColor passLine = QColor(0xE5, 0x73, 0x73);
inline const QColor positive = QColor(0x2E, 0x7D, 0x32);
inline const QColor negative = QColor(0xC6, 0x28, 0x28);

// The colour band of a 0–10 score brought to one decimal; grey without a score.
QColor scoreBand(std::optional<double> score);

// The band's ink for a white page, as the screens darken it for light surfaces (contrast 4.5
// against its own light tint). Kept as values here because the documents sit below the widgets.
QColor scoreLightInk(std::optional<double> score);

// The band darkened to a luminance of at most 0.36 (0.299 r + 0.587 g + 0.114 b).
QColor scoreInk(std::optional<double> score);

// The colour mixed with white, keeping the fraction `f` of it.
QColor tint(const QColor& color, double f);

} // namespace brevalo::pdfColor
