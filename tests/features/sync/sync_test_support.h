#pragma once

// A sync controller of a test scope, signed in against the Google stand-in on 127.0.0.1.

#include "data/drive/drive_transport.h"
#include "data/drive/google_auth.h"
#include "features/sync/sync_controllers.h"
#include "platform/system_proxy.h"
#include "support/app_scope_fixture.h"
#include "support/fake_google.h"
#include "support/task_wait.h"

#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

namespace brevalo::test {

struct SyncedScope {
    ScopeFixture f;
    FakeGoogle google;
    // Shared with the auth, so tests can look at the saved login through current().
    std::shared_ptr<MemoryLoginStore> store = std::make_shared<MemoryLoginStore>(true);
    std::shared_ptr<WindowsGoogleAuth> auth;
    QNetworkAccessManager browser;
    bool browserAnswers = true;
    // While set, opening a transport fails as it does when the program's network part is missing.
    std::shared_ptr<bool> transportFails = std::make_shared<bool>(false);

    // The long default keeps runs started by a change away from tests that call syncNow()
    // themselves; a test of the schedule passes a short pause.
    explicit SyncedScope(std::chrono::milliseconds afterChange = std::chrono::seconds(20)) {
        // Requests to the loopback address must go straight there, whatever proxy is configured.
        browser.setProxy(QNetworkProxy::NoProxy);
        WindowsGoogleAuth::Options options;
        options.store = store;
        options.clientId = QStringLiteral("client-id");
        options.hosts = GoogleHosts::sameBase(google.base());
        options.networkClient = [](QUrl) -> QCoro::Task<std::shared_ptr<QNetworkAccessManager>> {
            co_return networkClientWithRule(std::nullopt);
        };
        // The teacher's browser grants the permission on the loopback page.
        options.openBrowser = [this](QUrl url) -> QCoro::Task<bool> {
            // The zero timer puts the answer off until the event loop runs again, after this
            // callback has returned.
            if (browserAnswers)
                QTimer::singleShot(0, &browser, [this, url] { grant(url); });
            // True even when no answer will come, which leaves the sign-in waiting as if the user
            // had not decided yet.
            co_return true;
        };
        auth = std::make_shared<WindowsGoogleAuth>(std::move(options));
        SyncController::Options sync;
        sync.auth = auth;
        sync.clock = [this] { return QDateTime::currentDateTime(); };
        sync.startTimers = false;
        sync.afterChange = afterChange;
        const QUrl base = google.base();
        // The flag is captured as a shared pointer, so a value set after construction still
        // reaches the callback.
        sync.openTransport = [base, fails = transportFails](
                                 std::shared_ptr<GoogleDriveAuth> a) -> QCoro::Task<OpenedTransport> {
            if (*fails)
                throw AppError(QStringLiteral("El transport no s'obre"));
            std::shared_ptr<QNetworkAccessManager> client = networkClientWithRule(std::nullopt);
            auto transport = std::make_shared<DriveSyncTransport>(
                client, [a](bool refresh) { return a->accessToken(refresh); }, GoogleHosts::sameBase(base));
            // The closure holds the network client together with the transport, and calling it
            // drops that reference.
            co_return OpenedTransport{transport, [client]() mutable { client.reset(); }};
        };
        // Must come before the first call to controller(), so that the controller is made with
        // these options.
        f.scope->local<SyncControllers>().setOptions(sync);
        waitTask(controller().started());
    }

    // Plays the consent page. The code is issued for the request's code_challenge, and state goes
    // back unchanged so that the answer can be matched to the request.
    void grant(const QUrl& consent) {
        const QUrlQuery q(consent);
        QUrl redirect(q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery back;
        back.addQueryItem(QStringLiteral("code"),
                          google.issueCode(q.queryItemValue(QStringLiteral("code_challenge"))));
        back.addQueryItem(QStringLiteral("state"), q.queryItemValue(QStringLiteral("state")));
        redirect.setQuery(back);
        QNetworkReply* reply = browser.get(QNetworkRequest(redirect));
        // Qt leaves deleting a finished reply to the caller, and nothing else here keeps this one.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

    SyncController& controller() { return syncController(*f.scope); }
    // Also waits for the first sync, so tests can read the uploaded files right after it.
    void connect() { waitTask(controller().connectAccount()); }
};

} // namespace brevalo::test
