/*
 * Condenses a list of marks into totals per mark and per distinct day. One pass counts the marks
 * and notes which days had an absence or a presence; the day figures are then derived from those
 * two collections, so the order of the marks does not matter.
 */
#include "domain/attendance_summary.h"

#include <QHash>
#include <QSet>

namespace brevalo {

std::optional<double> AttendanceSummary::attendanceRate() const {
    const int total = present + absentMarks + late;
    if (total == 0)
        return std::nullopt;
    // A late mark counts as attended: 8 present, 1 late and 1 absent give 0.9.
    return double(present + late) / total;
}

AttendanceSummary summarizeAttendance(const QList<AttendanceMark>& marks) {
    AttendanceSummary summary;
    QHash<QString, bool> absencesAllJustified; // per day with an absence
    QSet<QString> daysWithPresence;
    for (const AttendanceMark& mark : marks) {
        if (mark.session != 0)
            summary.usesSessions = true;
        switch (mark.status) {
        case AttendanceStatus::late:
            ++summary.late;
            if (mark.justified)
                ++summary.justifiedLate;
            daysWithPresence.insert(mark.day);
            break;
        case AttendanceStatus::absent: {
            ++summary.absentMarks;
            const auto it = absencesAllJustified.find(mark.day);
            if (it == absencesAllJustified.end())
                absencesAllJustified.insert(mark.day, mark.justified);
            else
                *it = *it && mark.justified;
            break;
        }
        case AttendanceStatus::present:
            ++summary.present;
            daysWithPresence.insert(mark.day);
            break;
        }
    }
    summary.absentDays = int(absencesAllJustified.size());
    for (auto it = absencesAllJustified.cbegin(); it != absencesAllJustified.cend(); ++it) {
        if (it.value())
            ++summary.justifiedAbsentDays;
        // A half day is also still counted in absentDays.
        if (daysWithPresence.contains(it.key()))
            ++summary.halfDays;
    }
    return summary;
}

} // namespace brevalo
