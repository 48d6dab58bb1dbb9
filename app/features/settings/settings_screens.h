#pragma once

namespace brevalo {

class ScreenRegistry;

// "/settings".
void registerSettingsScreens(ScreenRegistry& screens);

} // namespace brevalo
