/*
 * Ties three live values to repository watches: each build passes the parts of its key on and has
 * `live` follow the result.
 */
#include "features/points/points_values.h"

#include "data/repositories/gradebook_repository.h"
#include "data/repositories/points_repository.h"

namespace brevalo {

void PointReasonsValue::build(AppScope& scope, Live<Value>& live, const Key& includeArchived) {
    live.follow(scope.pointsRepository().watchReasons(includeArchived));
}

// The key is read by position. Both days are strings, so swapping them would still compile and
// reverse the range.
void GroupPointsInRangeValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    live.follow(
        scope.pointsRepository().watchGroupPoints(std::get<0>(key), std::get<1>(key), std::get<2>(key)));
}

void PointsTermCategoriesValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    live.follow(scope.gradebookRepository().watchCategories(key.first, key.second));
}

} // namespace brevalo
