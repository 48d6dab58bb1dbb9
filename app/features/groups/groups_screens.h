#pragma once

namespace brevalo {

class ScreenRegistry;

// The home screen and the group form (new and edit).
void registerGroupsScreens(ScreenRegistry& screens);

} // namespace brevalo
