// Where the focus lands as the teacher moves through the program by keyboard alone: a page opens on
// its first useful control, a page shown again goes back to the control that opened what covered
// it, lists move by the arrows, and the keys that save forms save.
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/rubrics_repository.h"
#include "features/grades/gradebook_tab.h"
#include "features/grades/grid_view.h"
#include "features/points/points_tab.h"
#include "features/points/points_tab_views.h"
#include "features/students/bulk_add_sheet.h"
#include "support/demo_day.h"
#include "support/menu_walk.h"
#include "support/screenshots.h"
#include "ui/dialog_host.h"
#include "ui/error_reporting.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

using test::DemoDayByKeyboard;
using test::tabTo;

// Drives the app by key events and polls with pumpUntil() until the location, the focus or the
// database shows the result, because pages, sheets and saves may finish only after the key press
// has returned. Tests reach their page through ctrlTab() or router().go() and find widgets by
// object name, so renaming a widget breaks them. The helpers here decide what counts as a useful
// landing place and find the page of a group tab. The demo group, its students and the window come
// from the base class, and where() puts the actual focus into the failure messages.
class FocusLands : public DemoDayByKeyboard {
protected:
    // The focus is on a control of `page` a key can use: not its back arrow, not a container.
    bool onUsefulControlOf(QWidget* page) {
        QWidget* f = focused();
        // A widget is not its own ancestor, so a focus resting on the bare page fails. The policy
        // test refuses widgets that take the focus only by click or from code, and a scroll area
        // is refused even if it accepts Tab.
        return page != nullptr && f != nullptr && f->isVisible() && f->isEnabled() && page->isAncestorOf(f) &&
               f->objectName() != QStringLiteral("app-bar-back") && (f->focusPolicy() & Qt::TabFocus) != 0 &&
               qobject_cast<QScrollArea*>(f) == nullptr;
    }
    // Polls instead of looking once, since a page may place its focus a little after it becomes
    // the current one.
    bool landsOnUsefulControlOf(QWidget* page) {
        return test::pumpUntil([&] { return onUsefulControlOf(page); });
    }
    // Gives null when the shell has no such slot; onUsefulControlOf() answers null with false, so
    // the test fails with a message and does not crash.
    QWidget* slot(GroupTab tab) {
        return shell->findChild<QWidget*>(QStringLiteral("group-slot-") + groupTabName(tab));
    }
    // Counts the whole table, not one group, so it is only good for comparing a count before with
    // a count after.
    qint64 studentCount() { return number(QStringLiteral("SELECT COUNT(*) FROM students")); }
};

} // namespace

TEST_F(FocusLands, PagesOpenOnTheirFirstUsefulControl) {
    // The group's tabs by their keys.
    for (const GroupTab tab : {GroupTab::grades, GroupTab::attendance, GroupTab::points}) {
        ctrlTab(tab);
        EXPECT_TRUE(landsOnUsefulControlOf(slot(tab)))
            << groupTabName(tab).toStdString() << " opened with the focus on " << where();
    }
    // Pages opened from the group and from home.
    const QList<QString> pages{location::groupImport(groupId), location::rubrics(),
                               location::groupReport(groupId), location::student(groupId, students[0]),
                               location::settings(),           location::settingsBackup()};
    for (const QString& page : pages) {
        // Going back to the group gives each page the same starting point, and the wait keeps the
        // second go() from being sent before the first has arrived.
        router().go(location::group(groupId));
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location::group(groupId); }));
        router().go(page);
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == page; }));
        EXPECT_TRUE(landsOnUsefulControlOf(router().topPage()))
            << page.toStdString() << " opened with the focus on " << where();
    }
    // The PDF preview, opened from the student's page by its floating button.
    router().go(location::student(groupId, students[0]));
    ASSERT_TRUE(
        test::pumpUntil([&] { return router().location() == location::student(groupId, students[0]); }));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("student-detail-pdf"))) << where();
    // The page is remembered by pointer: a change of top page shows that the preview is open, and
    // after Escape the very same page must be on top again, not a new one at the same location.
    QWidget* student = router().topPage();
    key(Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return router().topPage() != student; }));
    EXPECT_TRUE(landsOnUsefulControlOf(router().topPage()))
        << "the preview opened with the focus on " << where();
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] {
        return router().topPage() == student && test::focusName() == QStringLiteral("student-detail-pdf");
    })) << "back from the preview the focus is on "
        << where();
}

TEST_F(FocusLands, ComingBackGoesToTheControlThatOpenedThePage) {
    ctrlTab(GroupTab::grades);
    // Read after the tab switch, so that coming back is measured against the location the form was
    // opened from.
    const QString grades = router().location();
    const QString opener = QStringLiteral("gradebook-new-activity-%1").arg(groupId);
    ASSERT_TRUE(tabTo(root.get(), opener)) << where();
    key(Qt::Key_Return);
    ASSERT_NE(waitShown(QStringLiteral("activity-name")), nullptr);
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return router().location() == grades && test::focusName() == opener; }))
        << "back from the activity form the focus is on " << where();
    // The location and the tab the shell shows are separate state, so both are checked.
    EXPECT_EQ(shell->currentTab(), GroupTab::grades);

    // Alt+Left to home: a control that takes the arrows, never the page itself.
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location::home(); }));
    EXPECT_TRUE(landsOnUsefulControlOf(router().topPage())) << "home shows with the focus on " << where();

    // "Rúbriques" from the tools, and back by Escape to that tile.
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("tool-rubrics"))) << where();
    key(Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location::rubrics(); }));
    EXPECT_TRUE(landsOnUsefulControlOf(router().topPage()))
        << "Rúbriques opened with the focus on " << where();
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] {
        return router().location() == location::home() && test::focusName() == QStringLiteral("tool-rubrics");
    })) << "back from Rúbriques the focus is on "
        << where();
}

TEST_F(FocusLands, HomeToolsCardShortcutsAndTheRailByKeyboard) {
    router().go(location::home());
    auto* tools = waitShown(QStringLiteral("home-tools"));
    ASSERT_NE(tools, nullptr);
    // The tools are one Tab stop; the arrows move by place, Home and End to the ends.
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("tool-rubrics"))) << where();
    // Kept both to compare positions with the tile that Down reaches and to bring the focus back
    // after Tab has left the tools.
    QWidget* first = focused();
    key(Qt::Key_Tab);
    EXPECT_FALSE(focused()->objectName().startsWith(QStringLiteral("tool-"))) << "Tab went on to " << where();
    // The Tab reason makes the tile take the focus as if the key had brought it there.
    first->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Down);
    ASSERT_TRUE(focused()->objectName().startsWith(QStringLiteral("tool-"))) << where();
    // Positions are relative to the parent, so the comparison holds for tiles that share one. Down
    // must reach a lower tile whose left edge is less than half a tile away: with a width of 200,
    // a shift of 99 passes and a neighbouring column 200 away fails.
    EXPECT_GT(focused()->y(), first->y()) << "Down went to " << where();
    EXPECT_LT(std::abs(focused()->x() - first->x()), first->width() / 2) << "Down went to " << where();
    key(Qt::Key_End);
    EXPECT_EQ(test::focusName(), QStringLiteral("tool-backup"));
    key(Qt::Key_Home);
    EXPECT_EQ(test::focusName(), QStringLiteral("tool-rubrics"));

    // The group's card opens its shortcuts by the keys of the group's tabs: "Punts", then "Notes".
    for (const GroupTab tab : {GroupTab::points, GroupTab::grades}) {
        ASSERT_TRUE(tabTo(root.get(), QStringLiteral("group-card-%1").arg(groupId))) << where();
        // The digit follows the value of the enum: 0 gives Ctrl+1, 1 gives Ctrl+2. Reordering
        // GroupTab therefore changes the keys sent here.
        key(Qt::Key_1 + int(tab), Qt::ControlModifier);
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location::group(groupId, tab); }))
            << groupTabName(tab).toStdString() << ": " << router().location().toStdString();
        // Only the first round goes back to home, where the next card is needed. Grades comes last
        // and stays open, so the rail is walked from inside the group.
        if (tab != GroupTab::grades) {
            key(Qt::Key_Escape);
            ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location::home(); }));
        }
    }

    // The rail: Home and End go to its ends, Return opens the destination.
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("nav-grades"))) << where();
    key(Qt::Key_End);
    EXPECT_EQ(test::focusName(), QStringLiteral("nav-students"));
    key(Qt::Key_Home);
    EXPECT_EQ(test::focusName(), QStringLiteral("nav-attendance"));
    key(Qt::Key_Down);
    EXPECT_EQ(test::focusName(), QStringLiteral("nav-grades"));
    key(Qt::Key_Up);
    EXPECT_EQ(test::focusName(), QStringLiteral("nav-attendance"));
}

TEST_F(FocusLands, TheImportPreviewKeepsTheEditedRowAndSavesByKey) {
    // Taken before the import, so the result does not depend on how many students the demo data
    // has.
    const qint64 before = studentCount();
    router().go(location::groupImport(groupId));
    ASSERT_TRUE(waitShown(QStringLiteral("import-show-paste")));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("import-show-paste"))) << where();
    key(Qt::Key_Return);
    // The names are typed into whatever has the focus, so the paste field must have it first.
    ASSERT_TRUE(test::pumpUntil([] { return test::focusName() == QStringLiteral("import-paste-text"); }));
    QTest::keyClicks(focused(), QStringLiteral("Puig i Soler, Anna"));
    for (const QString& line : {QStringLiteral("Vidal Roca, Marc"), QStringLiteral("Sala Pons, Jana"),
                                QStringLiteral("Rius Vila, Pol")}) {
        // Return goes before each further name and not after the last, which makes four lines with
        // no empty one at the end.
        key(Qt::Key_Return);
        QTest::keyClicks(focused(), line);
    }
    // Ctrl+Return in the pasted list goes on with it.
    key(Qt::Key_Return, Qt::ControlModifier);
    auto* list = waitShown<QListView>(QStringLiteral("import-list"));
    ASSERT_NE(list, nullptr) << "Ctrl+Return did not go on with the list";
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("import-list"))) << where();
    // From row 0 two Downs give row 2. A row other than the first is used so that a list falling
    // back to its start after the edit is noticed.
    list->setCurrentIndex(list->model()->index(0, 0));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 2);
    key(Qt::Key_Return);
    auto* first = waitShown<QLineEdit>(QStringLiteral("edit-first"));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return focused() == first; })) << where();
    // With the old first name selected, typing replaces it instead of adding to it.
    first->selectAll();
    QTest::keyClicks(first, QStringLiteral("Julia"));
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("edit-name-dialog")); }));
    // Focus and row are checked together: the list could regain the focus and still have lost its
    // place when the row changed.
    EXPECT_TRUE(test::pumpUntil([&] { return focused() == list && list->currentIndex().row() == 2; }))
        << "after the edit the focus is on " << where() << ", row " << list->currentIndex().row();
    EXPECT_TRUE(list->currentIndex().data().toString().contains(QStringLiteral("Julia")))
        << list->currentIndex().data().toString().toStdString();

    // Ctrl+S imports the ticked rows.
    key(Qt::Key_S, Qt::ControlModifier);
    // Four pasted lines make four new students; the edit changes one row and must neither add nor
    // drop any.
    EXPECT_TRUE(test::pumpUntil([&] { return studentCount() == before + 4; })) << "Ctrl+S imported nothing";
}

TEST_F(FocusLands, ManyStudentsAtOnceAreAddedByCtrlReturn) {
    ctrlTab(GroupTab::students);
    QWidget* tab = shell->tabPage(GroupTab::students);
    ASSERT_NE(tab, nullptr);
    // Shared with the detached coroutine, which may still be running if an assertion ends the test
    // early; locals on the stack would be gone by the time it writes to them.
    auto choice = std::make_shared<std::optional<BulkAddChoice>>();
    auto closed = std::make_shared<bool>(false);
    // Everything is passed as a parameter because a coroutine copies its parameters into its own
    // frame, while captures would live in this temporary lambda and die with it at the first
    // suspension. The result is stored before the flag, so a true flag means that the choice can
    // be read.
    runDetached([](QWidget* context, std::shared_ptr<std::optional<BulkAddChoice>> out,
                   std::shared_ptr<bool> done) -> QCoro::Task<void> {
        *out = co_await BulkAddSheet::show(context);
        *done = true;
    }(tab, choice, closed));
    auto* sheet = waitShown(QStringLiteral("bulk-add-sheet"));
    ASSERT_NE(sheet, nullptr);
    auto* text = sheet->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    text->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(text, QStringLiteral("Puig Soler, Anna"));
    key(Qt::Key_Return);
    QTest::keyClicks(text, QStringLiteral("Vidal Roca, Marc"));
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::pumpUntil([&] { return *closed; })) << "Ctrl+Return did not add the students";
    ASSERT_TRUE(choice->has_value());
    // The two stars go through the shared pointer and the optional to the variant, which is why
    // has_value() is checked first. get_if gives null if the sheet was closed with another kind of
    // choice.
    const auto* add = std::get_if<BulkAddStudents>(&**choice);
    ASSERT_NE(add, nullptr);
    // One student for each typed line. The sheet is opened directly here, so its answer is checked
    // and not the database.
    EXPECT_EQ(add->students.size(), 2);
}

TEST_F(FocusLands, CtrlZInTheEmptyMarkFieldUndoesTheLastSave) {
    ctrlTab(GroupTab::grades);
    auto* tab = qobject_cast<GradebookTab*>(shell->tabPage(GroupTab::grades));
    ASSERT_NE(tab, nullptr);
    // The table may not exist yet, or may exist without rows; a current cell can be expected only
    // once there are students.
    ASSERT_TRUE(test::pumpUntil([&] { return tab->table() && tab->table()->model()->studentCount() > 0; }));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("gradebook-cells"))) << where();
    QTableView* cells = tab->table()->cellsView();
    GradebookGridModel* model = tab->table()->model();
    // The test takes the cell on which Tab landed instead of choosing one, then works out its
    // student and activity.
    const QModelIndex at = cells->currentIndex();
    ASSERT_TRUE(at.isValid());
    const qint64 student = model->rowData(at.row()).student.id;
    const GradebookColumn& column = model->gridColumn(at.column());
    // A column need not belong to an activity, and the id below is read through this value.
    ASSERT_TRUE(column.activity);
    // The ids are copied out before anything is saved, so score() keeps asking for the same cell
    // even if the grid reloads.
    const qint64 activity = column.activity->id;
    // Reads the stored mark, not the one on screen. A mark saved as NULL comes back as an empty
    // text, so it can be compared like any other.
    const auto score = [&] {
        return text(
            QStringLiteral("SELECT IFNULL(score, '') FROM grades WHERE student_id = %1 AND activity_id = %2")
                .arg(student)
                .arg(activity));
    };
    const QString was = score();
    key(Qt::Key_Return);
    auto* field = waitShown<QLineEdit>(QStringLiteral("quick-field"));
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, QStringLiteral("3,5"));
    key(Qt::Key_Return);
    // Typed with a decimal comma, the mark is stored with a point.
    ASSERT_TRUE(test::pumpUntil([&] { return score() == QStringLiteral("3.5"); })) << score().toStdString();
    // The field must be empty before Ctrl+Z, because in a line edit that still holds typing the
    // same key undoes the typing.
    ASSERT_TRUE(test::pumpUntil([&] { return field->text().isEmpty(); }));
    field->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Z, Qt::ControlModifier);
    // Compared with the value read at the start, so the test works whether the cell had a mark or
    // was empty.
    EXPECT_TRUE(test::pumpUntil([&] { return score() == was; }))
        << "Ctrl+Z in the empty field left " << score().toStdString();
    key(Qt::Key_Escape);
}

TEST_F(FocusLands, TabIntoTheThemeChoiceLandsOnTheChosenOne) {
    router().go(location::settings());
    auto* dark = waitShown<QRadioButton>(QStringLiteral("settings-theme-dark"));
    ASSERT_NE(dark, nullptr);
    // Only the start of the name is given, since the option on which Tab lands depends on the
    // theme in force.
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("settings-theme-"), true)) << where();
    // The arrows choose.
    for (int i = 0; i < 3 && !dark->isChecked(); ++i)
        key(Qt::Key_Down);
    // The loop stops as soon as the dark option is checked, so the test does not rely on which one
    // was chosen at first.
    ASSERT_TRUE(test::pumpUntil([&] { return dark->isChecked(); }));
    // The page laid out again in the dark theme still shows the chosen one.
    EXPECT_TRUE(test::pumpUntil([&] {
        // The visible region leaves out what the scroll area cuts off: a button 40 high with 10
        // scrolled away shows 30, and the check fails.
        return test::focusName() == QStringLiteral("settings-theme-dark") &&
               dark->visibleRegion().boundingRect().height() == dark->height();
    })) << "after choosing \"Fosc\" the focus is on "
        << where();
    if (const QString folder = test::screenshotFolder(); !folder.isEmpty())
        test::saveScreenshot(root.get(), folder, QStringLiteral("focus-settings-dark"));
    // Out of the choice backwards, and in again.
    for (int i = 0; i < 5 && test::focusName().startsWith(QStringLiteral("settings-theme-")); ++i)
        key(Qt::Key_Backtab);
    // The focus must really be outside the choice, or the Tab below would not be an entry into it.
    ASSERT_FALSE(test::focusName().startsWith(QStringLiteral("settings-theme-")));
    key(Qt::Key_Tab);
    EXPECT_EQ(test::focusName(), QStringLiteral("settings-theme-dark"));
    EXPECT_TRUE(test::pumpUntil([&] {
        return dark->visibleRegion().boundingRect().height() == dark->height();
    })) << "the chosen theme is not in view";
}

TEST_F(FocusLands, TheNewRubricChoicesMoveByUpAndDown) {
    router().go(location::rubrics());
    ASSERT_NE(waitShown(QStringLiteral("rubrics-new")), nullptr);
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("rubrics-new"))) << where();
    key(Qt::Key_Return);
    ASSERT_NE(waitShown(QStringLiteral("new-rubric-sheet")), nullptr);
    // No Tab is sent here: the sheet has to put the focus on the blank rubric by itself when it
    // opens.
    ASSERT_TRUE(test::pumpUntil([] { return test::focusName() == QStringLiteral("new-rubric-blank"); }))
        << where();
    // The blank rubric comes first and the templates follow, numbered from 0, so Down from it
    // reaches template 0.
    key(Qt::Key_Down);
    EXPECT_EQ(test::focusName(), QStringLiteral("new-rubric-template-0"));
    key(Qt::Key_Down);
    EXPECT_EQ(test::focusName(), QStringLiteral("new-rubric-template-1"));
    key(Qt::Key_Up);
    EXPECT_EQ(test::focusName(), QStringLiteral("new-rubric-template-0"));
    // The list is one Tab stop: Tab leaves it.
    key(Qt::Key_Tab);
    // Template 0 had the focus before Tab, so a step to template 1 would still match this prefix
    // and fail.
    EXPECT_FALSE(test::focusName().startsWith(QStringLiteral("new-rubric-t"))) << where();
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("new-rubric-sheet")); }));
}

TEST_F(FocusLands, AddingManyStudentsLandsOnTheFirstNewOne) {
    ctrlTab(GroupTab::students);
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("students-menu"))) << where();
    // walkMenu() gets the action that opens the menu and the keys to send into it. The text of the
    // triggered entry then proves that Down and Return met the intended one.
    const test::MenuWalk walk = test::walkMenu([&] { key(Qt::Key_Return); }, {Qt::Key_Down, Qt::Key_Return});
    ASSERT_EQ(walk.triggered, QStringLiteral("Afegeix-ne diversos"));
    auto* sheet = waitShown(QStringLiteral("bulk-add-sheet"));
    ASSERT_NE(sheet, nullptr);
    auto* text = sheet->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return focused() == text; })) << where();
    // The names are typed against the alphabet, Zubiri before Abadal, so landing on Ariadna shows
    // that "first" goes by the list and not by the order of typing.
    QTest::keyClicks(text, QStringLiteral("Zubiri Mas, Pere"));
    key(Qt::Key_Return);
    QTest::keyClicks(text, QStringLiteral("Abadal Bosch, Ariadna"));
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("bulk-add-sheet")); }));
    qint64 added = -1;
    ASSERT_TRUE(test::pumpUntil([&] {
        // The assignment inside the condition keeps the id for the row name below. The demo data
        // must have no other Ariadna, or the wait could end with the wrong student.
        return (added = number(QStringLiteral("SELECT id FROM students WHERE first_name = 'Ariadna'"))) > 0;
    }));
    // On the new student first in the list, which the snack speaks of.
    EXPECT_TRUE(test::pumpUntil([&] {
        return test::focusName() == QStringLiteral("student-row-%1").arg(added);
    })) << "after adding the focus is on "
        << where();
    // The ring is checked apart from the focus, because a focused row without it would leave a
    // keyboard user lost.
    EXPECT_TRUE(test::pumpUntil([&] { return ringOnFocus(); }));
}

TEST_F(FocusLands, ShiftTabFromARowsMenuStaysOnThatRow) {
    // Sets up an activity marked by a rubric with two levels and one criterion. The group id is
    // captured by value, so the job needs nothing from the fixture while it runs.
    const qint64 activity = test::await(f.db().run([g = groupId](Db& db) {
        const qint64 rubric =
            RubricsRepository::createRubric(db, QStringLiteral("Exposició"), QString(),
                                            {{QStringLiteral("Inicial"), 2.5}, {QStringLiteral("Bé"), 10}},
                                            {{QString(), QStringLiteral("Veu"), 1}});
        // The demo group must have a category; taking the one with the lowest id makes the choice
        // repeatable.
        auto st =
            db.prepare(QStringLiteral("SELECT id FROM categories WHERE group_id = ? ORDER BY id LIMIT 1"));
        st.bind(1, static_cast<int64_t>(g));
        st.executeStep();
        return GradebookRepository::addActivity(db, st.getColumn(0).getInt64(), QStringLiteral("Exposició"),
                                                QStringLiteral("2026-11-16"), 10, 1, ActivityType::rubric,
                                                rubric, QString());
    }));
    router().go(location::activity(groupId, activity));
    // Waits for the row of another student than the first in the demo list, so that Down has
    // somewhere to go.
    ASSERT_NE(waitShown(QStringLiteral("rubric-%1").arg(students[1])), nullptr);
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("rubric-"), true)) << where();
    key(Qt::Key_Down);
    // The name is read from the focus, so the test need not know in which order the page lists the
    // students.
    const QString second = test::focusName();
    ASSERT_TRUE(second.startsWith(QStringLiteral("rubric-"))) << where();
    // "No presentat" from the row's menu leaves the focus on its "⋮".
    const test::MenuWalk walk = test::walkMenu([&] { key(Qt::Key_Menu); }, {Qt::Key_Down, Qt::Key_Return});
    ASSERT_EQ(walk.triggered, QStringLiteral("No presentat"));
    // Looked up by name after the menu action, in case the page has rebuilt its rows.
    auto* row = shown(second);
    ASSERT_NE(row, nullptr);
    auto* more = row->findChild<QToolButton*>(QStringLiteral("grade-row-menu"));
    ASSERT_NE(more, nullptr);
    // Makes sure that Shift+Tab starts from the menu button, with the reason Qt gives when a popup
    // hands the focus back.
    if (focused() != more)
        more->setFocus(Qt::PopupFocusReason);
    key(Qt::Key_Backtab);
    EXPECT_EQ(test::focusName(), second) << "Shift+Tab from the row's menu went to " << where();
}

TEST_F(FocusLands, TotsPresentsHandsTheFocusOnWhenItDisablesItself) {
    // Today's register not taken yet.
    test::await(f.db().run([today = f.scope->today().value()](Db& db) {
        db.exec(QStringLiteral("DELETE FROM attendance_records WHERE day = '%1'").arg(today));
    }));
    ctrlTab(GroupTab::attendance);
    auto* all = waitShown<QPushButton>(QStringLiteral("attendance-mark-all"));
    ASSERT_NE(all, nullptr);
    // Tab skips a disabled button, so tabTo() could not reach it any earlier.
    ASSERT_TRUE(test::pumpUntil([&] { return all->isEnabled(); }));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("attendance-mark-all"))) << where();
    key(Qt::Key_Return);
    // Qt does not leave the focus on a widget that becomes disabled, so from here on it has to be
    // somewhere else.
    ASSERT_TRUE(test::pumpUntil([&] { return !all->isEnabled(); }));
    // On a control of the tab the keys work on, with its ring; never the page itself.
    EXPECT_TRUE(test::pumpUntil([&] {
        return onUsefulControlOf(slot(GroupTab::attendance)) && ringOnFocus();
    })) << "after \"Tots presents\" the focus is on "
        << where();
}

// Every control Tab reaches on a page is in view and clear of the page's floating button.
TEST_F(FocusLands, AFocusedControlIsInViewAndClearOfTheFloatingButton) {
    // Gives the rectangle in window coordinates, so that widgets with different parents can be
    // compared.
    const auto rectIn = [](QWidget* w, QWidget* window) {
        return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    };
    // Returns an empty text when the control is fine, otherwise a description for the failure
    // message. The enclosing scroll areas are checked first, then the floating buttons.
    const auto problem = [&](QWidget* w) -> QString {
        QWidget* window = w->window();
        const QRect at = rectIn(w, window);
        // Climbs through all the parents, so nested scroll areas each count. The whole control
        // must fit: in a viewport from 100 to 700, one at 680 with a height of 40 ends at 720 and
        // is reported.
        for (QWidget* a = w->parentWidget(); a != nullptr && a != window; a = a->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(a);
                scroll != nullptr && !rectIn(scroll->viewport(), window).contains(at)) {
                const QRect v = rectIn(scroll->viewport(), window);
                return QStringLiteral("out of view %1,%2 %3x%4 in %5,%6 %7x%8 of %9")
                           .arg(at.x())
                           .arg(at.y())
                           .arg(at.width())
                           .arg(at.height())
                           .arg(v.x())
                           .arg(v.y())
                           .arg(v.width())
                           .arg(v.height())
                           .arg(scroll->objectName()) +
                       QStringLiteral(" scrolled %1 of %2")
                           .arg(scroll->verticalScrollBar()->value())
                           .arg(scroll->verticalScrollBar()->maximum());
            }
        // A widget without the "fab" property reads as false and is passed over. The focused
        // button itself and a button that contains the control are left out, and an overlap of a
        // single pixel is enough to report.
        for (QWidget* other : window->findChildren<QWidget*>())
            if (other->property("fab").toBool() && other->isVisible() && other != w &&
                !other->isAncestorOf(w) && rectIn(other, window).intersects(at))
                return QStringLiteral("under ") + other->objectName();
        return {};
    };
    for (const QString& page : {location::student(groupId, students[0]), location::settings()}) {
        router().go(page);
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == page; }));
        ASSERT_TRUE(landsOnUsefulControlOf(router().topPage())) << where();
        // Lets pending database work end first, so that a late load is less likely to replace the
        // control the walk starts from.
        test::drain(f.db());
        QWidget* start = focused();
        for (int i = 0; i < 120; ++i) {
            key(Qt::Key_Tab);
            // Being back at the first control means that the whole Tab circle has been seen; the
            // limit of 120 ends the walk if that control never returns.
            if (focused() == start)
                break;
            // problem() uses the widget without testing it for null, so this check has to come
            // first.
            ASSERT_NE(focused(), nullptr);
            // The page may move the content as it settles: the check waits for it.
            QString why;
            // The focus is examined anew on each poll and the last reason is kept for the message.
            // A failure does not stop the walk, so one run reports all the controls it finds
            // hidden.
            EXPECT_TRUE(test::pumpUntil([&] { return (why = problem(focused())).isEmpty(); }, 2000))
                << page.toStdString() << ": " << where() << " is " << why.toStdString();
            if (const QString folder = test::screenshotFolder();
                !folder.isEmpty() && test::focusName() == QStringLiteral("report-comment"))
                test::saveScreenshot(root.get(), folder, QStringLiteral("focus-student-comment-light"));
        }
    }
}

TEST_F(FocusLands, TheGridsRingStaysInsideTheTable) {
    ctrlTab(GroupTab::grades);
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("gradebook-cells"))) << where();
    QWidget* cells = focused();
    ASSERT_TRUE(test::pumpUntil([&] { return ringOnFocus(); }));
    // Fetched only after the ring is known to be on the focus, so it exists and its geometry
    // belongs to the table.
    auto* ring = root->findChild<FocusRing*>(QStringLiteral("focus-ring"));
    if (const QString folder = test::screenshotFolder(); !folder.isEmpty())
        test::saveScreenshot(root.get(), folder, QStringLiteral("focus-grid-light"));
    // The table is mapped to the window, while the ring's geometry is relative to its own parent.
    // The two compare only as long as that parent shares the window's origin.
    const QRect table(cells->mapTo(root.get(), QPoint(0, 0)), cells->size());
    EXPECT_TRUE(table.contains(ring->geometry()))
        << "ring " << ring->geometry().x() << "," << ring->geometry().y() << " " << ring->geometry().width()
        << "x" << ring->geometry().height() << " around a table at " << table.x() << "," << table.y() << " "
        << table.width() << "x" << table.height();
}

TEST_F(FocusLands, TabGoesFromTheReasonChipsToTheFirstCard) {
    ctrlTab(GroupTab::points);
    auto* points = qobject_cast<PointsTab*>(shell->tabPage(GroupTab::points));
    ASSERT_NE(points, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("points-student-%1").arg(students[0])); }));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("points-reason-"), true)) << where();
    key(Qt::Key_Tab);
    // Visible info cards may take the Tab stop after the chips. Then any useful control of the tab
    // will do; without them the next stop must be a student's card.
    bool infoShown = false;
    for (InfoCard* info : points->infoCards())
        infoShown = infoShown || info->isVisible();
    EXPECT_TRUE(onUsefulControlOf(slot(GroupTab::points))) << "Tab from the chips went to " << where();
    if (!infoShown) {
        EXPECT_TRUE(test::focusName().startsWith(QStringLiteral("points-student-")))
            << "Tab from the chips went to " << where();
    }
}

// Back from a page opened from a group's tab, the focus is on the control that opened it, on the
// same tab: never the rail.
TEST_F(FocusLands, BackToTheGroupGoesToTheOpenerOnItsTab) {
    struct Case {
        GroupTab tab;
        QString opener;
        bool byMenu; // the opener's first menu entry opens the page
    };
    const QList<Case> cases{
        {GroupTab::grades, QStringLiteral("gradebook-menu"), true},
        {GroupTab::students, QStringLiteral("student-row-%1").arg(students[0]), false},
        {GroupTab::students, QStringLiteral("students-add"), false},
        {GroupTab::points, QStringLiteral("points-student-%1").arg(students[0]), false},
    };
    for (const Case& c : cases) {
        // Names the opener in every failure of this round, since all the cases share the same
        // lines.
        SCOPED_TRACE(c.opener.toStdString());
        ctrlTab(c.tab);
        // Read after the tab switch, and needed twice: to see that a page has opened and to see
        // that Escape has come back.
        const QString here = router().location();
        ASSERT_TRUE(waitShown(c.opener));
        ASSERT_TRUE(tabTo(root.get(), c.opener)) << where();
        if (c.byMenu)
            test::walkMenu([&] { key(Qt::Key_Return); }, {Qt::Key_Down, Qt::Key_Return});
        else
            key(Qt::Key_Return);
        // A student's card on the points tab opens a sheet over the same page, so the location
        // does not change and the sheet itself has to be awaited.
        const bool sheet = c.tab == GroupTab::points;
        if (sheet)
            ASSERT_TRUE(test::pumpUntil([&] { return openSheetIn(root.get()) != nullptr; }));
        else
            ASSERT_TRUE(test::pumpUntil([&] { return router().location() != here; }));
        key(Qt::Key_Escape);
        // For the sheet the location was right all along, so there the name of the focused control
        // decides.
        EXPECT_TRUE(test::pumpUntil([&] {
            return router().location() == here && test::focusName() == c.opener;
        })) << "back the focus is on "
            << where();
        EXPECT_EQ(shell->currentTab(), c.tab);
    }
}
