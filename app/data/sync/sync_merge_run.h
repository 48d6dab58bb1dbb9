#pragma once

// The state of one merge and the small helpers the engine's parts share. Internal to the engine.

#include "data/sync/sync_engine.h"
#include "data/tables/sql_value.h"

#include <QHash>
#include <QPair>

#include <optional>

namespace brevalo {

inline QString qstr(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The int at `key`, or none when absent or not an int.
std::optional<qint64> jsonInt(const SyncJson& row, const char* key);
// A value as text in messages and keys: strings as they are, the rest as JSON.
QString jsonText(const SyncJson& value);

// SQL column → value, in the order written.
using SyncColumnValues = QList<QPair<QString, SqlValue>>;

struct SyncWinner {
    QString key;
    SyncJson data;
    std::optional<SyncLocalRow> local;
    bool merged = false;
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
    QHash<QString, SyncRowsByKey> rows;
    QHash<QString, QHash<QString, qint64>> uids;
    QHash<QString, QHash<QString, qint64>> inserted;
    QHash<QPair<QString, QString>, QList<SyncPending>> pending;
    quint64 pendingCount = 0;
    QHash<QString, QHash<QString, const SyncJson*>> remoteRows;

    const SyncJson* remoteRow(const QString& table, const QString& uid);
    std::optional<qint64> tombstoneAt(const QString& table, const QString& key) const;
};

// Now in ms when `t` is below it, else t + 1: newer than t, never in the future for a past t.
inline qint64 laterStamp(qint64 now, qint64 t) {
    return t < now ? now : t + 1;
}
// Every timed field's own time (else the row's time, else 0), but `except`.
SyncJson frozenFieldTimes(const SyncTableLayout& layout, const SyncJson& row, const std::string& except = {});
SqlValue encodeFieldTimes(const SyncJson& times);

QString insertSql(const QString& table, const SyncColumnValues& values);
QString updateSql(const QString& table, const SyncColumnValues& values, bool guarded);
QString guardSql();
// Binds the values from index 1 on; answers the next free index.
int bindValues(SQLite::Statement& st, const SyncColumnValues& values, int from = 1);
// Runs a bound statement; answers the rows it changed.
int execChanges(Db& db, SQLite::Statement& st);
// Failures of one row's write that the merge reports and steps over; others abort it.
bool isOrdinaryWriteFailure(const std::exception& e);

} // namespace brevalo
