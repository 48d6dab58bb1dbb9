#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

namespace brevalo {

// A school year ("curs") is named by the calendar year in which it starts and runs from 1 July
// to 30 June.
int schoolYearOf(const QDate& day);
int schoolYearOf(const QDateTime& moment);
// Parses the key first; a malformed key throws DayKeyFormatError.
int schoolYearOf(const QString& dayKey);

// The school year of a key, or none when the key is malformed. Only format errors are swallowed.
std::optional<int> tryCourseOfDay(const QString& dayKey);

// The school year of a term starting on `startDay`; for a malformed key, the number before its
// first "-", else 0.
int courseOfStartDay(const QString& startDay);

// 2024 -> "2024-25", 2099 -> "2099-00".
QString courseLabel(int schoolYear);

// First and last day keys of the school year, for bounding pickers and queries.
std::pair<QString, QString> courseWindow(int schoolYear);

} // namespace brevalo
