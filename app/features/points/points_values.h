#pragma once

// The live values the points screens watch.

#include "data/tables/tables.h"
#include "state/app_scope.h"

#include <QList>
#include <QString>

#include <tuple>
#include <utility>

namespace brevalo {

// The point reasons by sort order, then id; the key says whether archived ones are included.
struct PointReasonsValue {
    using Key = bool;
    using Value = QList<PointReason>;
    static void build(AppScope& scope, Live<Value>& live, const Key& includeArchived);
};

// A group's point events whose day lies between two day keys (both included), newest first.
struct GroupPointsInRangeValue {
    using Key = std::tuple<qint64, QString, QString>; // group id, first day, last day
    using Value = QList<PointEvent>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

// The formula blocks of a group in a term, by sort order, then id.
struct PointsTermCategoriesValue {
    using Key = std::pair<qint64, qint64>; // group id, term id
    using Value = QList<GradeCategory>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

} // namespace brevalo
