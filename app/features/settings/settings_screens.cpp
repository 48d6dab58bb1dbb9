/*
 * Binds the settings route to a factory that builds a new SettingsScreen from the scope, ignoring
 * the route state.
 */
#include "features/settings/settings_screens.h"

#include "features/screens.h"
#include "features/settings/settings_screen.h"
#include "ui/routes.h"

namespace brevalo {

void registerSettingsScreens(ScreenRegistry& screens) {
    screens.add(route::settings,
                [](AppScope& scope, const RouteState&) { return new SettingsScreen(scope); });
}

} // namespace brevalo
