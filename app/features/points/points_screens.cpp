/*
 * Connects the route of the point reasons page to a factory that builds the page from the app
 * scope.
 */
#include "features/points/points_screens.h"

#include "features/points/point_reasons_screen.h"
#include "features/screens.h"
#include "ui/routes.h"

namespace brevalo {

void registerPointsScreens(ScreenRegistry& screens) {
    screens.add(route::settingsReasons,
                [](AppScope& scope, const RouteState&) -> QWidget* { return new PointReasonsScreen(scope); });
}

} // namespace brevalo
