#pragma once

#include "data/app_database.h"
#include "data/db.h"
#include "data/documents/handover_notes.h"
#include "domain/report/handover_report.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace brevalo {

// Reads everything the handover report needs in one read transaction; none when the group does
// not exist. The notes are the caller's, so unsaved text is printed as shown.
std::optional<HandoverReportData> loadHandoverReport(Db& db, qint64 groupId, int schoolYear,
                                                     const QString& today, const HandoverNotes& notes);
QFuture<std::optional<HandoverReportData>> loadHandoverReport(AppDatabase& database, qint64 groupId,
                                                              int schoolYear, const QString& today,
                                                              const HandoverNotes& notes);

} // namespace brevalo
