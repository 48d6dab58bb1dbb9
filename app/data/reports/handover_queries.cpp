/*
 * Reads the rows behind one handover report and passes them to the pure assembly. The group comes
 * first, since nothing else is read without it; the school year then picks the terms and the day
 * window that limit results, attendance and points. The second overload runs the same load on a
 * reader connection of the database.
 */
#include "data/reports/handover_queries.h"

#include "base/text.h"
#include "data/reports/handover_data.h"
#include "data/reports/report_queries.h"
#include "data/repositories/groups_repository.h"
#include "data/tables/table_ops.h"
#include "domain/school_year.h"

#include <algorithm>

namespace brevalo {

std::optional<HandoverReportData> loadHandoverReport(Db& db, qint64 groupId, int schoolYear,
                                                     const QString& today, const HandoverNotes& notes) {
    const auto group = GroupsRepository::getGroup(db, groupId);
    if (!group)
        return std::nullopt;
    HandoverInputs in;
    in.group = *group;
    in.course = schoolYear;
    in.today = today;
    in.notes = notes;
    in.students = GroupsRepository::getStudents(db, groupId);
    std::sort(in.students.begin(), in.students.end(),
              [](const Student& a, const Student& b) { return compareStudents(a, b) < 0; });
    // The results are requested in this order, which the report's term columns follow. A stable
    // sort leaves terms equal in both start day and sort order as they came.
    QList<Term> terms = termsOfCourse(SettingsRepository::getTerms(db), schoolYear);
    std::stable_sort(terms.begin(), terms.end(), [](const Term& a, const Term& b) {
        if (a.startDay != b.startDay)
            return a.startDay < b.startDay;
        return a.sortOrder < b.sortOrder;
    });
    // Leaves out competencies tied to a single student. The order matters later: it settles ties
    // between equally weak competencies, and uid makes it repeatable.
    in.competencies = selectRows<Competency>(
        db, QStringLiteral("WHERE group_id = ? AND student_id IS NULL ORDER BY sort_order, code, uid"),
        {groupId});
    const auto [firstDay, lastDay] = courseWindow(schoolYear);
    in.settings = SettingsRepository::getSettings(db);
    in.results = ReportQueries::courseResults(db, groupId, terms);
    in.attendance = selectRows<AttendanceRecord>(
        db, QStringLiteral("WHERE group_id = ? AND day >= ? AND day <= ?"), {groupId, firstDay, lastDay});
    in.points = ReportQueries::groupPoints(db, groupId, firstDay, lastDay);
    return assembleHandoverReport(in);
}

QFuture<std::optional<HandoverReportData>> loadHandoverReport(AppDatabase& database, qint64 groupId,
                                                              int schoolYear, const QString& today,
                                                              const HandoverNotes& notes) {
    // Captures by value, because the job may run after the caller's string and notes are gone.
    return database.read([=](Db& db) { return loadHandoverReport(db, groupId, schoolYear, today, notes); });
}

} // namespace brevalo
