#pragma once

// Weekly full backups kept in a file store: at most one new file every 7 days, the 8 newest kept.
// The same rules serve the Drive series (untagged names) and the local folder (names tagged with
// this device).

#include "data/app_database.h"
#include "data/backup/backup_data.h"
#include "data/backup_file_store.h"
#include "formats/backup/auto_backup_name.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>

namespace brevalo {

class AutoBackups {
public:
    using Clock = std::function<QDateTime()>;
    using StorePtr = std::shared_ptr<BackupFileStore>;

    static constexpr qint64 kInterval = 7 * 24 * 3600; // seconds between two backups
    static constexpr qint64 kHorizon = 24 * 3600;      // how far ahead a file's time still counts
    static constexpr int kKeep = 8;

    AutoBackups(AppDatabase& database, QString settingsKey, bool tagged, Clock clock = {});

    // Makes a backup when one is due; true when it did.
    QCoro::Task<bool> maybeBackup(StorePtr store);
    // Every automatic backup of the store, newest first.
    static QCoro::Task<QList<AutoBackupEntry>> list(StorePtr store);
    // The backups of this series, newest first.
    QCoro::Task<QList<AutoBackupEntry>> listOwn(StorePtr store);
    // The decoded backup; BackupException(notABackup) when the file is gone.
    static QCoro::Task<BackupData> download(StorePtr store, AutoBackupEntry entry);
    // Deletes this series' files and forgets its time.
    QCoro::Task<void> deleteOwn(StorePtr store);

    const QString& settingsKey() const { return m_key; }

private:
    QCoro::Task<std::optional<QString>> ownTag();
    QCoro::Task<std::optional<QDateTime>> known();
    QCoro::Task<void> remember(QDateTime time);
    AppDatabase& database();

    QPointer<AppDatabase> m_database;
    QString m_key;
    bool m_tagged;
    Clock m_clock;
};

// Newest first; equal times keep their listing order.
void sortNewestFirst(QList<AutoBackupEntry>& entries);

} // namespace brevalo
