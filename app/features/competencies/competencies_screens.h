#pragma once

namespace brevalo {

class ScreenRegistry;

// The competencies page of a group.
void registerCompetenciesScreens(ScreenRegistry& screens);

} // namespace brevalo
