/*
 * Swaps the placeholder views of a stacked page, building a new one only when the state's name
 * differs, so repeated calls leave the view alone.
 */
#include "ui/widgets/body_states.h"

#include "ui/widgets/empty_state.h"

#include <QStackedWidget>

namespace brevalo {

void replaceStateView(QStackedWidget* stack, QPointer<QWidget>& shown, QWidget* view) {
    if (shown) {
        shown->hide();
        // Deferred, so that a view can be replaced from inside one of its own signal handlers.
        shown->deleteLater();
    }
    shown = view;
    stack->addWidget(view);
    stack->setCurrentWidget(view);
}

void showNoTermState(bool termsRead, const QString& shown,
                     const std::function<void(const QString& state, QWidget* view)>& show) {
    if (!termsRead) {
        if (shown != u"loading")
            show(QStringLiteral("loading"), new AsyncValueView());
    } else if (shown != u"noTerm") {
        show(QStringLiteral("noTerm"),
             new EmptyState(QStringLiteral("event_busy"), QStringLiteral("No hi ha cap trimestre")));
    }
}

} // namespace brevalo
