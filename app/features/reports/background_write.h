#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QString>

#include <functional>

namespace brevalo {

class AppLocalizations;
class SnackMessenger;

// Runs a save that may outlive the page that asked for it. A failure shows `failureText` of the
// friendly text of the failure on `messenger` while it is still there, and is not recorded
// elsewhere. Completes with true when the save completed.
QCoro::Task<bool> writeOrSnack(std::function<QFuture<void>()> write, QPointer<SnackMessenger> messenger,
                               const AppLocalizations* l10n,
                               std::function<QString(const QString&)> failureText);

} // namespace brevalo
