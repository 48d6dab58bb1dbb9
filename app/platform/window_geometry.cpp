/*
 * Scales the main window's logical sizes to physical pixels, so 1280 at 120 dpi becomes 1600, and
 * fits the first window into the work area.
 */
#include "platform/window_geometry.h"

#include <algorithm>

namespace brevalo {

QRect initialWindowGeometry(const QRect& request, double dpi, const std::optional<QRect>& workArea) {
    const double scale = dpi / 96.0;
    int x = int(request.x() * scale);
    int y = int(request.y() * scale);
    int width = int(request.width() * scale);
    int height = int(request.height() * scale);
    if (workArea) {
        // QRect's right() and bottom() are one short of the edge; the rules use the edge itself.
        const int left = workArea->x(), top = workArea->y();
        const int right = left + workArea->width(), bottom = top + workArea->height();
        width = std::min(width, workArea->width());
        height = std::min(height, workArea->height());
        // The size was cut first, so right - width is never left of the area. With an area from 0
        // to 1920 and width 1280, x 700 becomes 640 and x -5 becomes 0.
        x = x > right - width ? right - width : std::max(x, left);
        y = y > bottom - height ? bottom - height : std::max(y, top);
    }
    return QRect(x, y, width, height);
}

QSize minimumWindowSize(double dpi) {
    const double scale = dpi / 96.0;
    return QSize(int(kMainWindowMinimum.width() * scale), int(kMainWindowMinimum.height() * scale));
}

} // namespace brevalo
