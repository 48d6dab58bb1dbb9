#pragma once

// Every connection to Google follows the proxy the current user has set up for the address. The
// system is asked on a worker, at most 15 s; anything that goes wrong means a direct connection.

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace brevalo {

// The proxy list as the system gives it ("host:port", or "scheme=host:port", separated by ";" or
// white space) and the bypass list. None stands for no proxy.
struct ProxyAnswer {
    QString proxies;
    std::optional<QString> bypass;
};

// The rule for one address: "PROXY host:port; …; DIRECT", or "DIRECT".
QString proxyRuleFor(const QUrl& url, const QString& proxies, const std::optional<QString>& bypass);
bool proxyBypassed(const QString& host, const std::optional<QString>& bypass);

// Blocking: what the system's settings say for the address (run it on a worker).
std::optional<ProxyAnswer> systemProxyFor(const QUrl& url);

// The rule for the address from the system, or none; never fails.
QCoro::Task<std::optional<QString>>
systemProxyRule(QUrl url, std::chrono::milliseconds limit = std::chrono::seconds(15));

// A network client whose every request follows the rule; the caller owns it.
std::shared_ptr<QNetworkAccessManager> networkClientWithRule(const std::optional<QString>& rule);
QCoro::Task<std::shared_ptr<QNetworkAccessManager>> networkClientFor(QUrl url);

} // namespace brevalo
