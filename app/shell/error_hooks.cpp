/*
 * Catches exceptions that escape from event handlers, reports them with the event type and the
 * receiver's class, and lets the event loop go on. The type also decides whether the failure is
 * reported as a "gesture" or under "widgets".
 */
#include "shell/error_hooks.h"

#include <QEvent>

namespace brevalo {

namespace {

bool isInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Wheel:
    case QEvent::MetaCall: // queued slots: clicks reach handlers through these too
        return true;
    default:
        return false;
    }
}

} // namespace

BrevaloApplication::BrevaloApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool BrevaloApplication::notify(QObject* receiver, QEvent* event) {
    // Taken before delivery, so the report does not depend on the event once a handler has had it.
    const QEvent::Type type = event->type();
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const bool gesture = isInputEvent(type);
        const QString context = QStringLiteral("%1 a %2").arg(int(type)).arg(
            receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QStringLiteral("?"));
        reportFrameworkFailure(std::current_exception(),
                               gesture ? QStringLiteral("gesture") : QStringLiteral("widgets"), context,
                               gesture);
        // The event counts as handled; letting the exception travel on through Qt's event loop
        // would end the process.
        return true;
    }
}

} // namespace brevalo
