/*
 * Adds the factory for the group route: it reads the group id, starting tab and one-time message
 * from the route state and gives them to a new GroupShellScreen.
 */
#include "features/group/group_screens.h"

#include "features/group/group_shell.h"
#include "features/screens.h"
#include "ui/routes.h"

namespace brevalo {

void registerGroupScreens(ScreenRegistry& screens) {
    screens.add(route::group, [](AppScope& scope, const RouteState& state) {
        return new GroupShellScreen(scope, routeId(state, routeParam::groupId),
                                    groupTabFromName(state.query.queryItemValue(routeParam::tab)),
                                    groupShellSnackFrom(state.extra));
    });
}

} // namespace brevalo
