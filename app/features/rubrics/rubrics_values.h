#pragma once

// The live values of the rubric screens, each over one live query of RubricsQueries.

#include "data/repositories/rubric_queries.h"
#include "data/tables/tables.h"
#include "state/app_scope.h"

#include <QList>
#include <QMap>

#include <optional>
#include <utility>

namespace brevalo {

// Every rubric with its counts, by folded name then id.
struct RubricSummariesValue {
    using Key = int; // always 0
    using Value = QList<RubricSummary>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

// Activities that use a rubric.
struct RubricUseCountValue {
    using Key = qint64; // rubric id
    using Value = int;
    static void build(AppScope& scope, Live<Value>& live, const Key& rubricId);
};

// A rubric with its levels and criteria; none once it is gone.
struct RubricDetailValue {
    using Key = qint64; // rubric id
    using Value = std::optional<RubricDetail>;
    static void build(AppScope& scope, Live<Value>& live, const Key& rubricId);
};

// The student's grade row of the activity (its special mark), if any.
struct RubricGradeValue {
    using Key = std::pair<qint64, qint64>; // activity id, student id
    using Value = std::optional<Grade>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

// Criterion id -> chosen level id of one student on one activity.
struct RubricChoicesValue {
    using Key = std::pair<qint64, qint64>; // activity id, student id
    using Value = QMap<qint64, qint64>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

// The level count of the next new rubric: 4 at start, then the teacher's last choice.
struct NewRubricLevelCount {
    int count = 4;
};

RubricsQueries rubricsQueries(AppScope& scope);

} // namespace brevalo
