/*
 * Turns the system's proxy settings into one rule text for an address, and that text into a
 * network client. networkClientFor awaits systemProxyRule, which asks the blocking systemProxyFor
 * on a pool thread, races it against a timer and passes the answer to proxyRuleFor.
 * networkClientWithRule then has RuleProxyFactory parse the text. Both halves must therefore agree
 * on its form: "DIRECT" or "PROXY address" entries joined by "; ".
 */
#include "platform/system_proxy.h"

#include <QFutureWatcher>
#include <QNetworkProxyFactory>
#include <QPromise>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <qcoro/qcorofuture.h>

namespace brevalo {

namespace {

QString withoutWebScheme(QString address) {
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")})
        if (address.startsWith(scheme))
            return address.mid(scheme.size());
    return address;
}

// The rule text turned into the client's proxy choice, the same for every request.
class RuleProxyFactory : public QNetworkProxyFactory {
public:
    explicit RuleProxyFactory(const QString& rule) {
        for (const QString& entry : rule.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
            if (entry == QLatin1String("DIRECT")) {
                m_proxies.append(QNetworkProxy(QNetworkProxy::NoProxy));
                continue;
            }
            const QString address = entry.mid(6); // after "PROXY "
            // "proxy.lan:8080" gives host "proxy.lan" and port 8080; with no colon the whole text
            // is the host and the port is 80.
            const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
            const QString host = colon > 0 ? address.left(colon) : address;
            const quint16 port = colon > 0 ? quint16(address.mid(colon + 1).toUInt()) : 80;
            m_proxies.append(QNetworkProxy(QNetworkProxy::HttpProxy, host, port));
        }
        // Qt expects at least one proxy from queryProxy, so an empty rule text becomes a direct
        // connection.
        if (m_proxies.isEmpty())
            m_proxies.append(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery&) override { return m_proxies; }

private:
    QList<QNetworkProxy> m_proxies;
};

} // namespace

// Tries the entries in turn and stops at the first that fits the host; case does not matter. No
// list bypasses nothing.
bool proxyBypassed(const QString& host, const std::optional<QString>& bypass) {
    if (!bypass)
        return false;
    const QString name = host.toLower();
    static const QRegularExpression separators(QStringLiteral("[;\\s,]+"));
    for (QString entry : bypass->split(separators, Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry.isEmpty())
            continue;
        // Stands for hosts without a dot: "printer" is bypassed, "printer.lan" is not.
        if (entry == QLatin1String("<local>")) {
            if (!name.contains(QLatin1Char('.')))
                return true;
            continue;
        }
        entry = withoutWebScheme(entry);
        QStringList pieces;
        for (const QString& piece : entry.split(QLatin1Char('*')))
            pieces << QRegularExpression::escape(piece);
        const QString pattern = pieces.join(QStringLiteral(".*"));
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

// With "http=a:80;https=b:81" an https address gives "PROXY b:81; DIRECT"; a bypassed host gives
// "DIRECT".
QString proxyRuleFor(const QUrl& url, const QString& proxies, const std::optional<QString>& bypass) {
    if (proxyBypassed(url.host(), bypass))
        return QStringLiteral("DIRECT");
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    // One list per scheme, in the order given; addresses without "scheme=" go under the empty
    // scheme. Pointers from listOf last only until the next append to byScheme, so the choice is
    // made after the loop.
    QList<QPair<QString, QStringList>> byScheme;
    const auto listOf = [&byScheme](const QString& scheme) -> QStringList* {
        for (auto& [name, list] : byScheme)
            if (name == scheme)
                return &list;
        return nullptr;
    };
    for (const QString& piece : proxies.split(separators, Qt::SkipEmptyParts)) {
        QString scheme;
        QString address = piece;
        if (const qsizetype eq = piece.indexOf(QLatin1Char('=')); eq >= 0) {
            scheme = piece.left(eq).toLower();
            address = piece.mid(eq + 1);
        }
        address = withoutWebScheme(address);
        if (address.endsWith(QLatin1Char('/')))
            address.chop(1);
        if (address.isEmpty())
            continue;
        if (QStringList* list = listOf(scheme))
            list->append(address);
        else
            byScheme.append({scheme, QStringList{address}});
    }
    // The address's own scheme comes first, then the list that names no scheme, then the http one.
    const QStringList* chosen = listOf(url.scheme().toLower());
    if (!chosen)
        chosen = listOf(QString());
    if (!chosen)
        chosen = listOf(QStringLiteral("http"));
    if (!chosen)
        return QStringLiteral("DIRECT");
    QStringList rule;
    for (const QString& address : *chosen)
        rule << QStringLiteral("PROXY ") + address;
    rule << QStringLiteral("DIRECT");
    return rule.join(QStringLiteral("; "));
}

QCoro::Task<std::optional<QString>> systemProxyRule(QUrl url, std::chrono::milliseconds limit) {
    // The worker's late answer is dropped: the promise is settled once, by whichever comes first.
    auto settled = std::make_shared<QPromise<std::optional<ProxyAnswer>>>();
    settled->start();
    // A plain bool is enough: the watcher is the context of both callbacks, so they run one after
    // the other on its thread.
    auto done = std::make_shared<bool>(false);
    const auto settle = [settled, done](std::optional<ProxyAnswer> answer) {
        if (*done)
            return;
        *done = true;
        settled->addResult(std::move(answer));
        settled->finish();
    };
    auto* watcher = new QFutureWatcher<std::optional<ProxyAnswer>>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, settle] {
        std::optional<ProxyAnswer> answer;
        try {
            answer = watcher->result();
        } catch (...) {
            // A look-up that failed is no answer, as one that came too late: the request goes
            // direct.
        }
        settle(answer);
        watcher->deleteLater();
    });
    // Set only after the connection above, so that a look-up that ends at once is still noticed.
    watcher->setFuture(QtConcurrent::run([url] { return systemProxyFor(url); }));
    // If the worker answers first, deleting the watcher also drops this call. If the time runs out
    // first, the worker is not stopped: the watcher lives on until it ends, and settle then
    // ignores the answer.
    QTimer::singleShot(limit, watcher, [settle] { settle(std::nullopt); });
    QFuture<std::optional<ProxyAnswer>> future = settled->future();
    const std::optional<ProxyAnswer> answer = co_await future;
    if (!answer)
        co_return std::nullopt;
    co_return proxyRuleFor(url, answer->proxies, answer->bypass);
}

std::shared_ptr<QNetworkAccessManager> networkClientWithRule(const std::optional<QString>& rule) {
    auto client = std::make_shared<QNetworkAccessManager>();
    // The client takes ownership of the factory. Without a rule, NoProxy is set outright so that
    // an application-wide proxy does not apply.
    if (rule)
        client->setProxyFactory(new RuleProxyFactory(*rule));
    else
        client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return client;
}

QCoro::Task<std::shared_ptr<QNetworkAccessManager>> networkClientFor(QUrl url) {
    const std::optional<QString> rule = co_await systemProxyRule(url);
    co_return networkClientWithRule(rule);
}

} // namespace brevalo
