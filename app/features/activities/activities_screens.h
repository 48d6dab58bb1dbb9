#pragma once

namespace brevalo {

class ScreenRegistry;

// The new-activity and edit-activity pages of a group.
void registerActivitiesScreens(ScreenRegistry& screens);

} // namespace brevalo
