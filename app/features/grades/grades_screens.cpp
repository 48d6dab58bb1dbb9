/*
 * Registers the page factory for the activity route: each call reads the group and activity ids
 * from the route state and returns a new grade-entry page.
 */
#include "features/grades/grades_screens.h"

#include "features/grades/grade_entry_screen.h"
#include "features/screens.h"
#include "ui/routes.h"

namespace brevalo {

void registerGradesScreens(ScreenRegistry& screens) {
    screens.add(route::activity, [](AppScope& scope, const RouteState& state) {
        return new GradeEntryScreen(scope, routeId(state, routeParam::groupId),
                                    routeId(state, routeParam::activityId));
    });
}

} // namespace brevalo
