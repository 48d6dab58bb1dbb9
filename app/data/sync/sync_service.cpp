/*
 * Runs a sync as a chain of coroutines: syncOnce starts drive and waits on the shared m_inFlight
 * future, drive awaits run, and run either takes the short path through photoUpkeep or loops over
 * attempts to merge and upload. Database work runs as jobs that get copies of what they need,
 * among them m_hashes, which several jobs hand back updated for the next one. Within an attempt
 * the order matters: photos go up before the state that refers to them, garbage is collected after
 * the state is stored, and success is saved last. eraseRemote is a separate path whose marker
 * files unseenErasure later finds on other devices.
 */
#include "data/sync/sync_service.h"

#include "data/sync/change_tracking.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_settings.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace brevalo {

namespace {

// Used both to name the copies of a damaged state and to list them again when old ones are thinned
// out, so the two uses must stay the same.
const QString kBrokenPrefix = QStringLiteral("estat-malmes-");

// What the prepare job hands back: the prepared run, or the state's own failure (which the run
// handles; every other failure crosses as a failure of the job).
struct PrepareOutcome {
    std::optional<SyncPrepared> prepared;
    std::optional<SyncStateError> error;
    QString message;
};

// Lets one database job return the photo hashes together with the cache that was updated while
// computing them.
struct LocalPhotos {
    PhotoHashCache hashes;
    SyncPhotoHashes photos;
};

// Copies the notices of one attempt into the running collection. With skipBroken set,
// brokenStateReplaced is left out, because an attempt that lost its upload to a conflict has not
// replaced anything on the server.
void addNotices(SyncMergeResult& into, const SyncMergeResult& from, bool skipBroken) {
    for (const auto& [kind, messages] : from.notices) {
        if (skipBroken && kind == SyncNotice::brokenStateReplaced)
            continue;
        for (const QString& message : messages) {
            into.messages.append(message);
            into.notice(kind, message);
        }
    }
}

} // namespace

// Groups messages by kind with a linear search, so a notice that comes up again in a repeated
// attempt is reported once. For example, kind A with x carried over and A with x and y fresh gives
// a single A entry with x and y.
QList<QPair<SyncNotice, QStringList>> joinNotices(const QList<QPair<SyncNotice, QStringList>>& carried,
                                                  const QList<QPair<SyncNotice, QStringList>>& fresh) {
    QList<QPair<SyncNotice, QStringList>> out;
    const auto add = [&out](SyncNotice kind, const QStringList& messages) {
        auto it = std::find_if(out.begin(), out.end(), [kind](const auto& p) { return p.first == kind; });
        if (it == out.end()) {
            out.append({kind, {}});
            // The iterator is taken again after the append, since growing the list may move its
            // elements.
            it = out.end() - 1;
        }
        for (const QString& m : messages)
            if (!it->second.contains(m))
                it->second.append(m);
    };
    for (const auto& [kind, messages] : carried)
        add(kind, messages);
    for (const auto& [kind, messages] : fresh)
        add(kind, messages);
    return out;
}

SyncService::SyncService(AppDatabase& database, Clock clock, QObject* parent)
    : QObject(parent), m_database(&database), m_clock(std::move(clock)) {}

// A clock passed to the constructor replaces the system time, which also governs the garbage age
// and the names of the broken copies.
QDateTime SyncService::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// m_database is a QPointer and becomes null when the database object is destroyed, so callers get
// an AppError here and not a dangling reference.
AppDatabase& SyncService::database() {
    if (!m_database)
        throw AppError(QStringLiteral("La base de dades ja no hi és"));
    return *m_database;
}

QCoro::Task<SyncReport> SyncService::syncOnce(TransportPtr transport) {
    if (!m_inFlight) {
        auto promise = std::make_shared<QPromise<SyncReport>>();
        promise->start();
        m_inFlight = promise->future();
        QCoro::connect(drive(transport, promise), this, [] {});
    }
    QFuture<SyncReport> shared = *m_inFlight;
    co_return co_await shared;
}

// Passes the outcome of run, a report or an exception, to the promise, so all callers waiting on
// the shared future receive the same one.
QCoro::Task<void> SyncService::drive(TransportPtr transport, std::shared_ptr<QPromise<SyncReport>> promise) {
    QPointer<SyncService> self(this);
    std::exception_ptr failure;
    std::optional<SyncReport> report;
    try {
        report = co_await run(transport);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the promise is completed, so that a caller resumed by this result can start a
    // new run at once and does not join the finished one. The guard covers a service destroyed
    // while the run was suspended.
    if (self)
        self->m_inFlight.reset();
    if (failure)
        promise->setException(failure);
    else
        promise->addResult(*report);
    promise->finish();
}

QCoro::Task<SyncReport> SyncService::run(TransportPtr transport) {
    AppDatabase* db = &database();
    SyncMergeResult carried;
    std::optional<QString> lastDamaged;
    // A pass starts over after a revision conflict or the first sight of a damaged state, and each
    // pass reads the local state and the remote revision afresh. The fifth pass is the last; a
    // sixth would throw tooManyConflicts.
    for (int attempt = 1;; ++attempt) {
        if (attempt > kMaxAttempts)
            throw SyncException(SyncFailure::tooManyConflicts);
        auto reading = db->run([](Db& d) { return readSyncLocalState(d); });
        const SyncLocalState local = co_await reading;
        std::optional<QString> revision = co_await transport->stateRevision();
        auto fingerprinting = db->run([](Db& d) { return localSyncFingerprint(d); });
        const QString fingerprint = co_await fingerprinting;
        // Pending photos rule out the unchanged case even when the revisions match, because the
        // list of photos to download comes from a merge and photoUpkeep downloads none.
        const bool unchanged = revision && revision == local.remoteRevision && !local.pendingPhotos;
        if (unchanged && local.fingerprint == fingerprint) {
            co_return co_await photoUpkeep(transport, fingerprint, revision);
        }
        const QDateTime time = now();
        std::optional<QByteArray> remote;
        std::optional<RemoteSnapshot> snapshot;
        // When the server still holds the revision last synced and only local data differs,
        // nothing is downloaded and prepare runs without remote bytes. The later upload is still
        // tied to that revision.
        if (!unchanged) {
            snapshot = co_await transport->downloadState();
            // The revision is replaced by that of the downloaded bytes, since the state may have
            // changed after stateRevision answered. The upload must name the revision that was
            // merged, or a newer state could be overwritten unnoticed.
            revision = snapshot ? std::optional<QString>(snapshot->revision) : std::nullopt;
            // An erasure this device has not seen stops the sync even if another device has
            // already stored a new state over the marker. The leftovers are cleared here when the
            // state is still the marker itself.
            if (co_await unseenErasure(transport)) {
                if (snapshot && isErasedMarker(snapshot->bytes))
                    co_await cleanUpAfterErasure(transport, revision);
                throw SyncStateException(SyncStateError::erased,
                                         QStringLiteral("S'han esborrat les dades del Drive"));
            }
            if (snapshot)
                remote = snapshot->bytes;
        }
        // The job works on its own copy, so m_hashes is not touched from the database worker.
        const PhotoHashCache cache = m_hashes;
        const auto prepare = [db, time, cache](std::optional<QByteArray> bytes) {
            return db->run([time, cache, bytes](Db& d) {
                PrepareOutcome out;
                try {
                    SyncEngine engine(d, cache);
                    out.prepared = engine.prepare(time, bytes);
                } catch (const SyncStateException& e) {
                    out.error = e.error();
                    out.message = e.message();
                }
                return out;
            });
        };
        auto preparing = prepare(remote);
        PrepareOutcome outcome = co_await preparing;
        if (outcome.error) {
            const SyncStateException failure(*outcome.error, outcome.message);
            if (*outcome.error == SyncStateError::erased && snapshot && !local.remoteRevision) {
                // Not synced since it was connected: this device's state replaces the marker.
                auto again = prepare(std::nullopt);
                outcome = co_await again;
            } else if (*outcome.error == SyncStateError::erased) {
                co_await cleanUpAfterErasure(transport, revision);
                throw failure;
            } else if (*outcome.error == SyncStateError::corrupt && snapshot) {
                // A damaged state is downloaded a second time before it is given up. If revision
                // r7 is corrupt, it is remembered and the loop restarts; if r7 is corrupt again, a
                // copy is kept and this device's data takes its place. A different corrupt
                // revision r8 would first get its own second try.
                if (lastDamaged != revision) {
                    lastDamaged = revision;
                    continue;
                }
                co_await keepBrokenCopy(transport, snapshot->bytes, time);
                auto again = prepare(std::nullopt);
                outcome = co_await again;
                // The notice is added after the second prepare, whose result is the one that will
                // be reported.
                if (outcome.prepared)
                    outcome.prepared->result.notice(
                        SyncNotice::brokenStateReplaced,
                        QStringLiteral("L'estat del servidor estava fet malbé (") + failure.message() +
                            QStringLiteral(
                                "): se n'ha desat una còpia i s'ha substituït pel d'aquest aparell"));
            } else {
                throw failure;
            }
            // Reached after a second prepare without remote bytes; if that fails too, there is no
            // further fallback and the error goes to the caller.
            if (outcome.error)
                throw SyncStateException(*outcome.error, outcome.message);
        }
        SyncPrepared prepared = std::move(*outcome.prepared);
        // Stored before the upload, so a repeated attempt starts from the hashes already computed.
        m_hashes = prepared.hashes;
        QSet<SyncPhotoRef> remotePhotos = co_await transport->listPhotos();
        // Photos go first so that other devices do not read a state naming files that are not
        // there yet. The set is passed by pointer and gains each uploaded photo, which
        // collectGarbage relies on below.
        co_await uploadMissingPhotos(transport, prepared.localPhotos, prepared.statePhotos, &remotePhotos);
        if (prepared.upload) {
            const QByteArray upload = *prepared.upload;
            try {
                // The returned revision is the one saved at the end as last synced. When there is
                // nothing to upload, the revision merged above is kept.
                revision = co_await transport->uploadState(upload, revision);
            } catch (const SyncRevisionConflict&) {
                // The result of this attempt is dropped on the restart, so its notices are set
                // aside for the final report.
                addNotices(carried, prepared.result, true);
                continue;
            }
        }

        // The attempts end here: photos, garbage, and the outcome.
        QSet<QString> missing;
        QList<SyncDownloadedPhoto> downloads;
        for (const SyncPhotoDownload& download : prepared.result.photoDownloads) {
            const SyncPhotoRef ref = download.ref();
            const std::optional<QByteArray> bytes = co_await transport->downloadPhoto(ref);
            // A photo the store does not have yet is no failure: its uid is counted as pending,
            // which makes the next run merge again and ask for it.
            if (!bytes)
                missing.insert(download.uid);
            else
                downloads.append({*bytes, download});
        }
        // What another device sent goes through the checks of a picked photo.
        auto checking = QtConcurrent::run([downloads] { return checkDownloadedPhotos(downloads); });
        const SyncCheckedPhotos checked = co_await checking;
        downloads = checked.photos;
        // Rejected files become notices and are not added to missing here, so the rejection alone
        // does not mark the sync as pending.
        for (const QString& notice : checked.notImages)
            prepared.result.notice(SyncNotice::dataSkipped, notice);
        const PhotoHashCache applyCache = m_hashes;
        const QString preparedFingerprint = prepared.fingerprint;
        auto applying = db->run([applyCache, downloads, preparedFingerprint](Db& d) {
            SyncEngine engine(d, applyCache);
            return engine.applyPhotos(downloads, preparedFingerprint);
        });
        const SyncPhotosApplied applied = co_await applying;
        m_hashes = applied.hashes;
        // The set counts a uid once, so two photos absent from the store and one other that
        // mismatched give three pending.
        missing.unite(applied.mismatched);
        // Runs after the state upload, because deleting earlier would leave the old state pointing
        // at removed files if the upload then failed.
        co_await collectGarbage(transport, remotePhotos, prepared.statePhotos, local.photoGarbage);
        const QDateTime done = now();
        const QString appliedFingerprint = applied.fingerprint;
        const bool pending = !missing.isEmpty();
        // Saved last, so an error in any earlier step leaves the previous revision and fingerprint
        // in the settings for the next run to compare against.
        auto saving = db->run([done, appliedFingerprint, revision, pending](Db& d) {
            saveSyncSuccess(d, done, appliedFingerprint, revision, pending);
        });
        co_await saving;
        SyncReport report;
        report.result = prepared.result;
        report.pendingPhotos = int(missing.size());
        report.notices = joinNotices(carried.notices, prepared.result.notices);
        co_return report;
    }
}

// Handles the case where neither side's records changed: it uploads photos the store lacks,
// collects garbage and returns an empty report. The fingerprint saved is the one run compared, not
// a new one.
QCoro::Task<SyncReport> SyncService::photoUpkeep(TransportPtr transport, QString fingerprint,
                                                 std::optional<QString> revision) {
    AppDatabase* db = &database();
    const PhotoHashCache cache = m_hashes;
    auto reading = db->run([cache](Db& d) {
        SyncEngine engine(d, cache);
        LocalPhotos out;
        out.photos = engine.localPhotoHashes();
        out.hashes = engine.hashCache();
        return out;
    });
    const LocalPhotos local = co_await reading;
    m_hashes = local.hashes;
    auto stateReading = db->run([](Db& d) { return readSyncLocalState(d); });
    const SyncLocalState state = co_await stateReading;
    QSet<SyncPhotoRef> remote = co_await transport->listPhotos();
    // The local hashes stand in for the state's as well, since both sides are known to match here.
    co_await uploadMissingPhotos(transport, local.photos, local.photos, &remote);
    co_await collectGarbage(transport, remote, local.photos, state.photoGarbage);
    const QDateTime done = now();
    // The pending flag takes its default of false, which holds because run comes here only when no
    // photos were pending.
    auto saving =
        db->run([done, fingerprint, revision](Db& d) { saveSyncSuccess(d, done, fingerprint, revision); });
    co_await saving;
    co_return SyncReport{};
}

QCoro::Task<void> SyncService::uploadMissingPhotos(TransportPtr transport, SyncPhotoHashes local,
                                                   SyncPhotoHashes state, QSet<SyncPhotoRef>* remote) {
    AppDatabase* db = &database();
    for (auto it = local.cbegin(); it != local.cend(); ++it) {
        const SyncPhotoRef ref{it.key(), it.value()};
        // Skips a photo whose hash is not the one the state names for that uid, as nothing would
        // refer to the file, and one the store already has.
        if (state.value(ref.uid) != ref.hash || remote->contains(ref))
            continue;
        const PhotoHashCache cache = m_hashes;
        const QString uid = ref.uid;
        auto reading = db->run([cache, uid](Db& d) { return SyncEngine(d, cache).photoBytes(uid); });
        const std::optional<QByteArray> bytes = co_await reading;
        if (!bytes)
            continue;
        const QString hash =
            QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex());
        // The bytes are read in a later job than the hashes, so the photo may have been replaced
        // in between. Uploading it would put the wrong content under the old hash.
        if (hash != ref.hash)
            continue;
        const QByteArray content = *bytes;
        co_await transport->uploadPhoto(ref, content);
        remote->insert(ref);
    }
}

// Deletes unreferenced photos in two steps: the first sighting records a time, and a later run
// deletes the file once the age reaches kPhotoGarbageAgeMs. First seen at 10,000,000, it stays at
// 12,000,000 and goes at 13,600,000. The delay protects photos another device has uploaded ahead
// of its state.
QCoro::Task<void> SyncService::collectGarbage(TransportPtr transport, QSet<SyncPhotoRef> remote,
                                              SyncPhotoHashes state, QMap<QString, qint64> garbage) {
    const qint64 nowMs = now().toMSecsSinceEpoch();
    // Built anew from what is still waiting, so names that were deleted, vanished from the store
    // or are referenced again drop out, and a later sighting starts its own wait.
    QMap<QString, qint64> next;
    for (const SyncPhotoRef& ref : remote) {
        // The contains check is needed because value returns an empty hash for an unknown uid,
        // which must not count as a reference.
        if (state.value(ref.uid) == ref.hash && state.contains(ref.uid))
            continue;
        const QString name = syncPhotoFileName(ref.uid, ref.hash);
        const auto seen = garbage.constFind(name);
        if (seen == garbage.cend() || nowMs - *seen < kPhotoGarbageAgeMs) {
            next.insert(name, seen == garbage.cend() ? nowMs : *seen);
            continue;
        }
        co_await transport->deletePhoto(ref);
    }
    auto saving = database().run([next](Db& d) { saveSyncPhotoGarbage(d, next); });
    co_await saving;
}

// Reports whether the store lists an erasure marker this device has not recorded. With a recorded,
// a listing of a and b gives true, while a alone or an empty listing gives false.
QCoro::Task<bool> SyncService::unseenErasure(TransportPtr transport) {
    const QStringList listed = co_await transport->listFiles(kErasurePrefix);
    const QSet<QString> markers(listed.cbegin(), listed.cend());
    auto reading = database().run([](Db& d) { return readSyncLocalState(d); });
    const SyncLocalState local = co_await reading;
    QSet<QString> seen;
    // With no stored set, a device that has never synced accepts the present markers as old news.
    // One that has a remote revision starts from an empty set, so any marker counts as unseen.
    if (local.erasuresSeen)
        seen = *local.erasuresSeen;
    else if (!local.remoteRevision)
        seen = markers;
    if (!seen.contains(markers))
        co_return true;
    // The set is written just once as a starting point. An unseen marker is not recorded, so the
    // erasure keeps being reported until the stored sync state is changed elsewhere.
    if (!local.erasuresSeen) {
        auto saving = database().run([seen](Db& d) { saveSyncErasuresSeen(d, seen); });
        co_await saving;
    }
    co_return false;
}

// Deletes the leftovers only while the state still has the revision the caller saw. If another
// device has stored a new state since, its photos must stay.
QCoro::Task<void> SyncService::cleanUpAfterErasure(TransportPtr transport, std::optional<QString> revision) {
    const std::optional<QString> current = co_await transport->stateRevision();
    if (current == revision)
        co_await transport->deleteAllExceptState();
}

QCoro::Task<void> SyncService::keepBrokenCopy(TransportPtr transport, QByteArray bytes, QDateTime time) {
    const QString name = kBrokenPrefix + time.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                         QStringLiteral(".json.gz");
    QStringList others = co_await transport->listFiles(kBrokenPrefix);
    // A copy made within the same second has the same name and would otherwise be counted among
    // the old ones and perhaps deleted.
    others.removeAll(name);
    // The time stamp has a fixed width with the year first, so sorting by text puts the oldest
    // first.
    others.sort();
    // The new copy is stored before old ones go, so a failed upload costs none of them.
    co_await transport->keepBrokenState(bytes, name);
    // Leaves the newest four others beside the new copy: with seven others, indexes 0 to 2 are
    // deleted.
    for (qsizetype i = 0; i + kBrokenCopiesKept < others.size(); ++i) {
        const QString old = others.at(i);
        co_await transport->deleteFile(old);
    }
}

// Writes the marker and then checks that the state is still the one written. A different revision
// means another device stored its state in between, so the erasure is repeated, up to three times
// before tooManyConflicts.
QCoro::Task<void> SyncService::eraseRemote(TransportPtr transport) {
    auto ensuring = database().run([](Db& d) { return ensureDeviceId(d); });
    const QString deviceId = co_await ensuring;
    for (int attempt = 1; attempt <= kMaxEraseAttempts; ++attempt) {
        const QByteArray marker = encodeErasedMarker(now().toMSecsSinceEpoch(), deviceId);
        const QString written = co_await transport->eraseAll(marker);
        if (attempt == 1) {
            // newDeviceId serves here as a random name, not as this device's id. Each erasure thus
            // gets its own file, and a device that has seen an earlier one still notices this one.
            const QString name = kErasurePrefix + newDeviceId() + QStringLiteral(".json");
            // Key order is part of the file: "format" then "at".
            const QByteArray content = QByteArrayLiteral("{\"format\":\"brevalo-esborrat\",\"at\":") +
                                       QByteArray::number(now().toMSecsSinceEpoch()) + '}';
            co_await transport->uploadFile(name, content);
        }
        const std::optional<QString> current = co_await transport->stateRevision();
        if (current == written)
            co_return;
    }
    throw SyncException(SyncFailure::tooManyConflicts);
}

} // namespace brevalo
