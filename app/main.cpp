/*
 * Prepares the process and returns the scope, the root view and the way to undo the failure hooks.
 * The application object must already exist, because the translator is installed on it.
 */
#include "main.h"

#include "app.h"
#include "core/error_hooks.h"
#include "core/error_log.h"
#include "core/widgets/symbols.h"
#include "data/app_folder.h"
#include "data/database_files.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtConcurrent>

namespace brevalo {

StartedApp startApp(AppScope::Options options) {
    ErrorLog::setAppDirectoryResolver([]() -> std::optional<QString> {
        try {
            return appDataDirectory();
        } catch (...) {
            return std::nullopt;
        }
    });
    // The log is taken from options here, before options is moved into the scope further down.
    auto restoreHooks = installErrorHandlers(options.errorLog ? *options.errorLog : ErrorLog::instance());
    // Not awaited; it swallows its own failures.
    (void)QtConcurrent::run([] {
        try {
            clearOldSetAsideDatabases();
        } catch (...) {
        }
    });
    QLocale::setDefault(QLocale(QLocale::Catalan, QLocale::Spain));
    // The toolkit's own texts (file dialogs, context menus of text fields) in Catalan too.
    static QTranslator toolkitTexts;
    // Qt keeps only a pointer to the translator, hence the static object. If loading fails,
    // start-up goes on without these translations.
    if (toolkitTexts.load(QLocale(QLocale::Catalan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&toolkitTexts);
    loadAppFonts();

    StartedApp started;
    started.restoreHooks = std::move(restoreHooks);
    // The scope comes before the root, which is constructed from it.
    started.scope = std::make_unique<AppScope>(std::move(options));
    started.root = new NotaraApp(*started.scope);
    return started;
}

} // namespace brevalo
