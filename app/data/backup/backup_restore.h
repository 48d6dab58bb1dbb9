#pragma once

// Replacing every row with a backup's, and emptying the database. Both run in one transaction with
// the change-tracking triggers muted and keep the settings that belong to this computer.

#include "data/app_database.h"
#include "data/backup/backup_data.h"
#include "data/db.h"

#include <QCoroTask>

#include <memory>

namespace brevalo {

// Settings a restore or a wipe keeps from this computer ("deviceId" always survives too).
const QStringList& keptSettingKeys();

// Replaces everything with `data`. Throws BackupException: one raised inside unchanged, any other
// failure as restoreFailed with it as cause; nothing has changed then.
void restoreBackup(Db& db, const BackupData& data, bool keepDeviceNotes = false,
                   const QDateTime& now = QDateTime::currentDateTime());
// The same on the database worker.
QCoro::Task<void> restoreBackup(AppDatabase& database, std::shared_ptr<const BackupData> data,
                                bool keepDeviceNotes = false);

// Empties the database to a fresh start (default terms and reasons, this computer's device id and
// kept settings, no tombstones), then compacts the file.
void wipeAllData(Db& db, const QDateTime& now = QDateTime::currentDateTime());
QCoro::Task<void> wipeAllData(AppDatabase& database);

// Deletes every data row (photos first, then the backup tables children first); with
// `tombstones`, the tombstones too.
void deleteEverything(Db& db, bool tombstones = true);

// Restored rows whose key has a tombstone become newer than their deletion; then every tombstone
// goes except those of default terms and reasons that the restored data lacks.
void reviveRestoredRows(Db& db, qint64 nowMs);

} // namespace brevalo
