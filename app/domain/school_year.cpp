/*
 * Maps dates, moments and day keys to the year a course starts in, and back to labels and day
 * limits. The overloads all end in the QDate one, which holds the July rule.
 */
#include "domain/school_year.h"

#include "domain/days.h"

namespace brevalo {

int schoolYearOf(const QDate& day) {
    if (!day.isValid())
        throw DayArgumentError(QStringLiteral("day"), QStringLiteral("null"));
    // 30 June 2025 belongs to 2024, and 1 July 2025 to 2025.
    return day.month() < 7 ? day.year() - 1 : day.year();
}

int schoolYearOf(const QDateTime& moment) {
    if (!moment.isValid())
        throw DayArgumentError(QStringLiteral("day"), QStringLiteral("null"));
    return schoolYearOf(moment.date());
}

int schoolYearOf(const QString& dayKey) {
    return schoolYearOf(parseDayKeyDate(dayKey));
}

std::optional<int> tryCourseOfDay(const QString& dayKey) {
    try {
        return schoolYearOf(dayKey);
    } catch (const DayKeyFormatError&) {
        return std::nullopt;
    }
}

int courseOfStartDay(const QString& startDay) {
    if (const auto course = tryCourseOfDay(startDay))
        return *course;
    bool ok = false;
    // A malformed "2024-xx" still yields 2024.
    const int year = startDay.section(QLatin1Char('-'), 0, 0).toInt(&ok);
    return ok ? year : 0;
}

QString courseLabel(int schoolYear) {
    // The second modulo keeps the two digits non-negative for negative years; the 64-bit sum
    // cannot overflow at the largest int.
    const int next = int(((qint64(schoolYear) + 1) % 100 + 100) % 100);
    return QString::number(schoolYear) + u'-' + QString::number(next).rightJustified(2, u'0');
}

std::pair<QString, QString> courseWindow(int schoolYear) {
    return {dayKey(QDate(schoolYear, 7, 1)), dayKey(QDate(schoolYear + 1, 6, 30))};
}

} // namespace brevalo
