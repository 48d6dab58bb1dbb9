#pragma once

#include "data/db.h"
#include "domain/attendance_summary.h"

#include <QHash>
#include <QList>
#include <QString>

#include <utility>
#include <vector>

namespace brevalo {

// Attendance marks from their columns (status, justified, day, session). A term has thousands of
// marks over a few dozen days and three statuses: each day's text and each status is decoded once.
class MarkReader {
public:
    AttendanceMark read(const SQLite::Statement& st, int first);
    AttendanceStatus status(const SQLite::Column& c);
    // The same number for every mark of the same day's text.
    int dayId(const SQLite::Column& c);
    const QString& dayText(int id) const { return m_dayTexts.at(id); }
    int dayCount() const { return int(m_dayTexts.size()); }

private:
    QList<std::pair<QByteArray, AttendanceStatus>> m_statuses;
    QHash<qint64, int> m_isoDays; // "yyyy-MM-dd" keyed by its digits
    QHash<QString, int> m_otherDays;
    QList<QString> m_dayTexts;
};

// The attendance of every group read once, each student's marks tallied per day, so that any
// term's summaries come without keeping a mark: they equal summarizeAttendance over the marks of
// the days from the term's first to its last.
class AttendanceTallies {
public:
    void read(Db& db);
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
