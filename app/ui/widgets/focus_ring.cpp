#include "ui/widgets/focus_ring.h"

#include "ui/style.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

namespace brevalo {

FocusRing::FocusRing(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("focus-ring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

FocusRing* FocusRing::of(QWidget* window) {
    if (window == nullptr)
        return nullptr;
    if (auto* ring = window->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly))
        return ring;
    return new FocusRing(window);
}

void FocusRing::follow(QWidget* target) {
    m_target = target;
    reposition();
}

void FocusRing::reposition() {
    QWidget* window = parentWidget();
    // Only a control inside this window is ringed, never the window itself: the walk up its
    // ancestors below must end at the window.
    if (!m_target || window == nullptr || !m_target->isVisible() || m_target == window ||
        !window->isAncestorOf(m_target) || m_target->property("brevaloFocusBorderless").toBool()) {
        hide();
        return;
    }
    // The target's rectangle, cut by every ancestor that clips it (a scrolled list, a sheet).
    QWidget* around = framed();
    QRect visible(around->mapTo(window, QPoint(0, 0)), around->size());
    // A table ringed inside its edges is ringed along its rows in view: not down over the empty
    // place below the last one, nor the strip kept free for a floating button.
    if (auto* table = qobject_cast<QTableView*>(around); table != nullptr && inside()) {
        const int top = table->viewport()->mapTo(window, QPoint(0, 0)).y();
        const int rows = table->verticalHeader()->length() - table->verticalScrollBar()->value();
        const int bottom = std::min(top + rows, top + table->viewport()->height());
        if (rows > 0 && bottom > visible.top())
            visible.setBottom(std::min(visible.bottom(), bottom - 1));
    }
    m_targetRect = visible;
    const int out = inside() ? 0 : gap;
    for (QWidget* a = around->parentWidget(); a != nullptr && a != window; a = a->parentWidget())
        visible &= QRect(a->mapTo(window, QPoint(0, 0)), a->size()).adjusted(-out, -out, out, out);
    if (visible.isEmpty()) {
        hide();
        return;
    }
    setGeometry(visible.adjusted(-out, -out, out, out) & window->rect());
    m_targetRect.translate(-pos());
    show();
    raise();
    update();
}

QWidget* FocusRing::framed() const {
    auto* box = m_target ? qobject_cast<QWidget*>(m_target->property("brevaloFocusAround").value<QObject*>())
                         : nullptr;
    return box != nullptr && box->isAncestorOf(m_target) ? box : m_target.data();
}

bool FocusRing::inside() const {
    return m_target && m_target->property("brevaloFocusInside").toBool();
}

double FocusRing::radius() const {
    const QVariant asked = m_target ? framed()->property("brevaloFocusRadius") : QVariant();
    const double half = m_targetRect.height() / 2.0;
    if (asked.isValid())
        return std::min(asked.toDouble(), half) + gap;
    const ThemeShapes& shapes = currentTheme().shapes;
    if (qobject_cast<const QToolButton*>(m_target.data()) != nullptr)
        return std::min(m_targetRect.width(), m_targetRect.height()) / 2.0 + gap;
    if (auto* button = qobject_cast<const QPushButton*>(m_target.data())) {
        const double r =
            buttonKindOf(button) == ButtonKind::text ? shapes.textButtonRadius : shapes.buttonRadius;
        return std::min(r, half) + gap;
    }
    return std::min(12.0, half) + gap;
}

void FocusRing::paintEvent(QPaintEvent*) {
    if (!m_target)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    // Inside its target the ring is square, along the target's edges.
    const int out = inside() ? 0 : gap;
    const QRectF ring = QRectF(m_targetRect).adjusted(-out + 1, -out + 1, out - 1, out - 1);
    const double r = inside() ? 0 : radius();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(currentTheme().scheme.primary, 2));
    painter.drawRoundedRect(ring, r, r);
}

} // namespace brevalo
