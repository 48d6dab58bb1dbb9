/*
 * Sets up scroll areas that move only vertically, optionally without a background, and reserves
 * room for a scroll bar lying over the content.
 */
#include "ui/widgets/sheet_scroll.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace brevalo {

QScrollArea* verticalScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

void makeSeeThroughScroll(QScrollArea* scroll) {
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    // The viewport is a widget of its own and would still fill its background if only the area
    // were changed.
    scroll->viewport()->setAutoFillBackground(false);
}

QScrollArea* seeThroughScrollArea(QWidget* parent) {
    QScrollArea* scroll = verticalScrollArea(parent);
    makeSeeThroughScroll(scroll);
    return scroll;
}

void keepClearOfScrollBar(QScrollArea* scroll) {
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll, [scroll](int, int max) {
        // Looked up at each change of range, so the content may be set or replaced after the
        // connection is made.
        QWidget* content = scroll->widget();
        if (content == nullptr)
            return;
        // A maximum of 0 means everything fits. Otherwise a bar 12 wide, for example, reserves 16.
        const int room =
            max > 0 ? scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll) + 4 : 0;
        QMargins margins = content->contentsMargins();
        // New margins can change the range and bring the signal back; the comparison ends that
        // round.
        if (margins.right() != room) {
            margins.setRight(room);
            content->setContentsMargins(margins);
        }
    });
}

} // namespace brevalo
