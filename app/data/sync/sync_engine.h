#pragma once

// The part of the sync that knows the data: reads the synchronised tables as row maps keyed by
// their sync key, exports this device's state, merges a remote state into the database (per row,
// per field unit, last writer wins, with tombstones) and moves student photo metadata.
//
// Works synchronously on one database session; the caller runs it as one job on the database
// worker. The photo hash cache goes in with the engine and comes back out of its results.

#include "data/db.h"
#include "data/sync/sync_layout.h"
#include "data/sync/sync_merge_result.h"
#include "formats/sync_state/sync_state.h"

#include <QDateTime>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace brevalo {

class SyncLocalCells;
class SyncUidIndex;

// One local row as read: its rowid, sync key and row map. Rows read from the database keep their
// values in the table's cells and build the row map only when asked for all of it.
struct SyncLocalRow {
    static constexpr int kKnownParents = 4;
    qint64 rowid = 0;
    QString key;
    // The row map; null while it is still only in `cells` (use json()).
    mutable SyncJson data;
    // The stored parent links (ids, none for NULL) in the table's parent order, when read with the row.
    std::array<std::optional<qint64>, kKnownParents> parentIds{};
    bool parentIdsKnown = false;
    std::shared_ptr<const SyncLocalCells> cells;
    quint32 at = 0;
    // The row map a merge wrote over this row, once it has: kept with the row, so that it follows
    // the row wherever the table moves it.
    mutable const SyncJson* written = nullptr;

    qint64 updatedAt() const;
    QString device() const;
    std::string_view deviceBytes() const;
    const SyncJson& json() const;
    SyncJson takeJson();
    // SyncEngine::sameContent(remote, json()), fieldTimesOf(layout, json()), and whether json()
    // holds the data `field` (not a stamp) and then whether sameJson(value, it): without building
    // the row map.
    bool sameContentAs(const SyncJson& remote) const;
    SyncJson fieldTimes(const SyncTableLayout& layout) const;
    std::optional<bool> sameField(const std::string& field, const SyncJson& value) const;
};
using SyncRowsByKey = QHash<QString, SyncLocalRow>;

struct SyncMergeRun;
struct SyncWinner;
struct SyncPending;
struct SyncPhotoMetaRow;

class SyncEngine {
public:
    explicit SyncEngine(Db& db, PhotoHashCache hashCache = {});
    ~SyncEngine();

    // Merges the remote state (none: there is none yet), prunes old tombstones and exports the
    // merged local state for upload. Throws the decoding's SyncStateException before writing.
    SyncPrepared prepare(const QDateTime& now, const std::optional<QByteArray>& remote);
    SyncMergeResult merge(const SyncState& state, const QDateTime& now);
    SyncExport exportWithFingerprint(const QDateTime& now, const SyncPhotoEntries& pendingPhotos = {});

    // Student uid to hash of every local photo of a student with a uid.
    SyncPhotoHashes localPhotoHashes();
    SyncPhotosApplied applyPhotos(const QList<SyncDownloadedPhoto>& photos, const QString& fingerprint);
    std::optional<QByteArray> photoBytes(const QString& uid);
    // Drops tombstones older than 180 days before `time`, but never those of default rows.
    void pruneTombstones(qint64 timeMs);

    const PhotoHashCache& hashCache() const { return m_hashes; }

    // Rows of one table by sync key; rows without a sync identity are left out (and reported
    // into `merge` when given).
    SyncRowsByKey loadRows(const SyncTableDef& def, SyncMergeResult* merge = nullptr);
    static std::optional<QString> keyOf(const SyncTableDef& def, const SyncJson& row);
    // Field → time of its own change, for the table's timed fields older than the row's time.
    static SyncJson parseFieldTimes(const SyncTableLayout& layout, const SyncJson& value, qint64 rowTime);
    static SyncJson fieldTimesOf(const SyncTableLayout& layout, const SyncJson& row);
    // The row map without its stamps, as canonical JSON.
    static QString contentOf(const SyncJson& row);
    static bool sameContent(const SyncJson& a, const SyncJson& b);

    // For tests: runs after a merge's decisions, before its writing starts.
    void setBeforeWriting(std::function<void()> hook) { m_beforeWriting = std::move(hook); }

private:
    // merge
    void checkClock(SyncMergeRun& run);
    QHash<QString, QHash<QString, qint64>> readTombstones();
    SyncRowsByKey& localRows(SyncMergeRun& run, const SyncTableDef& def);
    std::vector<SyncWinner> decideRows(SyncMergeRun& run, const SyncTableDef& def);
    // Whether the remote row wins; `merged` gets the field-merged row when neither wins whole.
    bool resolve(SyncMergeRun& run, const SyncTableLayout& layout, const SyncJson& remote,
                 const SyncLocalRow& local, std::optional<SyncJson>& merged);
    void mergeTombstones(SyncMergeRun& run);
    bool restrictedBy(const QString& table, qint64 rowid);
    bool changedBelow(const QString& table, qint64 rowid, qint64 deletedAt);
    void fixDuplicateDailyPoints(SyncMergeRun& run);
    void dropSeededDuplicateTerms(SyncMergeRun& run);

    // apply
    void applyWinners(SyncMergeRun& run, const SyncTableLayout& layout, std::vector<SyncWinner>& winners);
    void applyTombstones(SyncMergeRun& run, const SyncTableLayout& layout, const QList<SyncLocalRow>& rows,
                         const QList<QPair<SyncTombstoneEntry, std::optional<qint64>>>& entries);
    const SyncUidIndex& uidMap(SyncMergeRun& run, const QString& table);
    void reportPending(SyncMergeRun& run);
    void reviveRestrictedParents(SyncMergeRun& run, const SyncTableLayout& layout, const SyncJson& row);
    bool revive(SyncMergeRun& run, const QString& table, const QString& uid, const SyncJson& remote,
                qint64 tombstoneAt);
    void retryPending(SyncMergeRun& run, const SyncPending& pending);
    void restamp(SyncMergeRun& run, const SyncTableLayout& layout, const SyncLocalRow& row, qint64 deletedAt);

    // photos
    QMap<QString, SyncPhotoMetaRow> loadPhotoMetas();
    SyncPhotoHashes photoHashesOf(const QMap<QString, SyncPhotoMetaRow>& metas);
    SyncRowsByKey photoRows();
    void mergePhotos(SyncMergeRun& run);

    Db& m_db;
    PhotoHashCache m_hashes;
    std::function<void()> m_beforeWriting;
};

} // namespace brevalo
