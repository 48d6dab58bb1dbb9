#pragma once

namespace brevalo {

class ScreenRegistry;

// The page of one group with its four tabs.
void registerGroupScreens(ScreenRegistry& screens);

} // namespace brevalo
