/*
 * Builds the handover report of one group and school year from rows already read, without touching
 * the database. The course window first bounds attendance and points, which are gathered per
 * student; the finals of every term are looked up from one map. Each student's row then joins
 * these with the weak points taken across the terms and with the note, and is kept only if the
 * student belongs to that year or has something to show in it.
 */
#include "data/reports/handover_data.h"

#include "base/format.h"
#include "base/text.h"
#include "data/curriculum/curriculum_rules.h"
#include "data/reports/report_data.h"
#include "domain/attendance_summary.h"
#include "domain/days.h"
#include "domain/grading.h"
#include "domain/school_year.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace brevalo {

namespace {

// A term missing from the map, a student missing from the term and an entry without a score all
// come out as none.
std::optional<double> finalOf(const TermFinals& finals, qint64 termId, qint64 studentId) {
    const ScoreMap* term = finals.find(termId);
    if (!term)
        return std::nullopt;
    const auto* value = term->find(studentId);
    return value ? *value : std::nullopt;
}

} // namespace

// Each term with an average weighs the same, and terms without one are left out rather than
// counted as zero. Averages of 4 and 5.4 give 4.7 and make a candidate; a mean of 4.97 rounds to
// 5.0 and does not.
QList<HandoverWeakPoint> weakPointsOf(qint64 studentId, const QList<GroupTermResults>& results,
                                      const QList<Competency>& competencies) {
    struct Candidate {
        int position;
        HandoverWeakPoint point;
    };
    QList<Candidate> candidates;
    for (int i = 0; i < competencies.size(); ++i) {
        const Competency& competency = competencies[i];
        QList<double> values;
        for (const GroupTermResults& r : results) {
            const StudentTermData* data = r.byStudent.find(studentId);
            if (!data)
                continue;
            if (const auto* average = data->competencyAverages.find(competency.id); average && *average)
                values.append(**average);
        }
        if (values.isEmpty())
            continue;
        // The dereference relies on the check above: the mean is taken of at least one value.
        const double average = *plainMean(values);
        if (roundToOneDecimal(average) >= 5)
            continue;
        candidates.append({i, {competency.code, shortCompetencyLabel(competency.description), average}});
    }
    // Compares the unrounded averages, so 4.61 comes before 4.64. Equal averages fall back on the
    // competencies' own order, which std::sort would not keep by itself.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.point.average != b.point.average)
            return a.point.average < b.point.average;
        return a.position < b.position;
    });
    QList<HandoverWeakPoint> out;
    for (int i = 0; i < candidates.size() && i < 2; ++i)
        out.append(candidates[i].point);
    return out;
}

QString handoverSubject(const ClassGroup& group, const QList<Competency>& competencies) {
    const QString subject = group.subject.trimmed();
    if (!subject.isEmpty())
        return subject;
    // The subject is what stands before the last separator, so "A · B · C" gives "A · B". Origins
    // without a separator are passed over, and two different subjects give an empty string instead
    // of an arbitrary pick.
    static const QString kSeparator = QStringLiteral(" · ");
    QSet<QString> parts;
    for (const Competency& competency : competencies) {
        const qsizetype at = competency.origin.lastIndexOf(kSeparator);
        if (at < 0)
            continue;
        const QString part = competency.origin.left(at);
        if (!part.isEmpty())
            parts.insert(part);
    }
    return parts.size() == 1 ? *parts.cbegin() : QString();
}

// The current school year is offered only when the group has no courses recorded. The set keeps
// the main course from appearing twice when it is also among the others.
QList<int> handoverCourseChoices(const std::optional<GroupCourses>& courses, int currentSchoolYear) {
    QSet<int> years;
    if (courses) {
        years = courses->courses;
        years.insert(courses->course);
    } else {
        years.insert(currentSchoolYear);
    }
    QList<int> out(years.cbegin(), years.cend());
    std::sort(out.begin(), out.end(), std::greater<>());
    return out;
}

HandoverReportData assembleHandoverReport(const HandoverInputs& in) {
    const auto [firstDay, lastDay] = courseWindow(in.course);
    QHash<qint64, QList<AttendanceMark>> marks;
    for (const AttendanceRecord& r : in.attendance)
        if (dayInRange(r.day, firstDay, lastDay))
            marks[r.studentId].append({r.status, r.justified, r.day, int(r.session)});
    QHash<qint64, int> positive;
    QHash<qint64, int> negative;
    for (const PointEvent& p : in.points) {
        if (!dayInRange(p.day, firstDay, lastDay))
            continue;
        // Negative points are summed as magnitudes: a value of -2 adds 2. A value of 0 takes the
        // second branch and adds nothing.
        if (p.value >= 1)
            positive[p.studentId] += int(p.value);
        else
            negative[p.studentId] += int(-p.value);
    }
    const TermFinals finals = termFinalsOf(in.results);

    HandoverReportData report;
    report.schoolName = in.settings.schoolName.trimmed();
    report.teacherName = in.settings.teacherName.trimmed();
    report.groupName = in.group.name;
    report.subject = handoverSubject(in.group, in.competencies);
    report.course = in.course;
    report.generatedDay = in.today;
    QStringList origins;
    for (const Competency& c : in.competencies)
        origins << c.origin;
    // A batxillerat group is reported in numbers whatever scale the settings hold.
    report.scale = curriculumStageOf(origins, in.group.uid) == CurriculumStage::batxillerat
                       ? GradeScale::numeric
                       : in.settings.gradeScale;
    for (const GroupTermResults& r : in.results)
        report.terms << r.term.name;
    report.groupNote = in.notes.group.trimmed();

    QList<Student> students = in.students;
    std::sort(students.begin(), students.end(),
              [](const Student& a, const Student& b) { return compareStudents(a, b) < 0; });
    for (const Student& student : students) {
        HandoverStudent row;
        row.firstName = student.firstName;
        row.lastName = student.lastName;
        // A term without a final still adds an empty entry, so the row stays aligned with the
        // report's term names.
        for (const GroupTermResults& r : in.results)
            row.termFinals << finalOf(finals, r.term.id, student.id);
        row.finalScore = courseScore(row.termFinals);
        const QList<AttendanceMark> own = marks.value(student.id);
        const AttendanceSummary summary = summarizeAttendance(own);
        row.absences = summary.absentDays;
        row.lates = summary.late;
        row.attendanceRate = summary.attendanceRate();
        row.positivePoints = positive.value(student.id);
        row.negativePoints = negative.value(student.id);
        row.weakPoints = weakPointsOf(student.id, in.results, in.competencies);
        row.note = in.notes.of(student).trimmed();

        // Students who joined after the year ended appear only with something to say about it.
        const bool createdInTime = dayKey(student.createdAt) <= lastDay;
        const bool hasFinal = std::any_of(row.termFinals.cbegin(), row.termFinals.cend(),
                                          [](const auto& v) { return v.has_value(); });
        // Tests the marks themselves rather than the absences, so a late joiner whose only marks
        // in the window are "present" is still listed.
        if (createdInTime || hasFinal || !own.isEmpty() || row.positivePoints != 0 ||
            row.negativePoints != 0 || !row.note.isEmpty())
            report.students << row;
    }
    return report;
}

} // namespace brevalo
