/*
 * Feeds two live values from queries keyed by group id, then term id; the usage one goes through a
 * query object made on the spot over the scope's database.
 */
#include "features/formula/formula_values.h"

#include "data/repositories/gradebook_repository.h"

namespace brevalo {

void FormulaCategoriesValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    live.follow(scope.gradebookRepository().watchCategories(key.first, key.second));
}

void FormulaCategoryUsageValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    live.follow(formulaQueries(scope).watchCategoryUsage(key.first, key.second));
}

FormulaQueries formulaQueries(AppScope& scope) {
    return FormulaQueries(scope.database());
}

} // namespace brevalo
