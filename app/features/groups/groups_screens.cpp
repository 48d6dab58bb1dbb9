/*
 * Ties three routes to the functions that build their screens: the home page, the form for a new
 * group and the same form for an existing one.
 */
#include "features/groups/groups_screens.h"

#include "features/groups/edit/group_edit_screen.h"
#include "features/groups/home_screen.h"
#include "features/screens.h"
#include "ui/routes.h"

namespace brevalo {

void registerGroupsScreens(ScreenRegistry& screens) {
    screens.add(route::home, [](AppScope& scope, const RouteState&) { return new HomeScreen(scope); });
    screens.add(route::groupNew,
                [](AppScope& scope, const RouteState&) { return new GroupEditScreen(scope, std::nullopt); });
    // Only this route reads its state, which carries the group's id.
    screens.add(route::groupEdit, [](AppScope& scope, const RouteState& state) {
        return new GroupEditScreen(scope, routeId(state, routeParam::groupId));
    });
}

} // namespace brevalo
