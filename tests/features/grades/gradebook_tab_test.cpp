/*
 * Drives the gradebook tab, and the quick grade sheet opened from it, with keys, clicks and menu
 * actions, then checks both what the widgets show and what the database holds. Saves and the
 * refreshes they cause arrive later than the input, so steps wait with pumpUntil for a visible
 * result, and drain(db) comes before checks that nothing further happened. In the grid's model row
 * n is student n, the row after the last student holds the averages, and column 0 is the name, so
 * the first activity is column 1. Three tests block the database with a semaphore to fix the order
 * in which typing and writing happen.
 */
#include "features/grades/gradebook_tab.h"

#include "base/text.h"
#include "features/grades/grade_list.h"
#include "features/grades/grid_header.h"
#include "features/grades/grid_model.h"
#include "features/grades/grid_view.h"
#include "features/grades/quick_grade_sheet.h"
#include "grades_test_support.h"
#include "support/input.h"
#include "support/qstring_printer.h"
#include "ui/theme.h"
#include "ui/widgets/wrapped_label.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace brevalo;
using namespace brevalo::test;
using namespace brevalo::test::grades;

namespace {

struct GradebookTabTest : ScreenTest {

    // Returns as soon as the tab is in the window, before its data has to be there; tests that
    // read the table, the list or the body state wait for them first.
    GradebookTab* open(qint64 groupId) {
        auto* tab = new GradebookTab(scope, groupId);
        host.put(tab);
        return tab;
    }
    // Finds the entry by object name, so the visible text can change freely. FAIL ends only this
    // helper: the failure is recorded, but the calling test runs on to its next wait.
    void trigger(GradebookTab* tab, const QString& name) {
        for (QAction* action : tab->menu()->actions())
            if (action->objectName() == name) {
                // The return that follows is what keeps a found entry from reaching the FAIL below
                // the loop.
                action->trigger();
                return;
            }
        FAIL() << "no menu entry " << name.toStdString();
    }
    bool menuHas(GradebookTab* tab, const QString& name) {
        // The signal is sent by hand so that whatever the tab prepares when its menu opens is done
        // without popping up a real menu. Only presence in the action list counts: an entry merely
        // made invisible would still be found.
        Q_EMIT tab->menu()->aboutToShow();
        for (QAction* action : tab->menu()->actions())
            if (action->objectName() == name)
                return true;
        return false;
    }
};

} // namespace

TEST_F(GradebookTabTest, EmptyStatesLeadTheWay) {
    const qint64 group = seed::group(db, QStringLiteral("Sol"));
    // The tab must find no term at all, so the ones in the database are removed before it opens.
    await(db.transaction([](Db& s) { s.exec(QStringLiteral("DELETE FROM terms")); }));
    auto* tab = open(group);
    ASSERT_TRUE(pumpUntil([&] { return tab->bodyState() == "noTerm"; })) << tab->bodyState().toStdString();
    EXPECT_FALSE(tab->newActivityButton()->isVisible());

    // The term is added while the tab is open: the same tab has to move from "noTerm" to
    // "noBlocks" by itself, without being opened again.
    seed::term(db, QStringLiteral("1r trimestre"), QStringLiteral("2026-09-01"),
               QStringLiteral("2026-12-22"));
    ASSERT_TRUE(pumpUntil([&] { return tab->bodyState() == "noBlocks"; })) << tab->bodyState().toStdString();
    EXPECT_FALSE(tab->newActivityButton()->isVisible());
}

TEST_F(GradebookTabTest, StripsWarnAboutTheFormula) {
    // 60 + 30 and no activity: both strips, the warning first.
    const Class c = makeClass(db, 2, 0, 30);
    auto* tab = open(c.group);
    ASSERT_TRUE(pumpUntil([&] { return tab->bodyState() == "content" && tab->strips().size() == 2; }));
    const auto strips = tab->strips();
    EXPECT_TRUE(strips[0]->isWarning());
    // The space before the percent sign is a no-break one, which keeps number and sign on one
    // line; an ordinary space here would make the comparison fail.
    EXPECT_EQ(strips[0]->title(), QStringLiteral("La fórmula suma 90\u00A0%"));
    EXPECT_FALSE(strips[1]->isWarning());
    EXPECT_TRUE(tab->newActivityButton()->isVisible());
}

TEST_F(GradebookTabTest, AGradeRepaintsOneRowAndBlockColumnsRebuildAll) {
    const Class c = makeClass(db, 4, 2);
    auto* tab = open(c.group);
    ASSERT_TRUE(
        pumpUntil([&] { return tab->table() != nullptr && tab->table()->model()->studentCount() == 4; }));
    GradebookGridModel* model = tab->table()->model();
    EXPECT_EQ(model->columnCount(), 4); // name, two activities, final
    EXPECT_TRUE(tab->strips().isEmpty());

    // Only the student's row and the averages row are announced.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    // A dataChanged signal covers a range of rows, so each range is spread into single rows; the
    // set makes repeated signals for one row harmless.
    QSet<int> changedRows;
    QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int r = from.row(); r <= to.row(); ++r)
                             changedRows.insert(r);
                     });
    setScore(db, c.activities[0], c.students[2], 7.5);
    ASSERT_TRUE(pumpUntil([&] { return model->cellText(2, 1) == "7,5"; }));
    // Waits for the pending database work, so that a late reset or a further row would still be
    // counted by the checks below.
    drain(db);
    EXPECT_EQ(resets.count(), 0);
    // With four students, rows 0 to 3 are theirs and row 4 is the averages: the mark of student 2
    // touches rows 2 and 4.
    EXPECT_EQ(changedRows, (QSet<int>{2, 4}));
    EXPECT_EQ(model->data(model->index(2, 1), GradebookGridModel::CellKeyRole).toString(),
              GradebookGridModel::cellKey(c.students[2], c.activities[0]));
    // One mark in the whole column, so the mean is 7,5 / 1, the mark itself.
    EXPECT_EQ(model->cellText(4, 1), "7,5"); // the group's average

    // A comment alone changes no score: the row still shows it, and only that row is announced.
    changedRows.clear();
    await(db.transaction([&](Db& s) {
        s.exec(
            QStringLiteral("UPDATE grades SET comment = 'Molt bé' WHERE activity_id = %1 AND student_id = %2")
                .arg(c.activities[0])
                .arg(c.students[2]));
    }));
    // The row's cells leave out the name, so cell 0 is the model's column 1. std::get throws if
    // that cell is not an activity's mark, which would also catch a change in the order of
    // columns.
    auto commented = [&] { return std::get<GradeCellView>(model->rowData(2).cells.at(0)).hasComment; };
    ASSERT_TRUE(pumpUntil(commented));
    drain(db);
    EXPECT_EQ(changedRows, (QSet<int>{2}));

    trigger(tab, QStringLiteral("gradebook-menu-blocks"));
    // The two block grades join the four columns: name, two activities, two blocks and final make
    // 6.
    ASSERT_TRUE(pumpUntil([&] { return tab->table()->model()->columnCount() == 6; }));
    EXPECT_TRUE(tab->table()->model()->lastWasReset());

    // The list hides "Mostra els blocs" and keeps the choice for when the grid comes back.
    trigger(tab, QStringLiteral("gradebook-menu-view"));
    ASSERT_TRUE(pumpUntil([&] { return tab->list() != nullptr && tab->list()->cards().size() == 4; }));
    EXPECT_FALSE(menuHas(tab, QStringLiteral("gradebook-menu-blocks")));
    // The only mark belongs to student 2, so the first card has a dash for both blocks.
    EXPECT_EQ(tab->list()->cards()[0]->chipTexts(), (QStringList{"Exàmens \u2014", "Treballs \u2014"}));
    trigger(tab, QStringLiteral("gradebook-menu-view"));
    ASSERT_TRUE(pumpUntil([&] { return tab->table() != nullptr; }));
    EXPECT_EQ(tab->table()->model()->columnCount(), 6);
    // The view choice is the app's, not the tab's.
    EXPECT_TRUE(scope.local<GradebookViewNotifier>().state().showCategories);
}

// In the list a long name keeps to two lines, cut with an ellipsis; a short one shows whole.
TEST_F(GradebookTabTest, ListNamesKeepToTwoLines) {
    const Class c = makeClass(db, 2, 1);
    const QString longLast = QStringLiteral("Albareda i Castellví de la Riera de Montserrat i Puigdomènech");
    await(db.transaction([&](Db& s) {
        auto st = s.prepare("UPDATE students SET first_name = ?, last_name = ? WHERE id = ?");
        st.bind(1, std::string("Maria Antònia"));
        st.bind(2, longLast.toStdString());
        st.bind(3, static_cast<int64_t>(c.students[0]));
        st.exec();
        s.declareWritten({QStringLiteral("students")});
    }));
    // Narrow, and set before the tab opens, so that the long name cannot fit on two lines of a
    // card.
    host.window->resize(400, 760);
    auto* tab = open(c.group);
    trigger(tab, QStringLiteral("gradebook-menu-view"));
    ASSERT_TRUE(pumpUntil([&] { return tab->list() != nullptr && tab->list()->cards().size() == 2; }));
    TwoLineLabel* longName = nullptr;
    TwoLineLabel* shortName = nullptr;
    // Labels are told apart by the full text, because the shown text of the long one is already
    // cut. The conditional picks which pointer receives the label; with two cards each pointer
    // gets one.
    for (TwoLineLabel* name : tab->list()->findChildren<TwoLineLabel*>(QStringLiteral("gradebook-card-name")))
        (name->fullText().contains(longLast) ? longName : shortName) = name;
    ASSERT_NE(longName, nullptr);
    ASSERT_NE(shortName, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return longName->text().endsWith(QChar(u'…')); }));
    // Together with the next check this means exactly two lines: with a line spacing of 20, the
    // height has to be above 20 and at most 42, the 2 being slack for rounding.
    EXPECT_LE(longName->height(), 2 * longName->fontMetrics().lineSpacing() + 2);
    EXPECT_GT(longName->height(), longName->fontMetrics().lineSpacing());
    EXPECT_EQ(shortName->text(), shortName->fullText());
}

namespace {

// Every name a screen reader finds under `root`, with its role, depth first.
void collectAccessibleNames(QAccessibleInterface* root, QList<std::pair<QString, QAccessible::Role>>& out,
                            int depth = 0) {
    // A child may be null or no longer valid, and this check covers it for the recursive calls
    // too. The depth limit ends the walk even if the tree should lead back into itself.
    if (root == nullptr || !root->isValid() || depth > 40)
        return;
    out.append({root->text(QAccessible::Name), root->role()});
    for (int i = 0; i < root->childCount(); ++i)
        collectAccessibleNames(root->child(i), out, depth + 1);
}

} // namespace

TEST_F(GradebookTabTest, AScreenReaderHearsEachColumnHeaderAndTheAveragesRowAsWhatTheyAre) {
    // The second block weighs 20 here and "Actitud" adds 20, which with the first block's 60 makes
    // a formula of 100.
    const Class c = makeClass(db, 2, 2, 20);
    await(db.transaction([&](Db& s) {
        GradebookRepository::addCategory(s, c.group, c.term, QStringLiteral("Actitud"), 20,
                                         CategoryKind::dailyPoints);
    }));
    auto* tab = open(c.group);
    ASSERT_TRUE(
        pumpUntil([&] { return tab->table() != nullptr && tab->table()->model()->columnCount() == 5; }));
    trigger(tab, QStringLiteral("gradebook-menu-blocks"));
    // The two activity blocks each add a column, 5 + 2 = 7. "Actitud" adds none, since its points
    // column was already among the five.
    ASSERT_TRUE(pumpUntil([&] { return tab->table()->model()->columnCount() == 7; }));
    GridColumnHeader* header = tab->table()->columnHeader();
    // The header leaves out the name and the final grade, so its count is 7 - 2 = 5.
    ASSERT_TRUE(pumpUntil([&] { return header->columnCount() == 5; }));

    // Each column of the header is a part of its own, named as it is.
    QAccessibleInterface* headerPart = QAccessible::queryAccessibleInterface(header);
    ASSERT_NE(headerPart, nullptr);
    // Activity columns can be pressed, so they are buttons; block and points columns are plain
    // column headers. The order is the one on screen, with each block's grade after its
    // activities.
    const QList<std::pair<QString, QAccessible::Role>> expected{
        {QStringLiteral("Prova 1"), QAccessible::Button},
        {QStringLiteral("Nota del bloc: Exàmens"), QAccessible::ColumnHeader},
        {QStringLiteral("Prova 2"), QAccessible::Button},
        {QStringLiteral("Nota del bloc: Treballs"), QAccessible::ColumnHeader},
        {QStringLiteral("Actitud: punts"), QAccessible::ColumnHeader},
    };
    ASSERT_EQ(headerPart->childCount(), int(expected.size()));
    for (int i = 0; i < headerPart->childCount(); ++i) {
        QAccessibleInterface* column = headerPart->child(i);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->text(QAccessible::Name), expected[i].first);
        EXPECT_EQ(column->role(), expected[i].second) << expected[i].first.toStdString();
        // These compare pointers, so the header has to hand out the same interface object for a
        // column every time. Creating a new one per call would fail here although name and role
        // were right.
        EXPECT_EQ(headerPart->indexOfChild(column), i);
        EXPECT_EQ(column->parent(), headerPart);
        // Where the column is drawn, the screen reader finds it.
        EXPECT_EQ(headerPart->childAt(column->rect().center().x(), column->rect().center().y()), column);
    }

    // Walking down from the window reaches them, and the averages row's points cell reads as the
    // block's mean, not as somebody's points.
    QList<std::pair<QString, QAccessible::Role>> names;
    collectAccessibleNames(QAccessible::queryAccessibleInterface(host.window.get()), names);
    for (const auto& e : expected)
        EXPECT_TRUE(names.contains(e)) << e.first.toStdString();
    GradebookGridModel* model = tab->table()->model();
    // The averages row follows the students, so with two of them its index is 2. The points column
    // is the last but one, 7 - 2 = 5, just before the final grade.
    const int averages = model->studentCount();
    const int points = model->columnCount() - 2;
    const QString shown = model->cellText(averages, points);
    // A dash means nothing when read aloud, so the spoken form of an empty mean is "Sense nota"; a
    // mean that exists is spoken as it is shown.
    const QString meanSpoken = shown == QStringLiteral("—") ? QStringLiteral("Sense nota") : shown;
    EXPECT_EQ(model->accessibleText(averages, points),
              QStringLiteral("Mitjana del grup, Nota del bloc Actitud: ") + meanSpoken);
    bool heard = false;
    // Two things are checked in one pass: no name of the averages row speaks of points, and the
    // exact name of the "Actitud" mean turns up somewhere. The second matters because the first
    // would also hold if the row were missing from the tree.
    for (const auto& [name, role] : names) {
        if (name.startsWith(QStringLiteral("Mitjana del grup")))
            EXPECT_FALSE(name.contains(QStringLiteral("punt"))) << name.toStdString();
        heard = heard || name == QStringLiteral("Mitjana del grup, Nota del bloc Actitud: ") + meanSpoken;
    }
    EXPECT_TRUE(heard);
    // A student's points cell keeps its own words.
    EXPECT_TRUE(model->accessibleText(0, points).startsWith(QStringLiteral("Actitud: ")));
    EXPECT_TRUE(model->accessibleText(0, points).endsWith(QStringLiteral(" punts")));

    // The focused column is the part that has the focus, and it follows the arrows.
    header->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pumpUntil([&] { return header->hasFocus(); }));
    ASSERT_NE(headerPart->focusChild(), nullptr);
    EXPECT_EQ(headerPart->focusChild()->text(QAccessible::Name), QStringLiteral("Prova 1"));
    EXPECT_TRUE(headerPart->focusChild()->state().focused);
    QTest::keyClick(header, Qt::Key_Right);
    EXPECT_EQ(headerPart->focusChild()->text(QAccessible::Name), QStringLiteral("Nota del bloc: Exàmens"));
    // The column left behind must drop its focused state, or a screen reader would find two
    // focused parts in one header.
    EXPECT_FALSE(headerPart->child(0)->state().focused);
}

TEST_F(GradebookTabTest, AColumnOfMarksIsTypedWithTheKeyboardOnly) {
    const Class c = makeClass(db, 3, 1);
    auto* tab = open(c.group);
    ASSERT_TRUE(
        pumpUntil([&] { return tab->table() != nullptr && tab->table()->model()->studentCount() == 3; }));
    QTableView* cells = tab->table()->cellsView();
    cells->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return cells->currentIndex().isValid(); }));
    // Focus alone has to choose a cell, and it is the first student's first activity, not the name
    // in column 0.
    EXPECT_EQ(cells->currentIndex(), tab->table()->model()->index(0, 1));
    QTest::keyClick(cells, Qt::Key_Return);
    auto* sheet = waitForTopLevel<QuickGradeSheet>(QStringLiteral("quick-grade-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->currentStudentId(), c.students[0]);
    // The scale goes from 0 to 10, one key for each whole mark, which makes 11.
    EXPECT_EQ(sheet->keys().size(), 11);
    EXPECT_EQ(sheet->keypadColumns(), 4);

    // Typed on the keypad's focused key, the mark goes to the field.
    QTest::keyClicks(sheet->keys().first(), QStringLiteral("7,5"));
    EXPECT_EQ(sheet->field()->text(), "7,5");
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return sheet->currentStudentId() == c.students[1]; }));
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[0])->score, 7.5);

    // An invalid mark stays with its error; NP then moves on.
    QTest::keyClicks(sheet->field(), QStringLiteral("11"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_EQ(sheet->errorText(), "Ha de ser entre 0 i 10");
    sheet->field()->clear();
    QTest::keyClicks(sheet->field(), QStringLiteral("np"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return sheet->currentStudentId() == c.students[2]; }));
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[1])->status, GradeStatus::notSubmitted);

    // The last student: the sheet closes and the tab offers to undo that last save.
    QPointer<QuickGradeSheet> guard(sheet);
    QTest::keyClicks(sheet->field(), QStringLiteral("Ex"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return !guard || !guard->isVisible(); }));
    ASSERT_TRUE(pumpUntil([&] { return host.snackText() == "Ja has arribat a l'últim alumne"; }));
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[2])->status, GradeStatus::exempt);
    auto* undo = host.messenger->current()->findChild<QAbstractButton*>(QStringLiteral("snack-action"));
    ASSERT_NE(undo, nullptr);
    undo->click();
    // The last student had no grade before "Ex", so undoing takes the whole grade away again
    // instead of leaving an empty one.
    ASSERT_TRUE(pumpUntil([&] { return !gradeOf(db, c.activities[0], c.students[2]).has_value(); }));
    // The grid followed every save.
    ASSERT_TRUE(pumpUntil([&] { return tab->table()->model()->cellText(1, 1) == "NP"; }));
}

TEST_F(GradebookTabTest, TheQuickSheetUndoesItsLastSaveAndClearsWithoutMoving) {
    const Class c = makeClass(db, 3, 1);
    setScore(db, c.activities[0], c.students[1], 4);
    // The sheet starts at row 1, the student who already has a 4.
    auto* sheet = openQuickSheet(open(c.group), 3, 1);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return sheet->currentGradeText() == "Nota actual: 4"; }));

    // "Esborra" stays on the student; undo of the next save goes back to the student's blank.
    sheet->findChild<QAbstractButton*>(QStringLiteral("quick-clear"))->click();
    // The write and the sheet's own state finish separately, so both are awaited; the next key
    // press then starts from a sheet that is at rest.
    ASSERT_TRUE(pumpUntil(
        [&] { return !sheet->isSaving() && !gradeOf(db, c.activities[0], c.students[1]).has_value(); }));
    EXPECT_EQ(sheet->currentStudentId(), c.students[1]);
    sheet->findChild<QAbstractButton*>(QStringLiteral("quick-key-6"))->click();
    ASSERT_TRUE(pumpUntil([&] { return sheet->currentStudentId() == c.students[2]; }));
    sheet->findChild<QAbstractButton*>(QStringLiteral("quick-undo"))->click();
    // Undo restores what stood just before the 6, which is the blank left by "Esborra", not the
    // earlier 4. The empty lastSave() shows that this undo has been used up.
    ASSERT_TRUE(pumpUntil([&] { return sheet->currentStudentId() == c.students[1] && !sheet->lastSave(); }));
    EXPECT_FALSE(gradeOf(db, c.activities[0], c.students[1]).has_value());

    // With "+0,5" on, the keys shift by a half and the toggle goes off on the next student.
    sheet->halfToggle()->click();
    // The position of a key is its whole mark, so key 7 stands for 7 + 0,5 = 7,5 and key 10 would
    // be 10,5.
    EXPECT_EQ(sheet->keys()[7]->text(), "7,5");
    EXPECT_FALSE(sheet->keys()[10]->isEnabled()); // 10,5 is above the maximum
    sheet->keys()[7]->click();
    ASSERT_TRUE(pumpUntil([&] { return sheet->currentStudentId() == c.students[2]; }));
    EXPECT_FALSE(sheet->halfOn());
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[1])->score, 7.5);
    sheet->reject();
}

// The field and "Desa i següent" stand side by side while their row has 260 of width; on a narrower
// sheet the button goes under the field, as wide as the row.
TEST_F(GradebookTabTest, TheQuickSheetsButtonGoesUnderTheFieldWhenNarrow) {
    const Class c = makeClass(db, 2, 1);
    auto* sheet = openQuickSheet(open(c.group), 2);
    ASSERT_NE(sheet, nullptr);
    auto* field = sheet->findChild<QWidget*>(QStringLiteral("quick-field"));
    auto* button = sheet->findChild<QWidget*>(QStringLiteral("quick-save-next"));
    ASSERT_TRUE(field != nullptr && button != nullptr);
    const auto place = [&](const QWidget* w) { return QRect(w->mapTo(sheet, QPoint()), w->size()); };
    const auto at = [&](int width) {
        // The sheet's own minimum width would stop the resize to the narrow cases, so it is lifted
        // first. The layout is then activated between two rounds of posted events, so that the
        // rectangles read afterwards are the final ones.
        sheet->setMinimumWidth(0);
        sheet->resize(width, sheet->height());
        deliverPosted();
        field->parentWidget()->layout()->activate();
        deliverPosted();
    };
    bool sideBySide = false, under = false;
    // 32 is both margins of 16, so 300 + 32 aims at a row of 300 and 259 + 32 at one of 259, the
    // first width below the limit of 260.
    for (const int width : {600, 300 + 32, 259 + 32, 240}) {
        SCOPED_TRACE(width);
        at(width);
        SCOPED_TRACE(QStringLiteral("sheet %1, body %2")
                         .arg(sheet->width())
                         .arg(field->parentWidget()->width())
                         .toStdString());
        const QRect f = place(field), b = place(button);
        // The row's width: the body's, inside its margins of 16.
        const int row = field->parentWidget()->width() - 32;
        if (row >= 260) {
            sideBySide = true;
            EXPECT_GT(b.left(), f.right()) << "side by side";
            EXPECT_LT(b.top(), f.bottom());
        } else {
            under = true;
            EXPECT_GE(b.top(), f.bottom()) << "the button under the field";
            EXPECT_EQ(b.width(), row) << "full width";
        }
    }
    // Since each pass checks only the arrangement its width calls for, this makes sure that both
    // of them really occurred.
    EXPECT_TRUE(sideBySide && under);
    sheet->reject();
}

// Scrolled to the end, the floating "Nova activitat" covers no mark: neither the last student's
// final grade nor the group's averages, at a wide and a narrow window.
TEST_F(GradebookTabTest, TheFloatingButtonLeavesTheLastRowsFree) {
    const Class c = makeClass(db, 32, 16);
    for (const int width : {1440, 700}) {
        SCOPED_TRACE(width);
        host.window->resize(width, 800);
        auto* tab = open(c.group);
        ASSERT_TRUE(pumpUntil([&] {
            return tab->table() != nullptr && tab->table()->model()->studentCount() == 32 &&
                   tab->newActivityButton()->isVisible();
        }));
        GradebookTable* table = tab->table();
        QTableView* cells = table->cellsView();
        // The last rows only reach the button's corner when the grid is scrolled down, and the
        // last activities only when it is scrolled right.
        cells->verticalScrollBar()->setValue(cells->verticalScrollBar()->maximum());
        cells->horizontalScrollBar()->setValue(cells->horizontalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QWidget* fab = tab->newActivityButton();
        // Button, viewports and cells belong to different parents, so all rectangles are brought
        // into window coordinates before they are compared.
        const QRect fabRect(fab->mapTo(host.window.get(), QPoint(0, 0)), fab->size());
        const int rows = table->model()->rowCount();
        for (QTableView* view : {table->nameView(), cells, table->finalView()}) {
            const QRect shown(view->viewport()->mapTo(host.window.get(), QPoint(0, 0)),
                              view->viewport()->size());
            // 32 students and the averages make 33 rows, so this visits rows 31 and 32. The three
            // views share one model and each hides the columns that the others show, hence the
            // skip.
            for (int row = rows - 2; row < rows; ++row)
                for (int column = 0; column < table->model()->columnCount(); ++column) {
                    if (view->isColumnHidden(column))
                        continue;
                    const QRect cell = view->visualRect(table->model()->index(row, column));
                    const QRect onWindow(view->viewport()->mapTo(host.window.get(), cell.topLeft()),
                                         cell.size());
                    // A cell is cut to the visible part of its view first: one scrolled out of
                    // sight gives an empty rectangle, which intersects nothing, instead of a false
                    // overlap behind the button.
                    EXPECT_FALSE((onWindow & shown).intersects(fabRect))
                        << view->objectName().toStdString() << " row " << row << " column " << column;
                }
        }
        // Each width opens a tab of its own, so the old one goes before the next is put in the
        // window.
        delete tab;
    }
}

// A column typed faster than the writer answers (here held by another write until released):
// each Return moves on at once, so every mark goes to the student it was typed for, an empty
// Return skips, and the sheet closes after the last one with that save's undo.
TEST_F(GradebookTabTest, MarksTypedWhileTheWriterIsBusyReachTheStudentsTheyWereTypedFor) {
    const Class c = makeClass(db, 5, 1);
    QPointer<QuickGradeSheet> sheet = openQuickSheet(open(c.group), 5);
    ASSERT_NE(sheet, nullptr);

    // The semaphore starts at zero, so the job waits inside the database until release() and the
    // saves typed meanwhile queue behind it.
    QSemaphore gate;
    QFuture<void> held = db.run([&gate](Db&) { gate.acquire(); });
    const QStringList column{QStringLiteral("7"), QStringLiteral("8"), QString(), QStringLiteral("np"),
                             QStringLiteral("6,5")};
    for (int i = 0; i < column.size(); ++i) {
        // Checked before every mark: the sheet must already be on student i although no earlier
        // save has been written, or the mark would go to the wrong one.
        ASSERT_EQ(sheet->currentStudentId(), c.students[i]) << "before the mark of student " << i;
        QTest::keyClicks(sheet->focusWidget(), column[i]);
        EXPECT_EQ(sheet->field()->text(), column[i]);
        QTest::keyClick(sheet->focusWidget(), Qt::Key_Return);
    }
    // Nothing is written yet; the sheet waits for its saves before it closes.
    EXPECT_TRUE(sheet->isSaving());
    EXPECT_TRUE(sheet->isVisible());
    // Proves that the database was still held through all five Returns, so the sheet cannot have
    // moved on thanks to finished saves.
    EXPECT_FALSE(held.isFinished());
    gate.release();

    ASSERT_TRUE(pumpUntil([&] { return !sheet || !sheet->isVisible(); }));
    ASSERT_TRUE(pumpUntil([&] { return host.snackText() == "Ja has arribat a l'últim alumne"; }));
    const qint64 a = c.activities[0];
    EXPECT_EQ(gradeOf(db, a, c.students[0])->score, 7.0);
    EXPECT_EQ(gradeOf(db, a, c.students[1])->score, 8.0);
    EXPECT_FALSE(gradeOf(db, a, c.students[2]).has_value());
    EXPECT_EQ(gradeOf(db, a, c.students[3])->status, GradeStatus::notSubmitted);
    EXPECT_EQ(gradeOf(db, a, c.students[4])->score, 6.5);
    // The undo covers the last save alone: the 6,5 of student 4 goes, and the NP of student 3
    // stays.
    host.messenger->current()->findChild<QAbstractButton*>(QStringLiteral("snack-action"))->click();
    ASSERT_TRUE(pumpUntil([&] { return !gradeOf(db, a, c.students[4]).has_value(); }));
    EXPECT_EQ(gradeOf(db, a, c.students[3])->status, GradeStatus::notSubmitted);
}

// A save that fails while later ones wait brings the sheet back to its student, with the mark
// ready to try again; the later marks still go to their own students.
TEST_F(GradebookTabTest, AFailedSaveBringsTheSheetBackToItsStudent) {
    const Class c = makeClass(db, 4, 1);
    const qint64 refused = c.students[1];
    // The trigger makes the database refuse a new grade for this one student and lets the others
    // through. In SQLite a TEMP trigger exists only on the connection that created it, so it is
    // made through the same db object as the saves.
    await(db.run([refused](Db& s) {
        s.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON grades WHEN NEW.student_id = %1 "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                   .arg(refused));
    }));
    auto* sheet = openQuickSheet(open(c.group), 4);
    ASSERT_NE(sheet, nullptr);

    QSemaphore gate;
    QFuture<void> held = db.run([&gate](Db&) { gate.acquire(); });
    for (const QString& mark : {QStringLiteral("5"), QStringLiteral("9,5"), QStringLiteral("3")}) {
        QTest::keyClicks(sheet->focusWidget(), mark);
        QTest::keyClick(sheet->focusWidget(), Qt::Key_Return);
    }
    // Three marks typed for students 0, 1 and 2 have moved the sheet to student 3, with the
    // refusal still unknown.
    EXPECT_EQ(sheet->currentStudentId(), c.students[3]);
    gate.release();
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isSaving(); }));
    // The sheet goes back from student 3 to student 1 once the queue is empty. The 3 checked below
    // was queued after the refused 9,5, so one failure must not drop the saves behind it.
    EXPECT_EQ(sheet->currentStudentId(), refused);
    EXPECT_EQ(sheet->field()->text(), "9,5");
    EXPECT_EQ(sheet->errorText(), "No s'ha pogut desar la nota");
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[0])->score, 5.0);
    EXPECT_FALSE(gradeOf(db, c.activities[0], refused).has_value());
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[2])->score, 3.0);
    sheet->reject();
}

// Ctrl+Z pressed while a Delete is still on its way to the disk (a busy moment) undoes that Delete as
// soon as it is written, never the older Delete whose snack is still on screen; that one keeps its
// "Desfés" for the next Ctrl+Z.
TEST_F(GradebookTabTest, CtrlZBeforeItsSnackUndoesTheDeleteOnItsWay) {
    applyTheme(Brightness::light); // Ctrl+Z presses the "Desfés" on screen
    const Class c = makeClass(db, 3, 1);
    const qint64 a = c.activities[0];
    setScore(db, a, c.students[0], 6);
    setScore(db, a, c.students[1], 4);
    auto* tab = open(c.group);
    ASSERT_TRUE(pumpUntil([&] {
        return tab->table() != nullptr && tab->table()->model()->studentCount() == 3 &&
               tab->table()->model()->cellText(1, 1) == "4";
    }));
    GradebookGridModel* model = tab->table()->model();
    ASSERT_EQ(model->rowData(0).student.id, c.students[0]);
    ASSERT_EQ(model->rowData(1).student.id, c.students[1]);
    // No grade at all and a grade without a score both come out as nullopt, so the checks below
    // need not care which of the two a Delete leaves.
    const auto scoreOf = [&](qint64 student) {
        const std::optional<Grade> grade = gradeOf(db, a, student);
        return grade ? grade->score : std::nullopt;
    };
    QTableView* cells = tab->table()->cellsView();
    cells->setFocus();
    cells->setCurrentIndex(model->index(0, 1));
    QTest::keyClick(cells, Qt::Key_Delete);
    ASSERT_TRUE(pumpUntil(
        [&] { return host.snackText() == "Nota esborrada: " + fullName(model->rowData(0).student); }));

    // The first Delete is finished and its snack is up. With the database held, the second Delete
    // and the Ctrl+Z are both pressed before that second Delete can be written or get a snack of
    // its own.
    QSemaphore gate;
    QFuture<void> held = db.run([&gate](Db&) { gate.acquire(); });
    cells->setCurrentIndex(model->index(1, 1));
    QTest::keyClick(cells, Qt::Key_Delete);
    QTest::keyClick(cells, Qt::Key_Z, Qt::ControlModifier);
    gate.release();
    await(held);
    // Waiting for the held job covers only that job; drain also lets the Delete and its undo
    // behind it finish before the scores are read.
    drain(db);
    EXPECT_EQ(scoreOf(c.students[1]), 4.0) << "Ctrl+Z left the last Delete done";
    EXPECT_EQ(scoreOf(c.students[0]), std::nullopt) << "Ctrl+Z undid the older Delete";
    ASSERT_TRUE(pumpUntil([&] { return model->cellText(1, 1) == "4"; }));

    QTest::keyClick(cells, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(pumpUntil([&] { return scoreOf(c.students[0]) == 6.0; }));
    EXPECT_EQ(scoreOf(c.students[1]), 4.0);
}

// Delete clears the focused mark: in the grid with the snack's "Desfés", in the quick sheet as
// "Esborra" does, from a key of the keypad or from the empty field.
TEST_F(GradebookTabTest, DeleteClearsTheFocusedMarkWithItsUndo) {
    const Class c = makeClass(db, 4, 1);
    const qint64 a = c.activities[0];
    await(db.transaction([&](Db& s) {
        // This grade has a comment, so clearing its mark must keep the record: the score becomes
        // empty and "bé" stays.
        GradebookRepository::setGrade(s, a, c.students[0], 6.0, GradeStatus::normal, QStringLiteral("bé"));
    }));
    setScore(db, a, c.students[1], 4);
    setScore(db, a, c.students[2], 9);
    auto* tab = open(c.group);
    ASSERT_TRUE(pumpUntil([&] {
        return tab->table() != nullptr && tab->table()->model()->studentCount() == 4 &&
               tab->table()->model()->cellText(0, 1) == "6";
    }));
    const Student first = tab->table()->model()->rowData(0).student;
    ASSERT_EQ(first.id, c.students[0]);
    QTableView* cells = tab->table()->cellsView();
    cells->setFocus();
    cells->setCurrentIndex(tab->table()->model()->index(0, 1));
    QTest::keyClick(cells, Qt::Key_Delete);
    ASSERT_TRUE(pumpUntil([&] { return host.snackText() == "Nota esborrada: " + fullName(first); }));
    EXPECT_FALSE(gradeOf(db, a, c.students[0])->score.has_value());
    EXPECT_EQ(gradeOf(db, a, c.students[0])->comment, "bé");
    ASSERT_TRUE(pumpUntil([&] { return tab->table()->model()->cellText(0, 1).isEmpty(); }));
    host.messenger->current()->findChild<QAbstractButton*>(QStringLiteral("snack-action"))->click();
    ASSERT_TRUE(pumpUntil([&] { return gradeOf(db, a, c.students[0])->score == 6.0; }));
    // An empty cell has nothing to clear and says nothing.
    host.messenger->removeAll();
    cells->setCurrentIndex(tab->table()->model()->index(3, 1));
    QTest::keyClick(cells, Qt::Key_Delete);
    drain(db);
    EXPECT_TRUE(host.snackText().isEmpty());

    struct Case {
        const char* where;
        int student;
    };
    for (const Case k : {Case{"a key of the keypad", 1}, Case{"the empty field", 2}}) {
        SCOPED_TRACE(k.where);
        tab->table()->activate(k.student, 1);
        auto* sheet = waitForTopLevel<QuickGradeSheet>(QStringLiteral("quick-grade-sheet"));
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return sheet->currentGradeText().startsWith("Nota actual"); }));
        // The cast gives both branches the common type QWidget*, which the conditional needs for
        // two different widget classes.
        QWidget* target = k.student == 1 ? static_cast<QWidget*>(sheet->keys().first()) : sheet->field();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Delete);
        // These grades have no comment, so here clearing removes the whole record, unlike the
        // first student's.
        ASSERT_TRUE(pumpUntil([&] { return !gradeOf(db, a, c.students[k.student]).has_value(); }));
        EXPECT_EQ(sheet->currentStudentId(), c.students[k.student]);
        ASSERT_TRUE(pumpUntil([&] { return sheet->lastSave().has_value(); }));
        EXPECT_EQ(sheet->lastSave()->label, "Sense nota");
        sheet->findChild<QAbstractButton*>(QStringLiteral("quick-undo"))->click();
        ASSERT_TRUE(pumpUntil([&] { return gradeOf(db, a, c.students[k.student]).has_value(); }));
        sheet->reject();
        // The old sheet has to be gone before the next case, or waitForTopLevel could find it
        // again instead of the new one.
        ASSERT_TRUE(pumpUntil([&] { return topLevel(QStringLiteral("quick-grade-sheet")) == nullptr; }));
    }
    EXPECT_EQ(gradeOf(db, a, c.students[1])->score, 4.0);
    EXPECT_EQ(gradeOf(db, a, c.students[2])->score, 9.0);
}
