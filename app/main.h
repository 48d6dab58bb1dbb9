#pragma once

#include "core/providers.h"

#include <memory>

namespace brevalo {

class NotaraApp;

// The app's entry: prepares the process-wide services in order (failure hooks with the error log,
// the clean-up of old set-aside databases in the background, the Catalan locale, the fonts) and
// starts the root view inside a new scope. The command line is not read.
struct StartedApp {
    std::unique_ptr<AppScope> scope;
    NotaraApp* root = nullptr; // owned by the caller's window once placed in it
    // Puts back the failure hooks that were there before; the program never calls it.
    std::function<void()> restoreHooks;
};
StartedApp startApp(AppScope::Options options);
inline StartedApp startApp() { return startApp(AppScope::Options{}); }

} // namespace brevalo
