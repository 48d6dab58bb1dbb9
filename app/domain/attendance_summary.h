#pragma once

#include "domain/enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace brevalo {

struct AttendanceMark {
    AttendanceStatus status = AttendanceStatus::present;
    bool justified = false;
    QString day;     // day key
    int session = 0; // 0: whole day or morning list; 1: afternoon list
    bool operator==(const AttendanceMark&) const = default;
};

struct AttendanceSummary {
    int present = 0;             // present marks
    int absentDays = 0;          // distinct days with an absent mark
    int justifiedAbsentDays = 0; // of those, days whose every absent mark is justified
    int late = 0;                // late marks
    int justifiedLate = 0;       // late marks that are justified
    int absentMarks = 0;         // absent marks
    int halfDays = 0;            // days with an absent mark and also a present or late one
    bool usesSessions = false;   // some mark belongs to another list than the first

    // (present + late) ÷ all marks, counting marks rather than days; none without marks.
    std::optional<double> attendanceRate() const;
    bool operator==(const AttendanceSummary&) const = default;
};

AttendanceSummary summarizeAttendance(const QList<AttendanceMark>& marks);

} // namespace brevalo
