#pragma once

#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <functional>

namespace brevalo::test {

// A pointer at one place of a window, as a mouse is: each press goes to whatever stands under that
// place at that instant, not to a widget the test chose.
struct Pointer {
    QWidget* window;
    QPoint at; // in `window`

    // The widget a press at the place reaches now.
    QWidget* under() const {
        QWidget* w = window->childAt(at);
        return w != nullptr ? w : window;
    }
    // The widget now under the place, or its nearest ancestor of type W.
    template <class W> W* underAs() const {
        for (QWidget* w = under(); w != nullptr; w = w->parentWidget())
            if (auto* typed = qobject_cast<W*>(w))
                return typed;
        return nullptr;
    }

    // Moves the pointer there (the widgets under it see it come in).
    void moveThere() const { QTest::mouseMove(window, at); }

    // A click: press and release on what is under the place.
    void click() const {
        moveThere();
        QPointer<QWidget> target = under();
        const QPoint local = target->mapFrom(window, at);
        QTest::mousePress(target, Qt::LeftButton, Qt::KeyboardModifiers(), local);
        if (target)
            QTest::mouseRelease(target, Qt::LeftButton, Qt::KeyboardModifiers(), local);
    }

    // The second half of a double click: a press and the double click on what is under the place
    // now, then the release.
    void secondPress() const {
        QPointer<QWidget> target = under();
        const QPoint local = target->mapFrom(window, at);
        QTest::mousePress(target, Qt::LeftButton, Qt::KeyboardModifiers(), local);
        if (target)
            QTest::mouseDClick(target, Qt::LeftButton, Qt::KeyboardModifiers(), local);
        if (target)
            QTest::mouseRelease(target, Qt::LeftButton, Qt::KeyboardModifiers(), local);
    }
};

// The place of `w`'s centre in its window.
inline Pointer pointerOn(QWidget* w) {
    return Pointer{w->window(), w->mapTo(w->window(), w->rect().center())};
}
// The place just inside `w`'s top edge, in the middle: where a control that moved down by a few
// pixels is no longer under it.
inline Pointer pointerNearTopOf(QWidget* w) {
    return Pointer{w->window(), w->mapTo(w->window(), QPoint(w->width() / 2, 4))};
}

// Lets the program go on answering for as long as the second press of a double click could still
// follow the first (half the system's interval counted from now), or until `moved` holds: a test
// that then presses again presses where a quick hand would.
inline void withinDoubleClick(const std::function<bool()>& moved) {
    QElapsedTimer since;
    since.start();
    const int half = QApplication::doubleClickInterval() / 2;
    pumpUntil([&] { return moved() || since.elapsed() >= half; });
}

} // namespace brevalo::test
