/*
 * Wraps an undo coroutine in a snack button: the action captures messenger and catalogue when it
 * is built, and each press starts a detached coroutine that reports the outcome.
 */
#include "ui/undo_snack.h"

#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"

#include <QPointer>

namespace brevalo {

namespace {

QCoro::Task<void> runUndo(QPointer<SnackMessenger> messenger, const AppLocalizations* l10n,
                          UndoWithMessage undo) {
    std::optional<QString> message;
    try {
        message = co_await undo();
    } catch (...) {
        message = l10n->commonErrorDetail(friendlyError(FailureRef(std::current_exception()), *l10n));
    }
    // The messenger may have been destroyed while the undo was awaited, so its QPointer is tested
    // after the wait; an undo without a message shows nothing.
    if (message && messenger)
        showSnackOn(messenger, *message);
}

} // namespace

SnackAction undoSnackAction(const QWidget* context, UndoWithMessage undo) {
    QPointer<SnackMessenger> messenger = SnackMessenger::of(context);
    const AppLocalizations* l10n = &AppLocalizations::of(context);
    return SnackAction{QStringLiteral("Desfés"), [messenger, l10n, undo = std::move(undo)] {
                           runDetached(runUndo(messenger, l10n, undo));
                       }};
}

} // namespace brevalo
