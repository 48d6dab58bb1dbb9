#pragma once

// Change tracking inside SQLite: triggers stamp every write of a synchronised table, record
// deletions as tombstones, and stay silent while sync_control.applying is 1.

#include "data/db.h"
#include "data/sync/sync_tables.h"

#include <QDateTime>
#include <QPair>

#include <optional>

namespace brevalo {

// `s` as a quoted SQL string literal, for trigger texts built from our own table definitions.
QString sqlText(const QString& s);
QString syncKeySql(const SyncTableDef& synced, const QString& alias);
QStringList syncDataColumnNames(const QString& table);
// (SQL column, JSON field) pairs whose changes carry their own time.
QList<QPair<QString, QString>> syncFieldColumns(const SyncTableDef& synced);
// Three per synchronised table, in syncTables order: insert, update, delete.
QList<QPair<QString, QString>> syncTriggerDefinitions();

// Re-creates the triggers (in one transaction) only when the stored ones differ.
void ensureSyncTriggers(Db& db);
void installSyncSchema(Db& db);

bool isSyncApplying(Db& db);
void setSyncApplying(Db& db, bool applying);

// Runs the action in one transaction with the triggers muted; nested calls keep them muted
// until the outermost ends. The earlier flag comes back on success and on failure.
template <class F> auto withSyncApplying(Db& db, F&& action) -> std::invoke_result_t<F> {
    return db.transaction([&]() -> std::invoke_result_t<F> {
        const bool was = isSyncApplying(db);
        setSyncApplying(db, true);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
                action();
                setSyncApplying(db, was);
            } else {
                auto result = action();
                setSyncApplying(db, was);
                return result;
            }
        } catch (...) {
            try {
                setSyncApplying(db, was);
            } catch (...) {
                // The rollback that follows restores it anyway.
            }
            throw;
        }
    });
}

QString localSyncFingerprint(Db& db);

// Gives old rows their uid, time and device; the default terms and reasons their fixed uids.
// Callers run it inside withSyncApplying.
void backfillSyncMetadata(Db& db, std::optional<qint64> timestampMs = std::nullopt,
                          const QDateTime& now = QDateTime::currentDateTime());

} // namespace brevalo
