#include "data/app_folder.h"

#include "base/app_error.h"
#include "data/windows_profile_io.h"
#include "platform/app_paths.h"
#include "platform/file_system.h"

#include <QDir>
#include <QFileInfo>

namespace brevalo {

namespace {

QString cleanFolder(const QString& path) {
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

AppFolders resolveForThisProcess() {
    const QString support = applicationSupportDirectory();
#ifdef Q_OS_WIN
    const Environment env = processEnvironment();
    const bool roams = windowsRoamingProfile(env);
    AppFolders folders = resolveAppFolders(env, roams, support);
#else
    // Local and roaming application data are a Windows distinction.
    AppFolders folders{support, std::nullopt, false};
#endif
    folders.dataDirectory = cleanFolder(folders.dataDirectory);
    if (folders.previousDirectory)
        folders.previousDirectory = cleanFolder(*folders.previousDirectory);
    return folders;
}

} // namespace

std::optional<QString> localEquivalent(const QString& path, const Environment& env) {
    const auto roamingData = nonEmptyEnvironmentValue(env, QStringLiteral("APPDATA"));
    const auto localData = nonEmptyEnvironmentValue(env, QStringLiteral("LOCALAPPDATA"));
    if (!roamingData || !localData)
        return std::nullopt;
    const auto below = winpath::relativeBelow(*roamingData, path);
    if (!below)
        return std::nullopt;
    return winpath::join(*localData, *below);
}

AppFolders resolveAppFolders(const Environment& env, bool roams, const QString& supportFolder) {
    const auto local = localEquivalent(supportFolder, env);
    if (local && !winpath::equals(*local, supportFolder)) {
        if (roams)
            return AppFolders{supportFolder, *local, true};
        return AppFolders{*local, supportFolder, false};
    }
    return AppFolders{supportFolder, std::nullopt, false};
}

const AppFolders& appFolders() {
    // A function-local static: the first caller resolves, concurrent callers wait for it.
    static const AppFolders folders = resolveForThisProcess();
    return folders;
}

QString appDataDirectory() {
    return appFolders().dataDirectory;
}

std::optional<QString> previousDataDirectory() {
    return appFolders().previousDirectory;
}

void moveFolderContents(const QString& from, const QString& to) {
    try {
        if (!files::isDirectory(from))
            return;
        for (const auto& entry : files::listDirectory(from)) {
            // A name that could reach outside either folder is left where it is.
            if (!entry.regularFile || !files::isPlainFileName(entry.name))
                continue;
            try {
                moveFileIfMissing(files::childPath(from, entry.name), files::childPath(to, entry.name));
            } catch (const FileSystemFailure&) {
                // Try the next one; this file stays where it is.
            }
        }
        files::removeEmptyDirectory(from);
    } catch (const FileSystemFailure&) {
        // Moving is a courtesy: the files stay usable where they are.
    }
}

void moveFileIfMissing(const QString& source, const QString& destination) {
    if (!files::exists(source))
        return;
    if (!files::exists(destination)) {
        const QFileInfo target(destination);
        const QString folder = target.path();
        if (!files::isDirectory(folder)) {
            files::createDirectories(folder);
            // What moves here comes from the old data folder: it stays the teacher's only.
            files::makePrivate(folder);
        }
        try {
            files::renameFile(source, destination);
            return;
        } catch (const FileSystemFailure&) {
            // Different drives, for example: copy under a temporary name, then put it in place.
            const QString temporary = files::childPath(folder, QLatin1Char('~') + target.fileName());
            try {
                files::copyFile(source, temporary);
                files::renameFile(temporary, destination);
            } catch (const FileSystemFailure&) {
                try {
                    files::removeFile(temporary);
                } catch (const FileSystemFailure&) {
                }
                throw;
            }
        }
    }
    files::removeFile(source);
}

} // namespace brevalo
