/*
 * Fills the live values that the attendance screens watch. A value that depends on another one
 * watches it through a handle kept in a Context object, and follows a new database stream when the
 * answer changes. The others set a starting value or follow one stream from the start. The day and
 * the view are changed later through select and toggle.
 */
#include "features/attendance/attendance_values.h"

#include "data/app_database.h"
#include "data/documents/attendance_sessions.h"
#include "data/repositories/attendance_repository.h"
#include "domain/days.h"
#include "state/shared_values.h"

namespace brevalo {

namespace {

// What one build of a value set up: the handles it follows and its own state. The next build of
// the same value, or the value's end, drops it.
template <class H, class S = std::nullptr_t> class Context : public QObject {
public:
    // A child of the live value, which owns it. The signal connections use it as their context
    // object, so destroying it ends them and releases the handle.
    Context(QObject* live, H held) : QObject(live), handle(std::move(held)) {}
    H handle;
    S state{};
};

template <class H, class S = std::nullptr_t> Context<H, S>* freshContext(QObject& live, H held) {
    for (QObject* child : live.children())
        delete child;
    return new Context<H, S>(&live, std::move(held));
}

} // namespace

AttendanceQueries attendanceQueries(AppScope& scope) {
    return AttendanceQueries(scope.database());
}

void AttendanceDayValue::build(AppScope&, Live<Value>& live, const Key&) {
    live.setValue(std::nullopt);
}

std::optional<QString> AttendanceDayValue::select(AppScope& scope, Live<Value>& live,
                                                  std::optional<QString> day) {
    // The clock is read at the moment of choice. On 10 March, choosing that day stores none, while
    // choosing 9 March stores its key, which stays chosen as the days pass.
    if (day && *day == todayKey(scope.clock()()))
        day.reset();
    live.setValue(day);
    return day;
}

void AttendanceSessionValue::build(AppScope& scope, Live<Value>& live, const Key&) {
    // The whole hour is compared: 13:59 gives list 0 and 14:00 gives list 1.
    live.setValue(scope.clock()().time().hour() > 13 ? 1 : 0);
}

void AttendanceViewModeValue::build(AppScope&, Live<Value>& live) {
    live.setValue(AttendanceViewMode::grid);
}

AttendanceViewMode AttendanceViewModeValue::toggle(AppScope& scope) {
    Live<Value>& live = scope.single<AttendanceViewModeValue>();
    const AttendanceViewMode next = live.valueOr(AttendanceViewMode::grid) == AttendanceViewMode::grid
                                        ? AttendanceViewMode::list
                                        : AttendanceViewMode::grid;
    live.setValue(next);
    return next;
}

// Follows the group and, through it, the stored setting. The group's error is passed on only while
// it has no value, and a group still loading leaves this value untouched.
void AttendanceTwoSessionsValue::build(AppScope& scope, Live<Value>& live, const Key& groupId) {
    auto* context = freshContext<AppScope::Handle<GroupValue>, std::optional<QString>>(
        live, scope.watch<GroupValue>(groupId));
    Live<std::optional<ClassGroup>>* group = context->handle.get();
    auto update = [&scope, &live, context, group] {
        if (group->hasError() && !group->hasValue()) {
            live.setError(group->error());
            return;
        }
        if (!group->hasValue())
            return;
        const std::optional<ClassGroup>& row = *group->value();
        if (!row) {
            // The old stream is let go before false is set, so that it cannot overwrite it. With
            // the key cleared, a group that comes back is followed again.
            context->state.reset();
            live.follow({});
            live.setValue(false);
            return;
        }
        // Only a change of the group's key reads the document again.
        const QString key = attendanceSessionsGroupKey(*row);
        if (context->state == key)
            return;
        context->state = key;
        live.follow(watchAttendanceSessions(scope.database(), key));
    };
    QObject::connect(group, &LiveBase::changed, context, update);
    // The signal tells of later changes; this call takes what the group holds already.
    update();
}

void AttendanceDayRecordsValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    const auto& [groupId, day, session] = key;
    live.follow(scope.attendanceRepository().watchDay(groupId, day, session));
}

void AttendanceSummariesValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    const auto& [groupId, first, last] = key;
    live.follow(scope.attendanceRepository()
                    .watchGroupRecords(groupId, first, last)
                    .map([](const QList<AttendanceRecord>& records) { return summarizeByStudent(records); }));
}

// Swaps the stream only when the number of lists changes. The state starts unset, which equals
// neither true nor false, so the first answer is followed too.
void AttendanceDayCountsValue::build(AppScope& scope, Live<Value>& live, const Key& groupId) {
    auto* context = freshContext<AppScope::Handle<AttendanceTwoSessionsValue>, std::optional<bool>>(
        live, scope.watch<AttendanceTwoSessionsValue>(groupId));
    Live<bool>* two = context->handle.get();
    auto update = [&scope, &live, context, two, groupId] {
        if (two->hasError() && !two->hasValue()) {
            live.setError(two->error());
            return;
        }
        if (!two->hasValue() || context->state == *two->value())
            return;
        context->state = *two->value();
        const AttendanceQueries queries = attendanceQueries(scope);
        live.follow(*two->value() ? queries.watchDayCountsBySession(groupId)
                                  : queries.watchDayCounts(groupId));
    };
    QObject::connect(two, &LiveBase::changed, context, update);
    update();
}

} // namespace brevalo
