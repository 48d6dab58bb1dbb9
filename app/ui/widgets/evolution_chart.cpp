/*
 * Draws a student's marks as a line chart with the group mean, the pass line, a tooltip and a
 * legend. EvolutionChart holds the points and makes the tooltip texts; ChartArea reads both
 * through a back pointer and does the painting and input. Mouse, focus and arrow keys all go
 * through setHover, which stores an index and asks for a repaint, and paintEvent then draws the
 * tooltip for that index. Points are spaced evenly by their place in the list, not by their day,
 * so the list order is the order on screen.
 */
#include "ui/widgets/evolution_chart.h"

#include "base/format.h"
#include "l10n/app_localizations.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/legible_color.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace brevalo {

namespace {

const QColor kPassRed = QColor(0xC6, 0x28, 0x28);

// Shared by the pass line and its legend entry, so the two keep the same colour.
QColor passLineColor() {
    QColor c = legibleColor(kPassRed);
    c.setAlphaF(0.7f);
    return c;
}

// The plot: points, grid, pass line, labels and the hovered point's tooltip.
class ChartArea : public QWidget {
public:
    ChartArea(const EvolutionChart* chart, double height) : m_chart(chart) {
        setObjectName(QStringLiteral("evolution-chart-area"));
        setFixedHeight(int(std::lround(height)));
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // show nothing.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumWidth(120);
    }

    int hovered() const { return m_hover; }

protected:
    void paintEvent(QPaintEvent*) override;

    void mouseMoveEvent(QMouseEvent* event) override {
        const int n = int(m_chart->points().size());
        if (n == 0)
            return;
        const QRectF plot = plotRect();
        const double x = event->position().x();
        // Reverses toX in paintEvent to find the nearest point. With 5 points on a plot 400 wide
        // starting at 28, x = 250 gives 222 / 400 * 4 = 2.22, so index 2. The clamp covers the
        // margins beside the plot, and a lone point is picked from anywhere.
        int index = n == 1 ? 0 : int(std::lround((x - plot.left()) / plot.width() * (n - 1)));
        index = std::clamp(index, 0, n - 1);
        setHover(index);
    }
    void leaveEvent(QEvent*) override {
        // While the area has the keyboard focus, the highlighted point stays when the mouse
        // leaves, so the arrow keys can go on from it.
        if (!hasFocus())
            setHover(-1);
    }
    void focusInEvent(QFocusEvent*) override {
        // Focus begins at the first point unless the mouse has already highlighted one.
        if (m_hover < 0 && !m_chart->points().isEmpty())
            setHover(0);
        // setHover repaints only when the index changes, but the focus ring has to appear in
        // either case.
        update();
    }
    void focusOutEvent(QFocusEvent*) override { setHover(-1); }
    void keyPressEvent(QKeyEvent* event) override {
        const int n = int(m_chart->points().size());
        if (n > 0 && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
            const int step = event->key() == Qt::Key_Left ? -1 : 1;
            // The ends do not wrap: Right on the last of 5 points gives clamp(5, 0, 4) = 4. With
            // nothing highlighted (-1), either key leads to 0.
            setHover(std::clamp(m_hover + step, 0, n - 1));
            return;
        }
        // The base class ignores keys it has no use for, so they go on to the parent widget.
        QWidget::keyPressEvent(event);
    }

private:
    void setHover(int index) {
        if (index == m_hover)
            return;
        m_hover = index;
        update();
    }

    // An area of 400 by 220 gives a plot at (28, 12), 352 wide and 182 high. The minimum of 1
    // keeps the division by the width in mouseMoveEvent valid in a very small area.
    QRectF plotRect() const {
        // Room on the left for the 28-px labels, below for the 26-px day labels, and half a label
        // above the top line and after the last point.
        return QRectF(28, 12, std::max(1, width() - 28 - 20), std::max(1, height() - 12 - 26));
    }

    const EvolutionChart* m_chart;
    int m_hover = -1;
};

void ChartArea::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    const QList<EvolutionPoint>& points = m_chart->points();
    const int n = int(points.size());
    const QRectF plot = plotRect();
    // A lone point sits in the centre, which also avoids dividing by n - 1 = 0.
    const auto toX = [&](double i) {
        return n <= 1 ? plot.center().x() : plot.left() + i / (n - 1) * plot.width();
    };
    // Screen y grows downwards, so the mark is taken off the bottom: on a plot 182 high with its
    // top at 12, mark 5 lands at 194 - 91 = 103.
    const auto toY = [&](double v) { return plot.bottom() - v / 10.0 * plot.height(); };

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Grid and left labels.
    QFont labelFont = theme.text.labelSmall;
    p.setFont(labelFont);
    const QColor labelColor = s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
    const QColor gridColor = s.outlineVariant.isValid() ? s.outlineVariant : s.onSurface;
    for (int v = 0; v <= 10; v += 2) {
        const double y = toY(v);
        p.setPen(QPen(gridColor, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        // The pen set in the last round stays in use for the day labels after the loop.
        p.setPen(labelColor);
        p.drawText(QRectF(0, y - 10, 28 - 8, 20), Qt::AlignRight | Qt::AlignVCenter, formatNumber(v));
    }
    // Day labels under the points.
    for (int i : EvolutionChart::labelledPositions(n)) {
        const double x = toX(i);
        p.drawText(QRectF(x - 30, plot.bottom() + 8, 60, 18), Qt::AlignHCenter | Qt::AlignTop,
                   shortDayLabel(points[i].day));
    }

    // The student's line with the area below it.
    const QColor primary = s.primary;
    QPolygonF line;
    for (int i = 0; i < n; ++i)
        line << QPointF(toX(i), toY(points[i].score));
    // The outline drops to the zero line at both ends before it closes, which takes two points; a
    // lone point gets only its dot.
    if (n >= 2) {
        QPainterPath area;
        area.moveTo(line.front().x(), plot.bottom());
        for (const QPointF& pt : line)
            area.lineTo(pt);
        area.lineTo(line.back().x(), plot.bottom());
        area.closeSubpath();
        QColor fill = primary;
        fill.setAlphaF(0.08f);
        p.fillPath(area, fill);
    }
    p.setPen(QPen(primary, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(line);
    p.setBrush(primary);
    p.setPen(Qt::NoPen);
    for (const QPointF& pt : line)
        p.drawEllipse(pt, 4, 4);

    // The group mean, joining the points that have one.
    QPolygonF mean;
    // Points without a mean are skipped, so the dashed line runs straight across such a gap. With
    // fewer than two means nothing is drawn.
    for (int i = 0; i < n; ++i)
        if (points[i].groupMean)
            mean << QPointF(toX(i), toY(*points[i].groupMean));
    QPen meanPen(s.outline.isValid() ? s.outline : s.onSurface, 2);
    meanPen.setDashPattern({3, 2}); // 6 px on, 4 px off at 2 px wide
    p.setBrush(Qt::NoBrush);
    p.setPen(meanPen);
    p.drawPolyline(mean);

    // The pass mark, over the data.
    QPen passPen(passLineColor(), 1.5);
    passPen.setDashPattern({2, 2}); // 3 px on, 3 px off at 1.5 px wide
    p.setPen(passPen);
    p.drawLine(QPointF(plot.left(), toY(5)), QPointF(plot.right(), toY(5)));

    if (hasFocus()) {
        QPen focus(primary, 2);
        p.setPen(focus);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }

    // Also keeps line[m_hover] below within range.
    if (m_hover < 0 || m_hover >= n)
        return;
    // The tooltip: centred lines, at most 180 px wide, kept inside the area.
    const QStringList lines = m_chart->tooltipLines(m_hover);
    const QColor tipBg = s.inverseSurface.isValid() ? s.inverseSurface : s.onSurface;
    const QColor tipFg = s.onInverseSurface.isValid() ? s.onInverseSurface : s.surface;
    QFont strong = theme.text.bodySmall;
    strong.setPixelSize(12);
    strong.setWeight(QFont::DemiBold);
    QFont regular = strong;
    regular.setWeight(QFont::Normal);
    struct Part {
        QString text;
        QFont font;
    };
    QList<Part> parts;
    parts << Part{lines.value(0), strong} << Part{lines.value(1), strong};
    if (lines.size() > 2)
        parts << Part{lines.value(2), regular};
    double w = 0;
    double h = 0;
    QList<QRectF> sizes;
    // All parts are measured before any is drawn, because the box has to be placed and painted
    // beneath the text. The widest part sets w and the heights add up to h.
    for (const Part& part : parts) {
        const QFontMetricsF fm(part.font);
        const QRectF r =
            fm.boundingRect(QRectF(0, 0, 180, 1000), Qt::AlignHCenter | Qt::TextWordWrap, part.text);
        sizes << r;
        w = std::max(w, r.width());
        h += r.height();
    }
    const double pad = 8;
    const QPointF anchor = line[m_hover];
    // The box is centred on the point with its bottom edge 10 pixels above it. Text of 100 by 32
    // at a point (200, 103) gives a box of 116 by 48 at (142, 45).
    QRectF box(anchor.x() - w / 2 - pad, anchor.y() - h - 2 * pad - 10, w + 2 * pad, h + 2 * pad);
    // With too little room above, the box goes below the point instead.
    if (box.top() < 0)
        box.moveTop(anchor.y() + 10);
    // The inner max keeps the upper bound from dropping below 0 when the box is larger than the
    // area, since std::clamp needs ordered bounds.
    box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, width() - box.width())));
    box.moveTop(std::clamp(box.top(), 0.0, std::max(0.0, height() - box.height())));
    p.setPen(Qt::NoPen);
    p.setBrush(tipBg);
    p.drawRoundedRect(box, 6, 6);
    p.setPen(tipFg);
    double y = box.top() + pad;
    for (int i = 0; i < parts.size(); ++i) {
        p.setFont(parts[i].font);
        p.drawText(QRectF(box.left() + pad, y, w, sizes[i].height()), Qt::AlignHCenter | Qt::TextWordWrap,
                   parts[i].text);
        y += sizes[i].height();
    }
}

// One legend entry: a swatch (solid bar or three dashes) and the label.
// `color` is asked again whenever the theme changes.
QWidget* legendItem(std::function<QColor()> color, const QString& label, bool dashed) {
    auto* item = new QWidget;
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* swatch = new QLabel;
    followTheme(swatch, [color = std::move(color), dashed](QWidget* w) {
        // Twice the pixels at a device pixel ratio of 2: the painting below uses 21 by 3
        // coordinates and stays sharp on dense screens.
        QPixmap pixmap(21 * 2, 3 * 2);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is handed to the label.
            QPainter p(&pixmap);
            // Three dashes of 5 with gaps of 3 cover 0-5, 8-13 and 16-21, the same 21 pixels as
            // the solid bar.
            if (dashed)
                for (int i = 0; i < 3; ++i)
                    p.fillRect(QRectF(i * 8, 0, 5, 3), color());
            else
                p.fillRect(QRectF(0, 0, 21, 3), color());
        }
        static_cast<QLabel*>(w)->setPixmap(pixmap);
    });
    row->addWidget(swatch);
    auto* text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);
    text->setFont(currentTheme().text.bodySmall);
    row->addWidget(text);
    return item;
}

} // namespace

EvolutionChart::EvolutionChart(QList<EvolutionPoint> points, double chartHeight, QWidget* parent)
    : QWidget(parent), m_points(std::move(points)) {
    setObjectName(QStringLiteral("evolution-chart"));
    // Counts m_points because the parameter has already been moved from.
    setAccessibleName(AppLocalizations::of(this).reportsEvolutionSemantics(int(m_points.size())));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_area = new ChartArea(this, chartHeight);
    column->addWidget(m_area);
    auto* legendHost = new QWidget;
    legendHost->setObjectName(QStringLiteral("evolution-chart-legend"));
    auto* legend = new FlowLayout(legendHost, 16, 4);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->addWidget(
        legendItem([] { return currentTheme().scheme.primary; }, QStringLiteral("Alumne"), false));
    legend->addWidget(legendItem(
        [] {
            const ColorScheme& s = currentTheme().scheme;
            return s.outline.isValid() ? s.outline : s.onSurface;
        },
        QStringLiteral("Mitjana del grup"), true));
    legend->addWidget(legendItem(passLineColor, QStringLiteral("Aprovat (5)"), true));
    column->addWidget(legendHost);
}

QList<int> EvolutionChart::labelledPositions(int count) {
    // Adding 5 before the division rounds up: 13 points give a step of 3 and 6 points a step of 1.
    // For 0 points the division gives 0, which max raises to 1.
    return evolutionLabelPositions(count, std::max((count + 5) / 6, 1));
}

int EvolutionChart::highlightedIndex() const {
    // The member is a plain QWidget because ChartArea is known only in this file; the constructor
    // stores nothing else there, so the cast holds.
    return static_cast<const ChartArea*>(m_area)->hovered();
}

QStringList EvolutionChart::tooltipLines(int index) const {
    if (index < 0 || index >= m_points.size())
        return {};
    const EvolutionPoint& point = m_points[index];
    // paintEvent relies on this order: it sets the first two lines in bold and an optional third
    // in normal weight.
    QStringList lines{point.activityName, formatScore(point.score)};
    if (point.groupMean)
        lines << QStringLiteral("Mitjana: ") + formatScore(point.groupMean);
    return lines;
}

} // namespace brevalo
