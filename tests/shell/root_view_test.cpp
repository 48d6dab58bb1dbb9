/*
 * Follows the root widget from the splash to the routed app, or to the startup failure screen and
 * out of it by its retry button. The tests inside the process build a ScopeFixture, put NotaraApp
 * on its scope, change the database or settings through the fixture, and pump events until the
 * widget has followed. The fixture has to be declared before the widget, which uses its scope and
 * must be destroyed first. The Runner tests need BREVALO_RUNNER_PATH: they start the built program
 * in a temporary folder and judge it by its exit and its output.
 */
#include "features/backup/startup_recovery_screen.h"
#include "shell/app.h"
#include "support/app_scope_fixture.h"
#include "support/input.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/theme.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace brevalo;

TEST(RootView, AnEmptyDataFolderGoesFromTheSplashToTheRoutedApp) {
    test::ScopeFixture f;
    NotaraApp root(*f.scope);
    root.resize(1000, 700);
    root.show();
    // Checked before the test pumps events, since the opening goes on in the event loop and would
    // replace the splash.
    EXPECT_EQ(root.shownFrame(), QStringLiteral("splash"));
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("routed-app"); }));
    EXPECT_TRUE(root.findChild<QWidget*>(QStringLiteral("router-view")));
    EXPECT_NE(appMessenger(), nullptr);
    EXPECT_EQ(root.windowTitle(), QStringLiteral("Brevalo"));
}

TEST(RootView, TheTermsAreStillReviewedOnOpeningOnceTheFirstPageHasItsReads) {
    // The clock is fixed in October 2031, so that terms starting from 2031 on are the ones the
    // opening has to provide.
    test::ScopeFixture f(QDateTime(QDate(2031, 10, 15), QTime(9, 0)));
    auto termsOfTheYear = [&f] {
        auto reading = f.db().run([](Db& db) {
            // The days are compared as text: '2031-09-12' sorts after its own prefix '2031', and
            // '2030-12-31' sorts before it.
            auto st = db.prepare(QStringLiteral("SELECT count(*) FROM terms WHERE start_day >= '2031'"));
            st.executeStep();
            return st.getColumn(0).getInt();
        });
        return test::await(reading);
    };
    auto clearing =
        f.db().run([](Db& db) { db.exec(QStringLiteral("DELETE FROM terms WHERE start_day >= '2031'")); });
    // The terms are removed before the root widget exists, so those found at the end can only come
    // from its opening.
    test::await(clearing);
    ASSERT_EQ(termsOfTheYear(), 0);
    NotaraApp root(*f.scope);
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("routed-app"); }));
    // A wait of its own, because the review of the terms may still be under way when the routed
    // app is first shown.
    ASSERT_TRUE(test::pumpUntil([&] { return termsOfTheYear() > 0; }));
}

TEST(RootView, AFailedOpeningShowsTheFailureAndItsRetryOpensTheDataAgain) {
    test::ScopeFixture f;
    // Set before the root widget is built, so that its very first opening fails.
    f.setOpenFails(true);
    NotaraApp root(*f.scope);
    root.show();
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("startup-failure"); }));
    // The messenger belongs with the routed app: the first test finds it set once that frame is
    // up, and here the frame has not been reached.
    EXPECT_EQ(appMessenger(), nullptr);
    auto* reason = root.findChild<QLabel*>(QStringLiteral("startup-reason"));
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->text(),
              QStringLiteral("Motiu: no s'ha pogut llegir o escriure a la memòria de l'aparell."));
    // Exactly one entry: the failed opening is recorded once, not again for each part of the
    // program that sees it.
    ASSERT_TRUE(test::pumpUntil([&] { return f.log().recentEntries().size() == 1; }));
    EXPECT_TRUE(f.log().recentEntries()[0].contains(QStringLiteral("On: obrir les dades en arrencar")));

    // On the frame on screen: a replaced frame lingers, hidden, until its deletion.
    auto shown = [&](const QString& name) -> QWidget* {
        // Two widgets can carry the same name for a while, so findChild might return the one being
        // replaced. isVisibleTo skips it, as it was hidden.
        for (QWidget* w : root.findChildren<QWidget*>(name))
            if (w->isVisibleTo(&root))
                return w;
        return nullptr;
    };
    // The retry button once the screen has listed the automatic backups (it is rebuilt then).
    auto settledRetry = [&]() -> QWidget* {
        QWidget* button = nullptr;
        test::pumpUntil([&] {
            // Screen and button are looked up again on each pass, because a pointer from an
            // earlier pass may belong to a widget that was since rebuilt.
            auto* screen = root.findChild<StartupRecoveryScreen*>();
            button = shown(QStringLiteral("startup-retry"));
            return screen && screen->autoBackupsLoaded() && button;
        });
        return button;
    };
    // Still failing: the screen stays, says so, and nothing more is recorded by the root view.
    QWidget* retry = settledRetry();
    ASSERT_TRUE(retry);
    test::click(retry, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("startup-still-failing")) != nullptr; }));
    // One click, one retry: the count would be higher if the screen tried again by itself.
    EXPECT_EQ(root.retries(), 1);

    f.setOpenFails(false);
    // The failed retry may have rebuilt the screen, so the earlier button pointer is not used
    // again.
    retry = settledRetry();
    ASSERT_TRUE(retry);
    test::click(retry, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("routed-app"); }));
    // A later failure of the settings keeps the app on screen.
    f.scope->settings().setError(std::make_exception_ptr(AppError(QStringLiteral("x"))));
    // The root view hears of the error through posted events. Without delivering them, the check
    // below would pass before it had a chance to react.
    test::deliverPosted();
    EXPECT_EQ(root.shownFrame(), QStringLiteral("routed-app"));
}

TEST(RootView, TheThemePreferenceSwitchesTheRunningApp) {
    test::ScopeFixture f;
    NotaraApp root(*f.scope);
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("routed-app"); }));
    // Kept to compare after the switch: the same pointer means the frame was restyled in place and
    // not built anew.
    QWidget* frame = root.findChild<QWidget*>(QStringLiteral("routed-app"));
    // Only the database is written. The running app has to notice the change itself, so the theme
    // is waited for and not read at once.
    test::await(
        f.db().transaction([](Db& db) { SettingsRepository::setValue(db, "themePreference", "dark"); }));
    ASSERT_TRUE(test::pumpUntil([] { return currentTheme().isDark(); }));
    EXPECT_EQ(root.findChild<QWidget*>(QStringLiteral("routed-app")), frame); // pages and their state stay
    test::await(
        f.db().transaction([](Db& db) { SettingsRepository::setValue(db, "themePreference", "light"); }));
    ASSERT_TRUE(test::pumpUntil([] { return !currentTheme().isDark(); }));
}

#ifdef BREVALO_RUNNER_PATH
TEST(Runner, ASecondStartHandsOverAndEndsWithZero) {
    test::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(BREVALO_RUNNER_PATH), {});
    ASSERT_TRUE(first.waitForStarted());
    // The database file is the sign that the first copy is up, so the second one finds it at work.
    ASSERT_TRUE(test::pumpUntil(
        [&] { return QFile::exists(dir.file(QStringLiteral("data/Brevalo/notara.sqlite"))); }));
    QProcess second;
    second.setProcessEnvironment(env);
    // The argument has no meaning to the program, and the second copy must still end with zero.
    second.start(QStringLiteral(BREVALO_RUNNER_PATH), {QStringLiteral("--qualsevol")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // If five seconds are not enough, the QProcess destructor kills the program. The temporary
    // folder was declared first and is removed after that.
    first.terminate();
    first.waitForFinished(5000);
}

TEST(Runner, TheCommandLineChangesNothingAndTheWindowHasTheProgramsIcon) {
    test::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    // This makes the program print a report on its first frame and then end by itself, so the test
    // waits for it without terminating it.
    env.insert(QStringLiteral("BREVALO_REPORT_FIRST_FRAME"), QString());
    const QString temp = dir.file(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    env.insert(QStringLiteral("TMPDIR"), temp);
    QProcess program;
    program.setProcessEnvironment(env);
    // Each would act if it reached the toolkit: the layout turned right to left, another style, a
    // style sheet, a platform that does not exist (which would end the program at once).
    program.start(QStringLiteral(BREVALO_RUNNER_PATH),
                  {QStringLiteral("-reverse"), QStringLiteral("-style"), QStringLiteral("Windows"),
                   QStringLiteral("-stylesheet"), dir.file(QStringLiteral("cap.qss")),
                   QStringLiteral("-platform"), QStringLiteral("cap-plataforma")});
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("first-frame "))) << out.toStdString();
    // The spaces around a field make it match whole, and the line break after "missing=none" ties
    // that field to the end of its line.
    EXPECT_TRUE(out.contains(QStringLiteral(" direction=ltr "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(" window_icon=1 "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(" missing=none\n"))) << out.toStdString();
    // Ending right after the report, the program still let go of its single-copy socket.
    const QStringList left = QDir(dir.path()).entryList({QStringLiteral("Brevalo.Instancia*")}, QDir::System);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}
#endif

// A stop that is there is kept and a missing one is added. Trailing space is cut before the ending
// is looked at, and a question mark counts as an ending: "què ha passat? " loses its space and
// gets no stop.
TEST(RootView, TheFailureReasonEndsInOneFullStop) {
    EXPECT_EQ(reasonLine(QStringLiteral("el disc és ple.")), QStringLiteral("Motiu: el disc és ple."));
    EXPECT_EQ(reasonLine(QStringLiteral("el disc és ple")), QStringLiteral("Motiu: el disc és ple."));
    EXPECT_EQ(reasonLine(QStringLiteral("què ha passat? ")), QStringLiteral("Motiu: què ha passat?"));
}
