#pragma once

#include "data/tables/tables.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace brevalo {

class AppLocalizations;

// The arrival time written in a late mark's note ("8:05", "9:00"), or none.
std::optional<QString> lateTimeOf(const QString& note);

// One line with a day's absences and lates, for the teacher to paste wherever the school asks:
// "12/03/2025 · 2n B · Faltes: Puig, Anna (justificada). Retards: Soler, Pau (8:05)."
// `lists` holds one map of marks per list of the day (morning first); students are named in the
// order given.
QString attendanceCopyText(const QString& day, const QString& groupName, const AppLocalizations& l10n,
                           const QList<QMap<qint64, AttendanceRecord>>& lists,
                           const QList<Student>& students);

} // namespace brevalo
