/*
 * Draws small line icons with QPainter and wraps painting functions as QIcons whose pixmaps are
 * made on demand. makeIcon turns icon, colour and size into a cache key and hands
 * cachedIconFromPainter a function that calls paintIcon. On a miss, that function goes into a
 * PaintedIconEngine inside a new QIcon, and the engine runs it when a pixmap is first needed.
 * Painting therefore happens after the call that made the icon has returned.
 */
#include "ui/widgets/icons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace brevalo {

namespace {

// Angles follow Qt's arcs: degrees counter-clockwise from three o'clock, with a negative span
// running clockwise. The arc is stroked with the pen already set, then a filled triangle goes on
// one end.
void strokeArcArrow(QPainter* p, const QPointF& centre, double radius, double startDeg, double spanDeg,
                    bool arrowAtStart) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, startDeg);
    arc.arcTo(box, startDeg, spanDeg);
    p->drawPath(arc);
    const double angle = (arrowAtStart ? startDeg : startDeg + spanDeg) * M_PI / 180.0;
    // Screen y grows downwards, so the sine is subtracted. For refresh the end angle is 60 + 290 =
    // 350 degrees, which puts the tip at about (18.9, 13.2).
    const QPointF tip(centre.x() + radius * std::cos(angle), centre.y() - radius * std::sin(angle));
    // The head points along the arc's direction of travel.
    const double dir = arrowAtStart ? -1 : 1;
    const double sign = spanDeg >= 0 ? 1 : -1;
    // (-sin, -cos) is the way a point moves as its angle grows; the two signs turn it round for a
    // clockwise arc and for a head at the start. In history both are -1 and cancel: at 200 degrees
    // it is about (0.34, 0.94), downwards and out of the arc's start.
    const QPointF tangent(-std::sin(angle) * dir * sign, -std::cos(angle) * dir * sign);
    const QPointF normal(tangent.y(), -tangent.x());
    QPainterPath head;
    // The head is 4 units long and 6.4 wide, its base 0.8 behind the arc's end so that it overlaps
    // the stroke.
    head.moveTo(tip + tangent * 3.2);
    head.lineTo(tip - tangent * 0.8 + normal * 3.2);
    head.lineTo(tip - tangent * 0.8 - normal * 3.2);
    head.closeSubpath();
    p->save();
    p->setBrush(p->pen().color());
    p->setPen(Qt::NoPen);
    p->drawPath(head);
    p->restore();
}

} // namespace

void paintIcon(QPainter* p, AppIcon icon, const QRectF& rect, const QColor& color) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->translate(rect.topLeft());
    // From here on coordinates are grid units, and the pen scales with them: in a 48-pixel square
    // the 2-unit line is 4 pixels wide. A rect that is not square stretches the icon.
    p->scale(rect.width() / 24.0, rect.height() / 24.0);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    switch (icon) {
    case AppIcon::help: {
        p->drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath q;
        q.moveTo(9.3, 9.4);
        q.cubicTo(9.3, 7.6, 10.6, 6.8, 12, 6.8);
        q.cubicTo(13.6, 6.8, 14.8, 7.9, 14.8, 9.3);
        q.cubicTo(14.8, 11.3, 12, 11.4, 12, 13.6);
        p->drawPath(q);
        // The pen goes first, as half its width would swell the dot's radius from 1.25 to 2.25.
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawEllipse(QPointF(12, 16.9), 1.25, 1.25);
        break;
    }
    case AppIcon::refresh:
        strokeArcArrow(p, QPointF(12, 12), 7, 60, 290, false);
        break;
    case AppIcon::history:
        strokeArcArrow(p, QPointF(13, 12), 8, 200, -300, true);
        p->drawLine(QPointF(13, 8), QPointF(13, 12.5));
        p->drawLine(QPointF(13, 12.5), QPointF(16, 14.5));
        break;
    case AppIcon::dateRange:
        p->drawRoundedRect(QRectF(4, 5.5, 16, 14.5), 2, 2);
        p->drawLine(QPointF(4, 10), QPointF(20, 10));
        p->drawLine(QPointF(8, 3.5), QPointF(8, 7));
        p->drawLine(QPointF(16, 3.5), QPointF(16, 7));
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        for (double x : {8.0, 12.0, 16.0})
            p->drawEllipse(QPointF(x, 14.5), 1.1, 1.1);
        break;
    case AppIcon::schedule:
        p->drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p->drawLine(QPointF(12, 7.5), QPointF(12, 12));
        p->drawLine(QPointF(12, 12), QPointF(15, 14));
        break;
    case AppIcon::error:
        p->drawEllipse(QPointF(12, 12), 9, 9);
        p->drawLine(QPointF(12, 7.5), QPointF(12, 12.5));
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawEllipse(QPointF(12, 16.2), 1.25, 1.25);
        break;
    case AppIcon::expandMore:
        p->drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
        break;
    case AppIcon::arrowDropDown: {
        QPainterPath t;
        t.moveTo(7, 10);
        t.lineTo(17, 10);
        t.lineTo(12, 15);
        t.closeSubpath();
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawPath(t);
        break;
    }
    case AppIcon::close:
        p->drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p->drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case AppIcon::check:
        p->drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(9.5, 17), QPointF(19, 7.5)}));
        break;
    case AppIcon::inbox:
        p->drawRoundedRect(QRectF(4, 4, 16, 16), 2.5, 2.5);
        p->drawPolyline(QPolygonF({QPointF(4, 13.5), QPointF(8.5, 13.5), QPointF(10, 16), QPointF(14, 16),
                                   QPointF(15.5, 13.5), QPointF(20, 13.5)}));
        break;
    }
    p->restore();
}

namespace {

// Paints its pixmaps when first asked for them: the high-density one only when the icon is shown
// on a high-density screen, so a normal screen never pays for it.
class PaintedIconEngine : public QIconEngine {
public:
    PaintedIconEngine(int size, std::function<void(QPainter*, const QRectF&)> paint)
        : m_size(size), m_paint(std::move(paint)) {}

    // The target's pixel ratio decides which pixmaps must exist; a painter without a device counts
    // as 1.0.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
        icon(scale).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon(1.0).pixmap(size, 1.0, mode, state);
    }
    // A request for 48 × 48 at scale 2 becomes a logical 24 × 24, and the scale passed on brings
    // the answer back to 48 pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // `size` is in device pixels here.
        return icon(scale).pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon(1.0).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        // Both, painted or not yet.
        if (mode != QIcon::Normal || state != QIcon::Off)
            return {};
        return {QSize(m_size, m_size), QSize(2 * m_size, 2 * m_size)};
    }
    // The copy takes along the pixmaps painted so far and m_painted, so it paints only what is
    // still lacking.
    QIconEngine* clone() const override { return new PaintedIconEngine(*this); }
    QString key() const override { return QStringLiteral("brevalo-painted"); }

private:
    // The pixmaps painted so far, with the ones a screen of `scale` calls for.
    const QIcon& icon(qreal scale) {
        // Any ratio above 1, be it 1.25 or 3, is served by the double-size pixmap.
        const int scales = scale > 1.0 ? 2 : 1;
        // Resumes after the last factor painted: a first call at scale 2 paints 1 and 2, a later
        // one paints nothing.
        for (int each = m_painted + 1; each <= scales; ++each) {
            QPixmap pixmap(m_size * each, m_size * each);
            pixmap.fill(Qt::transparent);
            {
                // The inner block ends the painter before the pixmap is changed and added to the
                // icon.
                QPainter painter(&pixmap);
                m_paint(&painter, QRectF(0, 0, m_size * each, m_size * each));
            }
            // Set after painting, because m_paint gets its square in device pixels, 48 for size 24
            // at factor 2. A painter opened on a pixmap of ratio 2 would double that again.
            pixmap.setDevicePixelRatio(each);
            m_icon.addPixmap(pixmap);
            m_painted = each;
        }
        return m_icon;
    }

    int m_size;
    std::function<void(QPainter*, const QRectF&)> m_paint;
    QIcon m_icon;
    int m_painted = 0;
};

} // namespace

QIcon iconFromPainter(int size, std::function<void(QPainter*, const QRectF&)> paint) {
    // The QIcon takes ownership of the engine.
    return QIcon(new PaintedIconEngine(size, std::move(paint)));
}

QIcon cachedIconFromPainter(const QString& key, int size,
                            std::function<void(QPainter*, const QRectF&)> paint) {
    // Icons are made on the UI thread only. A handful of names times colours times sizes: a
    // generous bound only guards against a caller with ever-new keys.
    static QHash<QString, QIcon> cache;
    const QString full = key + QLatin1Char('@') + QString::number(size);
    if (const auto it = cache.constFind(full); it != cache.constEnd())
        return *it;
    // Icons already handed out survive this, since each QIcon holds its own reference to the
    // shared engine.
    if (cache.size() >= 1024)
        cache.clear();
    const QIcon icon = iconFromPainter(size, std::move(paint));
    cache.insert(full, icon);
    return icon;
}

QIcon makeIcon(AppIcon icon, const QColor& color, int size) {
    // HexArgb keeps the alpha in the key, so colours that differ only in transparency get separate
    // entries. The lambda copies icon and colour because it outlives this call.
    return cachedIconFromPainter(QStringLiteral("icon:%1:%2").arg(int(icon)).arg(color.name(QColor::HexArgb)),
                                 size, [=](QPainter* p, const QRectF& r) { paintIcon(p, icon, r, color); });
}

} // namespace brevalo
