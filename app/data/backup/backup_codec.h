#pragma once

// Writing and reading backup files: `exportBackup` reads every table in one transaction and
// writes the archive; `decodeBackup` checks a file and turns it into BackupData.

#include "data/app_database.h"
#include "data/backup/backup_data.h"
#include "data/db.h"

#include <QCoroTask>

namespace brevalo {

// What one read transaction collects: the data document and the photos, ready to be zipped.
struct BackupContent {
    QByteArray documentJson;
    QList<QPair<qint64, QByteArray>> photos;
};

// Reads everything in one transaction of `db` and writes the document; `time` in any zone.
BackupContent collectBackup(Db& db, const QDateTime& time);
// The whole file, on the calling thread. A file past `maxBytes` is refused (AppError): it could never
// be restored.
QByteArray exportBackup(Db& db, const QDateTime& time, qint64 maxBytes = kMaxBackupFileBytes);
// Throws the AppError of exportBackup when a backup of what `db` holds now would be refused.
void requireBackupWouldBeMade(Db& db, const QDateTime& time, qint64 maxBytes = kMaxBackupFileBytes);
// The whole file: the reading on the database worker, the zipping on a thread of its own.
QCoro::Task<QByteArray> exportBackup(AppDatabase& database, QDateTime time,
                                     qint64 maxBytes = kMaxBackupFileBytes);

// Checks the bytes and reads them. Throws BackupException only.
BackupData decodeBackup(const QByteArray& bytes, const BackupLimits& limits = {});

} // namespace brevalo
