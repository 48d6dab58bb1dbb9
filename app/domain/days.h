#pragma once

#include "base/app_error.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace brevalo {

// A day key that is malformed or names no real day: a format failure like any other parse error.
// Code that tolerates bad keys catches this kind only, so that any other failure still surfaces.
class DayKeyFormatError : public FormatFailure {
public:
    DayKeyFormatError(QString message, QString source);
    const QString& source() const { return m_source; }

private:
    QString m_source;
};

// Something that is not a day was given where a day is needed (a null date, for instance).
class DayArgumentError : public ArgumentFailure {
public:
    DayArgumentError(QString argumentName, QString value);
    const QString& value() const { return m_value; }

private:
    QString m_value;
};

// Day keys are "YYYY-MM-DD" (the year at least four digits); keys of one width sort as text in
// calendar order, which is why every comparison of days is a text comparison.
QString dayKey(const QDate& day);
QString dayKey(const QDateTime& moment);

// Strict: exactly three hyphen-separated whole numbers naming a real day (unpadded parts are
// fine). Throws DayKeyFormatError otherwise.
QDate parseDayKeyDate(const QString& key);
// The same day as a local date-time at the start of that day.
QDateTime parseDayKey(const QString& key);

QString addDays(const QString& key, qint64 days);
bool dayInRange(const QString& day, const QString& from, const QString& to);
QString todayKey(const std::optional<QDateTime>& now = std::nullopt);

// Same month and day `years` later; a day the target month lacks becomes its last day, and with
// keepMonthEnd a month's last day stays the last day.
QString shiftDayByYears(const QString& key, int years, bool keepMonthEnd = false);

} // namespace brevalo
