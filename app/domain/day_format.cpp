/*
 * Turns a day key into Catalan text in five layouts, from a numeric date to a capitalised heading.
 * Each formatter first has the key parsed, so a malformed one throws before any text is built, and
 * then joins the day number with entries of fixed month and weekday tables. Those tables are
 * indexed without a bounds check, which relies on the parser returning none but valid dates.
 */
#include "domain/day_format.h"

#include "domain/days.h"

#include <QDate>

#include <array>

namespace brevalo {

namespace {

// Each entry carries its own preposition, because Catalan elides it before a vowel: "de març" but
// "d’abril". The formatters therefore add just a space after the day number. January is at index
// 0, hence month() - 1.
const std::array<QString, 12> kMonths = {
    QStringLiteral("de gener"),       QStringLiteral("de febrer"),    QStringLiteral("de març"),
    QStringLiteral("d\u2019abril"),   QStringLiteral("de maig"),      QStringLiteral("de juny"),
    QStringLiteral("de juliol"),      QStringLiteral("d\u2019agost"), QStringLiteral("de setembre"),
    QStringLiteral("d\u2019octubre"), QStringLiteral("de novembre"),  QStringLiteral("de desembre")};

const std::array<QString, 12> kMonthsShort = {
    QStringLiteral("de gen."),     QStringLiteral("de febr."),   QStringLiteral("de març"),
    QStringLiteral("d\u2019abr."), QStringLiteral("de maig"),    QStringLiteral("de juny"),
    QStringLiteral("de jul."),     QStringLiteral("d\u2019ag."), QStringLiteral("de set."),
    QStringLiteral("d\u2019oct."), QStringLiteral("de nov."),    QStringLiteral("de des.")};

// Sunday first.
const std::array<QString, 7> kWeekdays = {QStringLiteral("diumenge"), QStringLiteral("dilluns"),
                                          QStringLiteral("dimarts"),  QStringLiteral("dimecres"),
                                          QStringLiteral("dijous"),   QStringLiteral("divendres"),
                                          QStringLiteral("dissabte")};

const std::array<QString, 7> kWeekdaysShort = {
    QStringLiteral("dg."), QStringLiteral("dl."), QStringLiteral("dt."), QStringLiteral("dc."),
    QStringLiteral("dj."), QStringLiteral("dv."), QStringLiteral("ds.")};

// Day keys are read by the one strict parser of the domain.
QDate parseDay(const QString& dayKey) {
    return parseDayKeyDate(dayKey);
}

QString weekday(const QDate& date) {
    // QDate numbers Monday 1 to Sunday 7, so the remainder turns Sunday into 0 and leaves the rest
    // alone: 3 February 2025, a Monday, gives 1, "dilluns".
    return kWeekdays[date.dayOfWeek() % 7];
}
QString weekdayShort(const QDate& date) {
    return kWeekdaysShort[date.dayOfWeek() % 7];
}

} // namespace

QString formatDayShort(const QString& dayKey) {
    const QDate date = parseDay(dayKey);
    // Width, base and fill character: day 3 becomes "03".
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString formatDayCompact(const QString& dayKey) {
    const QDate date = parseDay(dayKey);
    return QString::number(date.day()) + QLatin1Char(' ') + kMonthsShort[date.month() - 1];
}

QString formatDayWithWeekday(const QString& dayKey) {
    const QDate date = parseDay(dayKey);
    return weekdayShort(date) + QStringLiteral(", ") + QString::number(date.day()) + QLatin1Char(' ') +
           kMonthsShort[date.month() - 1];
}

QString formatDayLong(const QString& dayKey) {
    const QDate date = parseDay(dayKey);
    return weekday(date) + QStringLiteral(", ") + QString::number(date.day()) + QLatin1Char(' ') +
           kMonths[date.month() - 1] + QStringLiteral(" del ") + QString::number(date.year());
}

QString formatDayHeading(const QString& dayKey) {
    const QDate date = parseDay(dayKey);
    QString text = weekday(date) + QStringLiteral(", ") + QString::number(date.day()) + QLatin1Char(' ') +
                   kMonths[date.month() - 1];
    // The text starts with a weekday name, so index 0 exists; the month keeps its small letter.
    text[0] = text[0].toUpper();
    return text;
}

} // namespace brevalo
