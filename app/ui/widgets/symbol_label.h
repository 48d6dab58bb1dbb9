#pragma once

#include "ui/theme.h"

#include <QString>

class QLabel;
class QWidget;

namespace brevalo {

// A symbol as a picture label in a colour of the theme, redrawn when the theme changes.
QLabel* symbolLabel(const QString& symbol, QColor ColorScheme::*role, int size, QWidget* parent);

} // namespace brevalo
