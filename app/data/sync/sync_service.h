#pragma once

// One synchronisation run of the local database against a remote store: find out what changed
// on either side, merge and export on the database worker, upload only over the revision that
// was merged, move photos both ways, clear unreferenced photo files, record the outcome. Also
// erases everything the app keeps in the store.

#include "data/app_database.h"
#include "data/sync/sync_merge_result.h"
#include "data/sync/sync_transport.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>

namespace brevalo {

struct SyncReport {
    SyncMergeResult result;
    int pendingPhotos = 0;
    // Kinds in the order first met; each text once.
    QList<QPair<SyncNotice, QStringList>> notices;
};

enum class SyncFailure { tooManyConflicts };

class SyncException : public Failure {
public:
    explicit SyncException(SyncFailure failure)
        : Failure(QStringLiteral("tooManyConflicts")), m_failure(failure) {}
    SyncFailure failure() const { return m_failure; }
    QString typeName() const override { return QStringLiteral("SyncException"); }
    QString toString() const { return QStringLiteral("SyncException(tooManyConflicts)"); }

private:
    SyncFailure m_failure;
};

class SyncService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using TransportPtr = std::shared_ptr<SyncTransport>;

    static constexpr int kMaxAttempts = 5;
    static constexpr int kMaxEraseAttempts = 3;
    static constexpr int kBrokenCopiesKept = 4;
    static constexpr qint64 kPhotoGarbageAgeMs = 3'600'000;

    explicit SyncService(AppDatabase& database, Clock clock = {}, QObject* parent = nullptr);

    // While a run is in flight every call shares it (a later caller's transport is not used).
    QCoro::Task<SyncReport> syncOnce(TransportPtr transport);
    // Erases the app's data in the store and leaves an erasure marker for the other devices.
    QCoro::Task<void> eraseRemote(TransportPtr transport);

    const PhotoHashCache& hashCache() const { return m_hashes; }

private:
    QCoro::Task<void> drive(TransportPtr transport, std::shared_ptr<QPromise<SyncReport>> promise);
    QCoro::Task<SyncReport> run(TransportPtr transport);
    QCoro::Task<SyncReport> photoUpkeep(TransportPtr transport, QString fingerprint,
                                        std::optional<QString> revision);
    QCoro::Task<void> uploadMissingPhotos(TransportPtr transport, SyncPhotoHashes local,
                                          SyncPhotoHashes state, QSet<SyncPhotoRef>* remote);
    QCoro::Task<void> collectGarbage(TransportPtr transport, QSet<SyncPhotoRef> remote, SyncPhotoHashes state,
                                     QMap<QString, qint64> garbage);
    QCoro::Task<bool> unseenErasure(TransportPtr transport);
    QCoro::Task<void> cleanUpAfterErasure(TransportPtr transport, std::optional<QString> revision);
    QCoro::Task<void> keepBrokenCopy(TransportPtr transport, QByteArray bytes, QDateTime time);
    QDateTime now() const;
    AppDatabase& database();

    QPointer<AppDatabase> m_database;
    Clock m_clock;
    PhotoHashCache m_hashes;
    std::optional<QFuture<SyncReport>> m_inFlight;
};

// The report's notices: the carried ones first, then the new ones, each text once.
QList<QPair<SyncNotice, QStringList>> joinNotices(const QList<QPair<SyncNotice, QStringList>>& carried,
                                                  const QList<QPair<SyncNotice, QStringList>>& fresh);

} // namespace brevalo
