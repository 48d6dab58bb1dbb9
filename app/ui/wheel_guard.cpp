#include "ui/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>

namespace brevalo {

namespace {

// A control whose value a turn of the wheel would step.
bool takesValueFromWheel(const QObject* o) {
    return qobject_cast<const QComboBox*>(o) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(o) != nullptr ||
           (qobject_cast<const QAbstractSlider*>(o) != nullptr &&
            qobject_cast<const QScrollBar*>(o) == nullptr);
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            // A wheel over a control gives it the focus before any filter sees the wheel: such a
            // control takes the focus from a click or Tab only.
            if (takesValueFromWheel(watched)) {
                auto* control = static_cast<QWidget*>(watched);
                if (control->focusPolicy() == Qt::WheelFocus)
                    control->setFocusPolicy(Qt::StrongFocus);
            }
            return false;
        }
        if (event->type() != QEvent::Wheel || !takesValueFromWheel(watched) ||
            static_cast<QWidget*>(watched)->hasFocus())
            return false;
        // Kept from the control and left unaccepted: the toolkit hands a wheel nobody accepted on
        // to the parent, up to the scroll area that scrolls.
        event->ignore();
        return true;
    }
};

WheelGuard* g_wheelGuard = nullptr;

} // namespace

void installWheelGuard() {
    if (g_wheelGuard != nullptr || qApp == nullptr)
        return;
    g_wheelGuard = new WheelGuard(qApp);
    qApp->installEventFilter(g_wheelGuard);
}

} // namespace brevalo
