#include "features/reports/report_values.h"

#include "data/app_database.h"
#include "data/live_query.h"
#include "data/repositories/attendance_repository.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/group_courses.h"
#include "data/repositories/points_repository.h"
#include "data/repositories/term_results_service.h"
#include "state/shared_values.h"

namespace brevalo {

ReportQueries reportQueries(AppScope& scope) {
    return ReportQueries(scope.database());
}

void ReportCommentValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    live.follow(scope.gradebookRepository().watchComment(key.first, key.second));
}

void StudentAttendanceRecordsValue::build(AppScope& scope, Live<Value>& live, const Key& studentId) {
    live.follow(scope.attendanceRepository().watchStudentRecords(studentId));
}

void StudentPointEventsValue::build(AppScope& scope, Live<Value>& live, const Key& studentId) {
    live.follow(scope.pointsRepository().watchStudentPoints(studentId));
}

void GroupTermFinalsValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    for (QObject* child : live.children())
        delete child;
    // Owns the connection to the terms: the next build, or the value's end, drops it.
    auto* context = new QObject(&live);
    Live<QList<Term>>* terms = &scope.single<TermsValue>();
    const auto [groupId, schoolYear] = key;
    auto update = [&scope, &live, terms, groupId, schoolYear] {
        if (terms->hasError() && !terms->hasValue()) {
            live.setError(terms->error());
            return;
        }
        if (!terms->hasValue())
            return;
        // Read again after every write the results are made from, not only when the terms change:
        // a mark of another term (from a sync, say) moves the course mark.
        const QList<Term> course = termsOfCourse(*terms->value(), schoolYear);
        live.follow(scope.database().watch<TermFinals>(
            TermResultsService::watchedTables(),
            [groupId, course](Db& db) { return ReportQueries::termFinals(db, groupId, course); }));
    };
    QObject::connect(terms, &LiveBase::changed, context, update);
    update();
}

} // namespace brevalo
