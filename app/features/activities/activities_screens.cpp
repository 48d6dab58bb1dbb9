/*
 * Registers two routes that share one edit screen. The new route passes no activity id but may
 * preselect a category from the query; the edit route takes the activity id from the path and
 * passes no category.
 */
#include "features/activities/activities_screens.h"

#include "features/activities/activity_form.h"
#include "features/screens.h"
#include "ui/routes.h"

namespace brevalo {

void registerActivitiesScreens(ScreenRegistry& screens) {
    screens.add(route::activityNew, [](AppScope& scope, const RouteState& state) {
        return new ActivityEditScreen(scope, routeId(state, routeParam::groupId), std::nullopt,
                                      queryId(state, routeParam::categoryId));
    });
    screens.add(route::activityEdit, [](AppScope& scope, const RouteState& state) {
        return new ActivityEditScreen(scope, routeId(state, routeParam::groupId),
                                      routeId(state, routeParam::activityId), std::nullopt);
    });
}

} // namespace brevalo
