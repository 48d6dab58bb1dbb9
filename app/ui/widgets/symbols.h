#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

namespace brevalo {

struct ColorScheme;

// Icons of the material symbol font, by their ligature name ("arrow_back", "person_add",
// "more_vert", ...). The font ships in the assets; loading it once is enough.
void loadAppFonts();
QString symbolFamily();
void paintSymbol(QPainter* painter, const QString& name, const QRectF& rect, const QColor& color);
QIcon symbolIcon(const QString& name, const QColor& color, int size = 24);
// The same in the current theme's colour `role`, read each time the icon is drawn: it follows
// switches of theme (a label's pixmap, taken once, does not).
QIcon symbolIcon(const QString& name, QColor ColorScheme::*role, int size = 24);

} // namespace brevalo
