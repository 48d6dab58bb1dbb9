#pragma once

#include "platform/windows_paths.h"

#include <QString>

#include <optional>

namespace brevalo {

// The data folders of this run, resolved once per process.
struct AppFolders {
    QString dataDirectory;                    // where the app keeps its data now
    std::optional<QString> previousDirectory; // where data are moved from, if anywhere
    bool roaming = false;                     // the data live in a roaming Windows profile

    bool operator==(const AppFolders&) const = default;
};

// The folder below "LOCALAPPDATA" that corresponds to `path` below "APPDATA", or none when the
// two variables are not both set or `path` is not below "APPDATA".
std::optional<QString> localEquivalent(const QString& path, const Environment& env);

// Where the data live, from the environment, whether the profile roams and the support folder.
// By default in the local application data, with the roaming folder as the previous one; on a
// roaming profile the other way round.
AppFolders resolveAppFolders(const Environment& env, bool roams, const QString& supportFolder);

// The folders of this process: resolved on the first call (reading the environment and the
// registry then only); concurrent first callers wait for the same result.
const AppFolders& appFolders();
QString appDataDirectory();
std::optional<QString> previousDataDirectory();

// Moves every plain file directly in `from` into `to` unless `to` already holds that name (then
// the file in `from` is dropped), and deletes `from` when it ends empty. Never fails on
// file-system errors.
void moveFolderContents(const QString& from, const QString& to);

// Moves `source` to `destination` unless the destination exists, in which case the destination
// wins and the source is deleted. Falls back to copying through "~" + name when a rename is not
// possible (for example across drives). File-system failures are passed on.
void moveFileIfMissing(const QString& source, const QString& destination);

} // namespace brevalo
