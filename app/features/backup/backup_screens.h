#pragma once

namespace brevalo {

class ScreenRegistry;

// The backup screen.
void registerBackupScreens(ScreenRegistry& screens);

} // namespace brevalo
