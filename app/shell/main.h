#pragma once

#include "state/shared_values.h"

#include <QFuture>

#include <functional>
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
    // The clean-up of old set-aside copies, running in the background; wait for it before the
    // process ends.
    QFuture<void> cleanUp;
};
// `cleanUp` runs in the background (the program's is `clearOldSetAsideDatabases`); it must not throw.
StartedApp startApp(AppScope::Options options, std::function<void()> cleanUp);
StartedApp startApp();
// What the app sends out before the program ends: the changes not yet synchronised (the flush
// gives up after 10 s). Never fails.
QFuture<void> flushBeforeExit(AppScope& scope);

} // namespace brevalo
