/*
 * Starts a write, waits for it independently of the page that asked, and turns any failure into a
 * snack and a false result instead of an exception.
 */
#include "features/reports/background_write.h"

#include "base/failures.h"
#include "base/while_alive.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/feedback.h"
#include "ui/widgets/snack_bar.h"

#include <QCoreApplication>

namespace brevalo {

QCoro::Task<bool> writeOrSnack(std::function<QFuture<void>()> write, QPointer<SnackMessenger> messenger,
                               const AppLocalizations* l10n,
                               std::function<QString(const QString&)> failureText) {
    QFuture<void> future;
    // A write that throws before it returns a future is turned into a failed future, so both kinds
    // of failure reach the same handler below.
    try {
        future = write();
    } catch (...) {
        future = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    // The application owns the wait: it goes on after the page has closed.
    auto work = whileAlive(QCoreApplication::instance(), future);
    try {
        co_await work;
        co_return true;
    } catch (...) {
        // With the messenger gone the failure is not shown, but the caller still gets false.
        if (messenger)
            showSnackOn(messenger, failureText(friendlyError(FailureRef(std::current_exception()), *l10n)));
        co_return false;
    }
}

} // namespace brevalo
