#pragma once

class QWidget;

namespace brevalo {

// The teacher's close of `window` (its title bar's ×, the desktop's close keys) asks what the back
// action of the page on top would ask ("Vols descartar els canvis?" on a form that saves on
// "Desa"): the close waits while it is asked, goes on once the page lets itself go, and is dropped
// when the teacher stays. Pages that store as they go ask nothing and close at once. A close the
// program makes itself (quitting, a signal, the end of the desktop session) never waits on a
// question.
void askBeforeClosing(QWidget* window);

} // namespace brevalo
