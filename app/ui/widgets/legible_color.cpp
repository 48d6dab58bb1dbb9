/*
 * Adapts a colour to the current theme's brightness, read anew on each call.
 */
#include "ui/widgets/legible_color.h"

#include "ui/theme.h"

namespace brevalo {

QColor legibleColor(const QColor& color) {
    if (currentTheme().isDark())
        return AppColors::lerp(color, QColor(Qt::white), 0.35);
    return AppColors::lightInk(color);
}

} // namespace brevalo
