#pragma once

#include <QList>

#include <functional>

class QWidget;

namespace brevalo {

// The desktop's keyboard and mouse conventions, app-wide (installed once with the theme):
// - Tab and Shift+Tab move through the controls in reading order (top to bottom, then left to
//   right), inside the open dialog when there is one;
// - Enter presses the focused push or tool button (elsewhere it reaches the default button);
// - Escape that no control took closes the topmost open bottom sheet, wherever the focus is;
// - Escape, Backspace and Alt+Left that no control took, and the mouse's back button, go back
//   through the router's back action (back guards included), never past an open dialog;
// - the keyboard focus shows as a ring (FocusRing) while the keyboard is in use.
void installDesktopConventions();

// Escape pressed in `widget` (or a child of it) runs `close` first; when that answers true the key
// is spent, otherwise it goes on (and may go back). For what Escape closes before the page: a
// search, a panel.
void onEscape(QWidget* widget, std::function<bool()> close);

// The controls Tab visits under `root`, in order.
QList<QWidget*> tabOrder(QWidget* root);

// Whether the keyboard was used since the last mouse press (the focus ring shows only then).
bool keyboardInUse();

// Shows the ring on `focus` now, as if the keyboard were in use: a dialog that opens shows where
// its keys go (Enter, Tab) before any key is pressed. The next mouse press hides it again.
void revealFocus(QWidget* focus);

} // namespace brevalo
