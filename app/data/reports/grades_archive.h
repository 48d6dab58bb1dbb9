#pragma once

#include "data/app_database.h"
#include "data/db.h"
#include "data/repositories/term_results.h"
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
std::optional<QByteArray> buildGradesArchive(Db& db, const AppLocalizations& l10n, const QDateTime& modified);
// The same over one read transaction, timed now. The catalogue must outlive the work.
QFuture<std::optional<QByteArray>> buildGradesArchive(AppDatabase& database, const AppLocalizations& l10n);

} // namespace brevalo
