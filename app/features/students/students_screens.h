#pragma once

namespace brevalo {

class ScreenRegistry;

// The student form (new and edit) and the class-list import.
void registerStudentsScreens(ScreenRegistry& screens);

} // namespace brevalo
