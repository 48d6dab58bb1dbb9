/*
 * Registers one factory under the formula route, which reads the group id from the route state and
 * builds the screen without a parent.
 */
#include "features/formula/formula_screens.h"

#include "features/formula/formula_screen.h"
#include "features/screens.h"
#include "ui/routes.h"

namespace brevalo {

void registerFormulaScreens(ScreenRegistry& screens) {
    screens.add(route::formula, [](AppScope& scope, const RouteState& state) {
        return new FormulaScreen(scope, routeId(state, routeParam::groupId));
    });
}

} // namespace brevalo
