/*
 * Tells the user how an action went: snacks that replace one another, a yes/no dialog, and
 * failures that are logged and then shown. tryOn awaits an action and passes its exception to
 * showErrorOn; both kinds of undo take that same path, started from the snack's button. A page can
 * close while a coroutine is suspended, so messengers and widgets needed after an await are held
 * in QPointers and tested again. The catalogue is held by plain reference or pointer and has to
 * outlive those tasks. The screen-reader override and the route pusher are shared by the whole
 * process.
 */
#include "ui/feedback.h"

#include "base/error_log.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/error_reporting.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/edit_dialog_frame.h"
#include "ui/widgets/screen_parts.h"

#include <QAccessible>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace brevalo {

namespace {

std::optional<bool> g_screenReaderOverride;
RoutePusher g_routePusher;

} // namespace

bool screenReaderActive(const QWidget* context) {
    // Tested before the override, so a null context answers false even when a test forces the
    // state to true.
    if (context == nullptr)
        return false;
    if (g_screenReaderOverride)
        return *g_screenReaderOverride;
    return QAccessible::isActive();
}

void setScreenReaderOverride(std::optional<bool> active) {
    g_screenReaderOverride = active;
}

bool snackPersists(const SnackMessenger* messenger, bool hasAction) {
    return hasAction && messenger != nullptr && screenReaderActive(messenger->host());
}

SnackMessenger* messengerOf(const QWidget* context) {
    // The result can still be null, when neither the context nor the app has a messenger;
    // showSnackOn then shows nothing.
    SnackMessenger* nearest = SnackMessenger::of(context);
    return nearest != nullptr ? nearest : appMessenger();
}

void showSnackOn(SnackMessenger* messenger, const QString& text, std::optional<SnackAction> action) {
    if (messenger == nullptr)
        return;
    // Worked out before the action is moved into show, while it still tells whether there is one.
    const bool persists = snackPersists(messenger, action.has_value());
    // Has to come before show: the other way round it would take the new snack away too.
    messenger->removeAll();
    messenger->show(text, std::move(action), persists);
}

void showSnack(const QWidget* context, const QString& text, std::optional<SnackAction> action) {
    showSnackOn(SnackMessenger::of(context), text, std::move(action));
}

QCoro::Task<bool> confirmDialog(QWidget* context, QString confirmLabel, QString title, bool destructive,
                                std::optional<QString> message) {
    // The parent window owns the dialog and may destroy it during the await below, which the
    // QPointer then reveals.
    QPointer<QDialog> dialog = new QDialog(context != nullptr ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("confirm-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QVBoxLayout* layout =
        editDialogFrame(dialog, title,
                        {.titleName = QStringLiteral("confirm-title"), .body = EditDialogLook::Body::none})
            .outer;
    layout->addWidget(textLabel(message.value_or(QStringLiteral("Aquesta acció no es pot desfer.")),
                                {.color = &ColorScheme::onSurfaceVariant}, dialog,
                                QStringLiteral("confirm-message")));

    QHBoxLayout* buttons = dialogButtonRow(layout);
    auto* cancel = pushButton(QStringLiteral("Cancel·la"), {.kind = ButtonKind::text}, dialog,
                              QStringLiteral("confirm-cancel"));
    cancel->setAutoDefault(false);
    auto* confirm =
        pushButton(confirmLabel, {.kind = destructive ? ButtonKind::destructive : ButtonKind::filled}, dialog,
                   QStringLiteral("confirm-ok"));
    confirm->setAutoDefault(false);
    // Enter confirms; a destructive question starts on "Cancel·la", so a stray Enter keeps the data.
    confirm->setDefault(true);
    QWidget* first = destructive ? static_cast<QWidget*>(cancel) : confirm;
    first->setFocus();
    // openDialog reads this before it hosts the dialog and prefers it to the focus set above,
    // which the move into the window can lose.
    dialog->setProperty("brevaloInitialFocus", QVariant::fromValue(static_cast<QObject*>(first)));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setMinimumWidth(360);
    dialog->setMaximumWidth(560);

    // Going away with its window before it was answered counts as no.
    const int result = co_await openDialog(dialog);
    const bool confirmed = result == QDialog::Accepted;
    // Null when the window took the dialog with it. Otherwise it is deleted later, not at once,
    // because this coroutine may be resuming from inside the dialog's own finished signal.
    if (dialog)
        dialog->deleteLater();
    co_return confirmed;
}

void showErrorOn(SnackMessenger* messenger, const AppLocalizations& l10n, std::exception_ptr error,
                 const std::optional<QString>& stackTrace, bool undo) {
    const FailureRef failure(error);
    // Recorded before the messenger is tested, so a failure whose page has already closed still
    // reaches the log.
    ErrorLog::instance().record(failure, stackTrace,
                                undo ? QStringLiteral("desfer") : QStringLiteral("acció"));
    if (messenger == nullptr)
        return;
    const QString friendly = friendlyError(failure, l10n);
    showSnackOn(messenger, undo ? l10n.commonUndoFailed(friendly) : l10n.commonErrorDetail(friendly));
}

QCoro::Task<bool> tryOn(QPointer<SnackMessenger> messenger, const AppLocalizations& l10n, AsyncAction action,
                        bool undo) {
    std::exception_ptr failure;
    try {
        // The function object is a parameter, so it lives in this coroutine's frame until the end.
        // A lambda coroutine reaches its captures through that object and would lose them if it
        // went earlier.
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    showErrorOn(messenger.data(), l10n, failure, std::nullopt, undo);
    co_return false;
}

SnackAction undoActionOn(QPointer<SnackMessenger> messenger, const AppLocalizations& l10n,
                         AsyncAction undoCallback) {
    // A pointer, because capturing the reference by value would copy the catalogue itself into the
    // action.
    const AppLocalizations* catalogue = &l10n;
    return SnackAction{
        QStringLiteral("Desfés"), [messenger, catalogue, undoCallback = std::move(undoCallback)] {
            // The task runs on by itself; its outcome is reported by tryOn.
            [](QPointer<SnackMessenger> m, const AppLocalizations* c, AsyncAction undo) -> QCoro::Task<void> {
                // Everything comes in as a parameter, which the coroutine frame copies. The lambda
                // around it is a temporary that is gone after the first suspension, so captures
                // would dangle here.
                co_await tryOn(m, *c, std::move(undo), true);
            }(messenger, catalogue, undoCallback);
        }};
}

SnackAction undoActionOn(QPointer<SnackMessenger> messenger, const AppLocalizations& l10n,
                         UndoWithMessage undoCallback) {
    const AppLocalizations* catalogue = &l10n;
    return SnackAction{
        QStringLiteral("Desfés"), [messenger, catalogue, undoCallback = std::move(undoCallback)] {
            [](QPointer<SnackMessenger> m, const AppLocalizations* c,
               UndoWithMessage undo) -> QCoro::Task<void> {
                // Carries the message past tryOn, which only knows actions without a result. It is
                // shared because the action is moved away while this coroutine still has to read
                // it; a failed undo leaves it empty.
                auto said = std::make_shared<std::optional<QString>>();
                AsyncAction run = [undo, said]() -> QCoro::Task<void> { *said = co_await undo(); };
                const bool done = co_await tryOn(m, *c, std::move(run), true);
                // After a failure tryOn has already shown the error, so nothing follows it. An
                // undo that returns nullopt finishes silently, and one that returns a text shows
                // it only if the messenger outlived the work.
                if (done && *said && m)
                    showSnackOn(m, **said);
            }(messenger, catalogue, undoCallback);
        }};
}

void setRoutePusher(RoutePusher pusher) {
    g_routePusher = std::move(pusher);
}

QCoro::Task<void> pushShowingSnack(QWidget* context, QString location,
                                   std::function<void(const PopSnack&)> onSubjectDeleted) {
    if (!g_routePusher)
        co_return;
    // The page that opened the other one may be destroyed while it waits for the result.
    QPointer<QWidget> guard = context;
    const QVariant result = co_await g_routePusher(context, location);
    // The exact type is compared as well, so a value merely convertible to PopSnack is not taken
    // for one. A page that closes with no value ends here too.
    if (!guard || !result.canConvert<PopSnack>() || result.userType() != qMetaTypeId<PopSnack>())
        co_return;
    const PopSnack snack = result.value<PopSnack>();
    // With no callback, a deleted subject is announced by an ordinary snack like any other change.
    if (snack.subjectDeleted && onSubjectDeleted) {
        onSubjectDeleted(snack);
        co_return;
    }
    showSnack(guard.data(), snack.message, snack.action);
}

} // namespace brevalo
