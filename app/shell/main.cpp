#include "shell/main.h"

#include "base/error_log.h"
#include "data/app_folder.h"
#include "data/database_files.h"
#include "features/sync/sync_controllers.h"
#include "formats/student_photo.h"
#include "shell/app.h"
#include "shell/error_hooks.h"
#include "shell/routes.h"
#include "ui/widgets/symbols.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>
#include <QTranslator>

namespace brevalo {

StartedApp startApp() {
    return startApp(AppScope::Options{}, [] {
        try {
            clearOldSetAsideDatabases();
        } catch (...) {
            ErrorLog::instance().record(std::current_exception(), std::nullopt,
                                        QStringLiteral("neteja de còpies apartades"));
        }
    });
}

StartedApp startApp(AppScope::Options options, std::function<void()> cleanUp) {
    ErrorLog::setAppDirectoryResolver([]() -> std::optional<QString> {
        try {
            return appDataDirectory();
        } catch (...) {
            return std::nullopt;
        }
    });
    auto restoreHooks = installErrorHandlers(options.errorLog ? *options.errorLog : ErrorLog::instance());
    // Not awaited; it swallows its own failures.
    QFuture<void> cleaning = cleanUp ? QtConcurrent::run(std::move(cleanUp)) : QtFuture::makeReadyFuture();
    QLocale::setDefault(QLocale(QLocale::Catalan, QLocale::Spain));
    // Before any worker decodes an image: the bound is process-wide.
    setImageDecodeLimit();

    StartedApp started;
    started.restoreHooks = std::move(restoreHooks);
    started.cleanUp = cleaning;
    started.scope = std::make_unique<AppScope>(std::move(options));
    // Asking for the settings opens the database on its worker: the file opens and the settings are
    // read while the toolkit's texts and the fonts load here. The root view shows them once it runs.
    started.scope->settings();
    // And the first page's own reads, which come next on the reader.
    startFirstPageReads(*started.scope);
    // The toolkit's own texts (file dialogs, context menus of text fields) in Catalan too.
    // Owned by the application, so it goes with it (never after it).
    if (!qApp->findChild<QTranslator*>(QStringLiteral("toolkit-texts"), Qt::FindDirectChildrenOnly)) {
        auto* toolkitTexts = new QTranslator(qApp);
        toolkitTexts->setObjectName(QStringLiteral("toolkit-texts"));
        if (toolkitTexts->load(QLocale(QLocale::Catalan), QStringLiteral("qtbase"), QStringLiteral("_"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(toolkitTexts);
    }
    loadAppFonts();
    started.root = new NotaraApp(*started.scope);
    return started;
}

QFuture<void> flushBeforeExit(AppScope& scope) {
    return flushSyncBeforeExit(scope);
}

} // namespace brevalo
