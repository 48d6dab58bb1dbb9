/*
 * Opens the student sheet through showStudentPointsSheet and checks what it hands back for a
 * reason button, a custom reason and a dismissal. The call is a coroutine that ends when the sheet
 * closes, so open() starts it detached and returns the sheet for the test to operate. A test then
 * closes the sheet and, to read the choice, waits for `done` before looking at `result`. No points
 * are written here; storing the choice is left to the caller of the sheet.
 */
#include "features/points/student_points_sheet.h"

#include "data/repositories/groups_repository.h"
#include "features/points/points_test_support.h"
#include "features/points/points_text_field.h"
#include "features/points/points_widgets.h"
#include "support/input.h"
#include "support/qstring_printer.h"
#include "ui/error_reporting.h"
#include "ui/widgets/text_field.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using namespace test::points;
using test::await;
using test::pumpUntil;

class StudentPointsSheetTest : public ::testing::Test {
protected:
    // The host window is shown first because the sheet opens on top of it. The student is read
    // back whole, as the sheet takes a Student and not an id; the dereference relies on the row
    // having just been seeded.
    void SetUp() override {
        host.window->show();
        const qint64 g = test::seed::group(f.db(), QStringLiteral("1r A"));
        const qint64 id = test::seed::student(f.db(), g, QStringLiteral("Marc"), QStringLiteral("Vila"));
        student = await(f.db().run([id](Db& db) { return *GroupsRepository::getStudent(db, id); }));
    }
    // Opens the sheet the way the tab does; `result` holds what it closed with.
    StudentPointsSheet* open(QList<PointReason> reasons, int width = 900) {
        host.window->resize(width, 800);
        // Both are cleared so that an outcome from an earlier opening cannot be taken for this
        // one's.
        done = false;
        result.reset();
        // The fixture is passed as a parameter because the coroutine outlives this lambda object,
        // and captures would be gone after its first suspension.
        runDetached([](StudentPointsSheetTest* self, AppScope* scope, QList<PointReason> list,
                       Student s) -> QCoro::Task<void> {
            // The 7 is the total handed to the sheet, which shows it as "+7"; it has no stored
            // points behind it.
            self->result = co_await showStudentPointsSheet(self->host.window.get(), *scope, list, s, 7);
            // Set after the result, so a test that has waited for it can read the result straight
            // away.
            self->done = true;
        }(this, f.scope.get(), reasons, student));
        return waitForTopLevel<StudentPointsSheet>(QStringLiteral("student-points-sheet"));
    }

    test::ScopeFixture f;
    Host host;
    Student student;
    std::optional<PointChoice> result;
    // Tells a dismissed sheet from one still open: in both cases `result` is empty.
    bool done = false;
};

TEST_F(StudentPointsSheetTest, AReasonButtonClosesWithThatReason) {
    const QList<PointReason> reasons = activeReasons(f.db());
    StudentPointsSheet* sheet = open(reasons);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("points-sheet-name"))->text(),
              QStringLiteral("Marc Vila"));
    EXPECT_EQ(sheet->findChild<PointsBadge*>(QStringLiteral("points-sheet-total"))->text(),
              QStringLiteral("+7"));
    // The fourth active reason in sort order, which the expected choice below names as "No porta
    // el material" with -1.
    auto* button =
        sheet->findChild<ReasonButton*>(QStringLiteral("points-sheet-reason-%1").arg(reasons[3].id));
    ASSERT_NE(button, nullptr);
    test::click(button, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_TRUE(result.has_value());
    // The whole choice is compared: a predefined reason returns its label and value along with its
    // id.
    EXPECT_EQ(*result, (PointChoice{QStringLiteral("No porta el material"), -1, reasons[3].id}));
}

TEST_F(StudentPointsSheetTest, NoActiveReasonsLeavesOnlyTheCustomReason) {
    StudentPointsSheet* sheet = open({});
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<QLabel*>(QStringLiteral("points-sheet-no-reasons")), nullptr);
    // With an empty list the grid is not built at all, so callers of grid() have to expect null.
    EXPECT_EQ(sheet->grid(), nullptr);
    EXPECT_TRUE(sheet->findChild<QPushButton*>(QStringLiteral("points-sheet-other"))->isVisible());
    // Dismissing returns nothing.
    sheet->reject();
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_FALSE(result.has_value());
}

TEST_F(StudentPointsSheetTest, ThreeColumnsFromFiveHundredSixtyPixels) {
    // A grid without parent or reasons is enough here, since columnsFor works from the width it is
    // given.
    ReasonButtonGrid grid;
    EXPECT_EQ(grid.columnsFor(559), 2);
    EXPECT_EQ(grid.columnsFor(560), 3);
    StudentPointsSheet* sheet = open(activeReasons(f.db()), 559);
    ASSERT_NE(sheet, nullptr);
    // Before its first layout the grid has no useful width, and the column count would say
    // nothing.
    ASSERT_TRUE(pumpUntil([&] { return sheet->grid()->width() > 0; }));
    // The count follows the grid's own width and not the window's.
    EXPECT_EQ(sheet->grid()->columns(), sheet->grid()->columnsFor(sheet->grid()->width()));
    EXPECT_EQ(sheet->grid()->columns(), 2);
    sheet->reject();
}

TEST_F(StudentPointsSheetTest, TheCustomFormChecksTheLabelAndGivesTheChosenValue) {
    StudentPointsSheet* sheet = open(activeReasons(f.db()));
    ASSERT_NE(sheet, nullptr);
    test::click(sheet->findChild<QPushButton*>(QStringLiteral("points-sheet-other")), Qt::LeftButton);
    ASSERT_TRUE(sheet->customShown());
    QPushButton* give = sheet->giveButton();
    // The form starts with the value +1, and the button's text repeats whatever value is chosen.
    EXPECT_EQ(give->text(), QStringLiteral("Dona +1"));
    EXPECT_FALSE(give->isEnabled());

    // Blanks only: no error, still disabled; Enter does nothing.
    sheet->labelField()->setText(QStringLiteral("   "));
    EXPECT_TRUE(sheet->labelField()->errorText().isEmpty());
    EXPECT_FALSE(give->isEnabled());
    // The key goes to the inner edit, where typing happens. Enter follows the same rule as the
    // button, so a blank label leaves the sheet open.
    QTest::keyClick(sheet->labelField()->edit(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());

    // 39 letters and an emoji: 40 characters the field accepts, 41 units the rule refuses.
    sheet->labelField()->setText(QString(39, QLatin1Char('a')) + QStringLiteral("🙋"));
    // The counter takes the emoji as one character, but in a QString it is a surrogate pair of two
    // units, hence 39 + 2 = 41 for the rule.
    EXPECT_EQ(sheet->labelField()->counterText(), QStringLiteral("40/40"));
    EXPECT_EQ(sheet->labelField()->errorText(), QStringLiteral("Com a màxim, 40 caràcters"));
    EXPECT_FALSE(give->isEnabled());
    // The field stops at 40 characters.
    sheet->labelField()->setText(QString(45, QLatin1Char('b')));
    EXPECT_EQ(sheet->labelField()->text(), QString(40, QLatin1Char('b')));

    sheet->labelField()->setText(QStringLiteral("Ha endreçat l'aula"));
    EXPECT_TRUE(give->isEnabled());
    test::click(sheet->selector()->segment(-2), Qt::LeftButton);
    EXPECT_EQ(give->text(), QStringLiteral("Dona -2"));
    // A press on the chosen value keeps it.
    test::click(sheet->selector()->segment(-2), Qt::LeftButton);
    EXPECT_EQ(sheet->customValue(), -2);

    // Back and forth keeps what was typed and chosen.
    test::click(sheet->findChild<QPushButton*>(QStringLiteral("points-sheet-back")), Qt::LeftButton);
    // Going back switches the page within the same sheet; the field and the button stay the same
    // widgets, so the pointer `give` is still good.
    EXPECT_FALSE(sheet->customShown());
    test::click(sheet->findChild<QPushButton*>(QStringLiteral("points-sheet-other")), Qt::LeftButton);
    EXPECT_EQ(sheet->labelField()->text(), QStringLiteral("Ha endreçat l'aula"));
    EXPECT_EQ(give->text(), QStringLiteral("Dona -2"));

    sheet->labelField()->setText(QStringLiteral("  Ha endreçat l'aula  "));
    // With a valid label Enter gives the point just as the button would.
    QTest::keyClick(sheet->labelField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_TRUE(result.has_value());
    // The label comes back without its outer blanks, and the missing id marks it as a custom
    // reason.
    EXPECT_EQ(*result, (PointChoice{QStringLiteral("Ha endreçat l'aula"), -2, std::nullopt}));
}

} // namespace
} // namespace brevalo
