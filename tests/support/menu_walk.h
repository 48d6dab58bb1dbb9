#pragma once

// Walking a popup menu with the arrow keys, whichever way it opens: in its own event loop (a
// tool button's menu, QMenu::exec) or left open (QMenu::popup).

#include "support/wait.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace brevalo::test {

struct MenuWalk {
    QString menu;        // the object name of the menu that opened; empty when none did
    QStringList active;  // the active entry after each key
    QString triggered;   // the entry the last key triggered, if it was Return
    bool closed = false; // no popup was left open afterwards
};

// Calls `open`, then presses `keys` in the menu that it opens, one by one, and closes the menu with
// Escape unless the last key was Return.
inline MenuWalk walkMenu(const std::function<void()>& open,
                         const QList<Qt::Key>& keys = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
    MenuWalk walk;
    bool done = false;
    QTimer driver;
    driver.setInterval(1);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (done || menu == nullptr || !menu->isVisible())
            return;
        done = true;
        driver.stop();
        walk.menu = menu->objectName().isEmpty() ? QStringLiteral("(menu)") : menu->objectName();
        QPointer<QMenu> guard(menu);
        for (const Qt::Key key : keys) {
            if (!guard)
                break;
            QAction* before = key == Qt::Key_Return ? guard->activeAction() : nullptr;
            QTest::keyClick(guard, key);
            if (key == Qt::Key_Return) {
                walk.triggered = before ? before->text() : QString();
                break;
            }
            walk.active << (guard && guard->activeAction() ? guard->activeAction()->text() : QString());
        }
        if (guard && guard->isVisible() && (keys.isEmpty() || keys.last() != Qt::Key_Return))
            QTest::keyClick(guard, Qt::Key_Escape);
    });
    driver.start();
    const QPointer<QWidget> window = QApplication::activeWindow();
    open();
    pumpUntil([&] { return done; }, 10000);
    driver.stop();
    walk.closed = pumpUntil([] { return QApplication::activePopupWidget() == nullptr; });
    // Offscreen no window manager gives the window its activation back once the popup is gone;
    // on a loaded machine it can be left with none, and then no widget has the focus. The popup's
    // going is told by the window system later than it hides: this waits for a shown window to
    // hold the keyboard, asking for the window's activation until one does.
    if (walk.closed && window)
        pumpUntil(
            [&] {
                if (!window || !window->isVisible())
                    return true;
                const QWindow* focus = QGuiApplication::focusWindow();
                if (focus != nullptr && focus->isVisible())
                    return true;
                window->activateWindow();
                return false;
            },
            5000);
    return walk;
}

} // namespace brevalo::test
