/*
 * Starts the program through startApp on a temporary folder, checks the clean-up callback, the
 * Catalan locale and a translated Qt text, and then takes everything down in order: database, root
 * view, scope, hooks.
 */
#include "shell/app.h"
#include "shell/main.h"
#include "support/app_scope_fixture.h"
#include "support/wait.h"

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
    bool cleaned = false;
    StartedApp started = startApp(std::move(options), [&cleaned] { cleaned = true; });
    // The flag is set by a callback that this future stands for, so it is read only once the
    // future has finished.
    started.cleanUp.waitForFinished();
    EXPECT_TRUE(cleaned);
    std::unique_ptr<NotaraApp> root(started.root);
    ASSERT_TRUE(started.scope);
    EXPECT_EQ(QLocale().language(), QLocale::Catalan);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel·la"));
    // The data open before the scope goes, as in the program.
    ASSERT_TRUE(test::pumpUntil([&] { return root->shownFrame() == QStringLiteral("routed-app"); }));
    QFuture<void> closing = started.scope->closeDatabase();
    ASSERT_TRUE(test::pumpUntil([&] { return closing.isFinished(); }));
    root.reset();
    started.scope.reset();
    started.restoreHooks();
    // The default locale belongs to the whole process, so later tests would otherwise run in
    // Catalan.
    QLocale::setDefault(QLocale::c());
}
