#include "platform/system_proxy.h"

#include <QNetworkProxyFactory>

namespace brevalo {

// Qt reads the desktop's settings (and the *_proxy variables) for the address.
std::optional<ProxyAnswer> systemProxyFor(const QUrl& url) {
    QStringList proxies;
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url))) {
        if (proxy.type() == QNetworkProxy::NoProxy)
            break;
        if (proxy.type() == QNetworkProxy::HttpProxy && !proxy.hostName().isEmpty())
            proxies << QStringLiteral("%1:%2").arg(proxy.hostName()).arg(proxy.port());
    }
    if (proxies.isEmpty())
        return std::nullopt;
    return ProxyAnswer{proxies.join(QLatin1Char(';')), std::nullopt};
}

} // namespace brevalo
