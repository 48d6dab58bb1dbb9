/*
 * Connects each live value to the repository or query stream that feeds it. Every build makes one
 * follow call, passing its key on as the query's arguments where the query takes one.
 */
#include "features/activities/activity_values.h"

#include "data/repositories/gradebook_repository.h"

namespace brevalo {

void ActivityGradedValue::build(AppScope& scope, Live<Value>& live, const Key& activityId) {
    live.follow(activityQueries(scope).watchActivityGradedCount(activityId));
}

// The key is left unnamed because the library list does not depend on it.
void ActivityRubricsValue::build(AppScope& scope, Live<Value>& live, const Key&) {
    live.follow(scope.rubricsRepository().watchRubrics());
}

void ActivityRubricDetailValue::build(AppScope& scope, Live<Value>& live, const Key& rubricId) {
    live.follow(scope.rubricsRepository().watchDetail(rubricId));
}

void StudentCompetenciesValue::build(AppScope& scope, Live<Value>& live, const Key& studentId) {
    live.follow(scope.gradebookRepository().watchStudentCompetencies(studentId));
}

void PersonalCompetencyLinksValue::build(AppScope& scope, Live<Value>& live, const Key& key) {
    // The pair's order matters: key (3, 12) asks for group 3 and term 12.
    live.follow(activityQueries(scope).watchPersonalCompetencyLinkCounts(key.first, key.second));
}

ActivityQueries activityQueries(AppScope& scope) {
    // Built anew on each call, so it uses whichever database the scope returns at that moment.
    return ActivityQueries(scope.database());
}

} // namespace brevalo
