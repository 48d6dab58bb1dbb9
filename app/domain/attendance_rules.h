#pragma once

#include "base/text.h"
#include "domain/attendance_summary.h"
#include "domain/enums.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <algorithm>
#include <optional>

namespace brevalo {

class AppLocalizations;

using MaybeStatus = std::optional<AttendanceStatus>;

// The statuses of one list of a day: a missing status is an unmarked student.
struct AttendanceCounts {
    int present = 0;
    int absent = 0;
    int late = 0;
    int unmarked = 0;

    int total() const { return present + absent + late + unmarked; }
    bool allMarked() const { return total() >= 1 && unmarked == 0; }
    // Some student of the list has a mark.
    bool anyMarked() const { return present + absent + late > 0; }
    bool operator==(const AttendanceCounts&) const = default;
};

AttendanceCounts countStatuses(const QList<MaybeStatus>& statuses);

// One day of a group's history: the counts of its only (or morning) list and, for a group with
// two lists, of its afternoon list. Unmarked students have no rows, so unmarked stays 0.
struct DayCounts {
    QString day;
    AttendanceCounts counts;
    std::optional<AttendanceCounts> afternoon;
    bool operator==(const DayCounts&) const = default;
};

enum class AttendanceRateLevel { none, good, warning, bad };

// Saturday or Sunday; a malformed key throws DayKeyFormatError.
bool isWeekendDay(const QString& day);
// The next and previous day that is neither Saturday nor Sunday.
QString nextWeekday(const QString& day);
QString previousWeekday(const QString& day);
// Whole calendar days from b to a (positive when a is later), unaffected by clock changes.
int dayOffset(const QString& a, const QString& b);
// "Avui · dl., 3 de febr." for today, yesterday and tomorrow; the formatted day alone otherwise.
QString attendanceDayLabel(const AppLocalizations& l10n, const QString& day, const QString& today);
QString capitalizeFirst(const QString& text);
// The month of a day key as a heading: "Març de 2025".
QString attendanceMonthLabel(const QString& day);
AttendanceRateLevel attendanceRateLevel(std::optional<double> rate);

// Whether no term (anything with startDay and endDay keys) holds the day, both ends included.
template <class T> bool isOutsideTerms(const QList<T>& terms, const QString& day) {
    return std::none_of(terms.begin(), terms.end(),
                        [&](const T& t) { return t.startDay <= day && day <= t.endDay; });
}

// Most days with an absence first, then most late marks, then the student order. Students
// missing from the map count as having no marks.
template <class S>
QList<S> sortStudentsByAbsences(const QList<S>& students, const QMap<qint64, AttendanceSummary>& summaries) {
    QList<S> sorted = students;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const S& a, const S& b) {
        const AttendanceSummary sa = summaries.value(a.id);
        const AttendanceSummary sb = summaries.value(b.id);
        if (sa.absentDays != sb.absentDays)
            return sa.absentDays > sb.absentDays;
        if (sa.late != sb.late)
            return sa.late > sb.late;
        return compareStudents(a, b) < 0;
    });
    return sorted;
}

// One summary per student with a record (any row with studentId, status, justified, day, session).
template <class R> QMap<qint64, AttendanceSummary> summarizeByStudent(const QList<R>& records) {
    QHash<qint64, QList<AttendanceMark>> marks;
    for (const R& r : records)
        marks[r.studentId].append(AttendanceMark{r.status, r.justified, r.day, int(r.session)});
    QMap<qint64, AttendanceSummary> out;
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        out.insert(it.key(), summarizeAttendance(it.value()));
    return out;
}

// One row of the grouped count query: how many marks of a status a day has.
struct DayStatusCount {
    qint64 count = 0;
    QString day;
    AttendanceStatus status = AttendanceStatus::present;
    qint64 session = 0;
};

// The days of the rows, newest first, with their totals per status and no afternoon counts.
QList<DayCounts> groupDayCounts(const QList<DayStatusCount>& rows);
// Every day of either list, newest first; a list without the day counts all zero for it.
QList<DayCounts> mergeSessionDayCounts(const QList<DayCounts>& morning, const QList<DayCounts>& afternoon);

// What one list of the attendance tab has written or is writing and the stored data may not show
// yet: a status per student, or none for a pending removal. Entries belong to one day.
class OptimisticMarks {
public:
    void put(const QString& day, qint64 studentId, MaybeStatus status);
    void drop(const QString& day, qint64 studentId);
    MaybeStatus resolve(const QString& day, qint64 studentId, MaybeStatus stored) const;
    // Forgets every entry that the stored statuses now show; true when one went.
    bool reconcile(const QString& day, const QHash<qint64, AttendanceStatus>& stored);
    // The entry's write has ended: from now on a read that shows another status means a later
    // write (an undo, another copy) replaced it, and the entry must go even if the shown data never
    // passed through its status.
    void settle(const QString& day, qint64 studentId);
    // The settled entries the stored statuses do not show.
    QList<qint64> settledUnshown(const QString& day, const QHash<qint64, AttendanceStatus>& stored) const;
    // Forgets the settled entry when a read made after its write ended shows `fresh`, another
    // status; true when it went.
    bool dropIfReplaced(const QString& day, qint64 studentId, MaybeStatus fresh);

    const std::optional<QString>& day() const { return m_day; }
    int size() const { return int(m_entries.size()); }

private:
    std::optional<QString> m_day;
    QHash<qint64, MaybeStatus> m_entries;
    QSet<qint64> m_settled;
};

// "Present", "Falta", "Retard justificat", "Sense marcar"...
QString attendanceLabel(MaybeStatus status, bool justified = false);
// "P", "F", "R"; empty when unmarked.
QString attendanceLetter(MaybeStatus status);
// "Matí" for 0, "Tarda" for any other list.
QString attendanceSessionLabel(qint64 session);

} // namespace brevalo
