/*
 * Paints the round swatches from which a group's colour is picked, and derives a starting colour
 * from a number of groups. The picker holds the current colour and checks the swatch that carries
 * it. A click goes through the same setter before the colour is signalled, so a colour set from
 * code stays silent.
 */
#include "features/groups/edit/group_color_picker.h"

#include "ui/desktop_conventions.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace brevalo {

const QList<qint64>& groupPalette() {
    static const QList<qint64> palette{0xFF3949AB, 0xFF00897B, 0xFFD81B60, 0xFFF4511E,
                                       0xFF8E24AA, 0xFF1E88E5, 0xFF43A047, 0xFF6D4C41};
    return palette;
}

qint64 groupColorForCount(int groupCount) {
    const auto& palette = groupPalette();
    const int n = int(palette.size());
    // The double modulo keeps the index inside the list even for a negative count: with 8 colours,
    // 10 gives entry 2 and -1 gives (-1 + 8) % 8 = 7.
    return palette.at(((groupCount % n) + n) % n);
}

ColorSwatch::ColorSwatch(int number, qint64 argb, QWidget* parent) : QAbstractButton(parent), m_argb(argb) {
    setObjectName(QStringLiteral("color-swatch-%1").arg(number));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Color %1").arg(number));
    setFixedSize(48, 48);
    // The keyboard's ring goes round the disc.
    setProperty("brevaloFocusRadius", 24);
}

// Only the disc takes clicks: in the 48 px square a press at (2, 2) lies about 31 px from the
// centre, beyond the radius of 24.
bool ColorSwatch::hitButton(const QPoint& pos) const {
    const QPointF c = QRectF(rect()).center();
    const double dx = pos.x() - c.x(), dy = pos.y() - c.y();
    return dx * dx + dy * dy <= 24.0 * 24.0;
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = currentTheme();
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor color = QColor::fromRgba(QRgb(quint32(m_argb)));
    p.setPen(Qt::NoPen);
    if (isChecked()) {
        // A ring in the on-surface colour around a slightly smaller disc.
        p.setBrush(theme.scheme.onSurface);
        // Three discs painted over each other leave 3 px of ring, 2 px of surface and then the
        // colour.
        p.drawEllipse(outer);
        p.setBrush(theme.scheme.surface);
        p.drawEllipse(outer.adjusted(3, 3, -3, -3));
        p.setBrush(color);
        p.drawEllipse(outer.adjusted(5, 5, -5, -5));
        paintSymbol(&p, QStringLiteral("check"), outer.adjusted(12, 12, -12, -12), Qt::white);
    } else {
        p.setBrush(color);
        p.drawEllipse(outer);
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme.scheme.primary, 2));
        p.drawEllipse(outer.adjusted(1, 1, -1, -1));
    }
}

GroupColorPicker::GroupColorPicker(qint64 color, QWidget* parent) : QWidget(parent), m_color(color) {
    setObjectName(QStringLiteral("color-picker"));
    choiceGroup(this);
    auto* flow = new FlowLayout(this, 8);
    int number = 1;
    for (qint64 argb : groupPalette()) {
        auto* swatch = new ColorSwatch(number++, argb, this);
        connect(swatch, &QAbstractButton::clicked, this, [this, argb] {
            // nextCheckState() is empty, so the click itself checks nothing; a second click on the
            // same swatch leaves it checked.
            setColor(argb);
            Q_EMIT colorPicked(argb);
        });
        flow->addWidget(swatch);
        m_swatches << swatch;
    }
    // Runs last because it marks the swatches by walking the list filled above.
    setColor(color);
}

void GroupColorPicker::setColor(qint64 color) {
    m_color = color;
    for (ColorSwatch* swatch : m_swatches)
        swatch->setChecked(swatch->argb() == color);
}

} // namespace brevalo
