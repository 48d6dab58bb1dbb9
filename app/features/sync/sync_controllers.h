#pragma once

#include "features/sync/sync_controller.h"

#include <memory>

namespace brevalo {

class AppScope;

// The app's sync controller, made over the scope's database and made again whenever the database
// is replaced. The root view creates it once the settings loaded, and it lives as long as the app.
class SyncControllers {
public:
    explicit SyncControllers(AppScope& scope);
    SyncController& controller() { return *m_controller; }
    // Tests replace the sign-in, the transport, the clock and the timers.
    void setOptions(SyncController::Options options);
    void rebuild();

    // The sign-in of the running program: the system's login store, browser and proxy.
    static std::shared_ptr<GoogleDriveAuth> appAuth();

private:
    AppScope& m_scope;
    std::optional<SyncController::Options> m_options;
    std::unique_ptr<SyncController> m_controller;
};

SyncController& syncController(AppScope& scope);

// Before the program ends: a run for the changes not yet synchronised, at most 10 s; never fails.
// Nothing when no sync controller was made (the program never showed its data).
QFuture<void> flushSyncBeforeExit(AppScope& scope);

} // namespace brevalo
