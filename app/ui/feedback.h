#pragma once

#include "ui/widgets/snack_bar.h"

#include <QCoroTask>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace brevalo {

class AppLocalizations;

// A write or an undo run by `tryOn`: a coroutine whose failure is an exception.
using AsyncAction = std::function<QCoro::Task<void>()>;

// What a page that closes after a change hands back to the page that opened it.
struct PopSnack {
    QString message;
    std::optional<SnackAction> action;
    bool subjectDeleted = false;
};

// Shows `text` on the messenger nearest to `context`.
void showSnack(const QWidget* context, const QString& text, std::optional<SnackAction> action = std::nullopt);
// Replaces whatever the messenger shows (nothing is queued) with one snack.
// The messenger of the page that holds `context`, or the app's when it has none.
SnackMessenger* messengerOf(const QWidget* context);

void showSnackOn(SnackMessenger* messenger, const QString& text,
                 std::optional<SnackAction> action = std::nullopt);
// An action snack stays until closed only while a screen reader is in use.
bool snackPersists(const SnackMessenger* messenger, bool hasAction);
bool screenReaderActive(const QWidget* context);
// Tests force the screen-reader state; none goes back to asking the platform.
void setScreenReaderOverride(std::optional<bool> active);

// A modal yes/no question ("confirm-dialog", buttons "confirm-cancel" and "confirm-ok"). True only
// after the confirm button; Escape or closing the window counts as no.
QCoro::Task<bool> confirmDialog(QWidget* context, QString confirmLabel, QString title,
                                bool destructive = false, std::optional<QString> message = std::nullopt);

// Runs `action`; a failure is logged and shown as a snack, never rethrown. True when it finished.
QCoro::Task<bool> tryOn(QPointer<SnackMessenger> messenger, const AppLocalizations& l10n, AsyncAction action,
                        bool undo = false);
// Records the failure in the error log ("desfer" for an undo, else "acció") and, when the
// messenger is still there, shows "Error: …" or "No s'ha pogut desfer: …".
void showErrorOn(SnackMessenger* messenger, const AppLocalizations& l10n, std::exception_ptr error,
                 const std::optional<QString>& stackTrace = std::nullopt, bool undo = false);
// The "Desfés" action: runs `undoCallback` through `tryOn` as an undo.
SnackAction undoActionOn(QPointer<SnackMessenger> messenger, const AppLocalizations& l10n,
                         AsyncAction undoCallback);
// An undo that may have something to say once done ("1 bloc ja té activitats...").
using UndoWithMessage = std::function<QCoro::Task<std::optional<QString>>()>;
// The same for an undo that may have done only part of its work: what it says shows on the
// messenger once it has run.
SnackAction undoActionOn(QPointer<SnackMessenger> messenger, const AppLocalizations& l10n,
                         UndoWithMessage undoCallback);

// The router pushes a location and hands back the value the page closed with (a PopSnack or
// anything else). Installed by the router; until then `pushShowingSnack` pushes nothing.
using RoutePusher = std::function<QCoro::Task<QVariant>(QWidget* context, QString location)>;
void setRoutePusher(RoutePusher pusher);

// Pushes `location` and, when the page closes with a PopSnack, shows its message here, or hands
// it to `onSubjectDeleted` when the page's subject was deleted and the caller asked for that.
QCoro::Task<void> pushShowingSnack(QWidget* context, QString location,
                                   std::function<void(const PopSnack&)> onSubjectDeleted = {});

} // namespace brevalo

Q_DECLARE_METATYPE(brevalo::PopSnack)
