#include "data/connection_native.h"

#include "base/app_error.h"
#include "data/database_files.h"
#include "data/sqlite_config.h"
#include "platform/app_paths.h"
#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <mutex>

namespace brevalo {

namespace {

QString inFolder(const QString& folder, const QString& name) {
    return files::childPath(folder, name);
}

std::mutex g_chosenMutex;
std::optional<QString> g_chosenDirectory;

} // namespace

QString fileStamp(const QString& path) {
    const QFileInfo info(path);
    return QString::number(info.size()) + QLatin1Char(':') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

QString databaseSetStamp(const QString& folder) {
    QString stamp = fileStamp(inFolder(folder, databaseName()));
    // Recent commits may live in the write-ahead log alone: its companions count as much.
    for (const QString& suffix : databaseCompanionSuffixes()) {
        const QString file = inFolder(folder, databaseName(suffix));
        if (files::exists(file))
            stamp += QLatin1Char('|') + suffix + QLatin1Char('=') + fileStamp(file);
    }
    return stamp;
}

std::optional<QString> legacyDirectory(const Environment& env) {
    const auto roamingData = nonEmptyEnvironmentValue(env, QStringLiteral("APPDATA"));
    if (!roamingData)
        return std::nullopt;
    return QDir::cleanPath(QDir::fromNativeSeparators(*roamingData) +
                           QStringLiteral("/Notara Tavik/Notara Tavik"));
}

bool migrateLegacyData(const QString& from, const QString& to) {
    const QString source = inFolder(from, databaseName());
    if (!files::exists(source) || files::exists(inFolder(to, databaseName())))
        return false;
    files::createDirectories(to);

    QStringList copied;
    for (const QString& suffix : QStringList{QString()} + databaseCompanionSuffixes()) {
        const QString file = inFolder(from, databaseName(suffix));
        if (!files::exists(file))
            continue;
        files::copyFile(file, inFolder(to, databaseName(suffix) + kMigrationSuffix));
        copied.append(suffix);
    }
    // Companions of an earlier database in `to` would be read as part of the copy: clear them first.
    for (const QString& suffix : databaseCompanionSuffixes()) {
        const QString target = inFolder(to, databaseName(suffix));
        const QString staged = target + kMigrationSuffix;
        files::removeFile(target);
        if (copied.contains(suffix))
            files::renameFile(staged, target);
        else
            files::removeFile(staged);
    }
    files::renameFile(inFolder(to, databaseName() + kMigrationSuffix), inFolder(to, databaseName()));
    return true;
}

bool copyLegacyDataOnce(const QString& legacy, const QString& to) {
    const QString marker = inFolder(to, kLegacyDoneMarkerFileName);
    const QString source = inFolder(legacy, databaseName());
    if (files::exists(marker) || !files::exists(source))
        return false;
    const QString stamp = fileStamp(source);
    // When `to` already has a database it wins; either way the legacy folder is done with.
    const bool copied = migrateLegacyData(legacy, to);
    files::writeFileSynced(marker, stamp.toUtf8());
    return copied;
}

void moveDatabase(const QString& from, const QString& to) {
    const QString oldFile = inFolder(from, databaseName());
    const QString newFile = inFolder(to, databaseName());
    const QString marker = inFolder(to, kMoveMarkerFileName);
    if (!files::exists(oldFile)) {
        files::removeFile(marker);
        return;
    }
    if (!files::exists(newFile)) {
        files::createDirectories(to);
        files::writeFileSynced(marker, databaseSetStamp(from).toUtf8());
        migrateLegacyData(from, to);
    }
    if (files::exists(marker)) {
        // Only a copy that has not changed since the move began may go; otherwise it stays.
        if (QString::fromUtf8(files::readFile(marker)) == databaseSetStamp(from)) {
            for (const QString& suffix : databaseCompanionSuffixes() + QStringList{QString()})
                files::removeFile(inFolder(from, databaseName(suffix)));
        }
        files::removeFile(marker);
    }
}

QString findDesktopDirectory(const AppFolders& folders, const std::optional<QString>& legacy) {
    const QString current = folders.dataDirectory;
    // On a first start the data folder does not exist yet; SQLite would not create it.
    QDir().mkpath(current);
    if (folders.previousDirectory) {
        try {
            moveDatabase(*folders.previousDirectory, current);
        } catch (const FileSystemFailure&) {
            if (!files::exists(inFolder(current, databaseName())))
                return *folders.previousDirectory;
        }
    }
    if (legacy)
        copyLegacyDataOnce(*legacy, current);
    return current;
}

QString chooseDatabaseDirectory() {
    std::optional<QString> legacy;
#ifdef Q_OS_WIN
    legacy = legacyDirectory(processEnvironment());
#endif
    return chooseDatabaseDirectory(appFolders(), legacy);
}

QString chooseDatabaseDirectory(const AppFolders& folders, const std::optional<QString>& legacy) {
    const QString folder = findDesktopDirectory(folders, legacy);
    const std::lock_guard lock(g_chosenMutex);
    g_chosenDirectory = folder;
    return folder;
}

std::optional<QString> databaseDirectory() {
    {
        const std::lock_guard lock(g_chosenMutex);
        if (g_chosenDirectory)
            return g_chosenDirectory;
    }
    try {
        return appDataDirectory();
    } catch (...) {
        return std::nullopt;
    }
}

void setSqliteTemporaryDirectoryOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Formatting a string below starts SQLite up: its options go first.
        configureSqliteOnce();
        const auto folder = applicationTemporaryDirectory();
        if (!folder)
            return;
#ifdef Q_OS_WIN
        sqlite3_win32_set_directory16(
            SQLITE_WIN32_TEMP_DIRECTORY_TYPE,
            reinterpret_cast<const void*>(QDir::toNativeSeparators(*folder).utf16()));
#else
        // Set before the first connection opens; SQLite reads it when it needs a temporary file.
        sqlite3_temp_directory = sqlite3_mprintf("%s", QFile::encodeName(*folder).constData());
#endif
    });
}

void protectDatabaseFiles(const QString& folder) {
    files::makePrivate(folder);
    // SQLite creates a missing file as the umask says, and its companions as the file is: the
    // file is made first, private.
    const QString main = inFolder(folder, databaseName());
    if (!files::exists(main)) {
        QFile created(main);
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            created.close();
    }
    for (const QString& suffix : QStringList{QString()} + databaseCompanionSuffixes()) {
        const QString file = inFolder(folder, databaseName(suffix));
        if (files::exists(file))
            files::makePrivate(file);
    }
}

QString nativeDatabasePath() {
    setSqliteTemporaryDirectoryOnce();
    const QString folder = chooseDatabaseDirectory();
    // A restore the program did not live to finish is no teacher's database: the old one comes back.
    undoUnfinishedRestore(folder);
    protectDatabaseFiles(folder);
    return inFolder(folder, databaseName());
}

std::shared_ptr<DbConnection> openConnection(std::function<void(Db&)> onOpen,
                                             std::function<void(Db&)> beforeWrites) {
    DbOpenOptions options{&nativeDatabasePath, std::move(onOpen)};
    options.beforeWrites = std::move(beforeWrites);
    return std::make_shared<DbConnection>(std::move(options));
}

std::shared_ptr<DbConnection> openConnection(std::function<QString()> chooseFolder,
                                             std::function<void(Db&)> onOpen) {
    auto path = [chooseFolder = std::move(chooseFolder)] {
        setSqliteTemporaryDirectoryOnce();
        const QString folder = chooseFolder();
        undoUnfinishedRestore(folder);
        protectDatabaseFiles(folder);
        return inFolder(folder, databaseName());
    };
    return std::make_shared<DbConnection>(DbOpenOptions{std::move(path), std::move(onOpen)});
}

} // namespace brevalo
