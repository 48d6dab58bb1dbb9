#include "features/backup/local_backups.h"

#include "base/error_log.h"
#include "data/backup/backup_restore.h"
#include "data/connection_native.h"
#include "data/course_terms/course_terms_review.h"
#include "features/sync/sync_controllers.h"
#include "state/app_scope.h"

#include <qcoro/qcorofuture.h>

namespace brevalo {

LocalBackups::LocalBackups(AppScope& scope) : m_scope(scope) {
    rebuild();
}

void LocalBackups::setOptions(LocalBackupController::Options options) {
    m_options = std::move(options);
    rebuild();
}

void LocalBackups::rebuild() {
    m_controller.reset();
    m_controller = std::make_unique<LocalBackupController>(m_scope.database(), m_options);
}

LocalBackupController& localBackupController(AppScope& scope) {
    return scope.local<LocalBackups>().controller();
}

StartupFolders::StartupFolders()
    : databaseFolder([] { return databaseDirectory(); }),
      defaultBackupFolder([] { return LocalBackupController::defaultLocalBackupDir(); }) {}

bool restoreMerges(AppScope& scope, const BackupData& data) {
    // With a connected account the restore merges with the synchronised data, which a backup
    // made before sync existed cannot do.
    const SyncStatus& status = syncController(scope).status();
    if (status.phase == SyncPhase::unavailable || !status.account)
        return false;
    if (data.schemaVersion > 1)
        return true;
    throw BackupException(BackupError::predatesSync);
}

QCoro::Task<void> restoreBackupFile(AppScope& scope, std::shared_ptr<const BackupData> data) {
    // The sync controller runs it alone (no sync run meanwhile), merging it with the synchronised
    // data when an account is connected, and reviews the terms afterwards.
    auto restoring = syncController(scope).restoreBackupFile(data);
    co_await restoring;
}

} // namespace brevalo
