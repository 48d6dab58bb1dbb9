#pragma once

namespace brevalo {

class ScreenRegistry;

// "/settings/terms".
void registerTermsScreens(ScreenRegistry& screens);

} // namespace brevalo
