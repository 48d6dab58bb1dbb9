#include "ui/desktop_conventions.h"

#include "ui/dialog_host.h"
#include "ui/error_reporting.h"
#include "ui/focus_keeper.h"
#include "ui/form_keys.h"
#include "ui/router.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/snack_bar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace brevalo {

namespace {

// The state of an arrow group, a child of its container.
class ArrowGroupState : public QObject {
public:
    ArrowGroupState(QWidget* container, ArrowKeys keys) : QObject(container), keys(keys) {
        setObjectName(QStringLiteral("arrow-group"));
    }
    ArrowKeys keys;
    QPointer<QWidget> current; // the item Tab enters on
    bool choice = false;       // Tab enters on the chosen item first
};

const char* const kArrowGroupProperty = "brevaloArrowGroup";
const char* const kNavigationProperty = "brevaloNavigation";
const char* const kStartProperty = "brevaloStart";
const char* const kUndoPending = "brevaloUndoPending";

ArrowGroupState* arrowStateOf(const QWidget* w) {
    if (!w->property(kArrowGroupProperty).isValid())
        return nullptr;
    for (QObject* child : w->children())
        if (auto* state = dynamic_cast<ArrowGroupState*>(child))
            return state;
    return nullptr;
}

bool takesTabFocus(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() &&
           w->focusProxy() == nullptr && qobject_cast<const QScrollArea*>(w) == nullptr &&
           qobject_cast<const FocusRing*>(w) == nullptr;
}

// A control the focus can usefully rest on: shown, a Tab stop, and not the app bar's back button.
bool usefulControl(const QWidget* w) {
    return w != nullptr && !w->isWindow() && w->isVisible() && takesTabFocus(w) &&
           w->objectName() != u"app-bar-back";
}

// Controls that handle their own inside (their children are parts of them).
bool isCompound(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
           qobject_cast<const QAbstractItemView*>(w) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(w) != nullptr || qobject_cast<const QTextEdit*>(w) != nullptr;
}

// Siblings in reading order: lines from the top, each line from the left. A widget belongs to a
// line when it starts above the middle of the line's first widget.
void sortReadingOrder(QList<QWidget*>& widgets) {
    std::stable_sort(widgets.begin(), widgets.end(), [](QWidget* a, QWidget* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    QList<QWidget*> ordered;
    qsizetype start = 0;
    while (start < widgets.size()) {
        const QWidget* first = widgets[start];
        const int middle = first->y() + first->height() / 2;
        qsizetype end = start + 1;
        while (end < widgets.size() && widgets[end]->y() < middle)
            ++end;
        QList<QWidget*> line = widgets.mid(start, end - start);
        std::stable_sort(line.begin(), line.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        ordered += line;
        start = end;
    }
    widgets = ordered;
}

QList<QWidget*> shownChildren(QWidget* parent) {
    QList<QWidget*> children;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w != nullptr && !w->isWindow() && w->isVisible() && !isDialogHost(w))
            children.append(w);
    }
    sortReadingOrder(children);
    return children;
}

// The items of an arrow group, in reading order.
void collectItems(QWidget* parent, QList<QWidget*>& out) {
    for (QWidget* w : shownChildren(parent)) {
        if (takesTabFocus(w))
            out.append(w);
        else if (!isCompound(w))
            collectItems(w, out);
    }
}

// The item Tab enters a group on: in a row of choices the chosen one, else the one the focus was on
// last, else the first.
QWidget* entryOf(const ArrowGroupState* group, const QList<QWidget*>& items) {
    if (group->choice)
        for (QWidget* item : items)
            if (const auto* button = qobject_cast<const QAbstractButton*>(item);
                button != nullptr && button->isCheckable() && button->isChecked())
                return item;
    return group->current && items.contains(group->current) ? group->current.data() : items.first();
}

// One choice of several (radio buttons of one exclusive group) is one Tab stop: the chosen one.
// The arrows move between them.
bool otherThanTheChosen(const QWidget* w) {
    const auto* radio = qobject_cast<const QRadioButton*>(w);
    if (radio == nullptr || radio->isChecked() || radio->group() == nullptr || !radio->group()->exclusive())
        return false;
    const QAbstractButton* chosen = radio->group()->checkedButton();
    return chosen != nullptr && chosen->isVisible() && chosen->isEnabled();
}

void collect(QWidget* parent, QList<QWidget*>& out) {
    for (QWidget* w : shownChildren(parent)) {
        // An arrow group is one stop: the item it was left on.
        if (ArrowGroupState* group = arrowStateOf(w)) {
            QList<QWidget*> items;
            collectItems(w, items);
            if (!items.isEmpty())
                out.append(entryOf(group, items));
            continue;
        }
        if (takesTabFocus(w) && !otherThanTheChosen(w))
            out.append(w);
        if (!isCompound(w))
            collect(w, out);
    }
}

struct ArrowPlace {
    QWidget* group = nullptr;
    ArrowGroupState* state = nullptr;
    QWidget* item = nullptr;
};

// The arrow group around `w` and the item `w` is (or is inside of).
ArrowPlace arrowPlaceOf(QWidget* w) {
    QWidget* item = nullptr;
    for (QWidget* a = w; a != nullptr && !a->isWindow(); a = a->parentWidget()) {
        if (ArrowGroupState* state = arrowStateOf(a))
            return item != nullptr ? ArrowPlace{a, state, item} : ArrowPlace{};
        if ((a->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            item = a;
    }
    return {};
}

// Where an arrow key (or Home, End) moves from the item of `place`: null at an edge.
QWidget* arrowTarget(const ArrowPlace& place, int key) {
    QList<QWidget*> items;
    collectItems(place.group, items);
    const qsizetype at = items.indexOf(place.item);
    if (at < 0 || items.isEmpty())
        return nullptr;
    switch (key) {
    case Qt::Key_Home:
        return items.first();
    case Qt::Key_End:
        return items.last();
    case Qt::Key_Left:
        return at > 0 ? items[at - 1] : nullptr;
    case Qt::Key_Right:
        return at + 1 < items.size() ? items[at + 1] : nullptr;
    default:
        break;
    }
    // Up and Down: the nearest line above or below, and on it the item nearest across.
    auto rectOf = [&](const QWidget* w) { return QRect(w->mapTo(place.group, QPoint(0, 0)), w->size()); };
    const QRect from = rectOf(place.item);
    const bool down = key == Qt::Key_Down;
    QWidget* best = nullptr;
    int bestLine = 0;
    int bestAcross = 0;
    for (QWidget* item : items) {
        if (item == place.item)
            continue;
        const QRect r = rectOf(item);
        if (down ? r.top() < from.center().y() || r.center().y() <= from.center().y()
                 : r.bottom() > from.center().y() || r.center().y() >= from.center().y())
            continue;
        const int line = std::abs(r.center().y() - from.center().y());
        const int across = std::abs(r.center().x() - from.center().x());
        // Items of one line differ by less than half a height.
        const bool sameLine = best != nullptr && std::abs(line - bestLine) < std::max(1, r.height() / 2);
        if (best == nullptr || (sameLine ? across < bestAcross : line < bestLine)) {
            best = item;
            bestLine = line;
            bestAcross = across;
        }
    }
    return best;
}

bool isArrowKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
           key == Qt::Key_Home || key == Qt::Key_End;
}

// The item's own "⋮": its first shown tool button.
QToolButton* menuButtonOf(QWidget* item) {
    for (QToolButton* button : item->findChildren<QToolButton*>())
        if (button->isVisibleTo(item) && button->isEnabled())
            return button;
    return nullptr;
}

// A control that keeps its own undo (Ctrl+Z is its own there).
bool editsText(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(w))
        return !rich->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    return false;
}

// The shown snack with "Desfés" where the user is: in the open dialog when there is one, else on
// the window's pages.
SnackBar* undoSnackNear(QWidget* where) {
    QWidget* scope = openDialogOf(where);
    if (scope == nullptr)
        scope = openDialogIn(where->window());
    if (scope == nullptr)
        scope = where->window();
    SnackBar* found = nullptr;
    for (SnackBar* snack : scope->findChildren<SnackBar*>())
        if (snack->isVisible() && snack->actionLabel() == QStringLiteral("Desfés") &&
            (scope != where->window() || openDialogOf(snack) == nullptr))
            found = snack;
    return found;
}

// The focused control of the receiver's window (also of a window that is not the active one).
QWidget* focusIn(QWidget* receiver) {
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus->window() == receiver->window())
        return focus;
    return receiver->window()->focusWidget();
}

bool wantsTabItself(const QWidget* w) {
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->tabChangesFocus() && !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(w))
        return !rich->tabChangesFocus() && !rich->isReadOnly();
    return false;
}

// The floating action button shown over `area` (a page's), or null.
QWidget* floatingButtonOver(QWidget* area, const QWidget* focus) {
    for (QWidget* a = area->parentWidget(); a != nullptr && !a->isWindow(); a = a->parentWidget())
        for (QObject* o : a->children())
            if (auto* w = qobject_cast<QWidget*>(o); w != nullptr && w->property("fab").toBool() &&
                                                     w->isVisible() && w != focus && !w->isAncestorOf(focus))
                return w;
    return nullptr;
}

// Where `w` stands in its window.
QRect inWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

void ensureVisible(QWidget* w) {
    for (QWidget* a = w->parentWidget(); a != nullptr; a = a->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(a);
        if (scroll == nullptr || scroll->widget() == nullptr || !scroll->widget()->isAncestorOf(w))
            continue;
        scroll->ensureWidgetVisible(w, 16, 16);
        QScrollBar* bar = scroll->verticalScrollBar();
        const QRect view = inWindow(scroll->viewport());
        // A text field is brought in only as far as its cursor: the whole of it comes in too, as
        // far as its top stays in view.
        const QRect at = inWindow(w);
        const int down = std::min(at.bottom() + 16 - view.bottom(), at.top() - 16 - view.top());
        if (down > 0)
            bar->setValue(bar->value() + down);
        // Not under the page's floating button either: the content goes up past it.
        if (QWidget* fab = floatingButtonOver(scroll, w)) {
            const QRect moved = inWindow(w);
            const QRect button = inWindow(fab);
            if (moved.intersects(button.adjusted(-8, -8, 8, 8)) && view.intersects(button)) {
                const int up = moved.bottom() - button.top() + 8 + 1;
                // Only as far as the top of the control stays in view.
                if (up > 0 && moved.top() - up >= view.top())
                    bar->setValue(bar->value() + up);
            }
        }
    }
}

class DesktopConventions : public QObject {
public:
    DesktopConventions() {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            // A control disabled under the focus as its action starts (it opens a dialog, it
            // writes a file) hands the focus on along the toolkit's chain, and a scroll area on the
            // way scrolls to the control that took it: the page keeps its place all the same, so
            // that nothing moves under the pointer behind the dialog.
            const bool handedOn = old != nullptr && now != nullptr && !old->isEnabled() && old->isVisible();
            if (handedOn) {
                keepPlaceOfPages({old, now});
                // Where the focus goes back once the control can take it again.
                // A row of controls disabled at once hands it on from one to the next: the first
                // one is where it goes back.
                if (m_handedFrom && old == m_handedTo.data())
                    m_handedTo = now;
                else if ((old->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                    m_handedFrom = old;
                    m_handedTo = now;
                }
            }
            // A control that disables itself as it runs (a "Tots presents" done) hands the focus
            // on to the first useful control of its page, not to a container of it.
            if (old != nullptr && !old->isEnabled() && !usefulControl(now))
                QTimer::singleShot(0, this, [old = QPointer<QWidget>(old)] { focusAfterDisabled(old); });
            if (now != nullptr)
                if (const ArrowPlace place = arrowPlaceOf(now); place.state != nullptr)
                    place.state->current = place.item;
            // Wherever the focus goes by the keyboard, it is in view; a window active again (after
            // a dialog of its own) finds it where it was, and so does the page a card closed over.
            const bool leftCard = old != nullptr && now != nullptr && openDialogOf(old) != nullptr &&
                                  openDialogOf(now) == nullptr;
            if (now != nullptr && keyboard && now->isVisible() && !handedOn && !leftCard && !m_quiet &&
                m_focusReason != Qt::ActiveWindowFocusReason)
                ensureVisible(now);
            showRing(now);
        });
        // A new theme lays every page out again (its fonts and sizes): the focused control is
        // brought back into view once the pages have settled.
        connect(&ThemeSignals::instance(), &ThemeSignals::changed, this, [this] {
            QTimer::singleShot(0, this, [this] {
                QWidget* focus = QApplication::focusWidget();
                if (focus != nullptr && keyboard && focus->isVisible())
                    ensureVisible(focus);
            });
        });
    }

    bool keyboard = false;

    void reveal(QWidget* focus) { showRing(focus); }

    // See focusHeldFor.
    QWidget* heldFor(QWidget* focus) const {
        if (m_handedFrom && focus != nullptr && focus == m_handedTo.data() && m_handedFrom->isVisible())
            return m_handedFrom;
        return focus;
    }

    static void focusAfterDisabled(QWidget* old) {
        if (old == nullptr || old->isEnabled() || openDialogIn(old->window()) != nullptr ||
            openSheetIn(old->window()) != nullptr || QApplication::activePopupWidget() != nullptr)
            return;
        QWidget* focus = focusIn(old);
        if (usefulControl(focus))
            return;
        Router* router = Router::of(old);
        QWidget* page = router != nullptr ? router->topPage() : nullptr;
        if (page == nullptr || !page->isAncestorOf(old))
            return;
        if (QWidget* target = startControlOf(page)) {
            ensureVisible(target);
            target->setFocus(Qt::OtherFocusReason);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A dialog of its own window (the system's file chooser, a message) closed, as often by
        // the mouse as by a key: the focus it hands back shows its ring, so that the next key acts
        // where the teacher sees it act. The window active again gives the focus back later.
        if (event->type() == QEvent::Hide && watched->isWidgetType())
            if (auto* dialog = qobject_cast<QDialog*>(watched);
                dialog != nullptr && dialog->isWindow() && dialog->isModal() && !m_revealQueued) {
                m_revealQueued = true;
                QTimer::singleShot(0, this, [this] {
                    m_revealQueued = false;
                    keyboard = true;
                    showRing(QApplication::focusWidget());
                });
            }
        switch (event->type()) {
        case QEvent::EnabledChange:
            if (watched == m_handedFrom.data() && m_handedFrom->isEnabled())
                QTimer::singleShot(0, this, [this] { focusBackOnHanded(); });
            break;
        case QEvent::KeyPress:
            if (watched->isWidgetType())
                forgetHanded(static_cast<QWidget*>(watched), std::nullopt);
            if (watched->isWidgetType())
                return keyPress(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
            break;
        case QEvent::MouseButtonPress:
            if (watched->isWidgetType())
                forgetHanded(static_cast<QWidget*>(watched),
                             static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            if (keyboard) {
                keyboard = false;
                showRing(nullptr);
            }
            if (static_cast<QMouseEvent*>(event)->button() == Qt::BackButton && watched->isWidgetType())
                return true;
            break;
        case QEvent::FocusIn:
            // Read by the focus's move that follows.
            m_focusReason = static_cast<QFocusEvent*>(event)->reason();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::BackButton && watched->isWidgetType()) {
                goBack(static_cast<QWidget*>(watched));
                return true;
            }
            break;
        case QEvent::Show:
            if (auto* menu = qobject_cast<QMenu*>(watched))
                keepInsideWindow(menu);
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
            if (m_ring && m_ring->target() && watched->isWidgetType() && watched != m_ring.data()) {
                auto* w = static_cast<QWidget*>(watched);
                if (w == m_ring->target() || w->isAncestorOf(m_ring->target()))
                    m_ring->reposition();
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void showRing(QWidget* focus) {
        if (m_ring && (!focus || !keyboard || m_ring->parentWidget() != focus->window())) {
            m_ring->follow(nullptr);
        }
        // A menu or another popup marks its own current item; the ring stays in the windows.
        if (!focus || !keyboard || qobject_cast<FocusRing*>(focus) != nullptr ||
            focus->window()->windowType() == Qt::Popup)
            return;
        m_ring = FocusRing::of(focus->window());
        if (m_ring)
            m_ring->follow(focus);
    }

    bool keyPress(QWidget* receiver, QKeyEvent* key) {
        const int code = key->key();
        if (code != Qt::Key_Shift && code != Qt::Key_Control && code != Qt::Key_Alt && code != Qt::Key_Meta &&
            !keyboard) {
            keyboard = true;
            showRing(focusIn(receiver));
        }
        if (QApplication::activePopupWidget() != nullptr)
            return false;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        QWidget* focus = focusIn(receiver);
        const bool first = receiver == focus || (focus == nullptr && receiver->isWindow());
        if (handleFormKey(receiver, focus, key))
            return true;
        if (first && (code == Qt::Key_Tab || code == Qt::Key_Backtab) && (mods & ~Qt::ShiftModifier) == 0) {
            if (focus != nullptr && wantsTabItself(focus))
                return false;
            return moveFocus(receiver, code == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        }
        if (first && (code == Qt::Key_Return || code == Qt::Key_Enter) && mods == 0) {
            auto* button = qobject_cast<QAbstractButton*>(focus);
            if (button != nullptr && qobject_cast<QCheckBox*>(button) == nullptr &&
                qobject_cast<QRadioButton*>(button) == nullptr && button->isEnabled()) {
                QPointer<QAbstractButton> pressed(button);
                button->click();
                // A menu it opened and closed leaves the focus nowhere: it goes back to the button.
                if (pressed && QApplication::focusWidget() == nullptr && pressed->isVisible()) {
                    pressed->activateWindow();
                    pressed->setFocus(Qt::PopupFocusReason);
                }
                return true;
            }
        }
        if (first && code == Qt::Key_Left && mods == Qt::AltModifier) {
            goBack(receiver);
            return true;
        }
        if (first && focus != nullptr && isArrowKey(code) && mods == 0 && arrowKey(focus, code))
            return true;
        if (first && focus != nullptr &&
            ((code == Qt::Key_Menu && mods == 0) || (code == Qt::Key_F10 && mods == Qt::ShiftModifier)) &&
            openItemMenu(focus))
            return true;
        if (first && code == Qt::Key_Z && mods == Qt::ControlModifier &&
            (focus == nullptr || (!editsText(focus) && !isUndoPending(focus)))) {
            if (SnackBar* snack = undoSnackNear(focus != nullptr ? focus : receiver)) {
                snack->pressAction();
                return true;
            }
        }
        // Escape that nothing on the way up took closes the topmost open sheet, wherever the focus
        // is, as its own dismiss would; in a dialog's own window it is that dialog's to take. Then
        // it ends the page's innermost mode, and only then goes back.
        if (receiver->isWindow() && mods == 0 && code == Qt::Key_Escape) {
            if (QDialog* sheet = openSheetIn(receiver)) {
                sheet->reject();
                return true;
            }
            if (qobject_cast<QDialog*>(receiver) != nullptr)
                return false;
            if (openDialogIn(receiver) == nullptr && endInnermostMode(receiver))
                return true;
            goBack(receiver);
            return true;
        }
        return false;
    }

    bool arrowKey(QWidget* focus, int code) {
        const ArrowPlace place = arrowPlaceOf(focus);
        if (place.state == nullptr || place.item != focus)
            return false;
        const bool across = code == Qt::Key_Left || code == Qt::Key_Right;
        const bool along = code == Qt::Key_Up || code == Qt::Key_Down;
        // In a text field only Up and Down leave it: the other keys move its cursor.
        if (!along && editsText(focus))
            return false;
        if ((across && place.state->keys == ArrowKeys::column) ||
            (along && place.state->keys == ArrowKeys::row))
            return false;
        // At an edge the key is spent all the same: it never leaves the group.
        if (QWidget* target = arrowTarget(place, code)) {
            ensureVisible(target);
            target->setFocus(Qt::TabFocusReason);
            showRing(target);
        }
        return true;
    }

    static bool openItemMenu(QWidget* focus) {
        const ArrowPlace place = arrowPlaceOf(focus);
        if (place.state == nullptr || place.item != focus)
            return false;
        // The item's own "⋮", else the one of the row that holds it (the field of a row).
        QWidget* row = focus;
        while (row->parentWidget() != nullptr && row->parentWidget() != place.group)
            row = row->parentWidget();
        QPointer<QToolButton> more = menuButtonOf(focus);
        if (!more && row != focus)
            more = menuButtonOf(row);
        if (!more)
            return false;
        // After the key. The menu pops up without a loop of its own: one would hold up every
        // caller's wait until it closed.
        QTimer::singleShot(0, more, [more] {
            if (!more)
                return;
            if (QMenu* menu = more->menu()) {
                QPointer<QToolButton> owner = more;
                QObject::connect(
                    menu, &QMenu::aboutToHide, more,
                    [owner] {
                        // The focus goes back to the item the menu was opened from.
                        QTimer::singleShot(0, owner, [owner] {
                            if (owner && QApplication::focusWidget() == nullptr && owner->isVisible())
                                if (QWidget* item = arrowPlaceOf(owner).item)
                                    item->setFocus(Qt::PopupFocusReason);
                        });
                    },
                    Qt::SingleShotConnection);
                menu->popup(more->mapToGlobal(QPoint(0, more->height())));
            } else {
                more->click();
            }
        });
        return true;
    }

    static bool endInnermostMode(QWidget* window);

    bool moveFocus(QWidget* receiver, bool forward) {
        QWidget* focus = focusIn(receiver);
        QWidget* root = focus != nullptr ? openDialogOf(focus) : nullptr;
        if (root == nullptr)
            root = openDialogIn((focus != nullptr ? focus : receiver)->window());
        if (root == nullptr)
            root = (focus != nullptr ? focus : receiver)->window();
        // Shift+Tab from a control inside an item of an arrow group (a row's "⋮") goes back to
        // that item, not past the whole group.
        if (!forward && focus != nullptr)
            if (const ArrowPlace place = arrowPlaceOf(focus);
                place.state != nullptr && place.item != focus && usefulControl(place.item)) {
                ensureVisible(place.item);
                place.item->setFocus(Qt::BacktabFocusReason);
                showRing(place.item);
                return true;
            }
        const QList<QWidget*> order = tabOrder(root);
        if (order.isEmpty())
            return true;
        qsizetype at = focus != nullptr ? order.indexOf(focus) : -1;
        // A focused part of a compound control (the edit of a combo box) counts as the control.
        for (QWidget* w = focus; at < 0 && w != nullptr && w != root; w = w->parentWidget())
            at = order.indexOf(w);
        // An item of a row of choices other than the chosen one counts as its group's stop.
        if (at < 0 && focus != nullptr)
            if (const ArrowPlace place = arrowPlaceOf(focus); place.group != nullptr)
                for (qsizetype i = 0; at < 0 && i < order.size(); ++i)
                    if (place.group->isAncestorOf(order[i]))
                        at = i;
        qsizetype next = 0;
        if (at < 0)
            next = forward ? 0 : order.size() - 1;
        else
            next = (at + (forward ? 1 : order.size() - 1)) % order.size();
        QWidget* target = order[next];
        ensureVisible(target);
        target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        showRing(target);
        return true;
    }

    static void goBack(QWidget* from) {
        QWidget* window = from->window();
        if (openDialogIn(window) != nullptr)
            return;
        QWidget* focus = focusIn(from);
        Router* router = Router::of(focus != nullptr ? focus : from);
        if (router == nullptr || router->view() == nullptr || router->view()->window() != window)
            return;
        runDetached([](QPointer<Router> r) -> QCoro::Task<void> {
            if (r)
                co_await r->back();
        }(router));
    }

    // A menu opened near the window's edge stays inside the window when it fits there.
    static void keepInsideWindow(QMenu* menu) {
        QWidget* owner = menu->parentWidget();
        QWidget* window = owner != nullptr ? owner->window() : QApplication::activeWindow();
        if (window == nullptr || window == menu)
            return;
        const QRect area = window->geometry();
        QRect placed = menu->geometry();
        if (placed.width() <= area.width())
            placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() - placed.width() + 1));
        if (placed.height() <= area.height())
            placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() - placed.height() + 1));
        if (placed != menu->geometry())
            menu->move(placed.topLeft());
    }

    // A key or a press on the page (not in the dialogs its action opened, nor a second press on
    // the busy control) chooses where the focus goes from now on.
    void forgetHanded(QWidget* receiver, std::optional<QPoint> press) {
        if (!m_handedFrom || receiver->window() != m_handedFrom->window() ||
            openDialogOf(receiver) != nullptr || openSheetIn(receiver->window()) != nullptr)
            return;
        if (press && m_handedFrom->rect().contains(m_handedFrom->mapFromGlobal(*press)))
            return;
        m_handedFrom = nullptr;
    }

    // The control that handed the focus on as it was disabled takes it back once enabled again,
    // unless a dialog of its action still holds it; without moving the page.
    void focusBackOnHanded() {
        QPointer<QWidget> control = m_handedFrom;
        if (!control || !control->isEnabled() || !control->isVisible())
            return;
        QWidget* focus = focusIn(control);
        if (focus == control)
            return;
        if (QWidget* dialog = openDialogIn(control->window()); dialog != nullptr && dialog->isVisible())
            return;
        if (openSheetIn(control->window()) != nullptr || QApplication::activePopupWidget() != nullptr)
            return;
        m_handedFrom = nullptr;
        m_quiet = true;
        control->setFocus(Qt::OtherFocusReason);
        m_quiet = false;
        // The page moved meanwhile (its content changed under a slow machine's work): a focus out of
        // view would take the next key unseen, so it comes back into view.
        if (outOfView(control))
            ensureVisible(control);
    }

    static bool outOfView(const QWidget* w) {
        const QRect at = inWindow(w);
        for (const QWidget* a = w->parentWidget(); a != nullptr; a = a->parentWidget())
            if (auto* scroll = qobject_cast<const QAbstractScrollArea*>(a);
                scroll != nullptr && !inWindow(scroll->viewport()).contains(at))
                return true;
        return false;
    }

    // Puts back, once the toolkit's move of the focus is over, where the scroll areas around
    // `widgets` stood before it.
    // Several controls disabled at once hand the focus on several times: each scroll area goes
    // back to where it stood before the first.
    void keepPlaceOfPages(std::initializer_list<QWidget*> widgets) {
        const bool queued = !m_places.isEmpty();
        for (QWidget* w : widgets)
            for (QWidget* a = w->parentWidget(); a != nullptr; a = a->parentWidget())
                if (auto* area = qobject_cast<QAbstractScrollArea*>(a))
                    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                        if (std::none_of(m_places.begin(), m_places.end(),
                                         [bar](const auto& place) { return place.first == bar; }))
                            m_places.append({QPointer<QScrollBar>(bar), bar->value()});
        if (queued || m_places.isEmpty())
            return;
        QTimer::singleShot(0, this, [this] {
            for (const auto& [bar, value] : std::as_const(m_places))
                if (bar)
                    bar->setValue(value);
            m_places.clear();
        });
    }

    QPointer<FocusRing> m_ring;
    Qt::FocusReason m_focusReason = Qt::OtherFocusReason;
    bool m_revealQueued = false;
    bool m_quiet = false; // a move of the focus that brings nothing into view
    // The control last disabled under the focus, and the one the toolkit handed it on to.
    QPointer<QWidget> m_handedFrom;
    QPointer<QWidget> m_handedTo;
    QList<QPair<QPointer<QScrollBar>, int>> m_places; // where the pages go back to
};

DesktopConventions* g_conventions = nullptr;

class EscapeCloser;
QList<QPointer<EscapeCloser>>& escapeClosers();

class EscapeCloser : public QObject {
public:
    EscapeCloser(QWidget* widget, std::function<bool()> close)
        : QObject(widget), m_widget(widget), m_close(std::move(close)) {
        widget->installEventFilter(this);
        escapeClosers().removeAll(nullptr);
        escapeClosers().append(this);
    }

    QWidget* widget() const { return m_widget; }
    bool close() const { return m_close && m_close(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && m_close && m_close())
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_widget;
    std::function<bool()> m_close;
};

QList<QPointer<EscapeCloser>>& escapeClosers() {
    static QList<QPointer<EscapeCloser>> closers;
    return closers;
}

int depthOf(const QWidget* w) {
    int depth = 0;
    for (; w != nullptr; w = w->parentWidget())
        ++depth;
    return depth;
}

} // namespace

// The modes of the shown pages, the innermost first: the first that ends spends the key.
bool DesktopConventions::endInnermostMode(QWidget* window) {
    QList<EscapeCloser*> shown;
    for (const QPointer<EscapeCloser>& closer : std::as_const(escapeClosers()))
        if (closer && closer->widget()->window() == window && closer->widget()->isVisible())
            shown.append(closer);
    std::stable_sort(shown.begin(), shown.end(), [](EscapeCloser* a, EscapeCloser* b) {
        return depthOf(a->widget()) > depthOf(b->widget());
    });
    for (const QPointer<EscapeCloser>& closer : QList<QPointer<EscapeCloser>>(shown.begin(), shown.end()))
        if (closer && closer->close())
            return true;
    return false;
}

void onEscape(QWidget* widget, std::function<bool()> close) {
    new EscapeCloser(widget, std::move(close));
}

void arrowGroup(QWidget* container, ArrowKeys keys) {
    if (ArrowGroupState* state = arrowStateOf(container)) {
        state->keys = keys;
        return;
    }
    new ArrowGroupState(container, keys);
    container->setProperty(kArrowGroupProperty, true);
}

void choiceGroup(QWidget* container) {
    arrowGroup(container, ArrowKeys::grid);
    arrowStateOf(container)->choice = true;
}

QVBoxLayout* arrowColumn(QWidget* container) {
    arrowGroup(container, ArrowKeys::column);
    auto* rows = new QVBoxLayout(container);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    return rows;
}

QWidget* arrowGroupOf(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget())
        if (arrowStateOf(w) != nullptr)
            return const_cast<QWidget*>(w);
    return nullptr;
}

namespace {

class FocusKeeper : public QObject {
public:
    // `now`: the page was just shown; the focus goes to its place at once. `back`: the page shows
    // again, and the focus goes back to `before` wherever the toolkit put it meanwhile.
    FocusKeeper(QWidget* page, QWidget* before, const QString& beforeName, bool now = false,
                bool back = false)
        : QObject(page), m_page(page), m_before(before), m_beforeName(beforeName) {
        setObjectName(QStringLiteral("focus-keeper"));
        // One keeper a page: the newest knows best where the focus was.
        for (QObject* child : page->children())
            if (auto* other = dynamic_cast<FocusKeeper*>(child); other != nullptr && other != this)
                other->deleteLater();
        connect(qApp, &QApplication::focusChanged, this, [this] { settleLater(); });
        // A page built again shows its new controls a moment later: they are looked for a while.
        m_poll = new QTimer(this);
        m_poll->setInterval(50);
        connect(m_poll, &QTimer::timeout, this, [this] {
            if (++m_polls > kPolls)
                m_poll->stop();
            settle();
        });
        // Not during the key that pressed the action: its own dispatch is under way.
        QTimer::singleShot(0, this, [this] {
            qApp->installEventFilter(this);
            m_poll->start();
            settle();
        });
        if (now)
            settle(back);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) {
            m_poll->stop();
            deleteLater(); // the user chose where to go from here
        } else if (event->type() == QEvent::Show && !m_poll->isActive() &&
                   (m_standIn || !m_standInName.isEmpty()) && m_page && watched->isWidgetType() &&
                   m_page->isAncestorOf(static_cast<QWidget*>(watched))) {
            // Content slower than the polls (a long list on a busy machine) still takes the
            // focus from where it waited for it.
            settleLater();
        }
        return false;
    }

private:
    static constexpr int kPolls = 60;

    void settleLater() {
        if (!m_queued) {
            m_queued = true;
            QTimer::singleShot(0, this, [this] {
                m_queued = false;
                settle();
            });
        }
    }

    static bool useful(const QWidget* w) { return usefulControl(w); }
    bool inNavigation(const QWidget* w) const {
        for (const QWidget* a = w; a != nullptr && a != m_page; a = a->parentWidget())
            if (a->property(kNavigationProperty).toBool())
                return true;
        return false;
    }

    // Where the focus waits: the stand-in, or the control a page built again gave its name (and
    // the focus) to.
    bool standingIn(const QWidget* w) const {
        return w != nullptr &&
               (w == m_standIn || (!m_standInName.isEmpty() && w->objectName() == m_standInName));
    }

    // The control that took the name of the one the focus was on.
    QWidget* namesake() const {
        if (m_beforeName.isEmpty())
            return nullptr;
        for (QWidget* w : m_page->findChildren<QWidget*>(m_beforeName))
            if (useful(w))
                return w;
        return nullptr;
    }

    void settle(bool force = false) {
        if (!m_page || !m_page->isVisible() || openDialogIn(m_page->window()) != nullptr ||
            openSheetIn(m_page->window()) != nullptr || QApplication::activePopupWidget() != nullptr)
            return;
        QWidget* focus = focusIn(m_page);
        if (focus != nullptr && focus == m_before && useful(focus))
            return;
        QWidget* target = useful(m_before) ? m_before.data() : namesake();
        // On a control of the page: it stays, unless it was only put there until the control
        // the focus was on came back, or until the page showed its content. The page's
        // navigation is where the toolkit puts it when the control that had it hides (the card
        // that opened the page): the page's content takes it from there.
        if (!force && useful(focus) && m_page->isAncestorOf(focus) && !standingIn(focus) &&
            !(m_before == nullptr && m_beforeName.isEmpty() && inNavigation(focus)))
            return;
        if (!force && target == nullptr && m_polls <= kPolls && m_poll->isActive() &&
            !m_beforeName.isEmpty() && focus == nullptr && m_polls < 4)
            return; // a moment for the page to build it again
        if (target == nullptr) {
            target = startControlOf(m_page);
            m_standIn = target;
            m_standInName = target != nullptr ? target->objectName() : QString();
        }
        if (target == nullptr || target == focus)
            return;
        ensureVisible(target);
        target->setFocus(Qt::OtherFocusReason);
    }

    QPointer<QWidget> m_page;
    QPointer<QWidget> m_before;
    QPointer<QWidget> m_standIn; // where the focus waits for the control it was on
    QString m_standInName;       // its name, for when a page built again gives it to another
    QString m_beforeName;
    QTimer* m_poll = nullptr;
    int m_polls = 0;
    bool m_queued = false;
};

} // namespace

void keepFocusUseful(QWidget* page, QWidget* before) {
    if (page != nullptr)
        new FocusKeeper(page, before, before != nullptr ? before->objectName() : QString());
}

void focusPageStart(QWidget* page) {
    if (page != nullptr)
        new FocusKeeper(page, nullptr, QString(), true);
}

void focusPageAgain(QWidget* page, QWidget* before, const QString& beforeName) {
    if (page != nullptr)
        new FocusKeeper(page, before, beforeName, true, true);
}

void markNavigation(QWidget* navigation) {
    navigation->setProperty(kNavigationProperty, true);
}

void markStart(QWidget* area) {
    area->setProperty(kStartProperty, true);
}

QWidget* startControlOf(QWidget* page) {
    if (page == nullptr)
        return nullptr;
    // Where a control stands: the page's start, its content, its navigation, its app bar.
    const auto rank = [page](const QWidget* w) {
        int r = 0;
        for (const QWidget* a = w; a != nullptr && a != page; a = a->parentWidget()) {
            if (a->objectName() == u"app-bar")
                return 2;
            if (a->property(kNavigationProperty).toBool())
                r = 1;
            else if (r == 0 && a->property(kStartProperty).toBool())
                r = -1;
        }
        return r;
    };
    QWidget* best = nullptr;
    int bestRank = 3;
    for (QWidget* w : tabOrder(page))
        if (usefulControl(w) && qobject_cast<SnackBar*>(w->parentWidget()) == nullptr)
            if (const int r = rank(w); r < bestRank) {
                best = w;
                bestRank = r;
            }
    return best;
}

namespace {
// Where `focus` stands among the controls of `view` in their order on screen; -1 on none of them.
int focusPlaceIn(QWidget* view, QWidget* focus) {
    if (view == nullptr)
        return -1;
    QList<QWidget*> items;
    collectItems(view, items);
    for (QWidget* w = focus; w != nullptr && w != view; w = w->parentWidget())
        if (const qsizetype at = items.indexOf(w); at >= 0)
            return int(at);
    return -1;
}

// The focus in a view built again: see FocusPlace.
void keepFocusInRebuilt(QWidget* view, const QString& name, int place) {
    if (view == nullptr || !view->isVisible())
        return;
    QWidget* target = nullptr;
    if (!name.isEmpty()) {
        // Only a name the new view gives one control says where the focus was.
        QList<QWidget*> named;
        for (QWidget* w : view->findChildren<QWidget*>(name))
            if (usefulControl(w))
                named.append(w);
        if (named.size() == 1)
            target = named.first();
    }
    if (target == nullptr && place >= 0) {
        QList<QWidget*> items;
        collectItems(view, items);
        QWidget* there = items.isEmpty() ? nullptr : items.at(std::min<qsizetype>(place, items.size() - 1));
        if (usefulControl(there))
            target = there;
    }
    QWidget* focus = focusIn(view);
    if (target == nullptr) {
        if (focus != nullptr && view->isAncestorOf(focus) && usefulControl(focus))
            return; // the toolkit moved it onto a control of the new view
        for (QWidget* w : tabOrder(view))
            if (usefulControl(w)) {
                target = w;
                break;
            }
    }
    if (target == nullptr || target == focus)
        return;
    ensureVisible(target);
    target->setFocus(Qt::OtherFocusReason);
}

// A widget just put in a layout of a shown widget shows on the next turn of the event loop; shown
// now, so that the focus can go to it. One hidden on purpose stays hidden.
void showPending(QWidget* w) {
    QWidget* parent = w->parentWidget();
    if (!w->isVisible() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide) && parent != nullptr &&
        parent->isVisible())
        w->show();
}
void showPendingIn(QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget())
            showPending(w);
        else if (QLayout* inner = item->layout())
            showPendingIn(inner);
    }
}
} // namespace

FocusPlace::FocusPlace(QWidget* view) {
    QWidget* focus = view != nullptr ? view->window()->focusWidget() : nullptr;
    if (focus == nullptr || !view->isAncestorOf(focus))
        return;
    m_held = true;
    m_name = focus->objectName();
    m_place = focusPlaceIn(view, focus);
}

void FocusPlace::restoreIn(QWidget* view) const {
    if (!m_held || view == nullptr)
        return;
    showPending(view);
    if (view->layout() != nullptr)
        showPendingIn(view->layout());
    keepFocusInRebuilt(view, m_name, m_place);
}

void RebuildFocus::before(QWidget* oldView) {
    QWidget* focus = oldView != nullptr ? oldView->window()->focusWidget() : QApplication::focusWidget();
    if (m_waiting && focus == m_standIn.data())
        return; // still standing in for the disabled control
    m_waiting = false;
    m_standIn = nullptr;
    m_place = FocusPlace(oldView);
}

void RebuildFocus::after(QWidget* newView) {
    if (!m_place.held() || newView == nullptr)
        return;
    m_place.restoreIn(newView);
    m_waiting = false;
    if (!m_place.name().isEmpty())
        for (QWidget* w : newView->findChildren<QWidget*>(m_place.name()))
            if (w->isVisible() && !w->isEnabled())
                m_waiting = true;
    if (m_waiting && !usefulControl(newView->window()->focusWidget())) {
        // The toolkit moved the focus off the disabled control to wherever its chain led (the back
        // arrow, a container): it waits on a control of the view, else on the page's start, where
        // nothing else takes it away before the control comes back.
        QWidget* standIn = nullptr;
        for (QWidget* w : tabOrder(newView))
            if (usefulControl(w)) {
                standIn = w;
                break;
            }
        if (standIn == nullptr)
            if (Router* router = Router::of(newView);
                router != nullptr && router->topPage() != nullptr && router->topPage()->isAncestorOf(newView))
                standIn = startControlOf(router->topPage());
        if (standIn != nullptr)
            standIn->setFocus(Qt::OtherFocusReason);
    }
    m_standIn = m_waiting ? newView->window()->focusWidget() : nullptr;
    if (!m_waiting)
        m_place = FocusPlace();
}

QList<QWidget*> tabOrder(QWidget* root) {
    QList<QWidget*> out;
    if (root != nullptr)
        collect(root, out);
    // A form's save comes before the other buttons of its row ("Cancel·la" beside it).
    for (qsizetype i = 1; i < out.size(); ++i) {
        QWidget* save = out[i];
        if (!save->property("brevaloFormSave").toBool())
            continue;
        const int middle = save->mapTo(save->window(), QPoint(0, save->height() / 2)).y();
        qsizetype at = i;
        while (at > 0 && qobject_cast<QAbstractButton*>(out[at - 1]) != nullptr &&
               out[at - 1]->parentWidget() == save->parentWidget()) {
            QWidget* before = out[at - 1];
            const int top = before->mapTo(save->window(), QPoint(0, 0)).y();
            if (middle < top || middle > top + before->height())
                break;
            --at;
        }
        if (at != i)
            out.move(i, at);
    }
    return out;
}

void revealFocus(QWidget* focus) {
    if (g_conventions == nullptr)
        return;
    g_conventions->keyboard = true;
    if (focus != nullptr)
        g_conventions->reveal(focus);
}

QWidget* focusHeldFor(QWidget* focus) {
    return g_conventions != nullptr ? g_conventions->heldFor(focus) : focus;
}

bool keyboardInUse() {
    return g_conventions != nullptr && g_conventions->keyboard;
}

void setUndoPending(QWidget* control, bool pending) {
    control->setProperty(kUndoPending, pending);
}

bool isUndoPending(const QWidget* control) {
    return control->property(kUndoPending).toBool();
}

void installDesktopConventions() {
    if (g_conventions != nullptr || qApp == nullptr)
        return;
    g_conventions = new DesktopConventions();
    g_conventions->setParent(qApp);
    qApp->installEventFilter(g_conventions);
}

} // namespace brevalo
