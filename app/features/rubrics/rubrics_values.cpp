/*
 * Connects each live value to its database query, so a screen needs only a value type and a key to
 * follow one; the builders keep no state.
 */
#include "features/rubrics/rubrics_values.h"

namespace brevalo {

void RubricSummariesValue::build(AppScope& scope, Live<Value>& live, const Key&) {
    live.follow(rubricsQueries(scope).watchSummaries());
}

void RubricUseCountValue::build(AppScope& scope, Live<Value>& live, const Key& rubricId) {
    live.follow(rubricsQueries(scope).watchUseCount(rubricId));
}

void RubricDetailValue::build(AppScope& scope, Live<Value>& live, const Key& rubricId) {
    live.follow(rubricsQueries(scope).watchDetail(rubricId));
}

void RubricGradeValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    live.follow(rubricsQueries(scope).watchGrade(key.first, key.second));
}

// Unlike the others, this one follows a query of the scope's RubricsRepository, not of
// RubricsQueries.
void RubricChoicesValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    live.follow(scope.rubricsRepository().watchStudentAssessment(key.first, key.second));
}

RubricsQueries rubricsQueries(AppScope& scope) {
    return RubricsQueries(scope.database());
}

} // namespace brevalo
