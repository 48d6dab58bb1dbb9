/*
 * Hooks the onboarding page into the screen registry; the factory needs only the app scope and
 * ignores the route state.
 */
#include "features/onboarding/onboarding_screens.h"

#include "features/onboarding/onboarding_screen.h"
#include "features/screens.h"
#include "ui/routes.h"

namespace brevalo {

void registerOnboardingScreens(ScreenRegistry& screens) {
    screens.add(route::onboarding,
                [](AppScope& scope, const RouteState&) { return new OnboardingScreen(scope); });
}

} // namespace brevalo
