#pragma once

#include <functional>

#include <QColor>
#include <QIcon>

class QPainter;

namespace brevalo {

// The few line icons the shared views draw, painted on a 24-unit grid.
enum class AppIcon {
    help,
    refresh,
    history,
    dateRange,
    schedule,
    error,
    expandMore,
    arrowDropDown,
    close,
    check,
    inbox
};

// Paints the icon filling `rect` in `color`.
void paintIcon(QPainter* painter, AppIcon icon, const QRectF& rect, const QColor& color);

// A QIcon of normal and high-density pixmaps painted by `paint` into the given square, each when
// first shown. `paint` is kept until then: it must hold what it draws, not refer to it.
QIcon iconFromPainter(int size, std::function<void(QPainter*, const QRectF&)> paint);

// The same, painted once per `key` and size and kept: icons drawn again and again (a menu button
// on every card) cost one painting. The key must name everything `paint` depends on.
QIcon cachedIconFromPainter(const QString& key, int size,
                            std::function<void(QPainter*, const QRectF&)> paint);

// The icon as a QIcon in one colour (normal and high-density pixmaps).
QIcon makeIcon(AppIcon icon, const QColor& color, int size = 24);

} // namespace brevalo
