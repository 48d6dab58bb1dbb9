#include "ui/window_close.h"

#include "ui/error_reporting.h"
#include "ui/router.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace brevalo {

namespace {

class CloseAsker : public QObject {
public:
    explicit CloseAsker(QWidget* window) : QObject(window), m_window(window) {
        setObjectName(QStringLiteral("close-asker"));
        window->installEventFilter(this);
        // The desktop session is ending: nobody is there to answer, and the session must not wait.
        connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { m_sessionEnding = true; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window || event->type() != QEvent::Close)
            return false;
        // Only the desktop's close (the teacher's) arrives spontaneous; one the program makes
        // (quit, a signal's handler, closing every window) goes through at once.
        if (m_letGo || m_sessionEnding || !event->spontaneous())
            return false;
        Router* router = Router::of(m_window);
        if (router == nullptr || router->view() == nullptr || router->view()->window() != m_window ||
            !router->topPageAsks())
            return false;
        event->ignore();
        if (!m_asking) {
            m_asking = true;
            // Asked once this close is over: a page with nothing to lose answers at once, and a
            // close made while this one is still under way would be dropped.
            QTimer::singleShot(0, this, [this, r = QPointer<Router>(router)] { runDetached(ask(this, r)); });
        }
        return true;
    }

private:
    static QCoro::Task<void> ask(QPointer<CloseAsker> self, QPointer<Router> router) {
        const bool leave = router ? co_await router->askTopPage() : true;
        if (!self)
            co_return;
        self->m_asking = false;
        if (!leave || !self->m_window)
            co_return;
        self->m_letGo = true;
        self->m_window->close();
        if (self)
            self->m_letGo = false;
    }

    QPointer<QWidget> m_window;
    bool m_asking = false;
    bool m_letGo = false;
    bool m_sessionEnding = false;
};

} // namespace

void askBeforeClosing(QWidget* window) {
    if (window != nullptr &&
        window->findChild<QObject*>(QStringLiteral("close-asker"), Qt::FindDirectChildrenOnly) == nullptr)
        new CloseAsker(window);
}

} // namespace brevalo
