#pragma once

#include "data/documents/handover_notes.h"
#include "data/repositories/group_courses.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/term_results.h"
#include "data/tables/tables.h"
#include "domain/report/handover_report.h"

#include <QList>
#include <QString>

#include <optional>

namespace brevalo {

// What loadHandoverReport reads, handed to the pure assembly.
struct HandoverInputs {
    ClassGroup group;
    int course = 0;
    QString today; // day key
    QList<Student> students;
    QList<Competency> competencies;  // the group's own, in their order
    QList<GroupTermResults> results; // one per term with results, in term order
    QList<AttendanceRecord> attendance;
    QList<PointEvent> points;
    AppSettings settings;
    HandoverNotes notes;
};

HandoverReportData assembleHandoverReport(const HandoverInputs& in);

// The student's weakest competencies below 5 after rounding: at most two, weakest first.
QList<HandoverWeakPoint> weakPointsOf(qint64 studentId, const QList<GroupTermResults>& results,
                                      const QList<Competency>& competencies);

// The group's subject, else the one curriculum subject its competencies come from, else empty.
QString handoverSubject(const ClassGroup& group, const QList<Competency>& competencies);

// School years offered for the report, newest first.
QList<int> handoverCourseChoices(const std::optional<GroupCourses>& courses, int currentSchoolYear);

} // namespace brevalo
