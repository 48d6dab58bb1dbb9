#pragma once

#include "data/backup_file_store.h"

#include <QDateTime>

#include <functional>

namespace brevalo {

// The backup file store over a folder of this computer. Each file is written as "~" + name and
// renamed into place, so a listing never shows a half-written file; temporary files that an
// interrupted write left are deleted by a later listing or upload once they are an hour old (a
// younger one may be another computer's write still under way), never one this process is
// writing. File names that could reach outside the folder are refused.
class LocalFolderStore : public BackupFileStore {
public:
    using Clock = std::function<QDateTime()>;

    explicit LocalFolderStore(QString folder, Clock clock = {});

    const QString& folder() const { return m_folder; }

    QCoro::Task<QStringList> listFiles(QString prefix) override;
    QCoro::Task<> uploadFile(QString name, QByteArray bytes) override;
    QCoro::Task<std::optional<QByteArray>> downloadFile(QString name) override;
    QCoro::Task<> deleteFile(QString name) override;
    // Deletes the temporary files of names with the prefix that no write will finish.
    QCoro::Task<> removeLeftovers(QString prefix);

    // The same operations, done at once on the calling thread.
    QStringList listFilesNow(const QString& prefix) const;
    void uploadFileNow(const QString& name, const QByteArray& bytes) const;
    std::optional<QByteArray> downloadFileNow(const QString& name) const;
    void deleteFileNow(const QString& name) const;
    void removeLeftoversNow(const QString& prefix) const;

private:
    QString m_folder;
    Clock m_clock;
};

} // namespace brevalo
