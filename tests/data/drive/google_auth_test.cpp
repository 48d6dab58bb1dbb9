/*
 * Runs the Google sign-in against a fake of Google's endpoints, with a scripted browser in place
 * of a real one. A connect() hands its consent link to the openBrowser hook, which queues
 * Browser::visit; that takes the redirect address and state from the link and calls the loopback
 * page, and the sign-in ends in a stored login or an exception. The fixture's fake, browser and
 * store are shared with the sign-in under test, so a test sets browser.answer before the visit
 * runs and inspects the store afterwards. Browser replies arrive through the event loop and may
 * come after the task has ended, hence the pumpUntil calls before pages or statuses are read.
 */
#include "data/drive/google_auth.h"

#include "platform/system_proxy.h"
#include "support/fake_google.h"
#include "support/task_wait.h"

#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::FakeGoogle;
using test::pumpUntil;
using test::waitTask;

// Plays the teacher's browser: what it asks of the loopback page, and what the page answered.
struct Browser {
    // otherState sends a code as good as the one grant sends, so the state alone can get it
    // refused. deny sends an error and no code; nothing just records the link.
    enum class Answer { grant, otherState, deny, iconFirst, nothing };
    Answer answer = Answer::grant;
    QNetworkAccessManager client;
    // Set for every answer, nothing included, so a test can visit the same link again later.
    QUrl opened;
    // One entry here and one in pages for each finished request, in order of finishing. A request
    // that got no HTTP answer adds 0, because the missing attribute converts to 0.
    QList<int> statuses;
    QList<QByteArray> pages;

    Browser() { client.setProxy(QNetworkProxy::NoProxy); }

    // The reply frees itself once finished, so a caller may connect to it at once but must not
    // keep the pointer.
    QNetworkReply* get(const QUrl& url) {
        QNetworkReply* reply = client.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            pages << reply->readAll();
            reply->deleteLater();
        });
        return reply;
    }

    void visit(FakeGoogle& google, const QUrl& consent) {
        opened = consent;
        const QUrlQuery q(consent);
        // The redirect address is percent-encoded inside the link; it has to be decoded in full
        // before it can be parsed as a URL of its own.
        QUrl redirect(q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery back;
        switch (answer) {
        case Answer::nothing:
            return;
        case Answer::deny:
            back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
            back.addQueryItem(QStringLiteral("state"), q.queryItemValue(QStringLiteral("state")));
            break;
        case Answer::otherState:
        case Answer::grant:
        case Answer::iconFirst:
            // The code is issued for the challenge in this very link, which is how PKCE ties a
            // code to the sign-in that asked for it.
            back.addQueryItem(QStringLiteral("code"),
                              google.issueCode(q.queryItemValue(QStringLiteral("code_challenge"))));
            back.addQueryItem(QStringLiteral("state"), answer == Answer::otherState
                                                           ? QStringLiteral("someone-else")
                                                           : q.queryItemValue(QStringLiteral("state")));
            break;
        }
        redirect.setQuery(back);
        if (answer == Answer::iconFirst) {
            // The icon's answer comes back before the page is asked for, as the test reads them
            // in that order.
            QUrl icon = redirect;
            // Host and port stay those of the loopback page; with another path and no query, this
            // request carries neither code nor state.
            icon.setPath(QStringLiteral("/favicon.ico"));
            icon.setQuery(QString());
            QNetworkReply* first = get(icon);
            // The handler connected inside get() runs before this one, so the icon's status is
            // already recorded when the second request starts.
            QObject::connect(first, &QNetworkReply::finished, &client, [this, redirect] { get(redirect); });
            return;
        }
        get(redirect);
    }
};

struct AuthFixture : ::testing::Test {
    FakeGoogle google;
    Browser browser;
    std::shared_ptr<MemoryLoginStore> store = std::make_shared<MemoryLoginStore>(true);
    // Declared last so that it is destroyed first: its hooks use the fixture's fake and browser,
    // which must still exist.
    std::unique_ptr<WindowsGoogleAuth> auth;

    // A sign-in against the fake, its browser following every link it is given.
    WindowsGoogleAuth::Options optionsWith(std::shared_ptr<LoginStore> loginStore) {
        // The browser hook captures the fixture, so a sign-in built from these options must not
        // outlive it.
        WindowsGoogleAuth::Options options;
        options.store = std::move(loginStore);
        options.clientId = QStringLiteral("client-id");
        options.clientSecret = QStringLiteral("client-secret");
        options.hosts = GoogleHosts::sameBase(google.base());
        options.networkClient = [](QUrl) -> QCoro::Task<std::shared_ptr<QNetworkAccessManager>> {
            co_return networkClientWithRule(std::nullopt);
        };
        options.openBrowser = [this](QUrl url) -> QCoro::Task<bool> {
            // The visit waits for the event loop, so the hook has finished before the page is
            // requested. Tying the timer to the client drops the visit if the browser is gone by
            // then.
            QTimer::singleShot(0, &browser.client, [this, url] { browser.visit(google, url); });
            co_return true;
        };
        return options;
    }

    void SetUp() override { auth = std::make_unique<WindowsGoogleAuth>(optionsWith(store)); }

    // Runs the task and returns the exception of type E it ends with. Another type passes through
    // and fails the test by itself; a success is reported and then thrown, as there is no E to
    // return.
    template <class E> E failureOf(QCoro::Task<QString> task) {
        try {
            waitTask(std::move(task));
        } catch (const E& e) {
            return e;
        }
        ADD_FAILURE() << "no such failure";
        throw std::logic_error("no failure");
    }
};

TEST_F(AuthFixture, ConnectSignsInThroughTheLoopbackPageAndStoresTheLogin) {
    // The icon request must get its 404 without ending the sign-in, which still waits for the real
    // redirect.
    browser.answer = Browser::Answer::iconFirst;
    EXPECT_EQ(waitTask(auth->connect()), google.email);
    const QUrlQuery asked(browser.opened);
    EXPECT_EQ(browser.opened.path(), QStringLiteral("/o/oauth2/v2/auth"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    // Google gives a refresh token for offline access, and the stored login depends on having one.
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("access_type")), QStringLiteral("offline"));
    // Just the start is compared, as the port is not fixed.
    EXPECT_TRUE(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)
                    .startsWith(QStringLiteral("http://127.0.0.1:")));
    // connect() can finish before the browser has read its last page, so both replies are awaited
    // first.
    pumpUntil([&] { return browser.statuses.size() == 2; });
    EXPECT_EQ(browser.statuses, (QList<int>{404, 200}));
    EXPECT_TRUE(browser.pages.last().contains("Fet!"));
    ASSERT_TRUE(store->current());
    EXPECT_EQ(store->current()->email, google.email);
    EXPECT_EQ(waitTask(auth->restore()), google.email);

    // The token from the sign-in is used until it nears its end; a refresh always asks again.
    const int calls = google.tokenCalls();
    waitTask(auth->accessToken(false));
    EXPECT_EQ(google.tokenCalls(), calls);
    waitTask(auth->accessToken(true));
    EXPECT_EQ(google.tokenCalls(), calls + 1);
}

TEST_F(AuthFixture, AnAnswerWithAnotherStateIsRefused) {
    browser.answer = Browser::Answer::otherState;
    const auto e = failureOf<GoogleAuthFailed>(auth->connect());
    EXPECT_EQ(e.toString(), QStringLiteral("GoogleAuthFailed(resposta que no és d'aquesta petició)"));
    pumpUntil([&] { return !browser.pages.isEmpty(); });
    EXPECT_TRUE(browser.pages.last().contains("No s'ha connectat"));
    EXPECT_FALSE(store->current());
}

TEST_F(AuthFixture, DenyingCancellingAndRunningOutOfTimeAllCancel) {
    browser.answer = Browser::Answer::deny;
    failureOf<GoogleAuthCancelled>(auth->connect());

    // The same object signs in again after the denial, so a cancelled attempt must leave it ready
    // for another.
    browser.answer = Browser::Answer::nothing;
    auto waiting = auth->connect();
    // Queued, so that the cancel comes once failureOf is running the event loop with the sign-in
    // already waiting.
    QTimer::singleShot(0, [this] { auth->cancelConnect(); });
    failureOf<GoogleAuthCancelled>(std::move(waiting));
    EXPECT_FALSE(store->current());
}

TEST_F(AuthFixture, NoAnswerWithinTheLimitCancelsAndClosesTheListener) {
    // No code will arrive here, so the options leave out the client secret and network client that
    // optionsWith sets.
    WindowsGoogleAuth::Options options;
    options.store = store;
    options.clientId = QStringLiteral("client-id");
    options.hosts = GoogleHosts::sameBase(google.base());
    options.connectLimitMs = 50;
    QUrl opened;
    options.openBrowser = [&opened](QUrl url) -> QCoro::Task<bool> {
        opened = url;
        co_return true;
    };
    WindowsGoogleAuth quick(std::move(options));
    failureOf<GoogleAuthCancelled>(quick.connect());
    // The loopback page no longer answers.
    const QUrl redirect(QUrlQuery(opened).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    browser.get(redirect);
    pumpUntil([&] { return !browser.statuses.isEmpty(); });
    // 0 means there was no HTTP answer at all; an open listener would have given some status.
    EXPECT_EQ(browser.statuses.first(), 0);
}

TEST_F(AuthFixture, ARequestWithoutEndIsDroppedAndTheSignInGoesOn) {
    browser.answer = Browser::Answer::nothing;
    auto connecting = auth->connect();
    // The link is recorded by the queued visit, and the loopback port is known only from it.
    ASSERT_TRUE(pumpUntil([&] { return browser.opened.isValid(); }));
    const QUrl redirect(
        QUrlQuery(browser.opened).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));

    // Anything on this computer can reach the loopback page: a request whose body never ends
    // must not be kept in memory as it comes.
    QTcpSocket flood;
    qint64 sent = 0;
    const QByteArray chunk(1 << 20, 'x');
    QObject::connect(&flood, &QTcpSocket::connected, &flood, [&] {
        flood.write("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4000000000\r\n\r\n");
    });
    // Tops the socket up when less than one 1 MiB chunk is pending, so the test itself holds under
    // 2 MiB while the flood goes on.
    QObject::connect(&flood, &QTcpSocket::bytesWritten, &flood, [&](qint64 n) {
        sent += n;
        if (flood.bytesToWrite() < chunk.size())
            flood.write(chunk);
    });
    flood.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
    // 64 MiB, far below the 4,000,000,000 bytes announced: a listener that has taken this much is
    // not going to drop the request, and the wait ends.
    const qint64 plenty = 64 << 20;
    pumpUntil([&] { return flood.state() == QAbstractSocket::UnconnectedState || sent >= plenty; });
    EXPECT_EQ(flood.state(), QAbstractSocket::UnconnectedState) << sent << " bytes taken";
    flood.abort();

    // The first link is visited again, now with a grant: its listener and its state must both have
    // outlasted the flood.
    browser.answer = Browser::Answer::grant;
    browser.visit(google, browser.opened);
    EXPECT_EQ(waitTask(std::move(connecting)), google.email);
}

TEST_F(AuthFixture, ASignInThatFailsLeavesTheStoredLoginsAccess) {
    // The browser may sign in to another account than the stored one; when that sign-in fails,
    // the syncs that go on under the stored account must not use its access.
    struct FailingStore : MemoryLoginStore {
        using MemoryLoginStore::MemoryLoginStore;
        // Off at first so that the stored login can be written, then turned on for the sign-in
        // that has to fail.
        bool failWrites = false;
        QCoro::Task<> write(StoredGoogleLogin login) override {
            if (failWrites)
                throw AppError(QStringLiteral("No s'ha pogut desar l'inici de sessió"));
            co_await MemoryLoginStore::write(std::move(login));
        }
    };
    for (const bool storeFails : {false, true}) {
        SCOPED_TRACE(storeFails ? "the login is not stored" : "Google gives no login");
        auto failing = std::make_shared<FailingStore>(true);
        WindowsGoogleAuth other(optionsWith(failing));
        waitTask(failing->write({QStringLiteral("mestra@escola.cat"), google.issueRefreshToken()}));
        const QString stored = waitTask(other.accessToken(false));

        failing->failWrites = storeFails;
        // This answer has an access token but neither a refresh token nor an ID token, so there is
        // no login to keep. In the other round the token answer is good and the store's write
        // throws.
        if (!storeFails)
            google.force(
                {QStringLiteral("/token"), "POST", 200, R"({"access_token":"other","expires_in":3599})", 1});
        EXPECT_ANY_THROW(waitTask(other.connect()));
        EXPECT_EQ(failing->current()->email, QStringLiteral("mestra@escola.cat"));
        // The token held for the stored login, or a new one asked for with its refresh token:
        // never the failed sign-in's.
        const int calls = google.tokenCalls();
        const QString after = waitTask(other.accessToken(false));
        // Had the failed sign-in's token been kept, it would come back here different from the
        // stored one and with the call count unchanged, making both halves false.
        EXPECT_TRUE(after == stored || google.tokenCalls() > calls) << after.toStdString();
    }
}

TEST_F(AuthFixture, TokensComeFromTheStoredLoginAndDisconnectRevokesIt) {
    EXPECT_EQ(failureOf<DriveException>(auth->accessToken(false)).toString(),
              QStringLiteral("DriveException(unauthorized, sense compte)"));
    const QString refresh = google.issueRefreshToken();
    // Written straight to the store, without connect(): the sign-in has to pick up a login it did
    // not put there itself.
    waitTask(store->write({google.email, refresh}));
    EXPECT_FALSE(waitTask(auth->accessToken(false)).isEmpty());
    waitTask(auth->disconnect());
    EXPECT_TRUE(google.isRevoked(refresh));
    EXPECT_FALSE(store->current());

    // A revoked login makes every token request unauthorized.
    waitTask(store->write({google.email, refresh}));
    // Passing true forces a request to the token endpoint, where the revoked refresh token is
    // turned down.
    EXPECT_EQ(failureOf<DriveException>(auth->accessToken(true)).problem(), DriveProblem::unauthorized);

    // Without a network the login is forgotten all the same.
    google.goOffline();
    // The login written back above is still stored, and the revocation cannot reach the fake;
    // disconnect() must end without throwing and clear it.
    waitTask(auth->disconnect());
    EXPECT_FALSE(store->current());
}

// Each accessToken(true) asks the endpoint again and so meets the answer just forced. A 503 counts
// as being offline; the others are unexpected, with a detail telling them apart.
TEST_F(AuthFixture, TokenEndpointFailuresMapToDriveProblems) {
    waitTask(store->write({google.email, google.issueRefreshToken()}));
    google.force({QStringLiteral("/token"), "POST", 503, R"({"error":"backend"})", 1});
    EXPECT_EQ(failureOf<DriveException>(auth->accessToken(true)).problem(), DriveProblem::offline);
    google.force({QStringLiteral("/token"), "POST", 400, "<html>", 1});
    EXPECT_EQ(failureOf<DriveException>(auth->accessToken(true)).toString(),
              QStringLiteral("DriveException(unexpected, HTTP 400)"));
    google.force({QStringLiteral("/token"), "POST", 200, R"({"expires_in":10})", 1});
    EXPECT_EQ(failureOf<DriveException>(auth->accessToken(true)).toString(),
              QStringLiteral("DriveException(unexpected, sense testimoni)"));
    // Valid JSON with a usable token, so size is the one reason to refuse it: the padding alone
    // fills the cap, and the 33 bytes around it go past.
    QByteArray huge = R"({"access_token":"a","padding":")";
    huge += QByteArray(kMaxJsonAnswerBytes, 'x') + R"("})";
    google.force({QStringLiteral("/token"), "POST", 200, huge, 1});
    EXPECT_EQ(failureOf<DriveException>(auth->accessToken(true)).toString(),
              QStringLiteral("DriveException(unexpected, resposta massa gran)"));
}

TEST(GoogleAuthRulesTest, SetupErrorsAndIdTokens) {
    EXPECT_FALSE(isGoogleSetupError(std::nullopt));
    EXPECT_TRUE(isGoogleSetupError(QStringLiteral("GoogleAuthFailed(DriveException(unexpected, HTTP 401: "
                                                  "{\"error\":\"invalid_client\"}))")));
    EXPECT_TRUE(isGoogleSetupError(QStringLiteral("10: DEVELOPER")));
    EXPECT_TRUE(isGoogleSetupError(QStringLiteral("ApiException 10: x")));
    // The 10 has to stand by itself before its colon: the two texts above match, but not one with
    // a digit right after the colon, nor 110, where 10 is the tail of a longer number.
    EXPECT_FALSE(isGoogleSetupError(QStringLiteral("10:5")));
    EXPECT_FALSE(isGoogleSetupError(QStringLiteral("code 110: x")));
    EXPECT_FALSE(isGoogleSetupError(QStringLiteral("HTTP 503")));

    // Builds the three dotted parts of an ID token, the middle one in unpadded base64url as JWTs
    // have it. The outer parts are fillers, since these cases turn on the payload.
    const auto token = [](const QByteArray& payload) {
        return QJsonValue(QStringLiteral("h.") +
                          QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding |
                                                               QByteArray::OmitTrailingEquals)) +
                          QStringLiteral(".s"));
    };
    EXPECT_EQ(emailFromIdToken(token(R"({"email":"a@b.cat"})")), QStringLiteral("a@b.cat"));
    // An empty address, a payload that is not an object, text without dots and a value that is not
    // a string all give no address instead of throwing.
    EXPECT_EQ(emailFromIdToken(token(R"({"email":""})")), std::nullopt);
    EXPECT_EQ(emailFromIdToken(token("[1]")), std::nullopt);
    EXPECT_EQ(emailFromIdToken(QJsonValue(QStringLiteral("nodots"))), std::nullopt);
    EXPECT_EQ(emailFromIdToken(QJsonValue(7)), std::nullopt);

    const QString text = randomAuthText(64);
    EXPECT_EQ(text.size(), 64);
    // These are the characters a URL leaves unescaped, so the text can go into a link or form
    // unchanged.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._~-]+$"));
    EXPECT_TRUE(allowed.match(text).hasMatch());
    // The S256 challenge is the SHA-256 of the verifier's text, 32 bytes, in base64url without
    // padding, hence 43 characters. A fixed pair pins the hash, the alphabet and the missing
    // padding together.
    EXPECT_EQ(codeChallengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

} // namespace
} // namespace brevalo
