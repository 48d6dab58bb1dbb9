/*
 * Wraps a control in a larger box that takes presses on its behalf. The box has no layout:
 * placeChild centres the control after a resize, a new minimum or a layout request. Mouse events
 * that land beside the control reach the box, and forward resends them to the control as if at its
 * centre.
 */
#include "ui/widgets/min_tap_target.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace brevalo {

// Takes the child over by reparenting it. Focus given to the box goes to the child; the tooltip is
// copied once, here.
MinTapTarget::MinTapTarget(QWidget* child, QSize minimum, QWidget* parent)
    : QWidget(parent), m_child(child), m_minimum(minimum) {
    setObjectName(QStringLiteral("min-tap-target"));
    if (m_child) {
        m_child->setParent(this);
        setFocusProxy(m_child);
        setToolTip(m_child->toolTip());
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MinTapTarget::setMinimumTapSize(QSize minimum) {
    if (minimum == m_minimum)
        return;
    m_minimum = minimum;
    updateGeometry();
    placeChild();
}

namespace {

// The maximum is applied last and so wins over the hint. A control fixed at 32 × 32 gives 32 × 32
// whatever its hint says.
QSize naturalSize(const QWidget* child) {
    return child->sizeHint().expandedTo(child->minimumSize()).boundedTo(child->maximumSize());
}

} // namespace

QSize MinTapTarget::sizeHint() const {
    if (!m_child)
        return QSize(0, 0);
    const QSize child = naturalSize(m_child);
    // Each side grows on its own: a 100 × 30 child with the default minimum gives 100 × 48.
    return QSize(std::max(child.width(), m_minimum.width()), std::max(child.height(), m_minimum.height()));
}

QSize MinTapTarget::minimumSizeHint() const {
    return sizeHint();
}

void MinTapTarget::placeChild() {
    if (!m_child)
        return;
    // The child keeps its own size within whatever the parent left for the box.
    const QSize own = size();
    const QSize wanted = naturalSize(m_child);
    const QSize childSize(std::min(wanted.width(), own.width()), std::min(wanted.height(), own.height()));
    // A 32-pixel child in a 48-pixel box starts at (48 - 32) / 2 = 8.
    m_child->setGeometry((own.width() - childSize.width()) / 2, (own.height() - childSize.height()) / 2,
                         childSize.width(), childSize.height());
}

void MinTapTarget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChild();
}

bool MinTapTarget::event(QEvent* event) {
    // With no layout to do it, the box must itself pass on a child's changed size hint and place
    // the child again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeChild();
    }
    return QWidget::event(event);
}

void MinTapTarget::forward(QMouseEvent* event) {
    if (!m_child || !m_child->isEnabled() || !rect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    const QPointF centre = QRectF(m_child->rect()).center();
    // The position is moved because a button checks that the point lies inside it; button, buttons
    // and modifiers stay as they were.
    QMouseEvent moved(event->type(), centre, m_child->mapToGlobal(centre), event->button(), event->buttons(),
                      event->modifiers());
    QCoreApplication::sendEvent(m_child, &moved);
    // The child's answer becomes the box's, so a press it ignores goes on to the box's parent.
    event->setAccepted(moved.isAccepted());
}

void MinTapTarget::mousePressEvent(QMouseEvent* event) {
    forward(event);
}
void MinTapTarget::mouseReleaseEvent(QMouseEvent* event) {
    forward(event);
}
void MinTapTarget::mouseDoubleClickEvent(QMouseEvent* event) {
    forward(event);
}
void MinTapTarget::mouseMoveEvent(QMouseEvent* event) {
    // A drag inside the area stays a press on the centre.
    if (event->buttons() != Qt::NoButton)
        event->accept();
}

} // namespace brevalo
