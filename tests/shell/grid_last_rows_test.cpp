// The grades grid's last rows rise above its empty bottom strip however the grid came on screen:
// here it appears once two activities have been added from the tab's own button.
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/grades/gradebook_tab.h"
#include "features/grades/grades_test_support.h"
#include "features/grades/grid_model.h"
#include "features/grades/grid_view.h"
#include "features/group/group_shell.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/demo_day.h"
#include "support/geometry_printer.h"
#include "support/keyboard_walk.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// Two tests measure where the grades grid's last rows stand once it is scrolled to its end. The
// fixture seeds a class of 12 students and two blocks before the program's window is shown, so the
// program already has a group to open. The first test adds its activities through the form and
// then checks scrolling by bar and by keys; the second writes them to the database before it opens
// the tab in a small window. Rows count from 0: students are 0 to 11, and the averages row is 12.
class GridLastRowsTest : public test::ProgramByKeyboard {
protected:
    void SetUp() override {
        applyTheme(Brightness::light);
        test::await(f.db().transaction([this](Db& db) {
            groupId = test::seed::group(db, QStringLiteral("1r A"));
            test::seed::students(db, groupId, 12);
            const qint64 term = test::grades::todayTerm(db);
            GradebookRepository::addCategory(db, groupId, term, QStringLiteral("Exàmens"), 60,
                                             CategoryKind::standard);
            GradebookRepository::addCategory(db, groupId, term, QStringLiteral("Treballs"), 40,
                                             CategoryKind::standard);
            // With onboarding marked as done, the program can go straight to the group's pages.
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        }));
        showProgram(QSize(1280, 800));
    }

    // "Nova activitat" from the tab's button: named, its block chosen with the arrows, saved with
    // Return; the new activity's marks page follows, and going back returns to the tab.
    void addActivity(const QString& name) {
        // Kept so that the end of the helper can tell when the program is back on the same tab.
        const QString grades = router().location();
        auto* button = waitShown(QStringLiteral("gradebook-new-activity-%1").arg(groupId));
        ASSERT_NE(button, nullptr);
        button->setFocus();
        key(Qt::Key_Return);
        auto* field = waitShown<QLineEdit>(QStringLiteral("activity-name"));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, name);
        auto* block = waitShown(QStringLiteral("activity-block"));
        ASSERT_NE(block, nullptr);
        block->setFocus();
        key(Qt::Key_Down);
        // The focus goes back to the name because Return is pressed there to save; the arrow press
        // left it on the block.
        field->setFocus();
        key(Qt::Key_Return);
        ASSERT_TRUE(waitShown(QStringLiteral("grade-entry-screen")));
        router().pop();
        // A pop that does not lead back to the tab within the wait is followed by a direct move
        // there, and the assertion after it holds for both ways. A failed ASSERT ends only this
        // helper, not the test that called it.
        if (!test::pumpUntil([&] { return router().location() == grades; }))
            router().go(grades);
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == grades; }));
    }
};

TEST_F(GridLastRowsTest, AfterTheFirstActivitiesTheLastStudentAndTheAverageCanBeReached) {
    router().go(location::group(groupId, GroupTab::grades));
    ASSERT_TRUE(waitShown(QStringLiteral("gradebook-info-strip")));
    addActivity(QStringLiteral("Dictat"));
    addActivity(QStringLiteral("Exposicio oral"));

    GradebookTable* table = nullptr;
    // The pointer is looked up again on each poll, since the table is shown only after activities
    // exist. Two activities give 4 columns, so two of the columns are not activities. The strip
    // must have gone too, or the heights would be read from a passing layout.
    ASSERT_TRUE(test::pumpUntil([&] {
        table = shown<GradebookTable>(QStringLiteral("gradebook-table"));
        return table && table->model()->studentCount() == 12 && table->model()->columnCount() == 4 &&
               !shown(QStringLiteral("gradebook-info-strip"));
    }));
    // Qt posts layout requests as events, so these are delivered before any rectangle is read.
    test::deliverPosted();
    QTableView* cells = table->cellsView();
    // The averages row follows the students, so its index equals their count: 12, with the last
    // student at 11.
    const int averages = table->model()->studentCount();
    // A row counts as in view only if its whole cell lies inside the viewport; a cut cell fails.
    // Column 1 stands for the row, and the validity check turns down the empty rectangle that Qt
    // gives for a hidden cell.
    const auto inView = [&](int row) {
        const QRect r = cells->visualRect(table->model()->index(row, 1));
        return r.isValid() && cells->viewport()->rect().contains(r);
    };
    // The rows do not all fit: the grid scrolls, and at its end the averages row is whole in view.
    ASSERT_GT(cells->verticalScrollBar()->maximum(), 0);
    cells->verticalScrollBar()->setValue(cells->verticalScrollBar()->maximum());
    test::deliverPosted();
    EXPECT_TRUE(inView(averages)) << "the averages row stays under the bottom strip";
    EXPECT_TRUE(inView(averages - 1)) << "the last student stays under the bottom strip";

    // From the keyboard: Ctrl+Home, then Ctrl+End and PageDown bring the last rows into view.
    cells->setFocus();
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(inView(0));
    key(Qt::Key_End, Qt::ControlModifier);
    // Either the last student (11) or the averages row (12) may take the focus; whichever it is
    // must be whole in view.
    EXPECT_GE(cells->currentIndex().row(), averages - 1);
    EXPECT_TRUE(inView(cells->currentIndex().row())) << "the focused cell is hidden";
    // Back to the top, so that PageDown has the full way to go. Six presses must pass at least 11
    // rows, which two rows a press already does.
    key(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 6; ++i)
        key(Qt::Key_PageDown);
    EXPECT_GE(cells->currentIndex().row(), averages - 1);
    EXPECT_TRUE(inView(cells->currentIndex().row())) << "the focused cell is hidden";
    // The name and final columns follow the cells to the end.
    for (QTableView* side : root->findChildren<QTableView*>()) {
        // The search covers the whole window, so only visible tables with the same parent as the
        // cells are compared.
        if (side != cells && side->isVisible() && side->parentWidget() == cells->parentWidget()) {
            EXPECT_EQ(side->verticalScrollBar()->value(), cells->verticalScrollBar()->value())
                << side->objectName().toStdString();
        }
    }
}

// In the smallest window, with more activities than fit across, the grid scrolled to its end shows
// its last rows whole in all three columns, clear above the floating "Nova activitat".
TEST_F(GridLastRowsTest, AtTheSmallestWindowTheLastRowsScrollClearOfTheButton) {
    // Three activities in each of the two blocks make six, and with the two other columns the grid
    // has 8, the count awaited below.
    test::await(f.db().transaction([this](Db& db) {
        const qint64 term = test::grades::todayTerm(db);
        for (const GradeCategory& block : GradebookRepository::getCategories(db, groupId, term))
            for (int i = 0; i < 3; ++i)
                GradebookRepository::addActivity(db, block.id,
                                                 QStringLiteral("%1 %2").arg(block.name).arg(i + 1),
                                                 QStringLiteral("2026-10-1%1").arg(i), 10, 1,
                                                 ActivityType::numeric, std::nullopt, QString());
    }));
    // Resized before the tab opens, so the grid is first laid out at the small size.
    root->resize(400, 560);
    router().go(location::group(groupId, GroupTab::grades));
    GradebookTable* table = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        table = shown<GradebookTable>(QStringLiteral("gradebook-table"));
        return table && table->model()->studentCount() == 12 && table->model()->columnCount() == 8;
    }));
    auto* button = waitShown(QStringLiteral("gradebook-new-activity-%1").arg(groupId));
    ASSERT_NE(button, nullptr);
    test::deliverPosted();
    // The button's rectangle in the window's coordinates, the same ones the cells are mapped to
    // below; rectangles local to different widgets could not be compared.
    const QRect fab(button->mapTo(root.get(), QPoint()), button->size());
    QScrollBar* cellsBar = table->cellsView()->verticalScrollBar();
    // If all columns fitted across, the case this test is for would not arise.
    ASSERT_GT(table->cellsView()->horizontalScrollBar()->maximum(), 0) << "the cells do not scroll sideways";
    cellsBar->setValue(cellsBar->maximum());
    test::deliverPosted();
    const int last = table->model()->studentCount();
    // Every visible table in the grid is checked, and the scroll bar values must match or a
    // student's name would stand beside another's marks.
    for (QTableView* view : table->findChildren<QTableView*>()) {
        if (!view->isVisible())
            continue;
        SCOPED_TRACE(view->objectName().toStdString());
        EXPECT_EQ(view->verticalScrollBar()->value(), cellsBar->value()) << "the rows of the views part";
        for (const int row : {last - 1, last}) {
            int inView = 0;
            for (int column = 0; column < table->model()->columnCount(); ++column) {
                const QRect cell = view->visualRect(table->model()->index(row, column));
                // Each view is asked for all the model's columns, so those it hides or has
                // scrolled out sideways are passed over.
                if (view->isColumnHidden(column) || !cell.isValid() ||
                    !view->viewport()->rect().intersects(cell))
                    continue;
                ++inView;
                // Only the part inside the viewport can lie under the button. Its width may be cut
                // by sideways scrolling, but its height may not: 30 seen of a cell 40 high fails
                // below.
                const QRect seen = cell.intersected(view->viewport()->rect());
                const QRect onScreen(view->viewport()->mapTo(root.get(), seen.topLeft()), seen.size());
                EXPECT_FALSE(onScreen.intersects(fab))
                    << "row " << row << ", column " << column << ": " << testing::PrintToString(onScreen)
                    << " under the button";
                // Whole in height: not cut by the bottom of its view.
                EXPECT_EQ(seen.height(), cell.height()) << "row " << row << ", column " << column;
            }
            // Without this count, a row with every cell passed over would succeed with nothing
            // checked.
            EXPECT_GT(inView, 0) << "row " << row << " is out of view";
        }
    }
}

} // namespace
} // namespace brevalo
