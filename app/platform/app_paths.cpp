#include "platform/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace brevalo {

QString applicationSupportDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

std::optional<QString> applicationTemporaryDirectory() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

QString scratchDirectory() {
#ifdef Q_OS_LINUX
    // Shared memory: a file made and removed there never reaches a disk or its journal.
    static const bool inMemory = [] {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        return shm.isDir() && shm.isWritable();
    }();
    if (inMemory)
        return QStringLiteral("/dev/shm");
#endif
    return QDir::tempPath();
}

} // namespace brevalo
