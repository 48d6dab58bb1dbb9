#pragma once

// Access to one Google account for Drive: OAuth 2.0 for installed applications (authorization
// code with PKCE in the user's browser, the answer caught on 127.0.0.1), a refresh token kept by
// the system's protected login store, access tokens in memory only.

#include "data/drive/drive_transport.h"
#include "data/drive/google_hosts.h"
#include "platform/login_store.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>

namespace brevalo {

class HttpListener;

class GoogleAuthFailed : public Failure {
public:
    using Failure::Failure;
    QString typeName() const override { return QStringLiteral("GoogleAuthFailed"); }
    QString toString() const { return QStringLiteral("GoogleAuthFailed(%1)").arg(message()); }
};

// The teacher cancelled, refused the permission or let the time run out.
class GoogleAuthCancelled : public Failure {
public:
    GoogleAuthCancelled() : Failure(QStringLiteral("cancel·lat")) {}
    QString typeName() const override { return QStringLiteral("GoogleAuthCancelled"); }
};

class GoogleDriveAuth {
public:
    virtual ~GoogleDriveAuth() = default;
    virtual bool isAvailable() const = 0;
    // Signs an account in and stores its login; answers its e-mail address.
    virtual QCoro::Task<QString> connect() = 0;
    // The stored account, without any request.
    virtual QCoro::Task<std::optional<QString>> restore() = 0;
    virtual QCoro::Task<QString> accessToken(bool refresh) = 0;
    // Forgets the stored login and revokes it at Google (a failure there is ignored).
    virtual QCoro::Task<> disconnect() = 0;
    // False when the login cannot outlive this session (no protected store on this system).
    virtual bool keepsLogin() const { return true; }
    // Whether a connect in progress can be stopped from the app, and stopping it (it then ends
    // cancelled).
    virtual bool canCancelConnect() const { return false; }
    virtual void cancelConnect() {}
};

using NetworkClientFactory = std::function<QCoro::Task<std::shared_ptr<QNetworkAccessManager>>(QUrl)>;

// The desktop sign-in.
class WindowsGoogleAuth : public GoogleDriveAuth {
public:
    struct Options {
        std::shared_ptr<LoginStore> store;
        std::function<QCoro::Task<bool>(QUrl)> openBrowser;
        NetworkClientFactory networkClient;
        QString clientId;
        QString clientSecret;
        GoogleHosts hosts = GoogleHosts::current();
        qint64 connectLimitMs = 300'000;
        std::function<QDateTime()> clock;
    };

    explicit WindowsGoogleAuth(Options options);
    ~WindowsGoogleAuth() override;

    bool isAvailable() const override { return true; }
    QCoro::Task<QString> connect() override;
    QCoro::Task<std::optional<QString>> restore() override;
    QCoro::Task<QString> accessToken(bool refresh) override;
    QCoro::Task<> disconnect() override;
    bool keepsLogin() const override { return m_options.store->keepsAcrossRestarts(); }
    // Closes the listener of a connect in progress, which then ends cancelled.
    bool canCancelConnect() const override { return true; }
    void cancelConnect() override;

private:
    QCoro::Task<QJsonObject> post(QList<QPair<QString, QString>> fields);
    void keepAccess(const QJsonObject& answer);
    QDateTime now() const;

    Options m_options;
    std::optional<QString> m_token;
    QDateTime m_expiry;
    QPointer<HttpListener> m_pending;
    std::function<void()> m_cancelPending; // ends the pending connect as cancelled
};

// `n` characters from "A–Z a–z 0–9 - . _ ~", uniformly, from the system's secure random source.
QString randomAuthText(int n);
// The base64url SHA-256 of the verifier, without "=".
QString codeChallengeFor(const QString& verifier);
// The "email" of an id token's payload, or none.
std::optional<QString> emailFromIdToken(const QJsonValue& idToken);
// A failure detail that retrying cannot fix (the app's registration at Google is wrong).
bool isGoogleSetupError(const std::optional<QString>& detail);

// The app's sign-in over the system's login store, browser and proxy, and the build's client.
std::shared_ptr<GoogleDriveAuth> createGoogleDriveAuth(LoginStoreFolders folders,
                                                       std::function<QCoro::Task<bool>(QUrl)> openBrowser);

} // namespace brevalo
