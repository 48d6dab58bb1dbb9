#pragma once

namespace brevalo {

class ScreenRegistry;

// "/onboarding".
void registerOnboardingScreens(ScreenRegistry& screens);

} // namespace brevalo
