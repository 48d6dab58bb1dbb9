/*
 * Turns a running network reply into a status and a body, or into a DriveException. A timer and
 * the progress signal can each abort the reply; both leave a flag, which is read after the wait to
 * tell why it ended. formBody separately builds the body of a form request.
 */
#include "data/drive/http_call.h"

#include "data/drive/drive_exception.h"

#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <memory>

namespace brevalo {

QCoro::Task<HttpAnswer> finishHttp(QNetworkReply* reply, qint64 limitMs, qint64 maxBytes) {
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    // Shared with the handlers, which stay connected to the reply until its deferred deletion,
    // after this coroutine's own variables are gone.
    auto timedOut = std::make_shared<bool>(false);
    auto tooBig = std::make_shared<bool>(false);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    limit.start(int(limitMs));
    const auto checkSize = [reply, tooBig, maxBytes](qint64 received, qint64 total) {
        // An unknown total arrives as -1, so then the bytes received decide.
        if (received > maxBytes || total > maxBytes) {
            *tooBig = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, checkSize);
    if (!reply->isFinished()) {
        co_await reply;
        // The caller may drop the manager, and with it the reply, as soon as this returns: that
        // must not happen while the reply's own signal (its end, or the progress that aborted
        // it) is still being sent.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    limit.stop();
    // The flags come before the status because a reply aborted after its headers can still carry a
    // 200 with a cut body.
    if (*tooBig)
        throw DriveException(DriveProblem::unexpected, QStringLiteral("resposta massa gran"));
    if (*timedOut)
        throw DriveException(DriveProblem::offline, QStringLiteral("temps esgotat"));
    // A 404 or 500 is a valid status and goes back to the caller as an answer.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw DriveException(DriveProblem::offline, reply->errorString());
    HttpAnswer answer;
    answer.status = status.toInt();
    answer.body = reply->readAll();
    // Catches a reply that had finished before the progress handler was connected.
    if (answer.body.size() > maxBytes)
        throw DriveException(DriveProblem::unexpected, QStringLiteral("resposta massa gran"));
    co_return answer;
}

QByteArray formBody(const QList<QPair<QString, QString>>& fields) {
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        // Encoding both parts keeps separators unambiguous: a = "x&y" becomes "a=x%26y".
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

} // namespace brevalo
