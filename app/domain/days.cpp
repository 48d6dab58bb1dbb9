/*
 * Converts between day keys and Qt dates and does calendar arithmetic on the keys. Incoming text
 * is split, read as three whole numbers and checked against the length of the month; results go
 * out through keyOf, which pads them, so "2025-2-3" moved by zero days comes back as "2025-02-03".
 * dayInRange does no parsing and compares the texts as given.
 */
#include "domain/days.h"

#include <QStringList>

#include <limits>

namespace brevalo {

namespace {

const QString kInvalidDay = QStringLiteral("Dia no vàlid");

// Whole number in base 10 with surrounding white space and an optional sign allowed.
qint64 parseWholeNumber(const QString& part, const QString& source) {
    const QString text = part.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Catches both an empty part and a lone sign.
    if (i == text.size())
        throw DayKeyFormatError(QStringLiteral("Nombre no vàlid"), source);
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            throw DayKeyFormatError(QStringLiteral("Nombre no vàlid"), source);
        // Tested before multiplying, since signed overflow is undefined. With value
        // 922337203685477580 a next digit 7 just fits, while 8 lowers the quotient by one and
        // throws.
        if (value > (std::numeric_limits<qint64>::max() - (c - u'0')) / 10)
            throw DayKeyFormatError(QStringLiteral("Nombre no vàlid"), source);
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

bool fitsInt(qint64 v) {
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

bool isLeapYear(qint64 year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month must be 1 to 12; parseDayKeyDate tests that earlier in the same short-circuited
// condition.
int daysInMonth(qint64 year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year))
        return 29;
    return lengths[month - 1];
}

QString keyOf(qint64 year, int month, int day) {
    // The sign comes off before padding, so year -5 gives "-0005" and not "00-5".
    QString yearText = QString::number(year < 0 ? -year : year).rightJustified(4, u'0');
    if (year < 0)
        yearText.prepend(u'-');
    return yearText + u'-' + QString::number(month).rightJustified(2, u'0') + u'-' +
           QString::number(day).rightJustified(2, u'0');
}

} // namespace

DayKeyFormatError::DayKeyFormatError(QString message, QString source)
    : FormatFailure(std::move(message)), m_source(std::move(source)) {}

DayArgumentError::DayArgumentError(QString argumentName, QString value)
    : ArgumentFailure(std::move(argumentName), QStringLiteral("Ha de ser un dia")),
      m_value(std::move(value)) {}

QString dayKey(const QDate& day) {
    if (!day.isValid())
        throw DayArgumentError(QStringLiteral("day"), QStringLiteral("null"));
    return keyOf(day.year(), day.month(), day.day());
}

QString dayKey(const QDateTime& moment) {
    if (!moment.isValid())
        throw DayArgumentError(QStringLiteral("day"), QStringLiteral("null"));
    return dayKey(moment.date());
}

QDate parseDayKeyDate(const QString& key) {
    const QStringList parts = key.split(u'-');
    // A minus before the year makes a fourth, empty part, so such keys are refused here.
    if (parts.size() != 3)
        throw DayKeyFormatError(kInvalidDay, key);
    const qint64 year = parseWholeNumber(parts[0], key);
    const qint64 month = parseWholeNumber(parts[1], key);
    const qint64 day = parseWholeNumber(parts[2], key);
    // The calendar would carry 30 February over into March; such a key names no real day.
    if (!fitsInt(year) || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, int(month)))
        throw DayKeyFormatError(kInvalidDay, key);
    const QDate date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
    // Year 0 passes the checks above, but QDate has no such year.
    if (!date.isValid())
        throw DayKeyFormatError(kInvalidDay, key);
    return date;
}

QDateTime parseDayKey(const QString& key) {
    // startOfDay copes with zones whose clocks skip midnight.
    return parseDayKeyDate(key).startOfDay(Qt::LocalTime);
}

QString addDays(const QString& key, qint64 days) {
    // A result beyond QDate's range is invalid, and dayKey then throws DayArgumentError.
    return dayKey(parseDayKeyDate(key).addDays(days));
}

bool dayInRange(const QString& day, const QString& from, const QString& to) {
    // Both ends are included. Keys must be padded: as text, "2025-2-3" sorts after "2025-10-01".
    return from <= day && day <= to;
}

QString todayKey(const std::optional<QDateTime>& now) {
    return dayKey(now ? *now : QDateTime::currentDateTime());
}

QString shiftDayByYears(const QString& key, int years, bool keepMonthEnd) {
    const QDate date = parseDayKeyDate(key);
    // Widened before adding, so the sum cannot overflow int.
    const qint64 targetYear = qint64(date.year()) + years;
    const int targetLength = daysInMonth(targetYear, date.month());
    const int sourceLength = daysInMonth(date.year(), date.month());
    int day = date.day();
    // 2024-02-29 plus one year becomes 2025-02-28. 2023-02-28 plus one year stays on the 28th, or
    // moves to 2024-02-29 with keepMonthEnd.
    if (day > targetLength || (keepMonthEnd && day == sourceLength))
        day = targetLength;
    return keyOf(targetYear, date.month(), day);
}

} // namespace brevalo
