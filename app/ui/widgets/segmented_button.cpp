/*
 * Draws one segment of a row as a full pill, a half pill or a plain rectangle, depending on its
 * place in the row. The place is fixed at construction, usually from `placeOf`, while the checked
 * state set by the owner picks the fill and text colours at each paint.
 */
#include "ui/widgets/segmented_button.h"

#include "ui/style.h"
#include "ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace brevalo {

SegmentButton::SegmentButton(const QString& text, Place place, QWidget* parent)
    : QAbstractButton(parent), m_place(place) {
    setText(text);
    setCheckable(true);
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
    setMinimumHeight(48);
    setFont(currentTheme().text.labelLarge);
}

SegmentButton::Place SegmentButton::placeOf(qsizetype index, qsizetype count) {
    // Tested first, since the one segment of a row is both first and last. In a row of three, 0 is
    // first, 1 middle and 2 last.
    if (count <= 1)
        return Place::only;
    if (index == 0)
        return Place::first;
    return index + 1 == count ? Place::last : Place::middle;
}

QSize SegmentButton::sizeHint() const {
    // Leaves 20 pixels on each side of the centred text.
    return QSize(fontMetrics().horizontalAdvance(text()) + 40, 48);
}

void SegmentButton::paintEvent(QPaintEvent*) {
    const ColorScheme& s = currentTheme().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the 1 pixel outline falls on whole pixels and is not cut at the edge;
    // a height of 48 gives a radius of 23.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    QPainterPath path;
    if (m_place == Place::middle) {
        path.addRect(r);
    } else {
        path.addRoundedRect(r, radius, radius);
        if (m_place != Place::only) {
            // Square the inner side: only the ends of the row are round.
            QPainterPath square;
            square.addRect(m_place == Place::first ? r.adjusted(r.width() / 2, 0, 0, 0)
                                                   : r.adjusted(0, 0, -r.width() / 2, 0));
            // United into one shape, so that the outline does not also draw the seams inside it.
            path = path.united(square);
        }
    }
    if (isChecked())
        p.fillPath(path, s.secondaryContainer);
    else if (underMouse())
        p.fillPath(path, withAlpha(s.onSurface, 0.06));
    p.setPen(QPen(s.outline, 1));
    p.drawPath(path);
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 2));
        p.drawPath(path);
    }
    p.setPen(isChecked() ? s.onSecondaryContainer : s.onSurface);
    p.drawText(rect(), Qt::AlignCenter, text());
}

bool SegmentButton::event(QEvent* e) {
    // The hover fill depends on `underMouse()`, so entering and leaving need a repaint; `update()`
    // only schedules it, after this event is handled.
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QAbstractButton::event(e);
}

} // namespace brevalo
