#pragma once

// The live values of the attendance screens: the chosen day and list of each group, the list or
// grid view, whether a group keeps two lists, a day's marks, summaries and the history's counts.

#include "data/repositories/attendance_queries.h"
#include "domain/attendance_rules.h"
#include "state/app_scope.h"

#include <QMap>
#include <QString>

#include <optional>
#include <tuple>

namespace brevalo {

// The bulk writes with an undo, over the scope's current database.
AttendanceQueries attendanceQueries(AppScope& scope);

// The day being taken for a group, or none for today (so that the tab follows today across
// midnight). Lives while the group's tab or history watches it.
struct AttendanceDayValue {
    using Key = qint64;
    using Value = std::optional<QString>;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
    // Stores the day; today's key (by the scope's clock now) and none are stored as none.
    static std::optional<QString> select(AppScope& scope, Live<Value>& live, std::optional<QString> day);
};

// The list shown for a group with two lists: the afternoon's (1) from 14:00 on when first built,
// the morning's (0) before; then the teacher's choice.
struct AttendanceSessionValue {
    using Key = qint64;
    using Value = int;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

enum class AttendanceViewMode { list, grid };

// List or grid, for the whole app; grid at every start.
struct AttendanceViewModeValue {
    using Value = AttendanceViewMode;
    static void build(AppScope& scope, Live<Value>& live);
    static AttendanceViewMode toggle(AppScope& scope);
};

// Whether the group keeps a morning and an afternoon list; false for a missing group.
struct AttendanceTwoSessionsValue {
    using Key = qint64;
    using Value = bool;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

// Student id to mark, for (group, day, list).
struct AttendanceDayRecordsValue {
    using Key = std::tuple<qint64, QString, qint64>;
    using Value = QMap<qint64, AttendanceRecord>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

// Student id to summary over (group, first day, last day), both lists.
struct AttendanceSummariesValue {
    using Key = std::tuple<qint64, QString, QString>;
    using Value = QMap<qint64, AttendanceSummary>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

// Every day of the group with marks, newest first: list 0 only, or both lists while the group
// keeps two.
struct AttendanceDayCountsValue {
    using Key = qint64;
    using Value = QList<DayCounts>;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
};

} // namespace brevalo
