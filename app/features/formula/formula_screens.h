#pragma once

namespace brevalo {

class ScreenRegistry;

// The formula of a group's term.
void registerFormulaScreens(ScreenRegistry& screens);

} // namespace brevalo
