#pragma once

#include "domain/attendance_summary.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QString>

#include <optional>

namespace brevalo {

// "2 de tot el dia, 1 de mig dia"; none unless two lists a day were used and there were absences.
std::optional<QString> absenceSplitText(const AppLocalizations& l10n, const AttendanceSummary& summary);

// "3/9" for 3 September.
QString shortDayLabel(const QString& dayKey);

// Positions of a horizontal axis of `count` points that get a label: the multiples of `step`
// and the last one.
QList<int> evolutionLabelPositions(int count, int step);

} // namespace brevalo
