#pragma once

// The live values of activities: the marks of one activity, the rubric library, one rubric with
// its criteria, a student's personal competencies and how many activities of a term tick each of
// them. Keyed ones stop their queries once nothing watches them.

#include "data/repositories/activity_queries.h"
#include "data/repositories/rubrics_repository.h"
#include "data/tables/tables.h"
#include "state/app_scope.h"

#include <QList>
#include <QMap>

#include <optional>
#include <utility>

namespace brevalo {

// The number of students with a mark in the activity (0 once it is gone).
struct ActivityGradedValue {
    using Key = qint64; // activity id
    using Value = int;
    static void build(AppScope& scope, Live<Value>& live, const Key& activityId);
};

// Every rubric of the library, by folded name, then id.
struct ActivityRubricsValue {
    using Key = int; // always 0: one list for the whole app, gone when nothing watches it
    using Value = QList<Rubric>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

// A rubric with its levels and criteria, none once it is gone.
struct ActivityRubricDetailValue {
    using Key = qint64; // rubric id
    using Value = std::optional<RubricDetail>;
    static void build(AppScope& scope, Live<Value>& live, const Key& rubricId);
};

// A student's personal competencies by sort order, code, uid.
struct StudentCompetenciesValue {
    using Key = qint64; // student id
    using Value = QList<Competency>;
    static void build(AppScope& scope, Live<Value>& live, const Key& studentId);
};

// Personal competency id to the activities of the group's term that tick it; absent means 0.
struct PersonalCompetencyLinksValue {
    using Key = std::pair<qint64, qint64>; // group id, term id
    using Value = QMap<qint64, int>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

// The query object over the scope's present database.
ActivityQueries activityQueries(AppScope& scope);

} // namespace brevalo
