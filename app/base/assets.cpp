#include "base/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace brevalo {

namespace {

// The asset folder, found from the running program's own folder and never from where it was
// built: installed, <prefix>/bin/Brevalo reads <prefix>/share/brevalo/assets; on Windows and in
// the build folder the assets lie beside the program.
QString assetFolder() {
    const QString programFolder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QDir dir(programFolder.isEmpty() ? QDir::currentPath() : programFolder);
    for (const QString& candidate : {QStringLiteral("../share/brevalo/assets"), QStringLiteral("assets")}) {
        const QFileInfo folder(dir.filePath(candidate));
        if (folder.isDir())
            return folder.absoluteFilePath();
    }
    return dir.filePath(QStringLiteral("assets"));
}

} // namespace

QString resolveAssetPath(const QString& assetPath) {
    // Assets are named as they ship ("assets/...").
    static const QString prefix = QStringLiteral("assets/");
    if (QDir::isAbsolutePath(assetPath))
        return assetPath;
    // Found once the application exists, which knows the program's path; asked from any thread.
    static std::mutex mutex;
    static QString folder;
    QString base;
    {
        std::lock_guard lock(mutex);
        if (folder.isEmpty() && QCoreApplication::instance())
            folder = assetFolder();
        base = folder;
    }
    if (base.isEmpty())
        base = assetFolder();
    const QString relative = assetPath.startsWith(prefix) ? assetPath.mid(prefix.size()) : assetPath;
    return QDir(base).filePath(relative);
}

} // namespace brevalo
