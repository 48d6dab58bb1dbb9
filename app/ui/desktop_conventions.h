#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QVBoxLayout;
class QWidget;

namespace brevalo {

// The desktop's keyboard and mouse conventions, app-wide (installed once with the theme):
// - Tab and Shift+Tab move through the controls in reading order (top to bottom, then left to
//   right), inside the open dialog when there is one;
// - Enter presses the focused push or tool button (elsewhere it reaches the default button);
// - Escape that no control took closes the topmost open bottom sheet, wherever the focus is, then
//   ends the innermost mode of the page shown (see onEscape);
// - Escape and Alt+Left that no control took, and the mouse's back button, go back through the
//   router's back action (back guards included), never past an open dialog; Backspace never
//   navigates;
// - Ctrl+Z outside a text field presses the "Desfés" of the snack on screen;
// - the arrow keys move inside an arrow group (arrowGroup), which is one Tab stop;
// - the keyboard focus shows as a ring (FocusRing) while the keyboard is in use.
void installDesktopConventions();

// While `pending` holds, Ctrl+Z in `control` is the control's own: it has a change on its way whose
// "Desfés" is still to come, and the "Desfés" of a snack already on screen would undo an older one.
void setUndoPending(QWidget* control, bool pending);
bool isUndoPending(const QWidget* control);

// Escape runs `close` before it goes back: when pressed in `widget` (or a child of it), and when
// no control took it while `widget` is shown in the window, wherever the focus is (the innermost
// such widget first). When `close` answers true the key is spent. For what Escape ends before the
// page: a search, a panel, a mode.
void onEscape(QWidget* widget, std::function<bool()> close);

// How the arrow keys move between the items of an arrow group: in a grid all four move by the
// items' places on screen (Left and Right go on to the next line); in a column only Up and Down,
// in a row only Left and Right. Home and End go to the first and the last item.
enum class ArrowKeys { grid, column, row };

// Makes the items of `container` (its focusable widgets with no focusable ancestor below it) one
// Tab stop: Tab enters on the item focused last (the first at the start) and goes on to what follows
// the group. Controls inside an item are no Tab stops of their own: the menu key or Shift+F10 on an
// item opens its first tool button (its "⋮" menu) when it has one.
void arrowGroup(QWidget* container, ArrowKeys keys);
// A row of choices (chips, swatches, the segments of a segmented control): `container` made an arrow
// group whose arrows move by the items' places on screen and never leave it; Tab enters on the
// chosen item (a checked button), else as in any arrow group.
void choiceGroup(QWidget* container);
// A list: `container` made an arrow group moved by Up and Down, and its rows' layout, a column with
// no margins or spacing.
QVBoxLayout* arrowColumn(QWidget* container);
// The arrow group that holds `widget`, or null.
QWidget* arrowGroupOf(const QWidget* widget);

// The controls Tab visits under `root`, in order.
QList<QWidget*> tabOrder(QWidget* root);

// The focus's place in a view about to be built again (a list built again from new data), taken
// before the old view goes: the focused control's name, and where it stands among the view's
// controls in their order on screen (every item of a list counted). Given back in the new view:
// to the control of that name, else to the control now at that place (the one that took its
// place, or the last), else to its first control Tab visits; never to a container. Holds nothing
// when the focus was elsewhere.
class FocusPlace {
public:
    FocusPlace() = default;
    explicit FocusPlace(QWidget* view);
    bool held() const { return m_held; }
    const QString& name() const { return m_name; }
    // Shows first what a layout was about to show in `view`, and `view` itself, so that the focus
    // can reach the new controls at once.
    void restoreIn(QWidget* view) const;

private:
    bool m_held = false;
    QString m_name;
    int m_place = -1;
};

// The teacher's place through a view built again and again (a section rebuilt as its action runs
// and ends): the focus goes back to the control it was on, or to the one that took its place.
// While that control is there but disabled, the focus stands in for it elsewhere and goes back to
// it once it is enabled again, unless the teacher moved the focus meanwhile.
class RebuildFocus {
public:
    // Before the old view goes.
    void before(QWidget* oldView);
    // Once the new view is in its place.
    void after(QWidget* newView);

private:
    FocusPlace m_place;
    QPointer<QWidget> m_standIn;
    bool m_waiting = false;
};

// The control the focus stands in for: when `focus` took it from a control that was disabled
// under it as its action started (a button that opens a dialog, busy meanwhile), and nothing was
// pressed on the page since, that control; else `focus`. The page does not move for that hand-over,
// the control takes the focus back once it is enabled again, and a dialog that closes gives it back
// there.
QWidget* focusHeldFor(QWidget* focus);

// Whether the keyboard was used since the last mouse press (the focus ring shows only then).
bool keyboardInUse();

// Shows the ring on `focus` now, as if the keyboard were in use: a dialog that opens shows where
// its keys go (Enter, Tab) before any key is pressed. The next mouse press hides it again. With
// no control (the focus comes a moment later), the ring shows wherever the focus lands next.
void revealFocus(QWidget* focus);

} // namespace brevalo
