#pragma once

namespace brevalo {

class ScreenRegistry;

// The report pages that have a route: the group report (and the student page).
void registerReportsScreens(ScreenRegistry& screens);

} // namespace brevalo
