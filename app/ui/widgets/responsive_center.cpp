/*
 * Limits a child to a maximum width and centres it, without using a layout. Size questions are
 * answered from the child's own hints with the width capped, and place() sets its geometry on each
 * resize.
 */
#include "ui/widgets/responsive_center.h"

#include <QEvent>

#include <algorithm>

namespace brevalo {

// The child must not be null here; the later null checks cover one deleted while the centre lives
// on.
ResponsiveCenter::ResponsiveCenter(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), m_child(child), m_maxWidth(maxWidth) {
    child->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    place();
}

int ResponsiveCenter::childWidth(int width) const {
    return std::min(width, m_maxWidth);
}

QSize ResponsiveCenter::sizeHint() const {
    if (!m_child)
        return {};
    const QSize hint = m_child->sizeHint();
    return {std::min(hint.width(), m_maxWidth), hint.height()};
}

QSize ResponsiveCenter::minimumSizeHint() const {
    // Only the width is capped; QWIDGETSIZE_MAX leaves the height as it is.
    return m_child ? m_child->minimumSizeHint().boundedTo(QSize(m_maxWidth, QWIDGETSIZE_MAX)) : QSize();
}

bool ResponsiveCenter::hasHeightForWidth() const {
    return m_child && m_child->hasHeightForWidth();
}

int ResponsiveCenter::heightForWidth(int width) const {
    if (!m_child)
        return 0;
    // Asked at the capped width: wrapped text measured at 1000 but shown at 720 would need more
    // lines than it was given.
    return m_child->hasHeightForWidth() ? m_child->heightForWidth(childWidth(width))
                                        : m_child->sizeHint().height();
}

void ResponsiveCenter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool ResponsiveCenter::event(QEvent* event) {
    // The child's wishes are the centre's: a child that grows makes the centre grow.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void ResponsiveCenter::place() {
    if (!m_child)
        return;
    const int w = childWidth(width());
    // With a maximum of 720, a width of 1000 gives x = 140, and a width of 500 gives x = 0 and the
    // full 500.
    m_child->setGeometry((width() - w) / 2, 0, w, height());
}

} // namespace brevalo
