#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace brevalo {

// A store of named backup files: a folder on this computer or the app's folder in the teacher's
// Drive. The automatic backups keep their series through it. Every operation may fail with the
// store's own failure.
class BackupFileStore {
public:
    virtual ~BackupFileStore() = default;

    // The names of the stored files that begin with `prefix`.
    virtual QCoro::Task<QStringList> listFiles(QString prefix) = 0;

    // Stores `bytes` under `name`, replacing a file of that name.
    virtual QCoro::Task<> uploadFile(QString name, QByteArray bytes) = 0;

    // The stored bytes, or none when there is no such file.
    virtual QCoro::Task<std::optional<QByteArray>> downloadFile(QString name) = 0;

    // Removes the file; nothing happens when there is none.
    virtual QCoro::Task<> deleteFile(QString name) = 0;
};

} // namespace brevalo
