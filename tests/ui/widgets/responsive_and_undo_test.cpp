/*
 * Checks how a centring container limits its child's width, that an icon note keeps its label and
 * accessible name in step with its text, and what the undo action of a snack reports. The undo
 * tests share a fixture with one host window, one SnackMessenger and one page. An action built by
 * undoSnackAction is shown in a snack and pressed through its button. Its coroutine then runs
 * across event loop turns, so the tests pump until the run is counted or a follow-up snack
 * appears.
 */
#include "base/app_error.h"
#include "support/qstring_printer.h"
#include "support/wait.h"
#include "ui/undo_snack.h"
#include "ui/widgets/inline_note.h"
#include "ui/widgets/responsive_center.h"
#include "ui/widgets/snack_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace brevalo {
namespace {

TEST(ResponsiveCenterTest, FillsANarrowSpaceAndCentresInAWideOne) {
    struct Case {
        int width;
        QRect child;
    };
    // Up to 720 pixels the child takes the full width. At 1200 it stays 720 wide and starts at
    // (1200 - 720) / 2 = 240.
    const Case cases[] = {
        {700, QRect(0, 0, 700, 300)}, {720, QRect(0, 0, 720, 300)}, {1200, QRect(240, 0, 720, 300)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto* child = new QWidget();
        ResponsiveCenter center(child);
        center.resize(c.width, 300);
        center.show();
        EXPECT_EQ(child->geometry(), c.child);
    }
}

TEST(InlineNoteTest, ShowsItsTextBesideTheIcon) {
    InlineNote note(QStringLiteral("Obligatori"), QStringLiteral("error_outline"), &ColorScheme::error,
                    nullptr, QStringLiteral("note"));
    EXPECT_EQ(note.text(), "Obligatori");
    note.setText(QStringLiteral("Una altra"));
    EXPECT_EQ(note.findChild<QLabel*>(QStringLiteral("note-text"))->text(), "Una altra");
    EXPECT_EQ(note.accessibleName(), "Una altra");
}

class UndoSnackTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(640, 480);
        new QVBoxLayout(&host);
        host.show();
        messenger = new SnackMessenger(&host);
        // A minute keeps the display timer out of the results: a snack that goes away was closed,
        // not timed out.
        messenger->setDisplayTime(60000);
        page = new QWidget(&host);
        host.layout()->addWidget(page);
    }
    QString shown() const { return messenger->current() ? messenger->current()->text() : QString(); }
    void press(const SnackAction& action) {
        showSnackOnHost(action);
        messenger->current()->findChild<QPushButton*>(QStringLiteral("snack-action"))->click();
    }
    void showSnackOnHost(const SnackAction& action) { messenger->show(QStringLiteral("Fet"), action, false); }

    QWidget host;
    SnackMessenger* messenger = nullptr;
    QWidget* page = nullptr;
};

TEST_F(UndoSnackTest, AMessageShowsAsASnackOfItsOwnAndNoMessageShowsNothing) {
    int runs = 0;
    press(undoSnackAction(page, [&runs]() -> QCoro::Task<std::optional<QString>> {
        ++runs;
        co_await test::nextTurn();
        co_return std::nullopt;
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return runs == 1; }));
    // The counter rises before the coroutine suspends, so posted events are delivered once more to
    // give an unwanted follow-up snack the chance to appear.
    test::deliverPosted();
    EXPECT_EQ(messenger->current(), nullptr) << "the pressed snack closed and nothing replaced it";

    press(undoSnackAction(page, []() -> QCoro::Task<std::optional<QString>> {
        co_await test::nextTurn();
        co_return QStringLiteral("1 bloc ja té activitats i no s'ha esborrat.");
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return !shown().isEmpty(); }));
    EXPECT_EQ(shown(), "1 bloc ja té activitats i no s'ha esborrat.");
    EXPECT_FALSE(messenger->current()->hasAction());
    EXPECT_FALSE(messenger->current()->persists());
}

TEST_F(UndoSnackTest, AFailedUndoSaysWhyEvenAfterItsPageClosed) {
    // The action is built while the page exists and pressed after its deletion, so the error has
    // to reach the messenger without the page.
    const SnackAction action = undoSnackAction(page, []() -> QCoro::Task<std::optional<QString>> {
        co_await test::nextTurn();
        throw AppError(QStringLiteral("No queda espai"));
    });
    delete page;
    page = nullptr;
    press(action);
    ASSERT_TRUE(test::pumpUntil([&] { return !shown().isEmpty(); }));
    EXPECT_EQ(shown(), "Error: No queda espai");
}

} // namespace
} // namespace brevalo
