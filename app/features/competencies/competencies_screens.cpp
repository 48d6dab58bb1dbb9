/*
 * Registers the builder of the competencies page, which reads the group id from the route and
 * returns the page without a parent.
 */
#include "features/competencies/competencies_screens.h"

#include "features/competencies/competencies_screen.h"
#include "features/screens.h"
#include "ui/routes.h"

namespace brevalo {

void registerCompetenciesScreens(ScreenRegistry& screens) {
    screens.add(route::competencies, [](AppScope& scope, const RouteState& state) {
        return new CompetenciesScreen(scope, routeId(state, routeParam::groupId));
    });
}

} // namespace brevalo
