#pragma once

namespace brevalo {

class ScreenRegistry;

// The rubric library, its editor and the rubric assessment of a student.
void registerRubricsScreens(ScreenRegistry& screens);

} // namespace brevalo
