#pragma once

// The live values the report screens read: the report queries, a student's report comment, their
// attendance records and point events, and a group's stored term finals of a school year.

#include "data/reports/report_queries.h"
#include "state/app_scope.h"

#include <QList>
#include <QString>

#include <utility>

namespace brevalo {

// The report reads over the scope's current database.
ReportQueries reportQueries(AppScope& scope);

// The comment body of (student id, term id); empty text without a row.
struct ReportCommentValue {
    using Key = std::pair<qint64, qint64>;
    using Value = QString;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

// Every attendance record of the student (any group, any list), newest day first.
struct StudentAttendanceRecordsValue {
    using Key = qint64;
    using Value = QList<AttendanceRecord>;
    static void build(AppScope& scope, Live<Value>& live, const Key& studentId);
};

// Every point event of the student, newest day first, then newest first.
struct StudentPointEventsValue {
    using Key = qint64;
    using Value = QList<PointEvent>;
    static void build(AppScope& scope, Live<Value>& live, const Key& studentId);
};

// The stored finals of (group id, school year) by term. Recomputed when the terms change, not on
// every grade: screens combine it with the live term through courseScoreWithLive.
struct GroupTermFinalsValue {
    using Key = std::pair<qint64, int>;
    using Value = TermFinals;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

} // namespace brevalo
