#pragma once

// Walking a window with the keyboard only: what Tab reaches, and what a pointer can use that Tab
// never reaches.

#include "support/wait.h"
#include "ui/desktop_conventions.h"
#include "ui/widgets/expandable_section.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace brevalo::test {

// Shows `window` at `size` and gives it the keyboard, as a desktop does with a window it opens.
inline void showWithKeyboard(QWidget* window, QSize size) {
    window->resize(size);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
}

// The controls Tab visits from the window's focus until it comes back to one it has seen (or
// stops moving, as a text box that takes Tab as text would make it).
inline QList<QWidget*> tabCycle(QWidget* window, int limit = 600) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    pumpUntil([&] { return QApplication::activeWindow() == window; });
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window)
        QTest::keyClick(window, Qt::Key_Tab);
    QList<QWidget*> seen;
    for (int i = 0; i < limit; ++i) {
        QWidget* now = QApplication::focusWidget();
        if (!now || seen.contains(now))
            break;
        seen << now;
        QTest::keyClick(now, Qt::Key_Tab);
    }
    return seen;
}

// Whether a pointer user can act on `w`: the standard controls, and custom ones that show a
// pointing hand.
inline bool isPointerControl(QWidget* w) {
    if (auto* text = qobject_cast<QPlainTextEdit*>(w))
        return !text->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return !text->isReadOnly();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return !line->isReadOnly() && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) &&
               !qobject_cast<QComboBox*>(w->parentWidget());
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w) ||
           qobject_cast<QAbstractItemView*>(w) ||
           (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
}

// A control by its object name, or by its class under the nearest named parent.
inline QString describe(QWidget* w) {
    if (!w->objectName().isEmpty())
        return w->objectName();
    QString name = QString::fromLatin1(w->metaObject()->className());
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            return name + QStringLiteral(" in ") + p->objectName();
    return name;
}

// The shown, enabled controls of `root` that Tab never reached, by object name (class name when
// they have none).
inline QStringList unreachableControls(QWidget* root, const QList<QWidget*>& reached) {
    QStringList missing;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root->window()) || !w->isEnabled() || !isPointerControl(w))
            continue;
        // A control inside a scroll area's scroll bars is reached by the area itself.
        if (qobject_cast<QAbstractSlider*>(w) &&
            qobject_cast<QAbstractScrollArea*>(w->parentWidget() ? w->parentWidget()->parentWidget()
                                                                 : nullptr))
            continue;
        // A section's header answers a click as its chevron does, and Tab reaches the chevron.
        if (auto* section = qobject_cast<ExpandableSection*>(w->parentWidget());
            section && w != section->toggleButton())
            continue;
        QWidget* target = w;
        while (target->focusProxy())
            target = target->focusProxy();
        // An arrow group is one Tab stop; the arrow keys and the menu key reach the rest.
        if (QWidget* group = arrowGroupOf(target);
            group != nullptr && std::any_of(reached.begin(), reached.end(),
                                            [group](QWidget* r) { return group->isAncestorOf(r); }))
            continue;
        if (!reached.contains(target))
            missing << describe(w);
    }
    return missing;
}

// The object name of the control with the focus; empty when none has it.
inline QString focusName() {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// A key pressed where the focus is (on `root` when nothing has it), and what it posted delivered.
inline void press(QWidget* root, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : root, Qt::Key(key), mods);
    deliverPosted();
}

// Presses Tab until a control whose name is `name` (or starts with it, when `prefix`) has the focus;
// false when Tab never reaches one.
inline bool tabTo(QWidget* root, const QString& name, bool prefix = false, int limit = 200) {
    const auto there = [&] { return prefix ? focusName().startsWith(name) : focusName() == name; };
    for (int i = 0; i < limit && !there(); ++i)
        press(root, Qt::Key_Tab);
    return there();
}

// The first shown widget named `name` inside `box`, or null.
template <class T = QWidget> T* shownIn(QWidget* box, const QString& name) {
    for (T* w : box->findChildren<T*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// The first shown widget named `name` in any window of the program, or null.
template <class T = QWidget> T* shownNamed(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (T* w = shownIn<T>(top, name))
            return w;
    return nullptr;
}

// Waits until a widget named `name` is on screen; answers it.
template <class T = QWidget> T* waitShownNamed(const QString& name) {
    T* found = nullptr;
    pumpUntil([&] { return (found = shownNamed<T>(name)) != nullptr; });
    return found;
}

} // namespace brevalo::test
