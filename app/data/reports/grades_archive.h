#pragma once

#include "data/app_database.h"
#include "data/db.h"
#include "data/repositories/term_results.h"
#include "data/snapshot_readers.h"
#include "l10n/app_localizations.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>

#include <optional>

namespace brevalo {

// Whether a group's term deserves a workbook in the archive: activities, evidence or attendance.
bool termHasData(const GroupTermResults& results);

// A zip with the grades workbook of every group (archived ones included) and term that has data;
// none when no pair has any. Entries carry `modified` as their time.
// When `db` is outside any transaction and its file has a write-ahead log, the rows are read on
// archiveReaderCount() connections of their own, begun while `db` holds the write lock.
std::optional<QByteArray> buildGradesArchive(Db& db, const AppLocalizations& l10n, const QDateTime& modified);
// The same from readers already pinned to one state of the data, read side by side.
std::optional<QByteArray> buildGradesArchive(SnapshotReaders& readers, const AppLocalizations& l10n,
                                             const QDateTime& modified);
// How many connections an archive reads on: a few, so that the workbooks keep threads of their own.
int archiveReaderCount();
// The same from one state of the data, timed now: read on connections of its own begun from a job
// on the writer, or on one reader connection when the file has no write-ahead log. The catalogue
// must outlive the work.
QFuture<std::optional<QByteArray>> buildGradesArchive(AppDatabase& database, const AppLocalizations& l10n);

} // namespace brevalo
