/*
 * Checks snack messages, error reporting around coroutines, the confirmation dialog and the push
 * that turns a page's result into a snack. Each test gets a fresh host window and messenger, and
 * reads the outcome back from visible widgets, found by type or object name, or from the newest
 * entry of the shared error log. QCoro::waitFor drives a task to its end, while pumpUntil and
 * deliverPosted let events happen in between. The messenger's display time decides what can be
 * observed: short where a snack has to expire, long where it must outlast the checks.
 */
#include "base/error_log.h"
#include "l10n/app_localizations.h"
#include "support/input.h"
#include "support/wait.h"
#include "ui/feedback.h"
#include "ui/style.h"

#include <QApplication>
#include <QCoroTask>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

QCoro::Task<void> succeed() {
    co_return;
}
// Suspends for a turn before throwing, so the caller already holds its task when the error comes;
// a test can delete the page in that gap. The message is taken by value because the coroutine
// frame has to own it past the suspension.
QCoro::Task<void> fail(QString message) {
    co_await test::nextTurn();
    throw AppError(message);
}

class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(640, 480);
        host.show();
        messenger = new SnackMessenger(&host);
        // Short, so that waiting for a snack to expire ends quickly; tests that need a snack to
        // last raise it first.
        messenger->setDisplayTime(60);
    }
    // The override is not part of the fixture and would leak into later tests. Clearing it here
    // also covers a test that stops early at a failed ASSERT.
    void TearDown() override { setScreenReaderOverride(std::nullopt); }

    // Filters by visibility because a closed snack can still be a child of host while it waits for
    // deletion.
    QList<SnackBar*> visibleSnacks() const {
        QList<SnackBar*> result;
        for (SnackBar* snack : host.findChildren<SnackBar*>())
            if (snack->isVisible())
                result << snack;
        return result;
    }
    // Gives an empty string for no snack and for several alike, so a match with a real text also
    // proves that exactly one is visible.
    QString shownText() const {
        const auto snacks = visibleSnacks();
        return snacks.size() == 1 ? snacks.first()->text() : QString();
    }
    // Looks at the newest entry alone, so call it before anything else logs. An empty log gives
    // false.
    bool lastLogEntryHas(const QString& where, const QString& message) const {
        const QStringList entries = ErrorLog::instance().recentEntries();
        return !entries.isEmpty() && entries.last().contains(QStringLiteral("On: ") + where) &&
               entries.last().contains(message);
    }

    QWidget host;
    SnackMessenger* messenger = nullptr;
    const AppLocalizations& l10n = catalan();
};

TEST_F(FeedbackTest, ANewSnackReplacesTheShownOneAndNothingQueues) {
    // The first call names the messenger, the second only a widget: showSnack must reach the same
    // messenger from host for the replacement to happen.
    showSnackOn(messenger, QStringLiteral("Primer"));
    showSnack(&host, QStringLiteral("Segon"));
    EXPECT_EQ(visibleSnacks().size(), 1);
    EXPECT_EQ(shownText(), QStringLiteral("Segon"));
    // After the second times out nothing else appears.
    ASSERT_TRUE(test::pumpUntil([&] { return visibleSnacks().isEmpty(); }));
    test::deliverPosted();
    EXPECT_TRUE(visibleSnacks().isEmpty());
    EXPECT_EQ(messenger->queuedCount(), 0);
}

TEST_F(FeedbackTest, OnlyAnActionSnackUnderAScreenReaderStays) {
    // Shown for no time at all: one that does not stay is gone on the next turn.
    messenger->setDisplayTime(0);
    struct Case {
        bool screenReader;
        bool action;
        bool stays;
    };
    // All four combinations, to show that neither the screen reader nor the action is enough
    // alone.
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                          Case{false, false, false}}) {
        setScreenReaderOverride(c.screenReader);
        std::optional<SnackAction> action;
        if (c.action)
            action = SnackAction{QStringLiteral("Desfés"), [] {}};
        EXPECT_EQ(snackPersists(messenger, c.action), c.stays);
        showSnackOn(messenger, QStringLiteral("Desat"), action);
        EXPECT_EQ(visibleSnacks().size(), 1);
        test::deliverPosted();
        EXPECT_EQ(visibleSnacks().size(), c.stays ? 1 : 0) << c.screenReader << c.action;
        // Takes away the snack that stayed, so that each row starts with an empty screen.
        messenger->removeAll();
    }
    setScreenReaderOverride(true);
    // Even with the override forced to true, a null argument gives false.
    EXPECT_FALSE(snackPersists(nullptr, true));
    EXPECT_FALSE(screenReaderActive(nullptr));
}

TEST_F(FeedbackTest, PressingTheActionClosesTheSnackThenRunsItOnce) {
    int runs = 0;
    // Starts as true, so the check below passes only if the callback ran and found no visible
    // snack.
    bool visibleDuringRun = true;
    showSnackOn(messenger, QStringLiteral("Esborrat"), SnackAction{QStringLiteral("Desfés"), [&] {
                                                                       ++runs;
                                                                       visibleDuringRun =
                                                                           !visibleSnacks().isEmpty();
                                                                   }});
    auto* button = host.findChild<QPushButton*>(QStringLiteral("snack-action"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Desfés"));
    test::click(button, Qt::LeftButton);
    // This press lands on the button of a snack that is already closed, and must not run the
    // action again.
    test::click(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(visibleDuringRun);
    EXPECT_TRUE(visibleSnacks().isEmpty());
}

// The window losing the keyboard and getting it back while the snack's button has the focus (another
// window, or the system's word of activation coming late) does not make the snack forget the control
// used before: its action and its closing give the focus back there.
TEST_F(FeedbackTest, TheFocusGoesBackToTheControlUsedBeforeEvenAfterTheWindowWasLeft) {
    auto* layout = new QVBoxLayout(&host);
    auto* first = new QPushButton(QStringLiteral("Primer"), &host);
    auto* used = new QPushButton(QStringLiteral("Motiu"), &host);
    layout->addWidget(first);
    layout->addWidget(used);
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(test::pumpUntil([&] { return host.windowHandle() && host.windowHandle()->isActive(); }));
    QWidget other;
    other.show();
    // The first pass closes the snack through its button, the second through removeAll; both must
    // end with the focus on the same control.
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton);
        // A minute, so the snack cannot time out in the middle of the focus changes.
        messenger->setDisplayTime(60000);
        bool undone = false;
        showSnackOn(messenger, QStringLiteral("Esborrat"),
                    SnackAction{QStringLiteral("Desfés"), [&] { undone = true; }});
        auto* button = host.findChild<QPushButton*>(QStringLiteral("snack-action"));
        ASSERT_NE(button, nullptr);
        // The order matters: this is the control focused just before the snack's button, hence the
        // one to return to. The other button, first in the layout, would expose a fallback to the
        // window's first control.
        used->setFocus(Qt::TabFocusReason);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        // Coming back gives the snack's button a second focus-in with no other control of host
        // focused in between, which must not overwrite the remembered one.
        QApplication::setActiveWindow(&other);
        QApplication::setActiveWindow(&host);
        ASSERT_EQ(QApplication::focusWidget(), button);
        if (byButton) {
            QTest::keyClick(button, Qt::Key_Space);
            EXPECT_TRUE(undone);
        } else {
            messenger->removeAll();
        }
        EXPECT_TRUE(test::pumpUntil([&] { return QApplication::focusWidget() == used; })) << qPrintable(
            QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none"));
        // Lets the closed snack go before the next pass, whose findChild could otherwise pick up
        // the old button.
        test::deliverPosted();
    }
}

TEST_F(FeedbackTest, TryOnReportsFailuresWithTheirWhereTagAndNeverThrows) {
    messenger->setDisplayTime(10000);
    EXPECT_TRUE(QCoro::waitFor(tryOn(messenger, l10n, succeed)));
    EXPECT_TRUE(visibleSnacks().isEmpty());

    // The false result takes the place of the exception; one that escaped would be rethrown by
    // waitFor and fail the test.
    EXPECT_FALSE(QCoro::waitFor(tryOn(messenger, l10n, [] { return fail(QStringLiteral("Disc ple")); })));
    EXPECT_EQ(shownText(), QStringLiteral("Error: Disc ple"));
    EXPECT_TRUE(lastLogEntryHas(QStringLiteral("acció"), QStringLiteral("Disc ple")));

    // The trailing true marks an undo: it changes both the snack's wording and the log tag, from
    // "acció" to "desfer".
    EXPECT_FALSE(QCoro::waitFor(tryOn(
        messenger, l10n, [] { return fail(QStringLiteral("Sense permís")); }, true)));
    EXPECT_EQ(shownText(), QStringLiteral("No s'ha pogut desfer: Sense permís"));
    EXPECT_TRUE(lastLogEntryHas(QStringLiteral("desfer"), QStringLiteral("Sense permís")));
}

TEST_F(FeedbackTest, AFailedActionStillLogsWhenItsPageIsGone) {
    auto* page = new QWidget(&host);
    QPointer<SnackMessenger> pageMessenger = new SnackMessenger(page);
    QCoro::Task<bool> task =
        tryOn(pageMessenger, l10n, [] { return fail(QStringLiteral("Pàgina tancada")); });
    // The action is still suspended in its first turn here, so it throws only after the page and
    // its messenger are gone.
    delete page;
    EXPECT_FALSE(QCoro::waitFor(std::move(task)));
    EXPECT_TRUE(lastLogEntryHas(QStringLiteral("acció"), QStringLiteral("Pàgina tancada")));

    showErrorOn(nullptr, l10n, std::make_exception_ptr(AppError(QStringLiteral("Sense missatger"))));
    EXPECT_TRUE(lastLogEntryHas(QStringLiteral("acció"), QStringLiteral("Sense missatger")));
}

TEST_F(FeedbackTest, UndoRunsTheCallbackAndAFailedUndoReplacesTheSnack) {
    messenger->setDisplayTime(10000);
    int undos = 0;
    SnackAction undo = undoActionOn(messenger, l10n, [&undos]() -> QCoro::Task<void> {
        ++undos;
        co_return;
    });
    EXPECT_EQ(undo.label, QStringLiteral("Desfés"));
    // The action of the snack on screen (a closed one lingers until its deletion).
    auto action = [&] {
        return messenger->current()->findChild<QPushButton*>(QStringLiteral("snack-action"));
    };
    showSnackOn(messenger, QStringLiteral("Nota esborrada"), undo);
    test::click(action(), Qt::LeftButton);
    // The click starts the undo without waiting for it, hence the wait on the counter.
    ASSERT_TRUE(test::pumpUntil([&] { return undos == 1; }));
    EXPECT_TRUE(visibleSnacks().isEmpty());

    showSnackOn(messenger, QStringLiteral("Alumne esborrat"),
                undoActionOn(messenger, l10n, [] { return fail(QStringLiteral("Bloquejat")); }));
    test::click(action(), Qt::LeftButton);
    // The click closes the old snack and the failure comes a turn later, so the next snack to
    // become visible is the error.
    ASSERT_TRUE(test::pumpUntil([&] { return !visibleSnacks().isEmpty(); }));
    EXPECT_EQ(shownText(), QStringLiteral("No s'ha pogut desfer: Bloquejat"));
    EXPECT_TRUE(lastLogEntryHas(QStringLiteral("desfer"), QStringLiteral("Bloquejat")));
}

// Searches the top-level widgets because confirmDialog hands back only a task. The visibility test
// passes over a dialog closed in an earlier round, and null means that none is open.
QDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("confirm-dialog") && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

TEST_F(FeedbackTest, ConfirmDialogIsTrueOnlyAfterTheConfirmButton) {
    enum class Answer { confirm, cancel, escape };
    for (Answer answer : {Answer::confirm, Answer::cancel, Answer::escape}) {
        // The dialog is already open when the task is returned. It has to be answered before
        // waitFor, which would otherwise block for good. The last argument is true in the confirm
        // round alone, so the button kind is destructive there and filled in the cancel round.
        QCoro::Task<bool> task = confirmDialog(
            &host, QStringLiteral("Esborra"), QStringLiteral("Esborrar el grup?"), answer == Answer::confirm);
        QDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("confirm-message"))->text(),
                  QStringLiteral("Aquesta acció no es pot desfer."));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("confirm-title"))->text(),
                  QStringLiteral("Esborrar el grup?"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("confirm-ok"));
        EXPECT_EQ(ok->text(), QStringLiteral("Esborra"));
        EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("confirm-cancel"))->text(),
                  QStringLiteral("Cancel·la"));
        switch (answer) {
        case Answer::confirm:
            EXPECT_EQ(buttonKindOf(ok), ButtonKind::destructive);
            test::click(ok, Qt::LeftButton);
            break;
        case Answer::cancel:
            EXPECT_EQ(buttonKindOf(ok), ButtonKind::filled);
            test::click(dialog->findChild<QPushButton*>(QStringLiteral("confirm-cancel")), Qt::LeftButton);
            break;
        case Answer::escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        }
        EXPECT_EQ(QCoro::waitFor(std::move(task)), answer == Answer::confirm);
    }
    // A dialog that goes away with its window counts as no.
    {
        auto* window = new QWidget();
        window->show();
        QCoro::Task<bool> gone = confirmDialog(window, QStringLiteral("Esborra"), QStringLiteral("Segur?"));
        ASSERT_NE(openDialog(), nullptr);
        // The pending task has to finish too, or the wait below would never end.
        delete window;
        EXPECT_FALSE(QCoro::waitFor(std::move(gone)));
    }
    QCoro::Task<bool> task = confirmDialog(&host, QStringLiteral("D'acord"), QStringLiteral("Segur?"), false,
                                           QStringLiteral("Es perdran les notes."));
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("confirm-message"))->text(),
              QStringLiteral("Es perdran les notes."));
    // Closing the dialog directly presses neither button and still answers false.
    dialog->close();
    EXPECT_FALSE(QCoro::waitFor(std::move(task)));
}

// Replaces navigation with a fake that records the location and answers with pageResult one turn
// later.
class PushShowingSnackTest : public FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        // Must follow the base SetUp, which creates the messenger and sets the short time.
        messenger->setDisplayTime(10000);
        setRoutePusher([this](QWidget*, QString location) -> QCoro::Task<QVariant> {
            pushed << location;
            // The suspension gives a test time to delete the opener before the result arrives.
            co_await test::nextTurn();
            QVariant result = pageResult; // co_return of a member would move from it
            co_return result;
        });
    }
    void TearDown() override {
        // The pusher captures this fixture, so it must be gone before the fixture is destroyed.
        setRoutePusher({});
        FeedbackTest::TearDown();
    }

    QStringList pushed;
    QVariant pageResult;
};

TEST_F(PushShowingSnackTest, ShowsTheMessageOrHandsADeletedSubjectBack) {
    pageResult = QVariant::fromValue(PopSnack{QStringLiteral("Desat"), std::nullopt, false});
    QCoro::waitFor(pushShowingSnack(&host, QStringLiteral("/groups/3/students/7")));
    EXPECT_EQ(pushed, QStringList{QStringLiteral("/groups/3/students/7")});
    EXPECT_EQ(shownText(), QStringLiteral("Desat"));

    // A deleted subject with no callback is still shown.
    pageResult = QVariant::fromValue(PopSnack{QStringLiteral("Alumne esborrat"), std::nullopt, true});
    QCoro::waitFor(pushShowingSnack(&host, QStringLiteral("/a")));
    EXPECT_EQ(shownText(), QStringLiteral("Alumne esborrat"));

    // Clears the same text left by the previous push, so the final emptiness check speaks for the
    // next one alone.
    messenger->removeAll();
    std::optional<PopSnack> handed;
    // pageResult still holds the deleted subject; given a callback, the snack goes there and is
    // not shown.
    QCoro::waitFor(pushShowingSnack(&host, QStringLiteral("/a"), [&](const PopSnack& s) { handed = s; }));
    ASSERT_TRUE(handed.has_value());
    EXPECT_EQ(handed->message, QStringLiteral("Alumne esborrat"));
    EXPECT_TRUE(visibleSnacks().isEmpty());
}

TEST_F(PushShowingSnackTest, AnythingElseOrAClosedOpenerLeavesNoTrace) {
    // No result, a bare string and a bool: none is a PopSnack, so none is shown, not even the
    // string that would make a fitting message.
    for (const QVariant& result : {QVariant(), QVariant(QStringLiteral("Desat")), QVariant(true)}) {
        pageResult = result;
        QCoro::waitFor(pushShowingSnack(&host, QStringLiteral("/a")));
        EXPECT_TRUE(visibleSnacks().isEmpty());
    }
    pageResult = QVariant::fromValue(PopSnack{QStringLiteral("Desat"), std::nullopt, false});
    auto* page = new QWidget(&host);
    QCoro::Task<void> task = pushShowingSnack(page, QStringLiteral("/a"));
    // The opener goes while the push is suspended. host still has a working messenger, so an empty
    // screen shows that the message was not passed on to it.
    delete page;
    QCoro::waitFor(std::move(task));
    EXPECT_TRUE(visibleSnacks().isEmpty());
}

} // namespace
} // namespace brevalo
