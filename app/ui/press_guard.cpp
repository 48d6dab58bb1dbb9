#include "ui/press_guard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyleHints>
#include <QTextEdit>
#include <QWindow>

namespace brevalo {

namespace {

constexpr const char* kPressesRepeat = "brevaloPressesRepeat";

// The control a press on `w` goes to, and whether it takes the second press of a double click as a
// press of its own: the nearest of `w`'s ancestors that says so, or is a control, decides. A part of
// it that came under the pointer between the presses (a card's label as the card swells, a badge
// shown) is the same control.
struct PressOwner {
    const QWidget* control = nullptr;
    bool takesBoth = false;
};
PressOwner ownerOf(const QWidget* w) {
    for (; w != nullptr; w = w->parentWidget()) {
        if (const QVariant marked = w->property(kPressesRepeat); marked.isValid())
            return {w, marked.toBool()};
        if (qobject_cast<const QLineEdit*>(w) != nullptr || qobject_cast<const QTextEdit*>(w) != nullptr ||
            qobject_cast<const QPlainTextEdit*>(w) != nullptr ||
            qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
            qobject_cast<const QAbstractSlider*>(w) != nullptr)
            return {w, true};
        if (qobject_cast<const QAbstractButton*>(w) != nullptr ||
            qobject_cast<const QAbstractItemView*>(w) != nullptr || w->isWindow())
            return {w, false};
    }
    return {};
}

// The row or cell of an item view under the pointer, for a press on the view's viewport: the view
// stays the same widget while its items scroll or change under the pointer.
QPersistentModelIndex itemUnder(QWidget* target, QPoint global) {
    auto* view = qobject_cast<QAbstractItemView*>(target->parentWidget());
    if (view == nullptr || view->viewport() != target)
        return {};
    return QPersistentModelIndex(view->indexAt(target->mapFromGlobal(global)));
}

// The widget a window's press goes to, picked as the toolkit picks it. Null where another rule
// picks it (an open popup, a widget holding the mouse): such a press is judged where it lands.
QWidget* receiverIn(QWindow* window, const QMouseEvent* mouse) {
    if (QApplication::activePopupWidget() != nullptr || QWidget::mouseGrabber() != nullptr)
        return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window) {
            QWidget* child = top->childAt(mouse->position().toPoint());
            return child != nullptr ? child : top;
        }
    return nullptr;
}

class PressGuard : public QObject {
public:
    using QObject::QObject;

protected:
    // A press is judged on its way into the window, before the widget under the pointer takes it
    // (or the focus); presses sent to a widget directly are judged there.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
             type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) ||
            !event->spontaneous())
            return false;
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (type == QEvent::MouseMove)
            return m_dropped.testAnyFlags(mouse->buttons());
        if (type == QEvent::MouseButtonRelease) {
            if (!m_dropped.testFlag(mouse->button()))
                return false;
            m_dropped.setFlag(mouse->button(), false);
            return true;
        }
        const Qt::MouseButton button = mouse->button();
        if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton)
            return false;
        QWidget* target = nullptr;
        if (watched->isWidgetType())
            target = static_cast<QWidget*>(watched);
        else if (watched->isWindowType())
            target = receiverIn(static_cast<QWindow*>(watched), mouse);
        return target != nullptr && drop(target, mouse);
    }

private:
    struct Press {
        QPointer<const QWidget> target; // the control the first press went to
        QPersistentModelIndex item;
        QPoint global;
        quint64 time = 0;
        Qt::MouseButton button = Qt::NoButton;
    };

    bool drop(QWidget* target, const QMouseEvent* mouse) {
        const quint64 time = mouse->timestamp();
        const Qt::MouseButton button = mouse->button();
        // The toolkit's second press of a double click comes as a press and then a double click
        // with the same time: one press, judged once (on its way in or where it lands).
        if (m_judged && m_judgedTime == time && m_judgedButton == button)
            return m_judgedDrop;
        const QPoint global = mouse->globalPosition().toPoint();
        const QStyleHints* hints = QGuiApplication::styleHints();
        const int distance = qMax(hints->mouseDoubleClickDistance(), hints->startDragDistance());
        const QPoint moved = global - m_first.global;
        const bool again = m_first.button == button && time >= m_first.time &&
                           time - m_first.time < quint64(qMax(0, hints->mouseDoubleClickInterval())) &&
                           qAbs(moved.x()) <= distance && qAbs(moved.y()) <= distance;
        bool dropIt = false;
        if (!again) {
            m_first = Press{ownerOf(target).control, itemUnder(target, global), global, time, button};
        } else {
            const PressOwner owner = ownerOf(target);
            const bool same = m_first.target == owner.control && itemUnder(target, global) == m_first.item;
            dropIt = !same || !owner.takesBoth;
            // A third press in quick succession is judged against the same first one.
            m_first.time = time;
        }
        m_judged = true;
        m_judgedTime = time;
        m_judgedButton = button;
        m_judgedDrop = dropIt;
        m_dropped.setFlag(button, dropIt);
        return dropIt;
    }

    Press m_first;
    bool m_judged = false;
    quint64 m_judgedTime = 0;
    Qt::MouseButton m_judgedButton = Qt::NoButton;
    bool m_judgedDrop = false;
    // Buttons whose press was dropped: their release and drag go with it.
    Qt::MouseButtons m_dropped;
};

PressGuard* g_guard = nullptr;

} // namespace

void installPressGuard() {
    if (g_guard != nullptr || qApp == nullptr)
        return;
    g_guard = new PressGuard(qApp);
    qApp->installEventFilter(g_guard);
}

void pressesRepeat(QWidget* control, bool repeat) {
    control->setProperty(kPressesRepeat, repeat);
}

} // namespace brevalo
