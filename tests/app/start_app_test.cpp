/*
 * Starts the app on a temporary folder and database, then checks the default locale and a
 * translated toolkit text.
 */
#include "app.h"
#include "main.h"
#include "support/app_scope_fixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace brevalo;

TEST(StartApp, StartsTheRootViewAndSpeaksCatalanInTheToolkitsOwnTexts) {
    test::TempDir dir;
    ErrorLog::Options logOptions;
    logOptions.folder = [path = dir.path()]() -> std::optional<QString> { return path; };
    ErrorLog log(logOptions);
    AppScope::Options options;
    options.errorLog = &log;
    options.openDatabase = [path = dir.file(QStringLiteral("notara.sqlite"))] {
        return std::make_unique<AppDatabase>(path, schemaOpener());
    };
    StartedApp started = startApp(std::move(options));
    std::unique_ptr<NotaraApp> root(started.root);
    ASSERT_TRUE(started.scope);
    EXPECT_EQ(QLocale().language(), QLocale::Catalan);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel·la"));
    // The root goes before the scope it was started with, and the hooks and default locale are put
    // back because later tests share this process.
    root.reset();
    started.scope.reset();
    started.restoreHooks();
    QLocale::setDefault(QLocale::c());
}
