#pragma once

namespace brevalo {

class ScreenRegistry;

// The point reasons page ("/settings/reasons").
void registerPointsScreens(ScreenRegistry& screens);

} // namespace brevalo
