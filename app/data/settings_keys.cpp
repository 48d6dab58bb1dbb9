/*
 * Gathers the fixed setting keys into one list, built on the first call and returned by reference
 * from then on. A key constant added to the header stays out of it until listed here too.
 */
#include "data/settings_keys.h"

namespace brevalo {

const QList<SettingKey>& allSettingKeys() {
    using namespace settingKey;
    static const QList<SettingKey> keys{
        teacherName,        schoolName,      gradeScale,        missingAsZero,      themePreference,
        onboardingDone,     curriculumStage, lastBackupAt,      localBackupEnabled, localBackupDir,
        localBackupAt,      autoBackupAt,    deviceId,          syncAccount,        syncLastAt,
        syncRemoteRevision, syncFingerprint, syncPendingPhotos, syncPhotoGarbage,   syncErasuresSeen,
        attendanceSessions, esferaColumns,   courseTermsNotice, courseTermsDeclined};
    return keys;
}

} // namespace brevalo
