/*
 * Swaps the whole content of the database for a backup's, or clears it down to the defaults. Both
 * first read into memory what has to survive from this computer, then delete the rows, fill the
 * tables again and write the survivors back over whatever came in under the same key. A restore
 * leaves the tombstones in place until its rows are in, because the revival step compares the two,
 * and ends with a check that can still call it off. The coroutine overloads run the same functions
 * on the database worker.
 */
#include "data/backup/backup_restore.h"

#include "data/backup/backup_codec.h"

#include "data/schema/defaults.h"
#include "data/settings_keys.h"
#include "data/sync/change_tracking.h"
#include "data/sync/sync_settings.h"
#include "data/tables/table_ops.h"

#include <qcoro/qcorofuture.h>

namespace brevalo {

const QStringList& keptSettingKeys() {
    static const QStringList keys = {settingKey::themePreference, settingKey::localBackupEnabled,
                                     settingKey::localBackupDir, settingKey::localBackupAt};
    return keys;
}

namespace {

QList<SettingEntry> readKeptSettings(Db& db, bool withNotes) {
    // One mark per key of keptSettingKeys(), bound by position: a fifth key there needs a fifth
    // mark here, or with notes it would land in the LIKE place.
    QString where = QStringLiteral("WHERE key IN (?, ?, ?, ?)");
    QList<SqlValue> binds;
    for (const QString& k : keptSettingKeys())
        binds << k;
    if (withNotes) {
        where += QStringLiteral(" OR key LIKE ?");
        binds << QString::fromLatin1(settingKey::handoverNotesPrefix) + QLatin1Char('%');
    }
    return selectRows<SettingEntry>(db, where, binds);
}

// Inserts the setting or overwrites the row that already has this key, stamps included: without a
// stamp or device those columns become NULL, even where the replaced row had values.
void upsertSetting(StatementCache& cache, const QString& key, const QString& value,
                   const std::optional<qint64>& stamp = std::nullopt,
                   const std::optional<QString>& device = std::nullopt) {
    SQLite::Statement& st = cache.get(QStringLiteral(
        "INSERT INTO settings (key, value, sync_updated_at, sync_device) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (key) DO UPDATE SET value = excluded.value, sync_updated_at = excluded.sync_updated_at, "
        "sync_device = excluded.sync_device"));
    bindAll(st, {key, value, stamp ? SqlValue(*stamp) : SqlValue(), device ? SqlValue(*device) : SqlValue()});
    try {
        st.exec();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

// One prepared plain insert per table, every column bound as the row holds it.
template <class R> void insertRows(Db& db, const QList<R>& rows, const QStringList* skipKeys = nullptr) {
    if (rows.isEmpty())
        return;
    const TableInfo& table = R::table();
    QStringList columns, marks;
    for (const ColumnInfo& c : table.columns) {
        columns << quoted(c.sqlName);
        marks << QStringLiteral("?");
    }
    auto st = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(quoted(table.sqlName), columns.join(QStringLiteral(", ")),
                                  marks.join(QStringLiteral(", "))));
    try {
        for (const R& row : rows) {
            if constexpr (std::is_same_v<R, SettingEntry>) {
                if (skipKeys && skipKeys->contains(row.key))
                    continue;
            }
            // i is the column index before the increment and the bind position after it, since
            // SQLite counts parameters from 1: the first field looks at columns[0] and binds to 1.
            // This needs R::visit to pass the fields in the order of table.columns.
            int i = 0;
            R::visit(row, [&](const auto& v) {
                const ColumnInfo& c = table.columns[i];
                ++i;
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>) {
                    // The length limits the typed writes check.
                    if (c.maxLength > 0 && v.size() > c.maxLength)
                        throw InvalidDataFailure(
                            QStringLiteral("%1.%2: massa llarg").arg(table.sqlName, c.fieldName));
                }
                bindValue(st, i, toSql(v));
            });
            st.exec();
            // A statement that has run must be reset before SQLite accepts the values of the next
            // row.
            st.reset();
        }
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

} // namespace

void deleteEverything(Db& db, bool tombstones) {
    db.exec(QStringLiteral("DELETE FROM student_photos"));
    const QStringList& order = backupTableOrder();
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        db.exec(QStringLiteral("DELETE FROM ") + quoted(*it));
    if (tombstones)
        db.exec(QStringLiteral("DELETE FROM sync_tombstones"));
}

void reviveRestoredRows(Db& db, qint64 nowMs) {
    const QString device = ensureDeviceId(db);
    for (const SyncTableDef& def : syncTables()) {
        const QString table = quoted(def.name);
        const QString tombstone =
            QStringLiteral("SELECT deleted_at FROM sync_tombstones WHERE table_name = '%1' AND sync_key = %2")
                .arg(def.name, syncKeySql(def, table));
        // The later of now and just after the deletion: with nowMs 5000, a deletion at 3000 gives
        // 5000, and one at 7000, from a clock running ahead, gives 7001.
        QString sql = QStringLiteral("UPDATE %1 SET sync_updated_at = MAX(?, (%2) + 1), sync_device = ?")
                          .arg(table, tombstone);
        // Times kept per field are cleared, so no older one stays beside the new stamp of the row.
        if (!syncFieldColumns(def).isEmpty())
            sql += QStringLiteral(", sync_field_times = NULL");
        sql += QStringLiteral(" WHERE EXISTS (%1)").arg(tombstone);
        // Default terms without a stamp are left alone when their deletion time is at most 1. An
        // underscore matches one character, so term-default-2024-25-1 fits the pattern; with a
        // deletion time of 2 it would be revived like other rows.
        if (def.name == QLatin1String("terms"))
            sql += QStringLiteral(
                       " AND NOT (uid LIKE 'term-default-____-__-%' AND IFNULL(sync_updated_at, 0) = 0 "
                       "AND (%1) <= 1)")
                       .arg(tombstone);
        executeSql(db, sql, {nowMs, device});
    }
    // True for a tombstone of a default row that the table does not hold. The DELETE spares just
    // these and must come after the loop above, which still reads the others.
    const auto keepDefaults = [](const QString& table, const QString& prefix) {
        return QStringLiteral("(table_name = '%1' AND sync_key LIKE '%2%' AND NOT EXISTS (SELECT 1 FROM %3 "
                              "WHERE uid = sync_key))")
            .arg(table, prefix, quoted(table));
    };
    executeSql(db,
               QStringLiteral("DELETE FROM sync_tombstones WHERE NOT (%1 OR %2)")
                   .arg(keepDefaults(QStringLiteral("terms"), QStringLiteral("term-default-")),
                        keepDefaults(QStringLiteral("point_reasons"), QStringLiteral("reason-default-"))));
}

void restoreBackup(Db& db, const BackupData& data, bool keepDeviceNotes, const QDateTime& now) {
    try {
        withSyncApplying(db, [&] {
            const QList<SettingEntry> kept = readKeptSettings(db, keepDeviceNotes);
            const auto onboarding = selectRows<SettingEntry>(db, QStringLiteral("WHERE key = ?"),
                                                             {QString(settingKey::onboardingDone)});
            const bool onboardingDone =
                !onboarding.isEmpty() && onboarding.first().value == QLatin1String("true");
            const QString deviceId = ensureDeviceId(db);
            deleteEverything(db, false);
            // The list goes to every table but acts on settings only. The backup's own
            // lastBackupAt is left out because the export time is written for it below.
            QStringList skipped = deviceLocalSettingKeys();
            skipped << settingKey::lastBackupAt;
            forEachBackupRowType(
                [&]<class R>(std::type_identity<R>) { insertRows<R>(db, data.rowsOf<R>(), &skipped); });

            StatementCache cache(db);
            for (auto it = data.photos.cbegin(); it != data.photos.cend(); ++it) {
                // Without metadata the photo is dated at the restore and carries no stamp.
                SqlValue updated, stamp, device;
                const auto meta = data.photoMeta.constFind(it.key());
                if (meta != data.photoMeta.cend()) {
                    if (meta->updatedAt)
                        updated = *meta->updatedAt;
                    if (meta->syncUpdatedAt)
                        stamp = *meta->syncUpdatedAt;
                    if (meta->syncDevice)
                        device = *meta->syncDevice;
                }
                // A NULL updated_at falls back to the current time in whole seconds since the
                // epoch.
                SQLite::Statement& st = cache.get(QStringLiteral(
                    "INSERT INTO student_photos (student_id, bytes, updated_at, sync_updated_at, "
                    "sync_device) VALUES (?, ?, COALESCE(?, CAST(strftime('%s', CURRENT_TIMESTAMP) "
                    "AS INTEGER)), ?, ?)"));
                bindAll(st, {it.key(), it.value(), updated, stamp, device});
                try {
                    st.exec();
                } catch (const SQLite::Exception& e) {
                    rethrowSqlite(e);
                }
            }
            // Upserts from here on, since the backup may have brought rows with the same keys; the
            // values of this computer win.
            upsertSetting(cache, settingKey::deviceId, deviceId);
            for (const SettingEntry& row : kept)
                upsertSetting(cache, row.key, row.value, row.syncUpdatedAt, row.syncDevice);
            // Written only when it was done here; otherwise whatever the restored rows say stays.
            if (onboardingDone)
                upsertSetting(cache, settingKey::onboardingDone, QStringLiteral("true"));
            upsertSetting(cache, settingKey::lastBackupAt, backupIsoTime(data.exportedAt));
            // Needs all rows in place, the deviceId row too, because it asks for the device id
            // again.
            reviveRestoredRows(db, now.toMSecsSinceEpoch());
            backfillSyncMetadata(db, data.exportedAt.toMSecsSinceEpoch(), now);
            // Nothing is restored that could not be backed up again.
            requireBackupWouldBeMade(db, now);
        });
    } catch (const BackupException&) {
        throw;
    } catch (...) {
        throw BackupException(BackupError::restoreFailed, std::current_exception());
    }
}

QCoro::Task<void> restoreBackup(AppDatabase& database, std::shared_ptr<const BackupData> data,
                                bool keepDeviceNotes) {
    // The shared pointer in the lambda keeps the backup alive until the worker is done with it.
    // The default time is taken there, when the job runs, not when it is queued.
    auto restoring =
        database.run([data, keepDeviceNotes](Db& db) { restoreBackup(db, *data, keepDeviceNotes); });
    try {
        co_await restoring;
    } catch (...) {
        // The failure can arrive from the worker wrapped in another exception, so the
        // BackupException is looked up and thrown itself for callers that catch that type.
        if (auto backup = findBackupException(std::current_exception()))
            throw *backup;
        throw;
    }
}

void wipeAllData(Db& db, const QDateTime& now) {
    withSyncApplying(db, [&] {
        const QList<SettingEntry> kept = readKeptSettings(db, false);
        const QString deviceId = ensureDeviceId(db);
        deleteEverything(db, true);
        StatementCache cache(db);
        upsertSetting(cache, settingKey::deviceId, deviceId);
        seedDefaults(db, now);
        // After the defaults, so that the kept values win where both write the same key.
        for (const SettingEntry& row : kept)
            upsertSetting(cache, row.key, row.value, row.syncUpdatedAt, row.syncDevice);
    });
    // SQLite refuses VACUUM inside a transaction, so it waits until the block above has ended.
    db.exec(QStringLiteral("VACUUM"));
}

QCoro::Task<void> wipeAllData(AppDatabase& database) {
    auto wiping = database.run([](Db& db) { wipeAllData(db); });
    co_await wiping;
}

} // namespace brevalo
