#include "features/backup/local_backups.h"

#include "base/error_log.h"
#include "data/backup/backup_restore.h"
#include "data/connection_native.h"
#include "data/course_terms/course_terms_review.h"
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

bool restoreMerges(AppScope&, const BackupData&) {
    return false;
}

QCoro::Task<void> restoreBackupFile(AppScope& scope, std::shared_ptr<const BackupData> data) {
    AppDatabase& database = scope.database();
    co_await restoreBackup(database, data);
    // The restored terms may lack the current school year's.
    const QDateTime now = scope.clock() ? scope.clock()() : QDateTime::currentDateTime();
    auto reviewing = database.run([now](Db& db) { reviewCourseTerms(db, now); });
    try {
        co_await reviewing;
    } catch (...) {
        scope.errorLog().record(std::current_exception(), std::nullopt,
                                QStringLiteral("revisar els trimestres"));
    }
}

} // namespace brevalo
