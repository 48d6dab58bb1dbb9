/*
 * Default bodies for the services an implementation may leave out: both fail with the code
 * "unavailable".
 */
#include "platform/native_services.h"

#include "base/app_error.h"

namespace brevalo {

QCoro::Task<std::optional<QString>> NativeServices::chooseFolder(QWidget*, QString, QString) {
    throw NativeChannelFailure(QStringLiteral("unavailable"), QStringLiteral("No folder picker"));
    // Makes this function a coroutine, so the exception reaches the caller when it awaits the
    // task.
    co_return std::nullopt;
}

QCoro::Task<bool> NativeServices::printPdf(QWidget*, QByteArray, QString) {
    throw NativeChannelFailure(QStringLiteral("unavailable"), QStringLiteral("No printing"));
    co_return false;
}

} // namespace brevalo
