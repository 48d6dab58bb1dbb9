#pragma once

namespace brevalo {

// On a termination signal (SIGTERM, SIGINT, SIGHUP) the program ends as when its window is closed:
// the window closes, the pages store what they hold, the database closes and the single-copy
// socket goes. Call once the application object exists. Nothing to do on Windows.
#ifdef _WIN32
inline void endOnTerminationSignals() {}
#else
void endOnTerminationSignals();
#endif

} // namespace brevalo
