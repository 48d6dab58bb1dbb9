#pragma once

namespace brevalo {

class ScreenRegistry;

// The grade-entry screen of an activity.
void registerGradesScreens(ScreenRegistry& screens);

} // namespace brevalo
