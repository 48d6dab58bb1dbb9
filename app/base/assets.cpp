#include "base/assets.h"

#include <QDir>

namespace brevalo {

QString resolveAssetPath(const QString& assetPath) {
    // Assets are named as they ship ("assets/..."); the build says where that folder is.
    static const QString prefix = QStringLiteral("assets/");
    const QString relative = assetPath.startsWith(prefix) ? assetPath.mid(prefix.size()) : assetPath;
    return QDir(QStringLiteral(BREVALO_ASSETS_DIR)).filePath(relative);
}

} // namespace brevalo
