#pragma once

// A mouse over a window, as a hand moves it: presses and releases at one place of the window,
// through the window system's way in, so that the toolkit finds the widget under the pointer
// itself and makes a double click of two quick presses, with their times as a hand gives them
// whatever the time the program took to answer between them; and its wheel, turned there.

#include "support/wait.h"

#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// The window system's way in for a wheel, which the toolkit's test library does not offer; the
// toolkit exports it for its platform plugins.
class QWindowSystemInterface {
public:
    static bool handleWheelEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                 QPoint pixelDelta, QPoint angleDelta, Qt::KeyboardModifiers mods,
                                 Qt::ScrollPhase phase, Qt::MouseEventSource source);
};

namespace brevalo::test {

class RealMouse {
public:
    // Well inside the double-click time of every desktop, and well past it.
    static constexpr int kQuick = 100;
    static constexpr int kApart = 2000;

    explicit RealMouse(QWidget* window) : m_window(window) {}

    // The place of the window at the middle of `w`.
    static QPoint centreOf(const QWidget* w) { return w->mapTo(w->window(), w->rect().center()); }
    // What a press at `at` would land on now.
    QWidget* under(QPoint at) const { return m_window->childAt(at); }

    // A press and its release at `at`, `after` ms after the last press. Nothing runs between them,
    // as for a hand's quick click: a slow answer to the press is no long press.
    void click(QPoint at, int after = kApart) {
        press(at, after, false);
        release(at);
    }
    // Two clicks at `at`; `between` runs after the first (to wait until the program answered it),
    // and the second press comes `gap` ms after the first by the mouse's clock.
    template <class Between> void doubleClick(QPoint at, Between between, int gap = kQuick) {
        click(at);
        between();
        click(at, gap);
    }
    // `after` counts from this mouse's last press; a press long after it comes after whatever was
    // sent since, by this mouse or the toolkit's own test events.
    void press(QPoint at, int after = kApart, bool thenRun = true) {
        m_lastPress =
            m_lastPress >= 0 && after < kApart ? m_lastPress + after : QTest::lastMouseTimestamp + after;
        send(at, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, m_lastPress);
        send(at, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, m_lastPress, thenRun);
    }
    void release(QPoint at) {
        send(at, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, m_lastPress + 1);
        // As the toolkit's own test clicks do: what is sent next is no double click of this one.
        QTest::lastMouseTimestamp = std::max(QTest::lastMouseTimestamp, m_lastPress + kApart);
    }
    // The pointer moves to `at` and the wheel turns `notches` steps there (more than none away from
    // the hand: up), as a mouse's wheel without a touchpad's phases; what it does has run on return.
    void wheel(QPoint at, int notches) {
        QTest::lastMouseTimestamp += 1;
        send(at, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, QTest::lastMouseTimestamp);
        QWindow* window = m_window ? m_window->windowHandle() : nullptr;
        if (window == nullptr)
            return;
        ::QWindowSystemInterface::handleWheelEvent(window, QPointF(at), window->mapToGlobal(QPointF(at)),
                                                   QPoint(), QPoint(0, 120 * notches), Qt::NoModifier,
                                                   Qt::NoScrollPhase, Qt::MouseEventNotSynthesized);
        QCoreApplication::processEvents();
    }
    // The pointer goes on into another window (a menu's, which closes under it): what it sends from
    // now on goes there, at `at` of that window.
    void into(QWidget* window) { m_window = window; }
    // The place of `w`'s window under the same point of the screen as `at` of this mouse's window.
    QPoint sameSpotIn(QWidget* w, QPoint at) const {
        return m_window ? w->window()->mapFromGlobal(m_window->mapToGlobal(at)) : at;
    }

private:
    void send(QPoint at, Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type, int time,
              bool thenRun = true) {
        QWindow* window = m_window ? m_window->windowHandle() : nullptr;
        if (window == nullptr)
            return;
        qt_handleMouseEvent(window, QPointF(at), window->mapToGlobal(QPointF(at)), state, button, type,
                            Qt::NoModifier, time);
        if (thenRun)
            QCoreApplication::processEvents();
    }

    int m_lastPress = -1;
    QPointer<QWidget> m_window;
};

} // namespace brevalo::test
