#pragma once

#include "data/db.h"
#include "data/tables/row_cursor.h"
#include "domain/attendance_summary.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace brevalo {

// Attendance marks from their columns (status, justified, day, session). A term has thousands of
// marks over a few dozen days and three statuses: each day's text and each status is decoded once.
class MarkReader {
public:
    AttendanceMark read(const RowCursor& rows, int first);
    AttendanceStatus status(std::string_view name);
    // The same number for every mark of the same day's text.
    int dayId(std::string_view day);
    const QString& dayText(int id) const { return m_dayTexts.at(id); }
    int dayCount() const { return int(m_dayTexts.size()); }

private:
    QHash<qint64, int> m_isoDays; // "yyyy-MM-dd" keyed by its digits
    QHash<QString, int> m_otherDays;
    QList<QString> m_dayTexts;
};

// The attendance of a group read once, each student's marks tallied per day, so that any of its
// terms' summaries come without keeping a mark: they equal summarizeAttendance over the marks of
// the days from the term's first to its last.
class AttendanceTallies {
public:
    // Adds the marks of one group.
    void read(Db& db, qint64 groupId);
    // By student, for the students of the group with a mark in those days.
    QHash<qint64, AttendanceSummary> summaries(qint64 groupId, const QString& firstDay,
                                               const QString& lastDay) const;

private:
    struct Day {
        qint64 student = 0;
        int dayId = 0;
        int present = 0, late = 0, justifiedLate = 0, absent = 0;
        bool absencesJustified = true; // every absent mark of the day
        bool otherList = false;        // a mark of a list other than the first
    };
    MarkReader m_marks;
    QHash<qint64, std::vector<Day>> m_days; // by group
};

} // namespace brevalo
