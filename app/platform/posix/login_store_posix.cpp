// The login in the desktop's secret service (through QtKeychain). Without a secret service the
// login is kept in memory for this session only.

#include "platform/login_store.h"

#include "base/app_error.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

namespace brevalo {

namespace {

const QString kKey = QStringLiteral("google");

// The errors taken to mean that no secret service can be used. OtherError counts among them, so an
// unspecified failure also moves the store to memory.
bool noBackend(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

// Starts on the secret service and falls back to m_memory after the first error that noBackend
// accepts.
class SecretServiceLoginStore : public LoginStore {
public:
    explicit SecretServiceLoginStore(QString service) : m_service(std::move(service)) {}

    QCoro::Task<std::optional<StoredGoogleLogin>> read() override {
        if (m_sessionOnly)
            co_return co_await m_memory.read();
        auto* job = new QKeychain::ReadPasswordJob(m_service);
        // The job deletes itself after finishing, so its error and data are read right after the
        // await, before any other suspension.
        job->setAutoDelete(true);
        job->setKey(kKey);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        if (job->error() == QKeychain::NoError)
            co_return StoredGoogleLogin::fromJson(job->binaryData());
        // Other errors, such as an entry that does not exist, answer none but leave the secret
        // service in use for the next write.
        if (noBackend(job->error()))
            m_sessionOnly = true;
        co_return std::nullopt;
    }

    QCoro::Task<> write(StoredGoogleLogin login) override {
        if (!m_sessionOnly) {
            auto* job = new QKeychain::WritePasswordJob(m_service);
            job->setAutoDelete(true);
            job->setKey(kKey);
            job->setBinaryData(login.toJson());
            job->start();
            co_await qCoro(job, &QKeychain::Job::finished);
            if (job->error() == QKeychain::NoError)
                co_return;
            // A backend that is there but refuses, for example with access denied, is reported to
            // the caller; the login is then not kept in memory either.
            if (!noBackend(job->error()))
                throw AppError(QStringLiteral("No s'ha pogut desar l'inici de sessió: ") +
                               job->errorString());
            // Falls through to the memory write below, so this login is still kept for the
            // session.
            m_sessionOnly = true;
        }
        co_await m_memory.write(login);
    }

    QCoro::Task<> remove() override {
        // Cleared in either mode, before the possible early return.
        co_await m_memory.remove();
        if (m_sessionOnly)
            co_return;
        auto* job = new QKeychain::DeletePasswordJob(m_service);
        job->setAutoDelete(true);
        job->setKey(kKey);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
    }

    bool keepsAcrossRestarts() const override { return !m_sessionOnly; }

private:
    QString m_service;
    // Goes from false to true and never back. Until a read or write has met a missing backend,
    // keepsAcrossRestarts therefore answers true.
    bool m_sessionOnly = false;
    MemoryLoginStore m_memory;
};

} // namespace

std::shared_ptr<LoginStore> systemLoginStore(const QString& service, LoginStoreFolders) {
    return std::make_shared<SecretServiceLoginStore>(service);
}

} // namespace brevalo
