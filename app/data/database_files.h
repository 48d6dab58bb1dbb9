#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace brevalo {

// The database file; "-journal", "-wal" and "-shm" companions share its name and always move,
// copy and go away together with it.
inline constexpr QLatin1StringView kDatabaseFileName{"notara.sqlite"};

// The database file name, or one of its companions' with `suffix`.
inline QString databaseName(const QString& suffix = {}) {
    return QString(kDatabaseFileName) + suffix;
}

// The companion suffixes in the order they are handled (the main file is handled last).
const QStringList& databaseCompanionSuffixes();

// "notara-apartada-YYYYMMDD-HHMMSS" for the given moment (its own time zone is used as is).
QString setAsideStem(const QDateTime& moment);

// Renames the database file set of `folder` to set-aside names; answers the stem, or none when
// there is no "notara.sqlite". All or nothing: on a file-system failure the files already
// renamed get their names back before the failure is passed on.
std::optional<QString> setAsideDatabase(const QString& folder, const QDateTime& moment);

// Replaces the database file set of `folder` with the set-aside set of `stem`.
void putBackDatabase(const QString& folder, const QString& stem);

// Beside the database while a restore replaces it: written before the database is set aside and
// removed once the restored database is whole, or once the old one is back. Its one line names the
// set-aside copy (empty when the folder held no database).
inline constexpr QLatin1StringView kRestoreMarkerFileName{"notara.sqlite.restauracio-a-mitges"};

// Begins replacing the database of `folder`: writes the restore marker, then sets the database aside
// as `setAsideDatabase` does and answers the same. A restore left unfinished earlier is undone
// first. When setting aside fails, the marker goes again and the failure is passed on.
std::optional<QString> beginRestore(const QString& folder, const QDateTime& moment);

// The restored database is whole and becomes the teacher's: the marker goes.
void finishRestore(const QString& folder);

// Undoes a restore that did not finish (it failed, or the program was killed while it ran): the
// database it was writing goes and the set-aside copy, when there was one, takes its place again;
// then the marker goes. Answers whether there was one to undo. File-system failures are passed on
// and the marker stays, so that the next opening tries again instead of opening a half restore.
bool undoUnfinishedRestore(const QString& folder);

// The number of set-aside databases in `folder` (companions not counted); 0 when it cannot be listed.
int countSetAsideDatabases(const QString& folder);

// Deletes the set-aside files of `folder` (those whose name-stamp is at least `olderThan` before
// `now`, when given) and answers how many databases went. Files that cannot be deleted are skipped.
// Nothing ages out while a restore has not finished: its set-aside copy may be the only whole one.
int deleteSetAsideDatabases(const QString& folder,
                            std::optional<std::chrono::seconds> olderThan = std::nullopt,
                            const QDateTime& now = QDateTime::currentDateTime());

// How long set-aside copies are kept.
inline constexpr std::chrono::seconds kSetAsideKeepTime{30 * 24 * 3600};

// Start-up clean-up: deletes set-aside copies older than 30 days from the database folder.
// Never fails.
void clearOldSetAsideDatabases();
void clearOldSetAsideDatabases(const std::function<std::optional<QString>()>& databaseFolder,
                               const QDateTime& now);

} // namespace brevalo
