/*
 * Turns a proxy list and a bypass list into a rule such as "PROXY host:port; DIRECT", and makes a
 * network client follow such a rule. proxyRuleFor picks the entries that fit the URL's scheme, and
 * answers plain DIRECT when the host is bypassed or no entry fits. networkClientWithRule takes a
 * rule and answers Qt's proxy queries from it through a factory.
 */
#include "platform/system_proxy.h"

#include <QNetworkProxyFactory>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

TEST(SystemProxyTest, RulesFromTheProxyList) {
    const QUrl https(QStringLiteral("https://www.googleapis.com/drive"));
    const QUrl http(QStringLiteral("http://example.com/"));
    struct Case {
        QUrl url;
        QString proxies;
        std::optional<QString> bypass;
        QString rule;
    } cases[] = {
        {https, "proxy:8080", std::nullopt, "PROXY proxy:8080; DIRECT"},
        {https, "http=web:80;https=secure:443", std::nullopt, "PROXY secure:443; DIRECT"},
        {http, "http=web:80 https=secure:443", std::nullopt, "PROXY web:80; DIRECT"},
        {https, "ftp=files:21", std::nullopt, "DIRECT"},
        {https, "http=web:80", std::nullopt, "PROXY web:80; DIRECT"},
        {https, "https=http://secure:443/ ; https=other:1", std::nullopt,
         "PROXY secure:443; PROXY other:1; DIRECT"},
        {https, "a:1;;  b:2", std::nullopt, "PROXY a:1; PROXY b:2; DIRECT"},
        {https, "", std::nullopt, "DIRECT"},
        {https, "proxy:8080", "<local>; *.googleapis.com", "DIRECT"},
        {QUrl("https://intranet/x"), "proxy:8080", "<local>", "DIRECT"},
        {https, "proxy:8080", "<local>, *.example.com", "PROXY proxy:8080; DIRECT"},
        {https, "proxy:8080", "https://WWW.GOOGLEAPIS.COM", "DIRECT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proxyRuleFor(c.url, c.proxies, c.bypass), c.rule)
            << c.url.toString().toStdString() << " " << c.proxies.toStdString();
}

TEST(SystemProxyTest, BypassPatternsMatchTheWholeHost) {
    const std::optional<QString> bypass = QStringLiteral("*.school.cat;10.*");
    EXPECT_TRUE(proxyBypassed(QStringLiteral("mail.school.cat"), bypass));
    // The star spans dots: here it stands for 0.0.1.
    EXPECT_TRUE(proxyBypassed(QStringLiteral("10.0.0.1"), bypass));
    EXPECT_FALSE(proxyBypassed(QStringLiteral("school.cat.evil.com"), bypass));
    EXPECT_FALSE(proxyBypassed(QStringLiteral("a.b"), std::nullopt));
}

TEST(SystemProxyTest, TheClientFollowsTheRuleForEveryRequest) {
    auto client = networkClientWithRule(QStringLiteral("PROXY proxy.lan:3128; DIRECT"));
    ASSERT_NE(client->proxyFactory(), nullptr);
    const auto proxies =
        client->proxyFactory()->queryProxy(QNetworkProxyQuery(QUrl("https://anything.example")));
    // DIRECT becomes a NoProxy entry after the proxy, so Qt gets both in the rule's order.
    ASSERT_EQ(proxies.size(), 2);
    EXPECT_EQ(proxies.at(0).type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxies.at(0).hostName(), QStringLiteral("proxy.lan"));
    EXPECT_EQ(proxies.at(0).port(), 3128);
    EXPECT_EQ(proxies.at(1).type(), QNetworkProxy::NoProxy);
    // Without a rule the client itself holds NoProxy; Qt's DefaultProxy would fall back to the
    // application-wide proxy.
    EXPECT_EQ(networkClientWithRule(std::nullopt)->proxy().type(), QNetworkProxy::NoProxy);
}

} // namespace
} // namespace brevalo
