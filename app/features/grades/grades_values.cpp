/*
 * Gives the grades pages their shared view settings and their live data. Each build function makes
 * its Live value follow a database watch that pairs a query with the tables it reads, and the
 * query's result becomes the value. The view settings live only in the notifier, which replaces
 * them and then signals.
 */
#include "features/grades/grades_values.h"

#include "data/app_database.h"
#include "data/live_query.h"
#include "data/tables/table_ops.h"

namespace brevalo {

GradebookViewSettings GradebookViewNotifier::toggleListView() {
    // The nullopt leaves the other setting as it stands, and the state is replaced before the
    // signal, so a slot that reads state() sees the new value.
    m_state = m_state.copyWith(!m_state.listView, std::nullopt);
    Q_EMIT changed();
    return m_state;
}

GradebookViewSettings GradebookViewNotifier::toggleCategories() {
    m_state = m_state.copyWith(std::nullopt, !m_state.showCategories);
    Q_EMIT changed();
    return m_state;
}

GradeActions gradeActions(AppScope& scope) {
    // The lambda keeps the scope and asks it for the database at every call, so the scope must
    // outlive the returned actions.
    AppScope* owner = &scope;
    return GradeActions([owner]() -> AppDatabase& { return owner->database(); });
}

std::optional<ActivityWithCategory> activityWithCategory(Db& db, qint64 activityId) {
    const auto activities = selectRows<Activity>(db, QStringLiteral("WHERE id = ?"), {activityId});
    if (activities.isEmpty())
        return std::nullopt;
    // The block can only be looked up through the activity row, so the activity is read first; if
    // either is missing the result is empty.
    const auto categories =
        selectRows<GradeCategory>(db, QStringLiteral("WHERE id = ?"), {activities.first().categoryId});
    if (categories.isEmpty())
        return std::nullopt;
    return ActivityWithCategory{activities.first(), categories.first()};
}

void ActivityWithCategoryValue::build(AppScope& scope, Live<Value>& live, const Key& activityId) {
    live.follow(scope.database().watch<Value>(TableSet::of<Activity, GradeCategory>(), [activityId](Db& db) {
        return activityWithCategory(db, activityId);
    }));
}

void GroupPhotosValue::build(AppScope& scope, Live<Value>& live, const Key& groupId) {
    // Students are watched too, because the subquery picks photos by the student's group.
    live.follow(scope.database().watch<Value>(TableSet::of<StudentPhoto, Student>(), [groupId](Db& db) {
        Value photos;
        // A photo row with no bytes is skipped, so a student without a picture has no entry in the
        // hash.
        for (StudentPhoto& photo : selectRows<StudentPhoto>(
                 db, QStringLiteral("WHERE student_id IN (SELECT id FROM students WHERE group_id = ?)"),
                 {groupId}))
            if (!photo.bytes.isEmpty())
                photos.insert(photo.studentId, std::move(photo.bytes));
        return photos;
    }));
}

} // namespace brevalo
