/*
 * Settles which photo of a student wins, the one here or the one in the sync state, and stores the
 * winners in student_photos. mergePhotos compares stamps and hashes: a win with the same bytes
 * only moves the stamps, one with other bytes is queued as a download. Fetched bytes then pass
 * through checkDownloadedPhotos, and applyPhotos tests them once more against the rows as they
 * stand before it writes. Hashes come from m_hashes, a cache by local student id whose entries
 * count only while stamp, device and length match the row, so each write here renews its entry.
 */
#include "data/sync/change_tracking.h"
#include "data/sync/sync_merge_run.h"
#include "data/sync/sync_settings.h"
#include "formats/student_photo.h"

#include <QCryptographicHash>

#include <tuple>

namespace brevalo {

namespace {

// Lower-case hex. Hashes are compared as exact texts, so a hash from elsewhere matches only in
// this same form.
QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The hash is never checked against the bytes here: whatever changes a photo's bytes must also
// change its stamp, device or length, or the old hash goes on being used.
bool validEntry(const PhotoHashCache& cache, const SyncPhotoMetaRow& m) {
    const auto it = cache.constFind(m.studentId);
    return it != cache.constEnd() && it->updatedAt == m.updatedAt && it->device == m.device &&
           it->length == m.length;
}

// Later change first, then the greater device id, then the greater hash.
bool greaterTriple(const SyncPhotoMeta& remote, qint64 at, const QString& device, const QString& hash) {
    // Strictly greater: with equal triples the local photo stays and nothing is written. At equal
    // times "b" beats "a" as device, and the hash decides only when the devices agree too.
    return std::make_tuple(remote.updatedAt, remote.device, remote.hash) > std::make_tuple(at, device, hash);
}

// Students without a uid are left out, since a download names its student by uid alone.
QHash<QString, qint64> studentIds(Db& db) {
    QHash<QString, qint64> out;
    auto st = db.prepare(QStringLiteral("SELECT id, uid FROM students WHERE uid IS NOT NULL"));
    while (st.executeStep())
        out.insert(QString::fromUtf8(st.getColumn(1).getText()), st.getColumn(0).getInt64());
    return out;
}

} // namespace

// Sorts downloads into photos to pass on and texts about those that are no image. It touches no
// database and no cache, so it can run apart from the engine's writes.
SyncCheckedPhotos checkDownloadedPhotos(const QList<SyncDownloadedPhoto>& photos) {
    SyncCheckedPhotos out;
    for (const SyncDownloadedPhoto& photo : photos) {
        // Bytes that don't match their hash are passed on untouched rather than dropped:
        // applyPhotos hashes them again and reports the uid in `mismatched`.
        if (sha256Hex(photo.bytes) != photo.download.meta.hash) {
            out.photos.append(photo);
            continue;
        }
        try {
            QByteArray stored = storableStudentPhoto(photo.bytes);
            // `bytes` stays as downloaded even when a smaller form exists, because applyPhotos
            // still checks it against the announced hash. `shrunk` is set only when the storable
            // form differs, and its presence alone marks the photo as changed here.
            SyncDownloadedPhoto checked = photo;
            if (stored != photo.bytes)
                checked.shrunk = std::move(stored);
            out.photos.append(std::move(checked));
        } catch (const FormatFailure&) {
            out.notImages << QStringLiteral("student_photos %1: no és una imatge").arg(photo.download.uid);
        }
    }
    return out;
}

// Everything the comparison needs but the bytes: their length is asked of SQL, so no picture is
// loaded. A NULL stamp reads as 0 and a NULL device as empty, which lets any remote photo with a
// positive time win over a row never stamped.
QMap<QString, SyncPhotoMetaRow> SyncEngine::loadPhotoMetas() {
    QMap<QString, SyncPhotoMetaRow> out;
    auto st = m_db.prepare(QStringLiteral("SELECT s.uid AS uid, p.student_id AS student_id, p.updated_at AS "
                                          "updated_at, p.sync_updated_at AS t, "
                                          "p.sync_device AS d, length(p.bytes) AS n FROM student_photos p "
                                          "JOIN students s ON s.id = p.student_id "
                                          "WHERE s.uid IS NOT NULL"));
    while (st.executeStep()) {
        SyncPhotoMetaRow m;
        m.uid = QString::fromUtf8(st.getColumn(0).getText());
        m.studentId = st.getColumn(1).getInt64();
        if (!st.getColumn(2).isNull())
            m.rowUpdatedAt = st.getColumn(2).getInt64();
        m.updatedAt = st.getColumn(3).isNull() ? 0 : st.getColumn(3).getInt64();
        m.device = st.getColumn(4).isNull() ? QString() : QString::fromUtf8(st.getColumn(4).getText());
        m.length = st.getColumn(5).isNull() ? 0 : st.getColumn(5).getInt64();
        out.insert(m.uid, m);
    }
    return out;
}

// Hashes by student uid. Only photos without a valid cache entry have their bytes read; the others
// are answered from m_hashes.
SyncPhotoHashes SyncEngine::photoHashesOf(const QMap<QString, SyncPhotoMetaRow>& metas) {
    // Pointers into `metas`, which must stay unchanged until the last chunk is read.
    QList<const SyncPhotoMetaRow*> stale;
    for (const auto& m : metas)
        if (!validEntry(m_hashes, m))
            stale << &m;
    // At most 50 ids go into one IN list, so 120 stale photos take three queries of 50, 50 and 20.
    for (qsizetype from = 0; from < stale.size(); from += 50) {
        const auto chunk = stale.mid(from, 50);
        QStringList marks;
        QHash<qint64, const SyncPhotoMetaRow*> byId;
        for (const auto* m : chunk) {
            marks << QStringLiteral("?");
            byId.insert(m->studentId, m);
        }
        auto st = m_db.prepare(
            QStringLiteral("SELECT student_id, bytes FROM student_photos WHERE student_id IN (%1)")
                .arg(marks.join(QStringLiteral(", "))));
        int i = 1;
        for (const auto* m : chunk)
            st.bind(i++, static_cast<int64_t>(m->studentId));
        while (st.executeStep()) {
            const qint64 id = st.getColumn(0).getInt64();
            const auto c = st.getColumn(1);
            const QByteArray bytes(static_cast<const char*>(c.getBlob()), c.getBytes());
            const SyncPhotoMetaRow* m = byId.value(id);
            // Stamp, device and length come from the metadata, not from this query, so `metas`
            // must describe the same state of the table as the bytes read now.
            m_hashes.insert(id, PhotoHashEntry{m->device, sha256Hex(bytes), m->length, m->updatedAt});
        }
    }
    SyncPhotoHashes out;
    // A photo whose row was gone when the bytes were read has no valid entry and is left out, so
    // callers must allow for a missing uid.
    for (const auto& m : metas)
        if (validEntry(m_hashes, m))
            out.insert(m.uid, m_hashes.value(m.studentId).hash);
    return out;
}

SyncPhotoHashes SyncEngine::localPhotoHashes() {
    return photoHashesOf(loadPhotoMetas());
}

// Photos in the shape of ordinary sync rows, keyed by the student's uid. The map holds only time
// and device, neither hash nor bytes.
SyncRowsByKey SyncEngine::photoRows() {
    SyncRowsByKey out;
    for (const auto& m : loadPhotoMetas())
        out.insert(m.uid,
                   SyncLocalRow{m.studentId, m.uid,
                                SyncJson{{"updatedAt", m.updatedAt}, {"device", m.device.toStdString()}}});
    return out;
}

// Writes no bytes: it updates stamps in place and lists in photoDownloads what has to be fetched.
void SyncEngine::mergePhotos(SyncMergeRun& run) {
    if (run.state.photos.empty())
        return;
    const auto metas = loadPhotoMetas();
    const auto& students = uidMap(run, QStringLiteral("students"));
    QList<QPair<SyncPhotoMetaRow, SyncPhotoMeta>> metadataOnly;
    for (const auto& [uid, m] : run.state.photos) {
        // A photo row hangs on a local student id, so without the student there is nothing to
        // attach it to.
        if (!students.contains(uid))
            continue;
        const qint64 latest = latestTakenStamp(run.now);
        // Both times are tested because both can end up in the row, the second as updated_at.
        if (m.updatedAt > latest || (m.rowUpdatedAt && *m.rowUpdatedAt > latest)) {
            run.result.notice(SyncNotice::dataSkipped,
                              QStringLiteral("student_photos %1: hora de canvi impossible").arg(uid));
            continue;
        }
        const auto local = metas.constFind(uid);
        if (local == metas.constEnd()) {
            // A deletion wins a tie: with a tombstone at 500, a photo stamped 500 stays deleted
            // and one stamped 501 is downloaded.
            const auto deleted = run.tombstoneAt(QStringLiteral("student_photos"), uid);
            if (deleted && *deleted >= m.updatedAt)
                continue;
            run.result.photoDownloads.append({uid, m});
            continue;
        }
        const QString localHash = photoHashesOf({{uid, *local}}).value(uid);
        if (!greaterTriple(m, local->updatedAt, local->device, localHash))
            continue;
        // Same bytes under a greater stamp: taking over the stamp is enough and spares the
        // download.
        if (m.hash == localHash)
            metadataOnly.append({*local, m});
        else
            run.result.photoDownloads.append({uid, m});
    }
    if (metadataOnly.isEmpty())
        return;
    auto st = m_db.prepare(
        QStringLiteral("UPDATE student_photos SET sync_updated_at = ?, sync_device = ?, updated_at = "
                       "COALESCE(?, updated_at) WHERE student_id = ?"));
    for (const auto& [local, m] : metadataOnly) {
        st.reset();
        st.bind(1, static_cast<int64_t>(m.updatedAt));
        st.bind(2, m.device.toStdString());
        // SQLite keeps bindings across reset(), so a missing time must be bound as NULL, or the
        // previous photo's time would be written. COALESCE then leaves updated_at as it was.
        if (m.rowUpdatedAt)
            st.bind(3, static_cast<int64_t>(*m.rowUpdatedAt));
        else
            st.bind(3);
        st.bind(4, static_cast<int64_t>(local.studentId));
        const int n = execChanges(m_db, st);
        run.result.updated += n;
        // The bytes are the same: keep their hash valid under the new stamp.
        if (n > 0)
            m_hashes.insert(local.studentId, PhotoHashEntry{m.device, m.hash, local.length, m.updatedAt});
    }
}

// Checks and writes the fetched photos inside one withSyncApplying call. The fingerprint given in
// comes back unchanged unless the local data still matched it before the first write.
SyncPhotosApplied SyncEngine::applyPhotos(const QList<SyncDownloadedPhoto>& photos,
                                          const QString& fingerprint) {
    SyncPhotosApplied out;
    out.fingerprint = fingerprint;
    if (photos.isEmpty()) {
        out.hashes = m_hashes;
        return out;
    }
    withSyncApplying(m_db, [&] {
        // Must be taken before any write below, as it tells whether the data changed since
        // `fingerprint` was made.
        const QString before = localSyncFingerprint(m_db);
        const auto tombstones = readTombstones();
        // Read afresh, because a photo may have been changed or deleted here since mergePhotos
        // asked for the download. The same rules are applied again, and a download that no longer
        // wins is passed over.
        const auto metas = loadPhotoMetas();
        const auto students = studentIds(m_db);
        struct Planned {
            qint64 studentId;
            QString uid;
            QByteArray bytes;
            SyncPhotoMeta meta;
            bool shrunk;
        };
        QList<Planned> planned;
        for (const auto& [bytes, download, shrunk] : photos) {
            const auto student = students.constFind(download.uid);
            if (student == students.constEnd())
                continue;
            if (sha256Hex(bytes) != download.meta.hash) {
                out.mismatched.insert(download.uid);
                continue;
            }
            const auto local = metas.constFind(download.uid);
            if (local != metas.constEnd()) {
                const QString localHash = photoHashesOf({{download.uid, *local}}).value(download.uid);
                if (!greaterTriple(download.meta, local->updatedAt, local->device, localHash))
                    continue;
            } else {
                const auto deleted =
                    tombstones.value(QStringLiteral("student_photos")).constFind(download.uid);
                if (deleted != tombstones.value(QStringLiteral("student_photos")).constEnd() &&
                    *deleted >= download.meta.updatedAt)
                    continue;
            }
            // Still carries the remote stamp and hash. Those of a shrunk photo are replaced only
            // below, after the comparison with the local row, which needs the remote's own values.
            planned.append(
                {*student, download.uid, shrunk.value_or(bytes), download.meta, shrunk.has_value()});
        }
        // A photo shrunk here is this device's change, later than the one it replaces: it goes up
        // in the next sync in place of the big one. The fingerprint leaves it out, so that it does.
        const QString device = ensureDeviceId(m_db);
        const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
        for (Planned& p : planned) {
            if (!p.shrunk)
                continue;
            // With the clock at 1000, a photo stamped 900 gets 1000 and one stamped 1500 gets
            // 1501, so it beats the remote photo even when this clock is behind.
            p.meta.updatedAt = std::min(kLatestStamp, std::max(nowMs, p.meta.updatedAt + 1));
            p.meta.device = device;
            p.meta.hash = sha256Hex(p.bytes);
        }
        // Photos stored as received go first, so that one fingerprint taken between the two groups
        // includes all of their rows and no shrunk one.
        std::stable_partition(planned.begin(), planned.end(), [](const Planned& p) { return !p.shrunk; });
        QString keptFingerprint;
        auto del =
            m_db.prepare(QStringLiteral("DELETE FROM sync_tombstones WHERE table_name = ? AND sync_key = ?"));
        for (const auto& p : planned) {
            // Taken once, just before the first shrunk photo is written. It stays null when
            // nothing was shrunk, and the fingerprint is then computed after all writes.
            if (p.shrunk && keptFingerprint.isNull())
                keptFingerprint = localSyncFingerprint(m_db);
            // Without a row time, updated_at is not named at all: an existing row keeps its value
            // and a new one gets the column's default. The binds below must follow this same
            // order.
            QStringList columns{QStringLiteral("student_id"), QStringLiteral("bytes")};
            if (p.meta.rowUpdatedAt)
                columns << QStringLiteral("updated_at");
            columns << QStringLiteral("sync_updated_at") << QStringLiteral("sync_device");
            QStringList marks, sets;
            // student_id is the conflict key and so stays out of the SET list.
            for (const auto& c : columns) {
                marks << QStringLiteral("?");
                if (c != QLatin1String("student_id"))
                    sets << QStringLiteral("%1 = excluded.%1").arg(c);
            }
            auto st = m_db.prepare(
                QStringLiteral(
                    "INSERT INTO student_photos (%1) VALUES (%2) ON CONFLICT (student_id) DO UPDATE SET %3")
                    .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                         sets.join(QStringLiteral(", "))));
            int i = 1;
            st.bind(i++, static_cast<int64_t>(p.studentId));
            st.bind(i++, p.bytes.constData(), int(p.bytes.size()));
            if (p.meta.rowUpdatedAt)
                st.bind(i++, static_cast<int64_t>(*p.meta.rowUpdatedAt));
            st.bind(i++, static_cast<int64_t>(p.meta.updatedAt));
            st.bind(i, p.meta.device.toStdString());
            execChanges(m_db, st);
        }
        // A stored photo is no longer deleted, so its tombstone goes. The cache entry takes the
        // stamp just written, which spares reading the bytes back to hash them.
        for (const auto& p : planned) {
            del.reset();
            del.bind(1, "student_photos");
            del.bind(2, p.uid.toStdString());
            execChanges(m_db, del);
            m_hashes.insert(p.studentId,
                            PhotoHashEntry{p.meta.device, p.meta.hash, p.bytes.size(), p.meta.updatedAt});
        }
        out.written = int(planned.size());
        // Unchanged since the export: the stored fingerprint may take in these writes.
        if (before == fingerprint)
            out.fingerprint = keptFingerprint.isNull() ? localSyncFingerprint(m_db) : keptFingerprint;
    });
    out.hashes = m_hashes;
    return out;
}

// None when no photo row belongs to the uid; a photo of zero length gives an empty array instead.
std::optional<QByteArray> SyncEngine::photoBytes(const QString& uid) {
    auto st = m_db.prepare(QStringLiteral("SELECT p.bytes AS bytes FROM student_photos p JOIN students s ON "
                                          "s.id = p.student_id WHERE s.uid = ?"));
    st.bind(1, uid.toStdString());
    if (!st.executeStep())
        return std::nullopt;
    const auto c = st.getColumn(0);
    // Copies the bytes, since SQLite's pointer ends with the statement.
    return QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes());
}

} // namespace brevalo
