#pragma once

#include "data/app_folder.h"
#include "data/db_connection.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brevalo {

// Written in the data folder while the database is moved from the previous folder; holds the
// stamp of the previous copy when the move began.
inline constexpr QLatin1StringView kMoveMarkerFileName{"notara.sqlite.de-la-carpeta-antiga"};

// Written in the data folder once the legacy folder has been dealt with, so that it is copied
// from at most once (a database set aside later must not bring the legacy one back).
inline constexpr QLatin1StringView kLegacyDoneMarkerFileName{"notara.sqlite.carpeta-antiga-copiada"};

// Suffix of the copies a move writes before they take their final names.
inline constexpr QLatin1StringView kMigrationSuffix{".migracio"};

// Length in bytes, ":", last modification in milliseconds since the Unix epoch.
QString fileStamp(const QString& path);
// The stamp of the database file of `folder`, followed by "|<suffix>=<stamp>" for each companion
// that exists: what the move marker holds.
QString databaseSetStamp(const QString& folder);

// The folder an older installation used ("Notara Tavik\Notara Tavik" in "APPDATA"), or none.
std::optional<QString> legacyDirectory(const Environment& env);

// Copies the database file set of `from` into `to` through ".migracio" files when `from` has a
// database and `to` has none; the main file takes its name last. Answers whether it copied.
// The files in `from` stay.
bool migrateLegacyData(const QString& from, const QString& to);

// `migrateLegacyData` at most once per data folder: remembered by a marker in `to`.
bool copyLegacyDataOnce(const QString& legacy, const QString& to);

// On POSIX: the folder 0700, the database file 0600 (made empty when missing, so that SQLite
// does not create it as the umask says) and its companions that exist 0600.
void protectDatabaseFiles(const QString& folder);

// Moves the database file set from `from` to `to` with the marker: copies, then deletes the old
// set only if it has not changed since the copy began. Safe to run again after an interruption.
void moveDatabase(const QString& from, const QString& to);

// The folder the database is opened in: the data folder after moving the database from the
// previous folder and copying the legacy one; the previous folder when the move failed and the
// data folder has no database.
QString findDesktopDirectory(const AppFolders& folders, const std::optional<QString>& legacy);

// Chooses the database folder of this process (moving data as needed) and remembers it for
// `databaseDirectory`.
QString chooseDatabaseDirectory();
QString chooseDatabaseDirectory(const AppFolders& folders, const std::optional<QString>& legacy);

// The folder chosen by the last opening, or the data folder before any; none when even that
// cannot be resolved.
std::optional<QString> databaseDirectory();

// Points SQLite's temporary files at the app's temporary folder; does it once per process.
void setSqliteTemporaryDirectoryOnce();

// The database file of this process: prepares SQLite, chooses the folder and answers
// "notara.sqlite" in it. Does file work; runs on the database worker before the first statement.
QString nativeDatabasePath();

// The connection to the app's database, returned at once. On the database worker, before the
// first statement runs, the folder is chosen (moving data as needed), the file is opened there and
// `onOpen` (the schema steps) runs; a failure in any of these fails every statement. `beforeWrites`
// runs after it, beside the first reads (see DbOpenOptions).
std::shared_ptr<DbConnection> openConnection(std::function<void(Db&)> onOpen = {},
                                             std::function<void(Db&)> beforeWrites = {});

// The same with another way of choosing the folder (tests, for instance).
std::shared_ptr<DbConnection> openConnection(std::function<QString()> chooseFolder,
                                             std::function<void(Db&)> onOpen);

} // namespace brevalo
