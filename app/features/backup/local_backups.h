#pragma once

#include "data/backup/local_backup_controller.h"
#include "formats/backup/backup_error.h"

#include <QCoroTask>

#include <memory>

namespace brevalo {

class AppScope;
struct BackupData;

// The app's local backup controller, made over the scope's database and made again whenever the
// database is replaced (new timers with it). The root view creates it once the settings loaded.
class LocalBackups {
public:
    explicit LocalBackups(AppScope& scope);
    LocalBackupController& controller() { return *m_controller; }
    // Tests replace the folder, the store and the clock, and turn the timers off.
    void setOptions(LocalBackupController::Options options);
    void rebuild();

private:
    AppScope& m_scope;
    LocalBackupController::Options m_options;
    std::unique_ptr<LocalBackupController> m_controller;
};

LocalBackupController& localBackupController(AppScope& scope);

// Where the start-up recovery looks for the database folder and the default backups folder;
// tests replace them.
struct StartupFolders {
    std::function<std::optional<QString>()> databaseFolder;
    std::function<QString()> defaultBackupFolder;
    StartupFolders();
};

// Whether restoring `data` merges with synchronised data: only while a sync account is connected
// (a backup older than sync then throws BackupException(predatesSync)).
bool restoreMerges(AppScope& scope, const BackupData& data);

// Restores a backup through the sync controller, then reviews the terms of every school year (its
// failures go only to the error log). Throws BackupException, or AutoBackupSyncFailed when the sync
// a merging restore needs first did not succeed.
QCoro::Task<void> restoreBackupFile(AppScope& scope, std::shared_ptr<const BackupData> data);

} // namespace brevalo
