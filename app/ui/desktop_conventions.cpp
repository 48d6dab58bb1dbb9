#include "ui/desktop_conventions.h"

#include "ui/dialog_host.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/widgets/focus_ring.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>

#include <algorithm>

namespace brevalo {

namespace {

bool takesTabFocus(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() &&
           w->focusProxy() == nullptr && qobject_cast<const QScrollArea*>(w) == nullptr &&
           qobject_cast<const FocusRing*>(w) == nullptr;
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

void collect(QWidget* parent, QList<QWidget*>& out) {
    QList<QWidget*> children;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w != nullptr && !w->isWindow() && w->isVisible() && !isDialogHost(w))
            children.append(w);
    }
    sortReadingOrder(children);
    for (QWidget* w : children) {
        if (takesTabFocus(w))
            out.append(w);
        if (!isCompound(w))
            collect(w, out);
    }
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

void ensureVisible(QWidget* w) {
    for (QWidget* a = w->parentWidget(); a != nullptr; a = a->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(a);
            scroll != nullptr && scroll->widget() != nullptr && scroll->widget()->isAncestorOf(w))
            scroll->ensureWidgetVisible(w, 16, 16);
}

class DesktopConventions : public QObject {
public:
    DesktopConventions() {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { showRing(now); });
    }

    bool keyboard = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (watched->isWidgetType())
                return keyPress(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
            break;
        case QEvent::MouseButtonPress:
            if (keyboard) {
                keyboard = false;
                showRing(nullptr);
            }
            if (static_cast<QMouseEvent*>(event)->button() == Qt::BackButton && watched->isWidgetType())
                return true;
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
        if (first && (code == Qt::Key_Tab || code == Qt::Key_Backtab) && (mods & ~Qt::ShiftModifier) == 0) {
            if (focus != nullptr && wantsTabItself(focus))
                return false;
            return moveFocus(receiver, code == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        }
        if (first && (code == Qt::Key_Return || code == Qt::Key_Enter) && mods == 0) {
            auto* button = qobject_cast<QAbstractButton*>(focus);
            if (button != nullptr && qobject_cast<QCheckBox*>(button) == nullptr &&
                qobject_cast<QRadioButton*>(button) == nullptr && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        if (first && code == Qt::Key_Left && mods == Qt::AltModifier) {
            goBack(receiver);
            return true;
        }
        // Escape that nothing on the way up took closes the topmost open sheet, wherever the focus
        // is, as its own dismiss would; in a dialog's own window it is that dialog's to take.
        if (receiver->isWindow() && mods == 0 && code == Qt::Key_Escape) {
            if (QDialog* sheet = openSheetIn(receiver)) {
                sheet->reject();
                return true;
            }
            if (qobject_cast<QDialog*>(receiver) != nullptr)
                return false;
        }
        // Escape and Backspace go back only when nothing on the way up took them.
        if (receiver->isWindow() && mods == 0 && (code == Qt::Key_Escape || code == Qt::Key_Backspace)) {
            goBack(receiver);
            return true;
        }
        return false;
    }

    bool moveFocus(QWidget* receiver, bool forward) {
        QWidget* focus = focusIn(receiver);
        QWidget* root = focus != nullptr ? openDialogOf(focus) : nullptr;
        if (root == nullptr)
            root = openDialogIn((focus != nullptr ? focus : receiver)->window());
        if (root == nullptr)
            root = (focus != nullptr ? focus : receiver)->window();
        const QList<QWidget*> order = tabOrder(root);
        if (order.isEmpty())
            return true;
        qsizetype at = focus != nullptr ? order.indexOf(focus) : -1;
        // A focused part of a compound control (the edit of a combo box) counts as the control.
        for (QWidget* w = focus; at < 0 && w != nullptr && w != root; w = w->parentWidget())
            at = order.indexOf(w);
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

    QPointer<FocusRing> m_ring;
};

DesktopConventions* g_conventions = nullptr;

class EscapeCloser : public QObject {
public:
    EscapeCloser(QWidget* widget, std::function<bool()> close) : QObject(widget), m_close(std::move(close)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && m_close && m_close())
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> m_close;
};

} // namespace

void onEscape(QWidget* widget, std::function<bool()> close) {
    new EscapeCloser(widget, std::move(close));
}

QList<QWidget*> tabOrder(QWidget* root) {
    QList<QWidget*> out;
    if (root != nullptr)
        collect(root, out);
    return out;
}

bool keyboardInUse() {
    return g_conventions != nullptr && g_conventions->keyboard;
}

void installDesktopConventions() {
    if (g_conventions != nullptr || qApp == nullptr)
        return;
    g_conventions = new DesktopConventions();
    g_conventions->setParent(qApp);
    qApp->installEventFilter(g_conventions);
}

} // namespace brevalo
