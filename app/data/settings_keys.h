#pragma once

// Every key of the settings table, with the value an absent row stands for. Code names a setting
// through these, never by typing its text.

#include <QList>
#include <QString>

namespace brevalo {

class SettingKey {
public:
    constexpr SettingKey(const char* name, const char* defaultValue = "")
        : m_name(name), m_defaultValue(defaultValue) {}

    QString name() const { return QString::fromLatin1(m_name); }
    // What reading the setting gives while its row does not exist.
    QString defaultValue() const { return QString::fromLatin1(m_defaultValue); }
    operator QString() const { return name(); } // NOLINT: a key stands where its text is wanted

private:
    const char* m_name;
    const char* m_defaultValue;
};

namespace settingKey {
// The teacher's own settings.
inline constexpr SettingKey teacherName{"teacherName"};
inline constexpr SettingKey schoolName{"schoolName"};
inline constexpr SettingKey gradeScale{"gradeScale", "catalan"};
inline constexpr SettingKey missingAsZero{"missingAsZero", "false"};
inline constexpr SettingKey themePreference{"themePreference", "system"};
inline constexpr SettingKey onboardingDone{"onboardingDone", "false"};
inline constexpr SettingKey curriculumStage{"curriculumStage"};
// Backups.
inline constexpr SettingKey lastBackupAt{"lastBackupAt"};
inline constexpr SettingKey localBackupEnabled{"localBackupEnabled", "true"};
inline constexpr SettingKey localBackupDir{"localBackupDir"};
inline constexpr SettingKey localBackupAt{"localBackupAt"};
inline constexpr SettingKey autoBackupAt{"autoBackupAt"};
// Sync.
inline constexpr SettingKey deviceId{"deviceId"};
inline constexpr SettingKey syncAccount{"syncAccount"};
inline constexpr SettingKey syncLastAt{"syncLastAt"};
inline constexpr SettingKey syncRemoteRevision{"syncRemoteRevision"};
inline constexpr SettingKey syncFingerprint{"syncFingerprint"};
inline constexpr SettingKey syncPendingPhotos{"syncPendingPhotos"};
inline constexpr SettingKey syncPhotoGarbage{"syncPhotoGarbage"};
inline constexpr SettingKey syncErasuresSeen{"syncErasuresSeen"};
// Documents kept as JSON texts.
inline constexpr SettingKey attendanceSessions{"attendanceSessions"};
inline constexpr SettingKey esferaColumns{"esferaColumns"};
inline constexpr SettingKey courseTermsNotice{"courseTermsNotice"};
inline constexpr SettingKey courseTermsDeclined{"courseTermsDeclined"};
// The handover notes of a group in a school year are kept under this prefix.
inline constexpr const char* handoverNotesPrefix = "handoverNotes.";
} // namespace settingKey

// Every fixed key above, in that order.
const QList<SettingKey>& allSettingKeys();

} // namespace brevalo
