/*
 * Connects the live value to the database watch for one group key.
 */
#include "features/reports/esfera/esfera_values.h"

namespace brevalo {

void EsferaColumnsValue::build(AppScope& scope, Live<Value>& live, const Key& groupKey) {
    live.follow(watchEsferaColumns(scope.database(), groupKey));
}

} // namespace brevalo
