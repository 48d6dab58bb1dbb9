/*
 * Turns a login into compact JSON and back, and implements the in-memory store. That store's
 * methods await nothing, so they complete without needing the event loop.
 */
#include "platform/login_store.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace brevalo {

std::optional<StoredGoogleLogin> StoredGoogleLogin::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Valid JSON that is not an object, such as [1], is refused too.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue email = object.value(QStringLiteral("email"));
    const QJsonValue token = object.value(QStringLiteral("refreshToken"));
    // A missing key gives an undefined value, which is not a string. An empty email is accepted,
    // while an empty token is not, which keeps the rule that refreshToken is never empty.
    if (!email.isString() || !token.isString() || token.toString().isEmpty())
        return std::nullopt;
    return StoredGoogleLogin{email.toString(), token.toString()};
}

QByteArray StoredGoogleLogin::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("email"), email);
    object.insert(QStringLiteral("refreshToken"), refreshToken);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QCoro::Task<std::optional<StoredGoogleLogin>> MemoryLoginStore::read() {
    co_return std::optional<StoredGoogleLogin>(m_login); // a copy: QCoro moves from an lvalue
}

QCoro::Task<> MemoryLoginStore::write(StoredGoogleLogin login) {
    m_login = std::move(login);
    co_return;
}

QCoro::Task<> MemoryLoginStore::remove() {
    m_login.reset();
    co_return;
}

} // namespace brevalo
