#include "platform/app_paths.h"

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

} // namespace brevalo
