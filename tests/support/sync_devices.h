/*
 * Lets a test play several devices that sync through one store, with no network. Each device owns
 * a database in its own temporary folder; the store holds one state blob under a revision counter
 * and a map of named files. A sync run takes the store's snapshot, has the engine prepare a merge
 * from it, writes photos and then the state back, and finally applies fetched photos. Engines live
 * for one step only, so the device carries the photo hash cache from one to the next.
 */
#pragma once

// Devices for sync tests: each a database file of its own with the full schema, and a small store
// in memory that speaks the remote store's contract (revisions, conflicts, photo files).

#include "data/db.h"
#include "data/schema/schema.h"
#include "data/sync/change_tracking.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_transport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <memory>

namespace brevalo::test {

class MemorySyncTransport : public SyncTransport {
public:
    // The same operations, done at once.
    std::optional<QString> revisionNow() const {
        // No revision at all, rather than "0", says that nothing was stored yet.
        return m_state ? std::optional<QString>(QString::number(m_revision)) : std::nullopt;
    }
    std::optional<RemoteSnapshot> downloadNow() const {
        if (!m_state)
            return std::nullopt;
        return RemoteSnapshot{*m_state, QString::number(m_revision)};
    }
    QString uploadNow(const QByteArray& bytes, const std::optional<QString>& expected) {
        // A compare-and-swap: with the store at "3", an upload expecting "2" throws and changes
        // nothing, while one expecting "3" is stored and answers "4". An upload that expects no
        // revision passes only while the store is empty.
        if (revisionNow() != expected)
            throw SyncRevisionConflict(QStringLiteral("la revisió ha canviat"));
        m_state = bytes;
        ++m_revision;
        return QString::number(m_revision);
    }
    // A live reference, so a test can plant or drop files without a task. Photos, plain files and
    // kept broken states all share this map.
    QMap<QString, QByteArray>& files() { return m_files; }

    QCoro::Task<QStringList> listFiles(QString prefix) override {
        QStringList out;
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
            if (it.key().startsWith(prefix))
                out << it.key();
        co_return out;
    }
    QCoro::Task<> uploadFile(QString name, QByteArray bytes) override {
        m_files.insert(name, bytes);
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> downloadFile(QString name) override {
        // The lookup tells a missing file from one with no bytes, which value() alone would not.
        co_return m_files.contains(name) ? std::optional<QByteArray>(m_files.value(name)) : std::nullopt;
    }
    QCoro::Task<> deleteFile(QString name) override {
        m_files.remove(name);
        co_return;
    }
    QCoro::Task<std::optional<QString>> stateRevision() override { co_return revisionNow(); }
    QCoro::Task<std::optional<RemoteSnapshot>> downloadState() override { co_return downloadNow(); }
    QCoro::Task<QString> uploadState(QByteArray bytes, std::optional<QString> expected) override {
        co_return uploadNow(bytes, expected);
    }
    // The bytes land among the ordinary files, so listFiles shows them; the current state and its
    // revision stay as they are.
    QCoro::Task<> keepBrokenState(QByteArray bytes, QString fileName) override {
        m_files.insert(fileName, bytes);
        co_return;
    }
    QCoro::Task<QSet<SyncPhotoRef>> listPhotos() override {
        QSet<SyncPhotoRef> out;
        // Names that do not parse as a photo reference are passed over, since other files live in
        // the same map.
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
            if (const auto ref = SyncPhotoRef::fromFileName(it.key()))
                out.insert(*ref);
        co_return out;
    }
    QCoro::Task<> uploadPhoto(SyncPhotoRef ref, QByteArray bytes) override {
        m_files.insert(ref.fileName(), bytes);
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> downloadPhoto(SyncPhotoRef ref) override {
        co_return m_files.contains(ref.fileName()) ? std::optional<QByteArray>(m_files.value(ref.fileName()))
                                                   : std::nullopt;
    }
    QCoro::Task<> deletePhoto(SyncPhotoRef ref) override {
        m_files.remove(ref.fileName());
        co_return;
    }
    // Takes no expected revision, so it cannot conflict. The counter goes on instead of
    // restarting: after "4" comes "5", and a device still holding "4" gets a conflict on its next
    // upload.
    QCoro::Task<QString> eraseAll(QByteArray marker) override {
        m_files.clear();
        m_state = marker;
        ++m_revision;
        co_return QString::number(m_revision);
    }
    // The revision does not move, so an upload prepared before this call still matches.
    QCoro::Task<> deleteAllExceptState() override {
        m_files.clear();
        co_return;
    }

private:
    // Empty until the first upload or eraseAll; a blob of zero bytes still counts as a state.
    std::optional<QByteArray> m_state;
    qint64 m_revision = 0;
    QMap<QString, QByteArray> m_files;
};

// One device: its own database file and its photo hash cache.
struct SyncDevice {
    // Declared before the database so that it is destroyed after it: the folder goes once the
    // database object is gone.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/brevalo-sync-XXXXXX")};
    std::unique_ptr<Db> db;
    PhotoHashCache hashes;

    explicit SyncDevice(const QDateTime& now = QDateTime(QDate(2025, 3, 10), QTime(10, 0))) {
        db = std::make_unique<Db>(dir.filePath(QStringLiteral("notara.sqlite")));
        // The schema gets a clock that stands still at this moment, while exported, merge and sync
        // use the real time unless a test passes its own.
        openSchema(*db, [now] { return now; });
    }
    Db& operator*() { return *db; }
    Db* operator->() { return db.get(); }

    void exec(const QString& sql) { db->exec(sql); }
    // First column of the first row; no row and NULL both give an empty string.
    QString text(const QString& sql) {
        auto st = db->prepare(sql);
        if (!st.executeStep() || st.getColumn(0).isNull())
            return {};
        return QString::fromUtf8(st.getColumn(0).getText());
    }
    qint64 integer(const QString& sql) {
        auto st = db->prepare(sql);
        if (!st.executeStep())
            return 0;
        return st.getColumn(0).getInt64();
    }
    QString deviceId() { return text(QStringLiteral("SELECT value FROM settings WHERE key = 'deviceId'")); }
    // Makes this device's id sort before or after others in ties.
    void setDeviceId(const QString& id) {
        exec(QStringLiteral("UPDATE settings SET value = '%1' WHERE key = 'deviceId'").arg(id));
    }

    // The state this device would upload now, with no remote state merged.
    SyncState exported(const QDateTime& now = QDateTime::currentDateTime()) {
        SyncEngine engine(*db, hashes);
        auto out = engine.exportWithFingerprint(now).state;
        hashes = engine.hashCache();
        return out;
    }
    SyncMergeResult merge(const SyncState& state, const QDateTime& now = QDateTime::currentDateTime()) {
        SyncEngine engine(*db, hashes);
        auto out = engine.merge(state, now);
        hashes = engine.hashCache();
        return out;
    }

    // One sync run against the store, as the app's run does it: merge the remote state, upload the
    // photos the state names, upload the state at the expected revision (again after a conflict),
    // then fetch and store the photos the merge asked for.
    SyncMergeResult sync(MemorySyncTransport& store, const QDateTime& now = QDateTime::currentDateTime()) {
        // Only a revision conflict leads to another attempt, and each one starts from a fresh
        // snapshot.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const auto snapshot = store.downloadNow();
            SyncEngine engine(*db, hashes);
            const auto prepared =
                engine.prepare(now, snapshot ? std::optional<QByteArray>(snapshot->bytes) : std::nullopt);
            // Kept before the upload, so that an attempt ending in a conflict still passes its
            // hashes on to the next.
            hashes = prepared.hashes;
            for (auto it = prepared.localPhotos.cbegin(); it != prepared.localPhotos.cend(); ++it) {
                // A photo goes up only when the prepared state names the same value for its key;
                // otherwise the store would gain a file the state does not refer to.
                if (prepared.statePhotos.value(it.key()) != it.value())
                    continue;
                const SyncPhotoRef ref{it.key(), it.value()};
                if (store.files().contains(ref.fileName()))
                    continue;
                if (const auto bytes = engine.photoBytes(it.key()))
                    store.files().insert(ref.fileName(), *bytes);
            }
            if (prepared.upload) {
                try {
                    // Photos are already in the store here, so whoever reads this state can find
                    // them. The expected revision is that of the snapshot just merged, or none for
                    // an empty store. After a conflict the photos stay, and the next attempt skips
                    // them.
                    store.uploadNow(*prepared.upload,
                                    snapshot ? std::optional<QString>(snapshot->revision) : std::nullopt);
                } catch (const SyncRevisionConflict&) {
                    continue;
                }
            }
            QList<SyncDownloadedPhoto> photos;
            // A photo the store lacks is left out without an error, though the returned result
            // still lists it among the downloads.
            for (const auto& d : prepared.result.photoDownloads)
                if (store.files().contains(d.ref().fileName()))
                    photos.append({store.files().value(d.ref().fileName()), d});
            SyncEngine apply(*db, hashes);
            hashes = apply.applyPhotos(photos, prepared.fingerprint).hashes;
            return prepared.result;
        }
        throw SyncRevisionConflict(QStringLiteral("massa conflictes"));
    }
};

// Writes with the sync triggers muted, so that the test chooses every stamp.
inline void quiet(SyncDevice& d, const QString& sql) {
    withSyncApplying(*d, [&] { d.exec(sql); });
}

// The state another device ("remote") exported, with these tables and tombstones.
inline SyncState remoteState(std::vector<std::pair<QString, std::vector<SyncJson>>> tables,
                             std::vector<SyncTombstoneEntry> tombstones = {},
                             const QDateTime& createdAt = QDateTime::fromMSecsSinceEpoch(1750000000000)) {
    SyncState s;
    s.deviceId = "remote";
    s.createdAt = createdAt.toMSecsSinceEpoch();
    s.tables = std::move(tables);
    s.tombstones = std::move(tombstones);
    return s;
}

} // namespace brevalo::test
