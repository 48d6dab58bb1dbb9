/*
 * Reports failures that nothing caught and checks where they end up: in the error log, in a snack
 * bar, or in both. The tests of reporting build a HookFixture, which installs the error handlers
 * on a log in a temporary folder and registers a messenger over a visible window. They then report
 * a failure and pump events until the expected snack is there. The registered messenger and the
 * pending-notice flag are shared by the whole process, so the fixture unregisters on its way out
 * and tests wait for the flag to fall before they report again. One test stands apart and checks
 * the error placeholder at several sizes.
 */
#include "base/app_error.h"
#include "base/error_log.h"
#include "support/input.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/widgets/snack_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

struct HookFixture {
    HookFixture() {
        ErrorLog::Options options;
        // The lambda holds its own copy of the path, so the log can ask for its folder without
        // reaching back into the fixture.
        options.folder = [path = dir.path()]() -> std::optional<QString> { return path; };
        // A fixed clock keeps the log's entries independent of the moment the test runs.
        options.clock = [] { return QDateTime(QDate(2026, 11, 16), QTime(9, 0)); };
        log = std::make_unique<ErrorLog>(options);
        restore = installErrorHandlers(*log);
        host.resize(800, 600);
        host.show();
        messenger = new SnackMessenger(&host);
        setAppMessenger(messenger);
    }
    // This body runs before the members are destroyed: the messenger is unregistered while it
    // still exists, and the handlers are put back while the log they write to is alive.
    ~HookFixture() {
        setAppMessenger(nullptr);
        restore();
    }
    QStringList snackTexts() const {
        QStringList texts;
        for (auto* snack : host.findChildren<SnackBar*>())
            if (snack->isVisible())
                texts << snack->text();
        return texts;
    }
    // Declared first, so destroyed last: the folder outlives the log that writes into it.
    test::TempDir dir;
    std::unique_ptr<ErrorLog> log;
    std::function<void()> restore;
    QWidget host;
    SnackMessenger* messenger;
};

std::exception_ptr appError(const QString& text) {
    return std::make_exception_ptr(AppError(text));
}

} // namespace

TEST(UncaughtNotice, OneSnackAtATimeAndANewOneAfterItClosed) {
    HookFixture f;
    // Both failures are reported before events are pumped, so the second arrives while the notice
    // of the first is pending. It gets a log entry but no snack.
    reportUncaughtFailure(appError(QStringLiteral("primer")));
    reportUncaughtFailure(appError(QStringLiteral("segon")));
    ASSERT_TRUE(test::pumpUntil([&] { return !f.snackTexts().isEmpty(); }));
    EXPECT_EQ(f.snackTexts(),
              QStringList{QStringLiteral(
                  "No s'ha pogut fer: primer. Si torna a passar, a Ajustos pots copiar el detall "
                  "per al suport i enviar-nos-el.")});
    EXPECT_EQ(f.log->recentEntries().size(), 2); // both recorded
    EXPECT_TRUE(f.log->recentEntries().last().contains(QStringLiteral("acció o feina en segon pla")));
    // Closing the snack frees the place for another notice, but the flag falls only as events run.
    // Reported before that, the third failure would be logged without a snack, as the second was.
    f.messenger->current()->close();
    ASSERT_TRUE(test::pumpUntil([] { return !uncaughtNoticePending(); }));
    reportUncaughtFailure(appError(QStringLiteral("tercer")));
    ASSERT_TRUE(
        test::pumpUntil([&] { return f.snackTexts().size() == 1 && f.snackTexts()[0].contains("tercer"); }));
}

TEST(UncaughtNotice, ADroppedQueuedNoticeStillLetsTheNextOneThrough) {
    HookFixture f;
    // Takes up the screen so that the failure's notice has to wait in the queue, from where it is
    // then dropped.
    f.messenger->show(QStringLiteral("S'ha desat"), std::nullopt, true); // a snack already on screen
    reportUncaughtFailure(appError(QStringLiteral("primer")));
    ASSERT_TRUE(test::pumpUntil([&] { return f.messenger->queuedCount() == 1; }));
    // Another screen clears the messenger before the notice could show.
    f.messenger->removeAll();
    // No events are pumped before this check: the removal itself has to release the flag.
    EXPECT_FALSE(uncaughtNoticePending());
    reportUncaughtFailure(appError(QStringLiteral("segon")));
    ASSERT_TRUE(
        test::pumpUntil([&] { return f.snackTexts().size() == 1 && f.snackTexts()[0].contains("segon"); }));
}

TEST(UncaughtNotice, WithoutTheAppMessengerItIsOnlyRecorded) {
    HookFixture f;
    setAppMessenger(nullptr);
    reportUncaughtFailure(appError(QStringLiteral("primer")));
    // The flag has to fall even with nobody to show the notice, or later failures would stay
    // silent after a messenger is registered.
    ASSERT_TRUE(test::pumpUntil([] { return !uncaughtNoticePending(); }));
    EXPECT_TRUE(f.snackTexts().isEmpty());
    EXPECT_EQ(f.log->recentEntries().size(), 1);
}

TEST(FrameworkHook, AFailureInAClickIsAnnouncedAndOneInBuildingIsNot) {
    HookFixture f;
    auto* button = new QPushButton(QStringLiteral("Prova"), &f.host);
    button->show();
    QObject::connect(button, &QPushButton::clicked,
                     [] { throw AppError(QStringLiteral("el clic ha fallat")); });
    // The test application is not ours; route the handler's failure as the app's notify would.
    try {
        test::click(button, Qt::LeftButton);
    } catch (...) {
        // The final argument decides whether the failure is announced: true here, false for the
        // one in building below. Both are recorded.
        reportFrameworkFailure(std::current_exception(), QStringLiteral("gesture"),
                               QStringLiteral("2 a QPushButton"), true);
    }
    ASSERT_TRUE(test::pumpUntil([&] { return !f.snackTexts().isEmpty(); }));
    EXPECT_TRUE(f.log->recentEntries().last().contains(QStringLiteral("On: gesture · 2 a QPushButton")));

    f.messenger->removeAll();
    ASSERT_TRUE(test::pumpUntil([] { return !uncaughtNoticePending(); }));
    reportFrameworkFailure(appError(QStringLiteral("build")), QStringLiteral("widgets"),
                           QStringLiteral("building /groups/x\nmore"), false);
    EXPECT_TRUE(f.log->recentEntries().last().contains(QStringLiteral("On: widgets · building /groups/x")));
    // A notice reported after it is the one shown: the failure in building announced nothing.
    reportUncaughtFailure(appError(QStringLiteral("marca")));
    ASSERT_TRUE(test::pumpUntil([&] { return !f.snackTexts().isEmpty(); }));
    ASSERT_EQ(f.snackTexts().size(), 1);
    EXPECT_TRUE(f.snackTexts()[0].contains(QStringLiteral("marca")));
}

TEST(FriendlyErrorView, SmallSpacesShowOnlyTheIcon) {
    struct Case {
        QSize size;
        bool small;
    };
    // The limits are 220 wide and 160 high, and missing one is enough: 219 by 400 and 400 by 159
    // show the small icon, while 220 by 160 already shows the body.
    for (const Case& c : {Case{{219, 400}, true}, Case{{400, 159}, true}, Case{{220, 160}, false}}) {
        std::unique_ptr<QWidget> view(friendlyErrorWidget());
        view->resize(c.size);
        view->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("friendly-error-icon-small"))->isVisible(),
                  c.small);
        EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("friendly-error-body"))->isVisible(), !c.small);
    }
    std::unique_ptr<QWidget> view(friendlyErrorWidget());
    const auto labels = view->findChildren<QLabel*>(QStringLiteral("friendly-error-title"));
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("No s'ha pogut mostrar aquesta part"));
}

TEST(AppNotice, WaitsForTheAppMessenger) {
    HookFixture f;
    setAppMessenger(nullptr);
    showAppNotice();
    // Gives a notice that did not wait the chance to appear, so that the empty list below means
    // something.
    test::deliverPosted();
    EXPECT_TRUE(f.snackTexts().isEmpty());
    // Registering the messenger is what lets the waiting notice out; showAppNotice is not called a
    // second time.
    setAppMessenger(f.messenger);
    ASSERT_TRUE(test::pumpUntil([&] { return !f.snackTexts().isEmpty(); }));
    EXPECT_EQ(f.snackTexts(), QStringList{QStringLiteral("S'han restaurat les dades")});
}
