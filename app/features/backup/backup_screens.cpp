/*
 * Ties the backup settings route to a factory that makes a parentless BackupScreen from the scope
 * it receives.
 */
#include "features/backup/backup_screens.h"

#include "features/backup/backup_screen.h"
#include "features/screens.h"
#include "ui/routes.h"

namespace brevalo {

void registerBackupScreens(ScreenRegistry& screens) {
    screens.add(route::settingsBackup,
                [](AppScope& scope, const RouteState&) { return new BackupScreen(scope); });
}

} // namespace brevalo
