/*
 * Ties the rubric routes to factories that build a new screen on each call, with the ids taken
 * from the route's state. The editor serves two routes: without an id it starts a new rubric, with
 * one it opens that rubric.
 */
#include "features/rubrics/rubrics_screens.h"

#include "features/rubrics/rubric_assess_screen.h"
#include "features/rubrics/rubric_editor.h"
#include "features/rubrics/rubric_library.h"
#include "features/screens.h"
#include "ui/routes.h"

namespace brevalo {

void registerRubricsScreens(ScreenRegistry& screens) {
    screens.add(route::rubrics,
                [](AppScope& scope, const RouteState&) -> QWidget* { return new RubricsScreen(scope); });
    screens.add(route::rubricNew, [](AppScope& scope, const RouteState&) -> QWidget* {
        return new RubricEditorScreen(scope, std::nullopt);
    });
    screens.add(route::rubric, [](AppScope& scope, const RouteState& state) -> QWidget* {
        return new RubricEditorScreen(scope, routeId(state, routeParam::rubricId));
    });
    // The ids go in by position: group, activity, student. All come from routeId(), so a swap
    // would still compile.
    screens.add(route::rubricAssess, [](AppScope& scope, const RouteState& state) -> QWidget* {
        return new RubricAssessScreen(scope, routeId(state, routeParam::groupId),
                                      routeId(state, routeParam::activityId),
                                      routeId(state, routeParam::studentId));
    });
}

} // namespace brevalo
