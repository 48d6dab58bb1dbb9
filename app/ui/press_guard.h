#pragma once

class QWidget;

namespace brevalo {

// What a mouse that clicks twice does, app-wide (installed once at start). A press that comes
// within the system's double-click time and distance of the one before it (Qt's second press of a
// double click, or the third of a triple one):
// - never reaches a control that was not under the pointer at the first press: a page, sheet,
//   dialog or card that appeared in answer to it, what a list that scrolled or a layout that moved
//   put there, what was under a snack that went;
// - on the same control is the same press: one save, one step on, one toggle, whether or not the
//   first one has answered.
// The press and its release (and what a drag of it would move) are dropped. Text fields, spin
// boxes and scroll bars keep their double clicks (a word selected, a page turned twice), and so do
// controls made to take one tap per press (pressesRepeat). Keys are not touched: each one typed is
// an action of its own.
void installPressGuard();

// Marks `control` (and what it holds) as one where taps in quick succession are meant: each press
// of a double click is a tap of its own, as long as the same control is under the pointer.
void pressesRepeat(QWidget* control, bool repeat = true);

} // namespace brevalo
