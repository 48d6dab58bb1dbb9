#pragma once

#include <QString>

class QWidget;

namespace brevalo {

// After a change that may rebuild `page` under the focus (a snack's "Desfés"): until the next key
// or mouse press, whenever the focus is lost, falls outside the page, on its back button or on a
// container, it goes back to `before` (or the control that took its name), else to the page's
// first useful control, its content before its bar.
void keepFocusUseful(QWidget* page, QWidget* before);

// A page just opened: unless the page put the focus on one of its controls itself, it goes at once
// to the page's start control, and on to its content when that shows later, until the next key or
// mouse press.
void focusPageStart(QWidget* page);
// A page shown again (the one above it closed): the focus goes back to `before`, the control that
// had it when the page was covered (or the one that took its name), else to the page's start.
void focusPageAgain(QWidget* page, QWidget* before, const QString& beforeName);

// Marks a page's navigation (a rail of destinations): a page starts on its content before it.
void markNavigation(QWidget* navigation);
// Marks where a page starts however it is reached (a list's first student, a form's first field):
// its first useful control comes before the rest of the page's content.
void markStart(QWidget* area);

// The control a page starts on: the first useful control of an area marked as its start, else its
// content's first Tab stop, else its navigation's, else its app bar's actions; never the back arrow
// nor a container. Null when it has none yet.
QWidget* startControlOf(QWidget* page);

} // namespace brevalo
