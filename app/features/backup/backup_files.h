#pragma once

// Saving a backup where the teacher chooses, picking one to restore, and the confirmation asked
// before any restore.

#include "data/backup/backup_data.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace brevalo {

class AppLocalizations;
class AppScope;

class BackupFiles {
public:
    static constexpr qint64 kMaxPickedBytes = 268'435'456; // 256 MiB

    virtual ~BackupFiles() = default;
    // Offers the bytes under the suggested name; false when the teacher dismissed the dialog.
    virtual QCoro::Task<bool> share(QByteArray bytes, QString fileName, QWidget* origin);
    // The picked file's bytes, none when cancelled; a file above 256 MiB throws
    // BackupException(notABackup) without being read.
    virtual QCoro::Task<std::optional<QByteArray>> pick(QWidget* parent);
};

// The app's BackupFiles; tests replace it.
struct BackupFilesHolder {
    std::shared_ptr<BackupFiles> files = std::make_shared<BackupFiles>();
};
BackupFiles& backupFiles(AppScope& scope);

// "Data de la còpia: <date>, <time>", the counts, the damaged photos, then the last paragraph.
QString backupConfirmMessage(const AppLocalizations& l10n, const BackupSummary& summary,
                             const std::optional<QString>& lastParagraph = std::nullopt);

// "Vols restaurar aquesta còpia?" with the summary; true only when confirmed.
QCoro::Task<bool> confirmBackupRestore(QWidget* context, BackupSummary summary, bool merges);

} // namespace brevalo
