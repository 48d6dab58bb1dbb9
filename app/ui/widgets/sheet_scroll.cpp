#include "ui/widgets/sheet_scroll.h"

#include <QScrollArea>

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
    scroll->viewport()->setAutoFillBackground(false);
}

QScrollArea* seeThroughScrollArea(QWidget* parent) {
    QScrollArea* scroll = verticalScrollArea(parent);
    makeSeeThroughScroll(scroll);
    return scroll;
}

} // namespace brevalo
