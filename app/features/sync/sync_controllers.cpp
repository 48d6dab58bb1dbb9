#include "features/sync/sync_controllers.h"

#include "data/app_folder.h"
#include "platform/native_services.h"
#include "state/app_scope.h"

#include <QPromise>

namespace brevalo {

SyncControllers::SyncControllers(AppScope& scope) : m_scope(scope) {
    rebuild();
    QObject::connect(&scope, &AppScope::databaseReplaced, &scope, [this] { rebuild(); });
}

std::shared_ptr<GoogleDriveAuth> SyncControllers::appAuth() {
    // One sign-in for the process: its access token outlives a replaced database.
    static const std::shared_ptr<GoogleDriveAuth> auth =
        createGoogleDriveAuth(LoginStoreFolders{[] { return appFolders().dataDirectory; },
                                                [] { return appFolders().previousDirectory; }},
                              [](QUrl url) -> QCoro::Task<bool> {
                                  NativeServices* services = NativeServices::instance();
                                  if (!services)
                                      co_return false;
                                  co_return co_await services->openUrl(url);
                              });
    return auth;
}

void SyncControllers::setOptions(SyncController::Options options) {
    m_options = std::move(options);
    rebuild();
}

void SyncControllers::rebuild() {
    m_controller.reset();
    SyncController::Options options;
    if (m_options) {
        options = *m_options;
    } else {
        options.auth = appAuth();
        options.clock = m_scope.clock();
    }
    m_controller =
        std::make_unique<SyncController>(m_scope.database(), m_scope.errorLog(), std::move(options));
}

SyncController& syncController(AppScope& scope) {
    return scope.local<SyncControllers>().controller();
}

QFuture<void> flushSyncBeforeExit(AppScope& scope) {
    // No controller yet: the program never showed its data (it ends on the start-up failure), so
    // nothing was changed here to go up, and none is made only to start a sync as it closes.
    if (!scope.hasLocal<SyncControllers>())
        return QtFuture::makeReadyFuture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    SyncController& controller = syncController(scope);
    QCoro::connect(controller.flushBeforeExit(), &controller, [done] { done->finish(); });
    return done->future();
}

} // namespace brevalo
