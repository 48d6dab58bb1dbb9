#pragma once

// The state of one merge and the small helpers the engine's parts share. Internal to the engine.

#include "data/sync/sync_binds.h"
#include "data/sync/sync_engine.h"
#include "data/tables/sql_value.h"
#include "data/tables/table_info.h"

#include <QHash>
#include <QPair>

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace brevalo {

inline QString qstr(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Appends a member known to be new to a row map, without the search of operator[].
inline void appendMember(SyncJson& object, const std::string& key, SyncJson value) {
    using Members = std::vector<std::pair<const std::string, SyncJson>>;
    static_cast<Members&>(object.get_ref<SyncJson::object_t&>()).emplace_back(key, std::move(value));
}

// "<table> <key>", as notices name a row.
inline QString syncRowLabel(const SyncTableDef& def, const QString& key) {
    return def.name + QLatin1Char(' ') + key;
}

// Text of a row's "device" member, as bytes ("" when absent or not a string).
std::string_view jsonDevice(const SyncJson& row);
// Device texts in the order of their QString forms, without making them when the bytes agree.
int compareDevices(std::string_view a, std::string_view b);

// The sync key of a row map (see SyncEngine::keyOf).
std::optional<QString> syncKeyOf(const SyncTableLayout& layout, const SyncJson& row);

// The int at `key`, or none when absent or not an int.
std::optional<qint64> jsonInt(const SyncJson& row, const char* key);
// A value as text in messages and keys: strings as they are, the rest as JSON.
QString jsonText(const SyncJson& value);

// SQL column → value, in the order written.
using SyncColumnValues = QList<QPair<QString, SqlValue>>;

// A remote row that wins over the local one (or has none): the remote row as it came, or the
// field-merged row the winner owns. Points into the state and the run's local rows, which outlive it.
struct SyncWinner {
    QString key;
    const SyncJson* remote = nullptr;
    std::optional<SyncJson> own;
    const SyncLocalRow* local = nullptr;
    bool merged = false;
    const SyncJson& data() const { return own ? *own : *remote; }
};

struct SyncPending {
    const SyncTableDef* def = nullptr;
    QString key;
    SyncJson data;
    QString message;
    quint64 order = 0;
};

struct SyncPhotoMetaRow {
    qint64 studentId = 0;
    QString uid;
    qint64 updatedAt = 0;
    QString device;
    std::optional<qint64> rowUpdatedAt;
    qint64 length = 0;
};

struct SyncMergeRun {
    const SyncState& state;
    SyncMergeResult result;
    qint64 now = 0;
    QString deviceId;
    QHash<QString, QHash<QString, qint64>> tombstones;
    // The local rows by table; a row the merge wrote holds its new map in `written`.
    QHash<QString, SyncRowsByKey> rows;
    QHash<QString, SyncUidIndex> uids;
    QHash<QString, QHash<QString, qint64>> inserted;
    QHash<QPair<QString, QString>, QList<SyncPending>> pending;
    quint64 pendingCount = 0;
    QHash<QString, QHash<QString, const SyncJson*>> remoteRows;

    const SyncJson* remoteRow(const QString& table, const QString& uid);
    // The local row of `rows` under `key` as it stands after the writes of this run.
    std::optional<SyncLocalRow> currentRow(const SyncRowsByKey& rows, const QString& key) const;
    void forgetRows(const QString& table);
    std::optional<qint64> tombstoneAt(const QString& table, const QString& key) const;
};

// How far ahead of this device's clock a stamp from elsewhere may be: more than any wrong clock (one
// stopped at 1970 still takes today's rows), and far enough below kLatestStamp that a row taken in
// has room for more edits, one step each, than anyone will make.
inline constexpr qint64 kStampLead = 1000LL * 366 * 24 * 3600 * 1000;
// The latest stamp a row or tombstone from elsewhere may carry, seen from a clock at `now`.
inline constexpr qint64 latestTakenStamp(qint64 now) {
    return now < kLatestStamp - kStampLead ? now + kStampLead : kLatestStamp;
}
// Now in ms when `t` is below it, else t + 1: newer than t, never in the future for a past t, and
// never past the last stamp a backup or another device reads.
inline qint64 laterStamp(qint64 now, qint64 t) {
    return t < now ? now : t < kLatestStamp ? t + 1 : kLatestStamp;
}
// Every timed field's own time (else the row's time, else 0), but `except`.
SyncJson frozenFieldTimes(const SyncTableLayout& layout, const SyncJson& row, const std::string& except = {});
SqlValue encodeFieldTimes(const SyncJson& times);

QString insertSql(const QString& table, const QStringList& columns);
QString insertSql(const QString& table, const SyncColumnValues& values);
QString updateSql(const QString& table, const QStringList& columns, bool guarded);
QString updateSql(const QString& table, const SyncColumnValues& values, bool guarded);
QString guardSql();
// Binds the values from index 1 on; answers the next free index.
int bindValues(SQLite::Statement& st, const SyncColumnValues& values, int from = 1);

struct SyncStampColumns {
    QString updatedAt = QStringLiteral("sync_updated_at");
    QString device = QStringLiteral("sync_device");
    QString fieldTimes = QStringLiteral("sync_field_times");
    QString uid = QStringLiteral("uid");
};
const SyncStampColumns& syncStampColumns();

// The local ids of a parent table by uid.
using SyncUidLookup = std::function<const SyncUidIndex&(const QString& table)>;
// Which columns a row's values write: one bit per data column from the lowest, one per parent link
// from kSyncLinkBit (the statement's shape); and which parent links are NULL.
inline constexpr int kSyncLinkBit = 48;
inline constexpr quint64 kSyncAllLinks = ~quint64(0) << kSyncLinkBit;
struct SyncRowShape {
    quint64 columns = 0;
    quint64 nulledParents = 0;
};
// Column values of a row map: parents by their local ids, then the data columns present. None when
// a value is refused or a parent is missing (reported, or kept pending for the parent).
std::optional<SyncBinds> columnBinds(SyncMergeRun& run, const SyncTableLayout& layout, const QString& key,
                                     const SyncJson& data, const SyncUidLookup& uids,
                                     SyncRowShape* shape = nullptr);
// The winner's stamps: its time, its device and its own field times.
void appendWinnerStamps(SyncBinds& values, const SyncTableLayout& layout, const SyncJson& data, qint64 time);
void appendFieldTimes(SyncBinds& values, const SyncJson& times);
// An update leaves out the links the row already holds: writing them would touch their indexes
// and check their parents for nothing.
void dropUnchangedLinks(const SyncTableLayout& layout, const SyncLocalRow& local, SyncBinds& values,
                        quint64& shape);
// The winner changes nothing when its stamp and content are the local row's; an unresolved
// parent (written as NULL) compares as the empty link the local row holds.
bool sameAsLocalRow(const SyncTableLayout& layout, const SyncJson& winner, quint64 nulledParents,
                    const SyncLocalRow& local);
// The same, with the nulled parents read from the row's column values (parents first).
bool sameAsLocalRow(const SyncTableLayout& layout, const SyncJson& winner, const SyncColumnValues& values,
                    const SyncLocalRow& local);
// Runs a bound statement; answers the rows it changed.
int execChanges(Db& db, SQLite::Statement& st);
// Failures of one row's write that the merge reports and steps over; others abort it.
bool isOrdinaryWriteFailure(const std::exception& e);

} // namespace brevalo
