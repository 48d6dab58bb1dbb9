#pragma once

#include "support/wait.h"

#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace brevalo::test {

// Clicks `widget` as a pointer would, once it has a size: a frame shown a moment ago may still be
// half laid out, and a click on a button of zero width lands nowhere.
inline void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::KeyboardModifiers(), QPoint pos = QPoint()) {
    QPointer<QWidget> target(widget);
    pumpUntil(
        [&] { return !target || (pos.isNull() ? !target->rect().isEmpty() : target->rect().contains(pos)); });
    if (!target) {
        ADD_FAILURE() << "the widget to click went away before it was laid out";
        return;
    }
    QTest::mouseClick(target, button, modifiers, pos);
}

} // namespace brevalo::test
