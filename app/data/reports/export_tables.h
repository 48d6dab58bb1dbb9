#pragma once

#include "data/repositories/term_results.h"
#include "formats/export/export_table.h"
#include "formats/export/group_workbook.h"
#include "l10n/app_localizations.h"

#include <QList>

#include <optional>

namespace brevalo {

// The activities that get a column: block by block, each block's in the results' order.
QList<Activity> exportActivities(const GroupTermResults& results);

// Three header rows (blocks, weights, titles), then one row per student with term data.
ExportTable gradesTable(const GroupTermResults& results, const AppLocalizations& l10n);
// One header row; the full-day and half-day columns only when two lists a day were used.
ExportTable attendanceTable(const GroupTermResults& results, const AppLocalizations& l10n);

// The cell of one mark: "NP", "Ex", empty, or the value (a rubric's rounded to two decimals).
std::optional<ExportCell> activityCell(const AppLocalizations& l10n, std::optional<double> value,
                                       std::optional<GradeStatus> status, ActivityType type);

// The block position of each exported activity, for the workbook's colours.
GradesLayout gradesLayout(const GroupTermResults& results);

} // namespace brevalo
