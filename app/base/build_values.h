#pragma once

namespace brevalo::build {

// "1.0.23+24"; the part before '+' is what the user sees.
extern const char* const version;
extern const char* const googleClientId;
extern const char* const googleClientSecret;
extern const char* const guideHost;
extern const char* const supportAddress;

} // namespace brevalo::build
