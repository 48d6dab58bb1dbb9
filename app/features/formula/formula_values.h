#pragma once

// The live values of the formula screens: a term's blocks and what each block holds. Both are keyed
// by (group id, term id) and stop their queries once nothing watches them.

#include "data/repositories/formula_queries.h"
#include "data/tables/tables.h"
#include "state/app_scope.h"

#include <QList>
#include <QMap>

#include <utility>

namespace brevalo {

using GroupTermKey = std::pair<qint64, qint64>; // group id, term id

// The group's blocks of the term, by sort order, then id.
struct FormulaCategoriesValue {
    using Key = GroupTermKey;
    using Value = QList<GradeCategory>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

// Block id to its usage; blocks without activities have no entry.
struct FormulaCategoryUsageValue {
    using Key = GroupTermKey;
    using Value = QMap<qint64, CategoryUsage>;
    static void build(AppScope& scope, Live<Value>& live, const Key& key);
};

// The query object over the scope's present database.
FormulaQueries formulaQueries(AppScope& scope);

} // namespace brevalo
