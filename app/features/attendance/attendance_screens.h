#pragma once

namespace brevalo {

class ScreenRegistry;

// The attendance history of a group.
void registerAttendanceScreens(ScreenRegistry& screens);

} // namespace brevalo
