/*
 * Adds the terms page to the screen registry, with a factory that makes a new TermsScreen per
 * call.
 */
#include "features/terms/terms_screens.h"

#include "features/screens.h"
#include "features/terms/terms_screen.h"
#include "ui/routes.h"

namespace brevalo {

void registerTermsScreens(ScreenRegistry& screens) {
    screens.add(route::settingsTerms,
                [](AppScope& scope, const RouteState&) { return new TermsScreen(scope); });
}

} // namespace brevalo
