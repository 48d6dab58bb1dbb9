#include "features/reports/report_values.h"

#include "data/app_database.h"
#include "data/repositories/attendance_repository.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/group_courses.h"
#include "data/repositories/points_repository.h"
#include "state/shared_values.h"

#include <QPointer>

namespace brevalo {

namespace {

// What one build of the finals set up: the terms it follows and the load in flight. The next
// build, or the value's end, drops it.
class FinalsContext : public QObject {
public:
    using QObject::QObject;
    quint64 generation = 0; // a newer load makes older answers stale
};

} // namespace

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
    auto* context = new FinalsContext(&live);
    Live<QList<Term>>* terms = &scope.single<TermsValue>();
    const auto [groupId, schoolYear] = key;
    auto update = [&scope, &live, context, terms, groupId, schoolYear] {
        if (terms->hasError() && !terms->hasValue()) {
            live.setError(terms->error());
            return;
        }
        if (!terms->hasValue())
            return;
        const QList<Term> course = termsOfCourse(*terms->value(), schoolYear);
        const quint64 generation = ++context->generation;
        QPointer<FinalsContext> guard(context);
        reportQueries(scope)
            .termFinals(groupId, course)
            .then(context, [guard, &live, generation](QFuture<TermFinals> done) {
                if (!guard || guard->generation != generation)
                    return;
                try {
                    live.setValue(done.result());
                } catch (...) {
                    live.setError(std::current_exception());
                }
            });
    };
    QObject::connect(terms, &LiveBase::changed, context, update);
    update();
}

} // namespace brevalo
