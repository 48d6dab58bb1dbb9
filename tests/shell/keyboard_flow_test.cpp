// A new teacher's days with the keyboard alone, over the whole program: from the empty home to a
// group with an imported class list, and the demo class's marks, points, attendance, formula,
// curriculum, rubrics and backup.
#include "data/app_database.h"
#include "data/demo/demo_data.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/points_repository.h"
#include "data/repositories/rubrics_repository.h"
#include "features/attendance/attendance_mark_sheet.h"
#include "features/grades/gradebook_tab.h"
#include "features/grades/grid_model.h"
#include "features/grades/grid_view.h"
#include "features/group/group_shell.h"
#include "features/points/points_tab.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/demo_day.h"
#include "support/fake_native_services.h"
#include "support/keyboard_walk.h"
#include "support/menu_walk.h"
#include "support/seed.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

using test::DemoDayByKeyboard;
using test::focusName;
using test::tabTo;

void press(QWidget* root, Qt::Key key) {
    test::press(root, key);
}

} // namespace

TEST(KeyboardFlowTest, FromTheFirstStartToAnImportedClassList) {
    applyTheme(Brightness::light);
    test::ScopeFixture f;
    NotaraApp root(*f.scope);
    root.resize(1400, 900);
    root.show();
    root.activateWindow();
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("routed-app"); }));

    // A first start opens onboarding: skip to its form and start with empty data.
    ASSERT_TRUE(test::showsIn(&root, QStringLiteral("onboarding-skip")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("onboarding-skip")));
    press(&root, Qt::Key_Return);
    ASSERT_TRUE(test::showsIn(&root, QStringLiteral("onboarding-start")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("onboarding-start")));
    press(&root, Qt::Key_Return);

    // The welcome page's own button: there are no groups yet.
    ASSERT_TRUE(test::showsIn(&root, QStringLiteral("create-first-group")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("create-first-group")));
    // The keyboard's ring marks where the focus is.
    auto* ring = root.findChild<FocusRing*>(QStringLiteral("focus-ring"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->target(), QApplication::focusWidget());
    press(&root, Qt::Key_Return);

    ASSERT_TRUE(test::showsIn(&root, QStringLiteral("group-name")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("group-name")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1r A"));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("save-button")));
    press(&root, Qt::Key_Return);

    ASSERT_TRUE(test::showsIn(&root, QStringLiteral("nav-students")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("nav-students")));
    press(&root, Qt::Key_Return);
    ASSERT_TRUE(test::showsIn(&root, QStringLiteral("students-import")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("students-import")));
    press(&root, Qt::Key_Return);

    ASSERT_TRUE(test::showsIn(&root, QStringLiteral("import-show-paste")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("import-show-paste")));
    press(&root, Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([] { return focusName() == QStringLiteral("import-paste-text"); }));
    auto* paste = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(paste, nullptr);
    paste->setPlainText(QStringLiteral("Puig i Soler, Anna\nVidal Roca, Marc"));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("import-continue")));
    press(&root, Qt::Key_Return);
    ASSERT_TRUE(test::showsIn(&root, QStringLiteral("import-submit")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("import-submit")));
    press(&root, Qt::Key_Return);

    ASSERT_TRUE(test::pumpUntil([&] {
        QFuture<int> count = f.db().run([](Db& db) {
            int n = 0;
            for (const ClassGroup& g : GroupsRepository::getGroups(db))
                n += int(GroupsRepository::getStudents(db, g.id).size());
            return n;
        });
        return test::await(count) == 2;
    }));
    // Back on the group's students.
    ASSERT_TRUE(test::showsIn(&root, QStringLiteral("students-import")));
}

TEST_F(DemoDayByKeyboard, MarksInTheGridTheQuickSheetAndANewActivity) {
    ctrlTab(GroupTab::grades);
    auto* tab = qobject_cast<GradebookTab*>(shell->tabPage(GroupTab::grades));
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return tab->table() && tab->table()->model()->studentCount() > 0; }));
    const QString grades = router().location();

    // Into the grid by Tab; Backspace there is no way back.
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("gradebook-cells"))) << where();
    QTableView* cells = tab->table()->cellsView();
    key(Qt::Key_Backspace);
    test::drain(f.db());
    EXPECT_EQ(router().location(), grades) << "Backspace left the grid";

    // The first marked cell, by the arrows; Delete clears it with its "Desfés", and Ctrl+Z is that.
    GradebookGridModel* model = tab->table()->model();
    const auto markOf = [&](qint64 student, qint64 activity) {
        return number(QStringLiteral("SELECT COUNT(*) FROM grades WHERE student_id = %1 AND activity_id = %2 "
                                     "AND (score IS NOT NULL OR status <> 'normal')")
                          .arg(student)
                          .arg(activity));
    };
    const auto current = [&] {
        const QModelIndex at = cells->currentIndex();
        const GradebookColumn& column = model->gridColumn(at.column());
        return std::pair(model->rowData(at.row()).student.id, column.activity ? column.activity->id : 0);
    };
    ASSERT_TRUE(cells->currentIndex().isValid());
    for (int i = 0; i < 8 && markOf(current().first, current().second) == 0; ++i)
        key(Qt::Key_Right);
    const auto [student, activity] = current();
    ASSERT_EQ(markOf(student, activity), 1) << "no marked cell in the first row";
    key(Qt::Key_Delete);
    EXPECT_TRUE(test::pumpUntil([&] { return markOf(student, activity) == 0; })) << "Delete cleared nothing";
    ASSERT_TRUE(waitSnack(QString()));
    EXPECT_EQ(snack()->actionLabel(), QStringLiteral("Desfés"));
    EXPECT_EQ(focused(), cells) << where();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(test::pumpUntil([&] { return markOf(student, activity) == 1; })) << "Ctrl+Z undid nothing";
    EXPECT_EQ(router().location(), grades);

    // Return opens the quick sheet on that mark: Delete clears it there too, Escape closes only the
    // sheet.
    cells->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    auto* sheet = waitShown(QStringLiteral("quick-grade-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return focusInside(sheet); })) << where();
    // The mark the undo brought back shows in the sheet before Delete is pressed for it.
    EXPECT_TRUE(test::pumpUntil([&] {
        auto* clear = shown<QPushButton>(QStringLiteral("quick-clear"));
        return clear != nullptr && clear->isEnabled();
    }));
    key(Qt::Key_Delete);
    EXPECT_TRUE(test::pumpUntil([&] { return markOf(student, activity) == 0; }))
        << "Delete in the quick sheet cleared nothing";
    key(Qt::Key_Backspace);
    EXPECT_TRUE(sheet->isVisible());
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("quick-grade-sheet")); }));
    EXPECT_EQ(router().location(), grades) << "Escape went past the sheet";
    closeSnacks();

    // "Nova activitat": Return on the empty name says why; Return once named saves the form, and
    // the marks page that follows starts on the first student's mark.
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("gradebook-new-activity-%1").arg(groupId))) << where();
    key(Qt::Key_Return);
    auto* name = waitShown<QLineEdit>(QStringLiteral("activity-name"));
    ASSERT_NE(name, nullptr);
    const QString form = router().location();
    if (focused() != name) {
        ADD_FAILURE() << "the new activity's form opened with the focus on " << where();
        ASSERT_TRUE(tabTo(root.get(), QStringLiteral("activity-name"))) << where();
    }
    key(Qt::Key_Return);
    EXPECT_TRUE(test::pumpUntil([&] {
        auto* error = shown<QLabel>(QStringLiteral("activity-name-error"));
        return error != nullptr && error->text() == QStringLiteral("Obligatori");
    }));
    EXPECT_EQ(router().location(), form);
    key(Qt::Key_Backspace);
    EXPECT_EQ(router().location(), form) << "Backspace in an empty field left the form";
    QTest::keyClicks(focused(), QStringLiteral("Dictat 3"));
    // The demo has several blocks: one is chosen with the arrows, then Return in the name saves.
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("activity-block"))) << where();
    key(Qt::Key_Down);
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("activity-name"))) << where();
    const qint64 before = number(QStringLiteral("SELECT COUNT(*) FROM activities"));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] {
        return number(QStringLiteral("SELECT COUNT(*) FROM activities")) == before + 1;
    })) << "Return in the name did not save";
    const qint64 dictation = number(QStringLiteral("SELECT MAX(id) FROM activities"));
    ASSERT_TRUE(
        test::pumpUntil([&] { return router().location() == location::activity(groupId, dictation); }));
    EXPECT_TRUE(waitSnack(QStringLiteral("Activitat creada")));
    auto* entry = waitShown(QStringLiteral("grade-entry-screen"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return focusName().startsWith(QStringLiteral("grade-field-")); }))
        << "after \"Activitat creada\" the focus is on " << where();

    // In an empty mark field Backspace stays on the page.
    const QString marks = router().location();
    key(Qt::Key_Backspace);
    test::drain(f.db());
    EXPECT_EQ(router().location(), marks) << "Backspace left the marks page";

    // The menu key opens the row's "⋮" (the rows are one Tab stop, their menus none).
    // Its "Comentari": the first Tab goes to "Desa", Return is a new line, Ctrl+Return saves.
    const test::MenuWalk walk = test::walkMenu([&] { key(Qt::Key_Menu); }, {Qt::Key_Up, Qt::Key_Return});
    EXPECT_EQ(walk.triggered, QStringLiteral("Comentari"));
    auto* comment = waitShown<QPlainTextEdit>(QStringLiteral("grade-comment-field"));
    ASSERT_NE(comment, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return focused() == comment; })) << where();
    EXPECT_TRUE(ringOnFocus()) << "the dialog shows where its focus is";
    key(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("grade-comment-ok"));
    key(Qt::Key_Backtab);
    QTest::keyClicks(focused(), QStringLiteral("Bona lletra"));
    key(Qt::Key_Return);
    QTest::keyClicks(focused(), QStringLiteral("i poques faltes"));
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(test::pumpUntil([&] {
        return text(QStringLiteral("SELECT comment FROM grades WHERE activity_id = %1").arg(dictation)) ==
               QStringLiteral("Bona lletra\ni poques faltes");
    })) << "Ctrl+Return did not save the comment";
    EXPECT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("grade-comment-field")); }));
    EXPECT_TRUE(test::pumpUntil([&] { return focused() != nullptr && focused()->isVisible(); }))
        << "the focus was lost when the dialog closed";
    EXPECT_EQ(router().location(), marks);

    // Escape, with nothing open, is the way back.
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return router().location() == grades; })) << where();
}

TEST_F(DemoDayByKeyboard, PointsAndAttendanceByKeyboard) {
    const QList<PointReason> reasons =
        test::await(f.db().run([](Db& db) { return PointsRepository::getReasons(db); }));
    ASSERT_GE(reasons.size(), 3);
    const auto pointCount = [&] { return number(QStringLiteral("SELECT COUNT(*) FROM point_events")); };
    ctrlTab(GroupTab::points);
    auto* points = qobject_cast<PointsTab*>(shell->tabPage(GroupTab::points));
    ASSERT_NE(points, nullptr);
    const QString here = router().location();
    const auto card = [&](int i) { return shown(QStringLiteral("points-student-%1").arg(students[i])); };
    ASSERT_TRUE(test::pumpUntil([&] { return card(0) && card(1); }));

    // The cards: one Tab stop, the arrows move between them.
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("points-student-"), true)) << where();
    QWidget* first = focused();
    key(Qt::Key_Home);
    first = focused();
    key(Qt::Key_Right);
    EXPECT_NE(focused(), first) << "Right did not move";
    EXPECT_TRUE(focusName().startsWith(QStringLiteral("points-student-"))) << where();
    key(Qt::Key_Left);
    EXPECT_EQ(focused(), first);
    key(Qt::Key_Backspace);
    EXPECT_EQ(router().location(), here);

    // A student's sheet opens on its first reason; Down goes to the reason below; Escape closes only it.
    key(Qt::Key_Return);
    QWidget* reason = waitShown(QStringLiteral("points-sheet-reason-%1").arg(reasons.first().id));
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return focused() == reason; }))
        << "the points sheet opened with the focus on " << where();
    {
        // Down goes to the reason below, not to the next one in reading order. Mended on another
        // branch: this check fails until that work is merged.
        const auto top = [](QWidget* w) { return w->mapTo(w->window(), QPoint()).y(); };
        QList<QWidget*> buttons;
        for (const PointReason& r : reasons)
            if (QWidget* b = shown(QStringLiteral("points-sheet-reason-%1").arg(r.id)))
                buttons << b;
        std::sort(buttons.begin(), buttons.end(), [&](QWidget* a, QWidget* b) {
            return top(a) != top(b)
                       ? top(a) < top(b)
                       : a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
        });
        ASSERT_GE(buttons.size(), 3);
        QWidget* under = nullptr;
        for (QWidget* b : buttons)
            if (under == nullptr && top(b) > top(buttons[0]) + buttons[0]->height() / 2)
                under = b;
        ASSERT_NE(under, nullptr);
        EXPECT_NE(under, buttons[1]) << "the reasons stand in one column";
        buttons[0]->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Down);
        EXPECT_EQ(focused(), under) << "Down in the reasons went to " << where();
    }
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("student-points-sheet")); }));
    EXPECT_EQ(router().location(), here) << "Escape went past the sheet";

    // Burst mode from a reason's chip: Escape ends the mode first, and stays on the page.
    QWidget* chip = shown(QStringLiteral("points-reason-%1").arg(reasons.first().id));
    ASSERT_NE(chip, nullptr);
    chip->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    ASSERT_EQ(points->burstReasonId(), std::optional<qint64>(reasons.first().id));
    // A point by Return on a card; Tab reaches the snack's "Desfés" while it shows, Ctrl+Z is it.
    const qint64 before = pointCount();
    card(0)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return pointCount() == before + 1; }));
    ASSERT_TRUE(waitSnack(QString()));
    const QList<QWidget*> cycle = test::tabCycle(root.get());
    EXPECT_TRUE(std::any_of(cycle.begin(), cycle.end(), [](QWidget* w) {
        return w->objectName() == QStringLiteral("snack-action");
    })) << "Tab never reaches the snack's \"Desfés\"";
    card(0)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(test::pumpUntil([&] { return pointCount() == before; })) << "Ctrl+Z undid nothing";
    key(Qt::Key_Escape);
    EXPECT_EQ(points->burstReasonId(), std::nullopt) << "Escape did not end the mode";
    EXPECT_EQ(router().location(), here) << "Escape left the page in burst mode";

    // Attendance: Ctrl+1; the menu key on a card opens its mark sheet.
    ctrlTab(GroupTab::attendance);
    const QString attendance = router().location();
    const QString today = f.scope->today().value();
    const qint64 late = students[3];
    QWidget* lateCard = nullptr;
    ASSERT_TRUE(test::pumpUntil(
        [&] { return (lateCard = shown(QStringLiteral("attendance-card-%1").arg(late))) != nullptr; }));
    const auto record = [&](const QString& column) {
        return text(QStringLiteral("SELECT %1 FROM attendance_records WHERE student_id = %2 AND day = '%3'")
                        .arg(column)
                        .arg(late)
                        .arg(today));
    };
    lateCard->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Backspace);
    EXPECT_EQ(router().location(), attendance);
    key(Qt::Key_Menu);
    auto* markSheet = waitShown<AttendanceMarkSheet>(QStringLiteral("attendance-mark-sheet"));
    ASSERT_NE(markSheet, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return focusInside(markSheet); })) << where();
    // "Retard", then a note saved by Return in "Observació".
    markSheet->segment(AttendanceStatus::late)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    ASSERT_TRUE(test::pumpUntil([&] { return record(QStringLiteral("status")) == QStringLiteral("late"); }))
        << record(QStringLiteral("status")).toStdString();
    ASSERT_TRUE(test::pumpUntil([&] { return markSheet->noteField()->isEnabled(); }));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("attendance-note"))) << where();
    QTest::keyClicks(focused(), QStringLiteral("8:40"));
    key(Qt::Key_Return);
    EXPECT_TRUE(test::pumpUntil([&] { return record(QStringLiteral("note")) == QStringLiteral("8:40"); }))
        << "Return in \"Observació\" saved nothing";
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("attendance-mark-sheet")); }));
    EXPECT_EQ(router().location(), attendance) << "Escape went past the mark sheet";

    // Opened again, the sheet starts on the student's mark, "Retard".
    lateCard = shown(QStringLiteral("attendance-card-%1").arg(late));
    ASSERT_NE(lateCard, nullptr);
    lateCard->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Menu);
    markSheet = waitShown<AttendanceMarkSheet>(QStringLiteral("attendance-mark-sheet"));
    ASSERT_NE(markSheet, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return focused() == markSheet->segment(AttendanceStatus::late); }))
        << "the mark sheet of a late student starts on " << where();
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("attendance-mark-sheet")); }))
        << "Ctrl+Return did not close the mark sheet";
    EXPECT_EQ(router().location(), attendance);

    // The students: Ctrl+4 takes the focus into the tab, and the list with its "⋮" is one Tab stop.
    // Mended on another branch: these checks fail until that work is merged.
    ctrlTab(GroupTab::students);
    QWidget* slot = shell->findChild<QWidget*>(QStringLiteral("group-slot-students"));
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return focusInside(slot); }, 3000))
        << "Ctrl+4 left the focus on " << where();
    ASSERT_TRUE(
        test::pumpUntil([&] { return shown(QStringLiteral("student-row-%1").arg(students.last())); }));
    const QList<QWidget*> stops = test::tabCycle(root.get());
    EXPECT_LE(std::count_if(stops.begin(), stops.end(),
                            [](QWidget* w) {
                                return w->objectName().startsWith(QStringLiteral("student-row-")) ||
                                       w->objectName().startsWith(QStringLiteral("student-menu-"));
                            }),
              1)
        << "every row of the students' list is a Tab stop";
}

TEST_F(DemoDayByKeyboard, FormulaCurriculumRubricsAndBackupByKeyboard) {
    // A second, empty group, for the formula's presets and the curriculum.
    const qint64 bare =
        test::seed::group(f.db(), QStringLiteral("1r A"), {.subject = QStringLiteral("Català")});

    // The demo's formula: Return on a block opens its sheet on the name; Escape closes only it.
    router().go(location::formula(groupId));
    ASSERT_TRUE(waitShown(QStringLiteral("formula-screen")));
    const QString formula = router().location();
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("category-"), true)) << where();
    key(Qt::Key_Return);
    auto* blockSheet = waitShown(QStringLiteral("category-sheet"));
    ASSERT_NE(blockSheet, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return focusName() == QStringLiteral("category-name"); }))
        << "the block sheet opened with the focus on " << where();
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("category-sheet")); }));
    EXPECT_EQ(router().location(), formula) << "Escape went past the block sheet";

    // The empty group's formula: a preset by Return; the focus goes to the new blocks, and after
    // Ctrl+Z (the snack's "Desfés") back to the presets.
    router().go(location::formula(bare));
    ASSERT_TRUE(waitShown(QStringLiteral("formula-preset-0")));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("formula-preset-0"))) << where();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitSnack(QStringLiteral("Fórmula creada")));
    auto* list = waitShown(QStringLiteral("category-list"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return focused() == list || focusInside(list); }))
        << "after \"Fórmula creada\" the focus is on " << where();
    key(Qt::Key_Z, Qt::ControlModifier);
    auto* presets = waitShown(QStringLiteral("formula-empty"));
    ASSERT_NE(presets, nullptr) << "Ctrl+Z did not undo the formula";
    EXPECT_TRUE(test::pumpUntil([&] { return focusInside(presets); }))
        << "after \"Desfés\" the focus is on " << where();

    // The curriculum: choosing a cycle takes the focus to its first competency.
    router().go(location::competencies(bare));
    ASSERT_TRUE(waitShown(QStringLiteral("competencies-empty-load")));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("competencies-empty-load"))) << where();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitShown(QStringLiteral("curriculum-subject")));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("curriculum-subject"))) << where();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitShown(QStringLiteral("curriculum-cycle")));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("curriculum-cycle"))) << where();
    key(Qt::Key_Return);
    EXPECT_TRUE(test::pumpUntil([&] { return focusName() == QStringLiteral("curriculum-tick-1"); }))
        << "after choosing a cycle the focus is on " << where();

    // "Nova rúbrica": Return on the empty name says "Obligatori" and stays; Ctrl+Return creates it.
    router().go(location::rubricNew());
    auto* rubricName = waitShown<QLineEdit>(QStringLiteral("new-rubric-name"));
    ASSERT_NE(rubricName, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return focused() == rubricName; })) << where();
    const QString newRubric = router().location();
    key(Qt::Key_Return);
    auto* nameError = waitShown<QLabel>(QStringLiteral("new-rubric-name-error"));
    EXPECT_TRUE(nameError != nullptr && nameError->text() == QStringLiteral("Obligatori"))
        << "Return on the empty name said nothing";
    EXPECT_EQ(focused(), rubricName) << "Return on the empty name moved on";
    EXPECT_EQ(router().location(), newRubric);
    QTest::keyClicks(rubricName, QStringLiteral("Debat"));
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(test::pumpUntil([&] {
        return number(QStringLiteral("SELECT COUNT(*) FROM rubrics WHERE name = 'Debat'")) == 1;
    })) << "Ctrl+Return did not create the rubric";

    // The activity form: the type is one Tab stop, the arrows reach "Rúbrica", and choosing it keeps
    // the focus on the choice.
    router().go(location::activityNew(groupId));
    auto* rubricType = waitShown<QPushButton>(QStringLiteral("activity-type-rubric"));
    ASSERT_NE(rubricType, nullptr);
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("activity-type-numeric"))) << where();
    key(Qt::Key_Right);
    ASSERT_EQ(focusName(), QStringLiteral("activity-type-rubric")) << where();
    key(Qt::Key_Return);
    EXPECT_TRUE(test::pumpUntil([&] {
        return focusName() == QStringLiteral("activity-type-rubric") && focused()->isVisible();
    })) << "after choosing \"Rúbrica\" the focus is on "
        << where();

    // Assessing a rubric of three criteria: a level chosen by Space takes the focus to the next one.
    const test::seed::RubricActivity made = test::await(f.db().transaction([g = groupId](Db& db) {
        return test::seed::threeLevelRubricActivity(
            db, g, {QStringLiteral("Veu"), QStringLiteral("Ordre"), QStringLiteral("Suport")});
    }));
    ASSERT_EQ(made.criteria.size(), 3);
    router().go(location::rubricAssess(groupId, made.activity, students[0]));
    ASSERT_TRUE(waitShown(QStringLiteral("criterion-card-%1").arg(made.criteria[2])));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("level-%1-").arg(made.criteria[0]), true)) << where();
    key(Qt::Key_Space);
    EXPECT_TRUE(test::pumpUntil([&] {
        return focusName().startsWith(QStringLiteral("level-%1-").arg(made.criteria[1]));
    })) << "after a level the focus is on "
        << where();
    key(Qt::Key_Space);
    EXPECT_TRUE(test::pumpUntil([&] {
        return focusName().startsWith(QStringLiteral("level-%1-").arg(made.criteria[2]));
    })) << "after a level the focus is on "
        << where();

    // A backup: the focus comes back to "Exporta" once the system's file chooser has gone.
    test::FakeNativeServices native;
    test::TempDir files;
    const QString path = files.file(QStringLiteral("copia.brevalo"));
    native.saveAnswer = path;
    native.whileSaveDialogOpen = [] {
        // The chooser is a window of its own that takes the focus while it is open.
        QWidget chooser;
        chooser.show();
        chooser.activateWindow();
        QApplication::setActiveWindow(&chooser);
        test::pumpUntil([&] { return QApplication::activeWindow() == &chooser; }, 2000);
    };
    router().go(location::settingsBackup());
    ASSERT_TRUE(waitShown(QStringLiteral("backup-export")));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("backup-export"))) << where();
    key(Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return QFile::exists(path); }));
    QApplication::setActiveWindow(root.get());
    EXPECT_TRUE(test::pumpUntil([&] { return focusName() == QStringLiteral("backup-export"); }))
        << "after the save dialog the focus is on " << where();

    // Restoring it asks first: the question opens with its focus shown, and Escape closes only it.
    native.openAnswer = path;
    const QString backup = router().location();
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("backup-restore"))) << where();
    key(Qt::Key_Return);
    auto* confirm = waitShown(QStringLiteral("confirm-dialog"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return focusInside(confirm) && ringOnFocus(); }))
        << "the confirmation opened with the focus on " << where();
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("confirm-dialog")); }));
    EXPECT_EQ(router().location(), backup) << "Escape went past the dialog";
    EXPECT_TRUE(test::pumpUntil([&] { return focusName() == QStringLiteral("backup-restore"); }))
        << "after the question the focus is on " << where();
}
