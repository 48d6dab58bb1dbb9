#pragma once

#include "ui/theme.h"

class QWidget;

namespace brevalo {

// How long a change of theme takes on screen, with a linear curve.
inline constexpr int kThemeTransitionMs = 200;

// Applies `brightness` as `applyTheme` does; over `window`, when it is shown and the brightness
// changes, the old look fades out over the new one ("theme-transition"), so that the change is
// seen as a cross-fade rather than a jump. Pages and their state stay as they are.
void applyThemeAnimated(QWidget* window, Brightness brightness);

} // namespace brevalo
