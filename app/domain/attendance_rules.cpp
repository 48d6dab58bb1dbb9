/*
 * Works out what the attendance views show: day steps and labels, rate levels, per-day history
 * counts and the marks laid over stored data. groupDayCounts totals the rows of one list, and
 * mergeSessionDayCounts pairs two such results by day. In OptimisticMarks, put records an entry
 * and resolve lets it win over the stored status. The entry goes through reconcile once stored
 * data shows it or, after settle, through dropIfReplaced when a fresh read shows another status.
 * Its entries all belong to the one day in m_day.
 */
#include "domain/attendance_rules.h"

#include "base/format.h"
#include "domain/day_format.h"
#include "domain/days.h"
#include "l10n/app_localizations.h"

#include <functional>
#include <map>

namespace brevalo {

AttendanceCounts countStatuses(const QList<MaybeStatus>& statuses) {
    AttendanceCounts counts;
    for (const MaybeStatus& s : statuses) {
        if (!s) {
            ++counts.unmarked;
            continue;
        }
        switch (*s) {
        case AttendanceStatus::present:
            ++counts.present;
            break;
        case AttendanceStatus::absent:
            ++counts.absent;
            break;
        case AttendanceStatus::late:
            ++counts.late;
            break;
        }
    }
    return counts;
}

bool isWeekendDay(const QString& day) {
    // QDate numbers the week from Monday as 1 to Sunday as 7, so 6 and 7 are the weekend.
    return parseDayKeyDate(day).dayOfWeek() >= 6;
}

namespace {

// Moves one step first and then on past the weekend: with step 1 a Friday gives Monday, and with
// step -1 a Sunday gives Friday. The step must be 1 or -1, since 0 would loop forever on a weekend
// day.
QString stepWeekday(const QString& day, int step) {
    QDate date = parseDayKeyDate(day).addDays(step);
    while (date.dayOfWeek() >= 6)
        date = date.addDays(step);
    return dayKey(date);
}

} // namespace

QString nextWeekday(const QString& day) {
    return stepWeekday(day, 1);
}

QString previousWeekday(const QString& day) {
    return stepWeekday(day, -1);
}

int dayOffset(const QString& a, const QString& b) {
    // Calendar dates carry no time of day, so a clock change between them counts for nothing.
    return int(parseDayKeyDate(b).daysTo(parseDayKeyDate(a)));
}

QString attendanceDayLabel(const AppLocalizations& l10n, const QString& day, const QString& today) {
    const QString date = formatDayWithWeekday(day);
    // The offset is day minus today, so -1 is yesterday and 1 is tomorrow.
    switch (dayOffset(day, today)) {
    case 0:
        return l10n.attendanceRelativeDay(QStringLiteral("Avui"), date);
    case -1:
        return l10n.attendanceRelativeDay(QStringLiteral("Ahir"), date);
    case 1:
        return l10n.attendanceRelativeDay(QStringLiteral("Demà"), date);
    default:
        return date;
    }
}

QString capitalizeFirst(const QString& text) {
    if (text.isEmpty())
        return text;
    // A character outside the basic plane takes two UTF-16 units, and both must be upper-cased
    // together because half a pair has no upper case.
    if (text.at(0).isHighSurrogate() && text.size() > 1)
        return text.left(2).toUpper() + text.mid(2);
    return text.left(1).toUpper() + text.mid(1);
}

QString attendanceMonthLabel(const QString& day) {
    static const char* const months[] = {"gener",  "febrer", "març",     "abril",   "maig",     "juny",
                                         "juliol", "agost",  "setembre", "octubre", "novembre", "desembre"};
    // Only the year and month of the key matter: "2025-03-17" is read as "2025-03-01" and gives
    // "Març de 2025".
    const QDate date = parseDayKeyDate(day.left(7) + QStringLiteral("-01"));
    return capitalizeFirst(QString::fromUtf8(months[date.month() - 1]) + QStringLiteral(" de ") +
                           QString::number(date.year()));
}

AttendanceRateLevel attendanceRateLevel(std::optional<double> rate) {
    if (!rate)
        return AttendanceRateLevel::none;
    const double p = roundPercent(*rate); // the percent shown beside the colour
    // Above 89 is good and below 80 is bad, so both 80 and 89 fall under warning.
    if (p > 89)
        return AttendanceRateLevel::good;
    if (p < 80)
        return AttendanceRateLevel::bad;
    return AttendanceRateLevel::warning;
}

QList<DayCounts> groupDayCounts(const QList<DayStatusCount>& rows) {
    std::map<QString, AttendanceCounts, std::greater<>> byDay; // newest first
    for (const DayStatusCount& row : rows) {
        // The first row of a day creates zeroed counts, and further rows add to them. The row's
        // session is not looked at, so rows of two lists passed together would be summed into one.
        AttendanceCounts& c = byDay[row.day];
        switch (row.status) {
        case AttendanceStatus::present:
            c.present += int(row.count);
            break;
        case AttendanceStatus::absent:
            c.absent += int(row.count);
            break;
        case AttendanceStatus::late:
            c.late += int(row.count);
            break;
        }
    }
    QList<DayCounts> out;
    out.reserve(byDay.size());
    for (const auto& [day, counts] : byDay)
        out.append(DayCounts{day, counts, std::nullopt});
    return out;
}

QList<DayCounts> mergeSessionDayCounts(const QList<DayCounts>& morning, const QList<DayCounts>& afternoon) {
    std::map<QString, DayCounts, std::greater<>> byDay;
    for (const DayCounts& d : morning) {
        DayCounts& entry = byDay[d.day];
        entry.day = d.day;
        entry.counts = d.counts;
        // A day found only in the morning list still gets afternoon counts, all zero, which the
        // next loop overwrites if the afternoon has that day. A day found only in the afternoon
        // keeps the default zeros in counts.
        if (!entry.afternoon)
            entry.afternoon = AttendanceCounts{};
    }
    for (const DayCounts& d : afternoon) {
        DayCounts& entry = byDay[d.day];
        entry.day = d.day;
        entry.afternoon = d.counts;
    }
    QList<DayCounts> out;
    out.reserve(byDay.size());
    for (const auto& [day, counts] : byDay)
        out.append(counts);
    return out;
}

void OptimisticMarks::put(const QString& day, qint64 studentId, MaybeStatus status) {
    // Entries are keyed by student alone, so those of another day must go before the new one is
    // stored.
    if (m_day != day) {
        m_entries.clear();
        m_settled.clear();
        m_day = day;
    }
    m_entries.insert(studentId, status);
    // The new write is still under way, so the mark left by an earlier finished write must go.
    // Otherwise dropIfReplaced could discard this entry on a read that does not include it yet.
    m_settled.remove(studentId);
}

void OptimisticMarks::drop(const QString& day, qint64 studentId) {
    if (m_day == day) {
        m_entries.remove(studentId);
        m_settled.remove(studentId);
    }
}

void OptimisticMarks::settle(const QString& day, qint64 studentId) {
    // Marking only students that have an entry keeps m_settled a subset of m_entries, which
    // settledUnshown relies on when it looks up each settled student's status.
    if (m_day == day && m_entries.contains(studentId))
        m_settled.insert(studentId);
}

QList<qint64> OptimisticMarks::settledUnshown(const QString& day,
                                              const QHash<qint64, AttendanceStatus>& stored) const {
    QList<qint64> out;
    if (m_day != day)
        return out;
    for (qint64 id : m_settled) {
        const auto found = stored.constFind(id);
        // A student without a stored row counts as unmarked, which is also how a pending removal
        // is held, so the two compare equal.
        const MaybeStatus shown = found == stored.constEnd() ? MaybeStatus() : MaybeStatus(*found);
        if (shown != m_entries.value(id))
            out.append(id);
    }
    return out;
}

bool OptimisticMarks::dropIfReplaced(const QString& day, qint64 studentId, MaybeStatus fresh) {
    // An unsettled entry stays whatever the read shows, because its write may not be visible yet.
    // One that equals the fresh status also stays, and reconcile removes it.
    if (m_day != day || !m_settled.contains(studentId) || m_entries.value(studentId) == fresh)
        return false;
    drop(day, studentId);
    return true;
}

MaybeStatus OptimisticMarks::resolve(const QString& day, qint64 studentId, MaybeStatus stored) const {
    if (m_day != day)
        return stored;
    const auto it = m_entries.constFind(studentId);
    // An entry without a status is a pending removal and still hides the stored mark; only a
    // missing entry lets the stored one through.
    return it == m_entries.constEnd() ? stored : *it;
}

bool OptimisticMarks::reconcile(const QString& day, const QHash<qint64, AttendanceStatus>& stored) {
    if (m_day != day)
        return false;
    const int before = int(m_entries.size());
    // Settled or not, an entry goes as soon as stored data agrees with it. erase returns the next
    // position, so the loop advances by itself only when nothing was erased.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const auto found = stored.constFind(it.key());
        const MaybeStatus shown = found == stored.constEnd() ? MaybeStatus() : MaybeStatus(*found);
        if (shown == it.value()) {
            m_settled.remove(it.key());
            it = m_entries.erase(it);
        } else
            ++it;
    }
    return m_entries.size() < before;
}

// The justified flag changes the text only for absent and late marks.
QString attendanceLabel(MaybeStatus status, bool justified) {
    if (!status)
        return QStringLiteral("Sense marcar");
    switch (*status) {
    case AttendanceStatus::present:
        return QStringLiteral("Present");
    case AttendanceStatus::absent:
        return justified ? QStringLiteral("Falta justificada") : QStringLiteral("Falta");
    case AttendanceStatus::late:
        return justified ? QStringLiteral("Retard justificat") : QStringLiteral("Retard");
    }
    return {};
}

QString attendanceLetter(MaybeStatus status) {
    if (!status)
        return {};
    switch (*status) {
    case AttendanceStatus::present:
        return QStringLiteral("P");
    case AttendanceStatus::absent:
        return QStringLiteral("F");
    case AttendanceStatus::late:
        return QStringLiteral("R");
    }
    return {};
}

QString attendanceSessionLabel(qint64 session) {
    return session == 0 ? QStringLiteral("Matí") : QStringLiteral("Tarda");
}

} // namespace brevalo
