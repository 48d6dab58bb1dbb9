/*
 * Signs the user in to Google through a browser and keeps access tokens fresh. connect starts a
 * loopback listener, opens the consent page, trades the code that comes back for tokens, and
 * stores the email and refresh token. accessToken later uses that refresh token to get new access
 * tokens. The access token and its expiry live only in memory, set by keepAccess; the stored login
 * is the lasting part that restore and disconnect start from.
 */
#include "data/drive/google_auth.h"

#include "base/build_values.h"
#include "data/drive/http_call.h"
#include "data/drive/http_listener.h"
#include "platform/system_proxy.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcorofuture.h>

namespace brevalo {

namespace {

// The 66 characters that PKCE allows in a verifier. The numbers 66 and 198 in randomAuthText
// depend on this length.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

// The page is built from fixed texts, with nothing taken from the request. A percent sign followed
// by a digit in the style would be taken for a placeholder by arg.
QByteArray resultPage(bool success) {
    const QString heading = success ? QStringLiteral("Fet!") : QStringLiteral("No s'ha connectat");
    const QString text = success ? QStringLiteral("Ja pots tancar aquesta pestanya i tornar a Brevalo.")
                                 : QStringLiteral("Torna a Brevalo i torna-ho a provar des d'Ajustos.");
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"ca\"><head><meta charset=\"utf-8\"><title>Brevalo</title>"
               "<style>body{font-family:system-ui,sans-serif;background:#f4f5fb;color:#1b1b1f;"
               "display:flex;align-items:center;justify-content:center;height:90vh;margin:0}"
               "main{text-align:center}h1{color:#3b5bdb}</style></head>"
               "<body><main><h1>%1</h1><p>%2</p></main></body></html>")
        .arg(heading, text)
        .toUtf8();
}

// What the browser brought back to the loopback page.
struct BrowserAnswer {
    // None means that the parameter was absent, which is not the same as present but empty.
    std::optional<QString> code;
    std::optional<QString> error;
    std::optional<QString> state;
};

} // namespace

QString randomAuthText(int n) {
    QString out;
    out.reserve(n);
    // The operating system's generator, because the verifier and the state must not be guessable.
    auto* random = QRandomGenerator::system();
    while (out.size() < n) {
        const quint32 byte = random->generate() & 0xff;
        // A byte has 256 values, 58 more than 198. If those were kept, the first 58 characters
        // would come up four times for every three of the others. Byte 70 gives 70 % 66 = 4, the
        // letter E.
        if (byte >= 198) // 3 × 66: keeps the draw uniform
            continue;
        out += QLatin1Char(kAlphabet[byte % 66]);
    }
    return out;
}

// The S256 challenge of PKCE: the browser's address shows only this hash, and the verifier follows
// in the token request, where Google compares the two. The 32 hash bytes become 43 characters once
// the padding is dropped.
QString codeChallengeFor(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QString> emailFromIdToken(const QJsonValue& idToken) {
    if (!idToken.isString())
        return std::nullopt;
    // The token has the form header.payload.signature, and the claims are in the second part.
    const QStringList parts = idToken.toString().split(QLatin1Char('.'));
    if (parts.size() < 2)
        return std::nullopt;
    // Without the abort option Qt skips characters that are not Base64 and decodes the rest.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue email = doc.object().value(QStringLiteral("email"));
    if (!email.isString() || email.toString().isEmpty())
        return std::nullopt;
    return email.toString();
}

// Fills in a network client and a store where none is given. The fallback store is a memory one,
// and openBrowser has no fallback, so connect needs it set.
WindowsGoogleAuth::WindowsGoogleAuth(Options options) : m_options(std::move(options)) {
    if (!m_options.networkClient)
        m_options.networkClient = [](QUrl url) { return networkClientFor(url); };
    if (!m_options.store)
        m_options.store = std::make_shared<MemoryLoginStore>();
}

WindowsGoogleAuth::~WindowsGoogleAuth() {
    if (m_pending)
        m_pending->deleteLater();
}

// Expiry times are set and checked through this one clock, so a replaced clock governs both.
QDateTime WindowsGoogleAuth::now() const {
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
}

void WindowsGoogleAuth::cancelConnect() {
    if (m_pending) {
        m_pending->close();
        m_pending->deleteLater();
    }
    // Deleting the listener would settle the wait too, but only once the event loop gets to it;
    // this ends it at once.
    if (m_cancelPending)
        m_cancelPending();
}

// Runs one whole sign-in and answers the account's email. It throws GoogleAuthCancelled when the
// user refuses, cancels or lets the time run out, and GoogleAuthFailed for failures such as a
// wrong state or a refused code.
QCoro::Task<QString> WindowsGoogleAuth::connect() {
    if (m_options.clientId.isEmpty())
        throw GoogleAuthFailed(
            QStringLiteral("invalid_client: aquesta versió no té identificador de client de Google"));
    // PKCE asks for 43 to 128 characters. The state below ties the browser's answer to this
    // attempt.
    const QString verifier = randomAuthText(64);
    const QString state = randomAuthText(24);
    // Shared, because the listener, the timer and m_cancelPending each hold settle and may outlive
    // this coroutine's frame.
    auto answered = std::make_shared<QPromise<BrowserAnswer>>();
    answered->start();
    auto settled = std::make_shared<bool>(false);
    // The browser's answer, the timeout, a cancel and the listener's destruction can all arrive,
    // in any order. Only the first counts, since the promise may be finished once; none stands for
    // a cancel.
    const auto settle = [answered, settled](std::optional<BrowserAnswer> answer) {
        if (*settled)
            return;
        *settled = true;
        if (answer)
            answered->addResult(*answer);
        else
            answered->setException(std::make_exception_ptr(GoogleAuthCancelled()));
        answered->finish();
    };
    auto* listener =
        new HttpListener([settle, state](const QHttpServerRequest& request, QHttpServerResponder& out) {
            const QUrlQuery query(request.url());
            const bool hasCode = query.hasQueryItem(QStringLiteral("code"));
            const bool hasError = query.hasQueryItem(QStringLiteral("error"));
            // Browsers also ask for things such as an icon. Such a request gets a 404 and the wait
            // goes on.
            if (!hasCode && !hasError) {
                out.write(QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            BrowserAnswer answer;
            if (hasCode)
                answer.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
            if (hasError)
                answer.error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
            if (query.hasQueryItem(QStringLiteral("state")))
                answer.state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
            // The page reports only that a code came back with the right state; the code is traded
            // for tokens afterwards.
            out.write(resultPage(answer.state == state && answer.code), "text/html; charset=utf-8");
            settle(answer);
        });
    QObject::connect(listener, &QObject::destroyed, [settle] { settle(std::nullopt); });
    // The port is part of the redirect address, so the listener must be up before the consent
    // address is built.
    const quint16 port = listener->listenLoopback();
    if (port == 0) {
        listener->deleteLater();
        throw GoogleAuthFailed(QStringLiteral("no s'ha pogut escoltar a 127.0.0.1"));
    }
    m_pending = listener;
    m_cancelPending = [settle] { settle(std::nullopt); };
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, listener, [settle] { settle(std::nullopt); });
    // Whatever happens below, the listener goes when this connect ends.
    struct CloseListener {
        QPointer<HttpListener> listener;
        WindowsGoogleAuth* auth;
        ~CloseListener() {
            // Cleared only if it is still this connect's listener, so that another attempt's entry
            // is left alone.
            if (auth->m_pending == listener) {
                auth->m_pending = nullptr;
                auth->m_cancelPending = nullptr;
            }
            if (listener) {
                listener->close();
                listener->deleteLater();
            }
        }
    } closing{listener, this};
    const QString redirect = QStringLiteral("http://127.0.0.1:%1").arg(port);

    QUrl auth = m_options.hosts.at(m_options.hosts.accounts, QStringLiteral("/o/oauth2/v2/auth"));
    QUrlQuery params;
    params.addQueryItem(QStringLiteral("client_id"), m_options.clientId);
    params.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    params.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    params.addQueryItem(QStringLiteral("scope"),
                        QStringLiteral("openid email https://www.googleapis.com/auth/drive.appdata"));
    params.addQueryItem(QStringLiteral("code_challenge"), codeChallengeFor(verifier));
    params.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    params.addQueryItem(QStringLiteral("state"), state);
    // Offline access asks for a refresh token, and the consent prompt makes Google send one even
    // if this account has agreed before. Without one the sign-in fails below.
    params.addQueryItem(QStringLiteral("access_type"), QStringLiteral("offline"));
    params.addQueryItem(QStringLiteral("prompt"), QStringLiteral("consent"));
    QString encoded;
    // Encoded by hand so that every reserved character in a value is escaped, slashes and colons
    // included: the space in "openid email" becomes %20.
    for (const auto& [name, value] : params.queryItems(QUrl::FullyDecoded)) {
        if (!encoded.isEmpty())
            encoded += QLatin1Char('&');
        encoded += name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    auth.setQuery(encoded, QUrl::StrictMode);
    auto pending1 = m_options.openBrowser(auth);
    const bool opened = co_await pending1;
    if (!opened)
        throw GoogleAuthFailed(QStringLiteral("no s'ha pogut obrir"));
    // Started only now, so the time spent opening the browser does not count. If the answer is
    // already there, the timeout changes nothing.
    limit.start(int(m_options.connectLimitMs));

    QFuture<BrowserAnswer> waiting = answered->future();
    // A cancel or timeout comes out here as the exception that settle stored.
    const BrowserAnswer answer = co_await waiting;
    // Checked before the code is used: an answer that belongs to another attempt, or that has no
    // state, ends this one.
    if (answer.state != state)
        throw GoogleAuthFailed(QStringLiteral("resposta que no és d'aquesta petició"));
    if (!answer.code) {
        // The user said no on the consent page, which counts as a cancel and not as a failure.
        if (answer.error == QLatin1String("access_denied"))
            throw GoogleAuthCancelled();
        throw GoogleAuthFailed(QStringLiteral("error: ") + answer.error.value_or(QString()));
    }
    // Google requires the same redirect address as in the consent request, although nothing is
    // redirected here. The verifier is the text behind the challenge sent earlier.
    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("code"), *answer.code},
        {QStringLiteral("client_id"), m_options.clientId},
        {QStringLiteral("client_secret"), m_options.clientSecret},
        {QStringLiteral("redirect_uri"), redirect},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code_verifier"), verifier}};
    QJsonObject tokens;
    std::optional<DriveException> failed;
    try {
        auto pending2 = post(fields);
        tokens = co_await pending2;
        // Replaces the held access token before the new login is stored, which is why the failure
        // path below has to drop it.
        keepAccess(tokens);
    } catch (const DriveException& e) {
        failed = e;
    }
    // Token request failures reach callers of connect as GoogleAuthFailed, with the problem's name
    // and detail in the text.
    if (failed)
        throw GoogleAuthFailed(failed->toString());
    const QJsonValue refresh = tokens.value(QStringLiteral("refresh_token"));
    const std::optional<QString> email = emailFromIdToken(tokens.value(QStringLiteral("id_token")));
    try {
        // The refresh token is needed for each later access token, and the email is what restore
        // answers, so a login lacking either is not stored.
        if (!refresh.isString() || refresh.toString().isEmpty() || !email)
            throw GoogleAuthFailed(QStringLiteral("Google no ha tornat el permís"));
        const StoredGoogleLogin login{*email, refresh.toString()};
        auto pending3 = m_options.store->write(login);
        co_await pending3;
    } catch (...) {
        // The access just granted may be another account's than the stored login's, which the
        // syncs go on with: the next token comes from the stored login again.
        m_token.reset();
        m_expiry = {};
        throw;
    }
    co_return *email;
}

// Sends one form to the token endpoint and answers its JSON object. Both the first exchange and
// later refreshes use it, so they share the same sorting of failures.
QCoro::Task<QJsonObject> WindowsGoogleAuth::post(QList<QPair<QString, QString>> fields) {
    const QUrl url = m_options.hosts.at(m_options.hosts.oauth, QStringLiteral("/token"));
    auto pending4 = m_options.networkClient(url);
    const std::shared_ptr<QNetworkAccessManager> client = co_await pending4;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = client->post(request, formBody(fields));
    auto pending5 = finishHttp(reply, 30'000, kMaxJsonAnswerBytes);
    const HttpAnswer answer = co_await pending5;
    // A server error counts as offline whether its body is JSON or not: a 503 with an HTML page
    // and a 503 with JSON give the same problem.
    const DriveProblem serious = answer.status >= 500 ? DriveProblem::offline : DriveProblem::unexpected;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw DriveException(serious, QStringLiteral("HTTP %1").arg(answer.status));
    if (answer.status != 200 || !doc.isObject()) {
        // Google answers invalid_grant when a code or refresh token is no longer valid. Trying
        // again does not help, so it becomes unauthorized, while a 400 for another reason stays
        // unexpected.
        if (doc.isObject() &&
            doc.object().value(QStringLiteral("error")).toString() == QLatin1String("invalid_grant"))
            throw DriveException(DriveProblem::unauthorized, QStringLiteral("invalid_grant"));
        throw DriveException(serious, QStringLiteral("HTTP %1: %2").arg(answer.status).arg(answer.text()));
    }
    co_return doc.object();
}

// Throws before changing anything when the answer has no access token, so the token already held
// stays.
void WindowsGoogleAuth::keepAccess(const QJsonObject& answer) {
    const QJsonValue token = answer.value(QStringLiteral("access_token"));
    if (!token.isString())
        throw DriveException(DriveProblem::unexpected, QStringLiteral("sense testimoni"));
    const QJsonValue expires = answer.value(QStringLiteral("expires_in"));
    // Only a whole number is taken. The text "3600", the value 3599.5 or a missing field all give
    // 3000 seconds.
    const qint64 seconds =
        expires.isDouble() && expires.toDouble() == double(expires.toInteger()) ? expires.toInteger() : 3000;
    m_token = token.toString();
    m_expiry = now().addSecs(seconds);
}

QCoro::Task<QString> WindowsGoogleAuth::accessToken(bool refresh) {
    // Treated as expired a minute early, so it does not run out on the way to Google: a token of
    // 3600 seconds is reused for 3540.
    if (!refresh && m_token && now() < m_expiry.addSecs(-60))
        co_return QString(*m_token); // a copy: QCoro moves from an lvalue
    auto pending6 = m_options.store->read();
    const std::optional<StoredGoogleLogin> login = co_await pending6;
    // With no stored login there is nothing to refresh, and the caller sees the same problem as
    // for a refused token.
    if (!login)
        throw DriveException(DriveProblem::unauthorized, QStringLiteral("sense compte"));
    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("refresh_token"), login->refreshToken},
        {QStringLiteral("client_id"), m_options.clientId},
        {QStringLiteral("client_secret"), m_options.clientSecret},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
    // Failures pass through unchanged as DriveException, unlike in connect, so a revoked login
    // arrives as unauthorized.
    auto pending7 = post(fields);
    const QJsonObject answer = co_await pending7;
    keepAccess(answer);
    co_return QString(*m_token); // a copy: QCoro moves from an lvalue
}

// Reads only the store and makes no request, so an email here does not mean that Google still
// accepts the login.
QCoro::Task<std::optional<QString>> WindowsGoogleAuth::restore() {
    auto pending8 = m_options.store->read();
    const std::optional<StoredGoogleLogin> login = co_await pending8;
    co_return login ? std::optional<QString>(login->email) : std::nullopt;
}

QCoro::Task<> WindowsGoogleAuth::disconnect() {
    // Read before the removal, because the refresh token is still needed to tell Google.
    auto pending9 = m_options.store->read();
    const std::optional<StoredGoogleLogin> login = co_await pending9;
    auto pending10 = m_options.store->remove();
    co_await pending10;
    // The local sign-out is complete before the request below, whose outcome cannot undo it.
    m_token.reset();
    m_expiry = {};
    if (!login)
        co_return;
    try {
        const QUrl url = m_options.hosts.at(m_options.hosts.oauth, QStringLiteral("/revoke"));
        auto pending11 = m_options.networkClient(url);
        const std::shared_ptr<QNetworkAccessManager> client = co_await pending11;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        const QList<QPair<QString, QString>> fields{{QStringLiteral("token"), login->refreshToken}};
        QNetworkReply* reply = client->post(request, formBody(fields));
        auto pending12 = finishHttp(reply, 15'000, kMaxJsonAnswerBytes);
        // Waits at most 15 seconds for the answer and does not look at its status.
        co_await pending12;
    } catch (...) {
        // Signed out here even when Google cannot be told.
    }
}

// Sets up the sign-in with the system's login store and the client values of the build. The
// network client and the clock are left to their defaults, and with an empty client id connect
// throws at once.
std::shared_ptr<GoogleDriveAuth> createGoogleDriveAuth(LoginStoreFolders folders,
                                                       std::function<QCoro::Task<bool>(QUrl)> openBrowser) {
    WindowsGoogleAuth::Options options;
    options.openBrowser = std::move(openBrowser);
    options.store = systemLoginStore(QStringLiteral("Brevalo"), std::move(folders));
    options.clientId = QString::fromUtf8(build::googleClientId);
    options.clientSecret = QString::fromUtf8(build::googleClientSecret);
    return std::make_shared<WindowsGoogleAuth>(std::move(options));
}

} // namespace brevalo
