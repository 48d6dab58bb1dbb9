#pragma once

class QScrollArea;
class QWidget;

namespace brevalo {

// A frameless area in `parent` that scrolls up and down only.
QScrollArea* verticalScrollArea(QWidget* parent);

// Makes `scroll` a frameless area that scrolls up and down only and paints no background of its
// own, so that the surface under it (a sheet's panel) shows through.
void makeSeeThroughScroll(QScrollArea* scroll);

// A new such area in `parent`.
QScrollArea* seeThroughScrollArea(QWidget* parent);

// Keeps the scrolled widget's text out from under the scroll bar, which floats over the content:
// while the area scrolls, the widget leaves the bar's width free at its right.
void keepClearOfScrollBar(QScrollArea* scroll);

} // namespace brevalo
