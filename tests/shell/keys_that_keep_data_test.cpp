// Keys that must not change or lose a teacher's data, over the whole program with the demo class:
// typing on a grid cell, Ctrl+Return on a chosen rubric level, the arrows in rows of chips and
// segments, Tab past a segmented control, and closing the window over a form that saves on "Desa".
#include "data/app_database.h"
#include "data/demo/demo_data.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/rubrics_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/attendance/attendance_mark_sheet.h"
#include "features/grades/gradebook_tab.h"
#include "features/grades/grid_model.h"
#include "features/grades/grid_view.h"
#include "features/group/group_shell.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/demo_day.h"
#include "support/keyboard_walk.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/snack_bar.h"
#include "ui/window_close.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace brevalo {
namespace {

using test::focusName;
using test::tabTo;

class KeysThatKeepData : public test::ProgramByKeyboard {
protected:
    void SetUp() override {
        applyTheme(Brightness::light);
        groupId = test::await(f.db().transaction([](Db& db) {
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
            return loadDemoData(db, std::nullopt);
        }));
        students = studentsOf(groupId);
        ASSERT_EQ(students.size(), kDemoStudentCount);
        showProgram();
        askBeforeClosing(root.get()); // as the program's window does
    }

    // Goes to `location` on top of the group's grades, so that going back has somewhere to go.
    void open(const QString& location) {
        router().go(location::group(groupId, GroupTab::grades));
        runDetached([](Router* r, QString where) -> QCoro::Task<void> { co_await r->push(where); }(&router(),
                                                                                                   location));
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location; }));
        // A key tells the page that the teacher goes on from where its focus starts.
        test::deliverPosted();
        key(Qt::Key_Shift);
    }
    // The desktop's close of the window (its ×): the window system's close event, as it arrives.
    bool closeFromTheDesktop() {
        QCloseEvent close;
        QCoreApplication::sendEvent(root->windowHandle(), &close);
        test::deliverPosted();
        return close.isAccepted();
    }
};

TEST_F(KeysThatKeepData, TypingOnAGridCellStaysOnItsStudent) {
    router().go(location::group(groupId, GroupTab::grades));
    auto* shell = waitShown<GroupShellScreen>(QStringLiteral("group-shell"));
    ASSERT_NE(shell, nullptr);
    auto* tab = qobject_cast<GradebookTab*>(shell->tabPage(GroupTab::grades));
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return tab->table() && tab->table()->model()->studentCount() > 2; }));
    GradebookGridModel* model = tab->table()->model();
    QTableView* cells = tab->table()->cellsView();

    // A marked cell, and a later student whose mark in that column starts with another character:
    // the one a type-ahead search would jump to.
    int row = -1, other = -1, column = -1;
    QChar typed;
    for (int c = 1; c + 1 < model->columnCount() && column < 0; ++c) {
        if (!model->gridColumn(c).activity)
            continue;
        for (int r = 0; r < model->studentCount() && column < 0; ++r) {
            const QString here = model->index(r, c).data().toString();
            if (here.isEmpty())
                continue;
            for (int o = r + 1; o < model->studentCount() && column < 0; ++o) {
                const QString there = model->index(o, c).data().toString();
                if (!there.isEmpty() && there[0].isDigit() && there[0] != here[0]) {
                    row = r, other = o, column = c, typed = there[0];
                }
            }
        }
    }
    ASSERT_GE(column, 0) << "the demo class has no two different marks in one column";
    const qint64 activity = model->gridColumn(column).activity->id;
    const auto marked = [&](int r) {
        return number(QStringLiteral("SELECT COUNT(*) FROM grades WHERE student_id = %1 AND activity_id = %2 "
                                     "AND (score IS NOT NULL OR status <> 'normal')")
                          .arg(model->rowData(r).student.id)
                          .arg(activity));
    };
    ASSERT_EQ(marked(row), 1);
    ASSERT_EQ(marked(other), 1);

    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("gradebook-cells"))) << where();
    cells->setCurrentIndex(model->index(row, column));
    // A digit, a letter and the digit twice: none moves to another row.
    for (const QString& keys : {QString(typed), QStringLiteral("a"), QString(typed) + typed}) {
        QTest::keyClicks(cells, keys);
        test::deliverPosted();
        EXPECT_EQ(cells->currentIndex().row(), row) << "typing " << keys.toStdString() << " moved the focus";
        EXPECT_EQ(cells->currentIndex().column(), column);
    }
    // Delete clears the mark of the student the focus was on, and only that.
    ASSERT_EQ(focused(), cells) << where();
    key(Qt::Key_Delete);
    EXPECT_TRUE(test::pumpUntil([&] { return marked(row) == 0; })) << "Delete cleared nothing";
    EXPECT_EQ(marked(other), 1) << "Delete cleared another student's mark";
}

TEST_F(KeysThatKeepData, CtrlReturnOnAChosenRubricLevelKeepsTheAssessment) {
    const test::seed::RubricActivity made = test::await(f.db().transaction([g = groupId](Db& db) {
        return test::seed::rubricActivity(
            db, g,
            {{QStringLiteral("Inicial"), 2.5}, {QStringLiteral("Bé"), 8}, {QStringLiteral("Excel·lent"), 10}},
            {{QString(), QStringLiteral("Veu"), 1}, {QString(), QStringLiteral("Ordre"), 1}});
    }));
    ASSERT_EQ(made.criteria.size(), 2);
    const qint64 student = students[0];
    const auto assessed = [&] {
        return number(QStringLiteral("SELECT COUNT(*) FROM rubric_assessments WHERE activity_id = %1 AND "
                                     "student_id = %2")
                          .arg(made.activity)
                          .arg(student));
    };
    open(location::rubricAssess(groupId, made.activity, student));
    const QString page = router().location();
    ASSERT_TRUE(waitShown(QStringLiteral("criterion-card-%1").arg(made.criteria[1])));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("level-%1-").arg(made.criteria[0]), true)) << where();
    const QString name = focusName();
    const auto level = [&] { return shown<QAbstractButton>(name); };
    key(Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return assessed() > 0 && level() && level()->isChecked(); }))
        << "Return chose no level";
    const qint64 rows = assessed();

    // Back on the chosen level, the modified Returns choose nothing and unchoose nothing.
    for (const Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::AltModifier)}) {
        ASSERT_NE(level(), nullptr);
        level()->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Return, mods);
        key(Qt::Key_Enter, mods | Qt::KeypadModifier);
        test::drain(f.db());
        ASSERT_NE(level(), nullptr);
        EXPECT_TRUE(level()->isChecked()) << "a modified Return unchose the level";
        EXPECT_EQ(assessed(), rows) << "a modified Return changed the assessment";
    }
    EXPECT_EQ(router().location(), page);
    // Plain Return still toggles it.
    level()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    EXPECT_TRUE(test::pumpUntil([&] { return level() && !level()->isChecked(); }))
        << "plain Return no longer toggles";
}

// The walk: on a new group with its name typed, Right from the last colour or the last cycle, then
// Space. Before, the first Right reached the back arrow (the form was gone) and the second "Desa"
// (a group made that the teacher did not mean to save).
TEST_F(KeysThatKeepData, RightPastTheLastChipOfANewGroupLeavesNeitherTheFormNorSavesIt) {
    const qint64 groups = number(QStringLiteral("SELECT COUNT(*) FROM groups"));
    for (const QString& row : {QStringLiteral("color-picker"), QStringLiteral("curriculum-cycles")})
        for (const int rights : {1, 2}) {
            SCOPED_TRACE(row.toStdString() + " " + std::to_string(rights));
            open(location::groupNew());
            auto* name = waitShown<QLineEdit>(QStringLiteral("group-name"));
            ASSERT_NE(name, nullptr);
            ASSERT_TRUE(tabTo(root.get(), QStringLiteral("group-name"))) << where();
            QTest::keyClicks(name, QStringLiteral("4t B"));
            if (row == QStringLiteral("curriculum-cycles")) {
                auto* subject = waitShown<QComboBox>(QStringLiteral("curriculum-subject"));
                ASSERT_NE(subject, nullptr);
                ASSERT_GT(subject->count(), 1);
                subject->setCurrentIndex(1);
                Q_EMIT subject->activated(1);
            }
            QWidget* chips = waitShown(row);
            ASSERT_NE(chips, nullptr);
            QList<QAbstractButton*> items;
            for (QAbstractButton* b : chips->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->focusPolicy() != Qt::NoFocus)
                    items << b;
            ASSERT_GE(items.size(), 2);
            items.last()->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < rights; ++i)
                key(Qt::Key_Right);
            EXPECT_TRUE(focused() && chips->isAncestorOf(focused())) << "Right left the row for " << where();
            key(Qt::Key_Space);
            test::drain(f.db());
            EXPECT_EQ(router().location(), location::groupNew()) << "the form is gone";
            EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM groups")), groups) << "a group was made";
        }
}

// The rows of choices on the way of a teacher's day: each is one Tab stop, and no arrow key leaves
// it (at its ends the key is spent).
TEST_F(KeysThatKeepData, ChipRowsAndSegmentedControlsAreOneArrowGroupEach) {
    struct Row {
        QString location;
        QString item;                 // an item of the row
        std::function<void()> before; // what shows the row, when it is not shown at once
    };
    // The cycles of a new group show once a subject is chosen.
    const auto chooseSubject = [&] {
        auto* subject = waitShown<QComboBox>(QStringLiteral("curriculum-subject"));
        ASSERT_NE(subject, nullptr);
        ASSERT_GT(subject->count(), 1);
        subject->setCurrentIndex(1);
        Q_EMIT subject->activated(1);
    };
    const QList<Row> rows = {
        {location::groupNew(), QStringLiteral("color-picker"), {}},
        {location::groupNew(), QStringLiteral("stage-selector"), {}},
        {location::groupNew(), QStringLiteral("cycle-chip-0"), chooseSubject},
        {location::activityNew(groupId), QStringLiteral("activity-type-numeric"), {}},
        {location::activityNew(groupId), QStringLiteral("activity-max-10"), {}},
        {location::activityNew(groupId), QStringLiteral("weight-normal"), {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.item.toStdString());
        open(r.location);
        if (r.before)
            r.before();
        QWidget* named = waitShown(r.item);
        ASSERT_NE(named, nullptr);
        QWidget* group = arrowGroupOf(
            named->focusPolicy() == Qt::NoFocus ? named->findChildren<QAbstractButton*>().value(0) : named);
        ASSERT_NE(group, nullptr) << "not an arrow group";
        QList<QAbstractButton*> items;
        for (QAbstractButton* b : group->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->focusPolicy() != Qt::NoFocus)
                items << b;
        ASSERT_GE(items.size(), 2);
        std::sort(items.begin(), items.end(), [](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(a->window(), QPoint()), pb = b->mapTo(b->window(), QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        // Past its ends, every arrow stays in the row.
        for (QWidget* end : {static_cast<QWidget*>(items.first()), static_cast<QWidget*>(items.last())})
            for (const int arrow : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
                end->setFocus(Qt::TabFocusReason);
                key(arrow);
                EXPECT_TRUE(focused() && group->isAncestorOf(focused()))
                    << "an arrow left the row for " << where();
            }
        items.first()->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Right);
        EXPECT_EQ(focused(), items[1]) << "Right did not move along the row";
        // One Tab stop, from outside the row.
        key(Qt::Key_Tab);
        ASSERT_FALSE(group->isAncestorOf(focused())) << where();
        const QList<QWidget*> cycle = test::tabCycle(root.get());
        EXPECT_EQ(
            std::count_if(cycle.begin(), cycle.end(), [&](QWidget* w) { return group->isAncestorOf(w); }), 1);
    }
}

TEST_F(KeysThatKeepData, TabFromTheMarkSheetsStatusGoesOnToJustified) {
    router().go(location::group(groupId, GroupTab::attendance));
    const qint64 student = students[5];
    QWidget* card = nullptr;
    ASSERT_TRUE(test::pumpUntil(
        [&] { return (card = shown(QStringLiteral("attendance-card-%1").arg(student))) != nullptr; }));
    const QString today = f.scope->today().value();
    const auto record = [&](const QString& column) {
        return text(QStringLiteral("SELECT %1 FROM attendance_records WHERE student_id = %2 AND day = '%3'")
                        .arg(column)
                        .arg(student)
                        .arg(today));
    };
    card->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Menu);
    auto* sheet = waitShown<AttendanceMarkSheet>(QStringLiteral("attendance-mark-sheet"));
    ASSERT_NE(sheet, nullptr);
    // "Falta", chosen from the keyboard.
    sheet->segment(AttendanceStatus::absent)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    ASSERT_TRUE(
        test::pumpUntil([&] { return record(QStringLiteral("status")) == QStringLiteral("absent"); }));
    ASSERT_TRUE(test::pumpUntil([&] { return sheet->justifiedSwitch()->isEnabled(); }));

    // From any segment, Tab goes past the status to "Justificada"; Space there justifies the absence.
    for (const AttendanceStatus from : {AttendanceStatus::absent, AttendanceStatus::present}) {
        sheet->segment(from)->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
        EXPECT_EQ(focused(), sheet->justifiedSwitch()) << "Tab from the status went to " << where();
        key(Qt::Key_Backtab);
        EXPECT_EQ(focused(), sheet->segment(AttendanceStatus::absent))
            << "Shift+Tab came back to " << where() << ", not to the chosen status";
    }
    key(Qt::Key_Tab);
    ASSERT_EQ(focused(), sheet->justifiedSwitch()) << where();
    key(Qt::Key_Space);
    EXPECT_TRUE(test::pumpUntil([&] { return record(QStringLiteral("justified")) == QStringLiteral("1"); }));
    EXPECT_EQ(record(QStringLiteral("status")), QStringLiteral("absent")) << "the status changed";

    // Inside the control the arrows move, and never past its ends.
    sheet->segment(AttendanceStatus::absent)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), sheet->segment(AttendanceStatus::late));
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), sheet->segment(AttendanceStatus::late));
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("attendance-mark-sheet")); }));
    EXPECT_EQ(record(QStringLiteral("status")), QStringLiteral("absent"));
}

TEST_F(KeysThatKeepData, TheActivityTypeIsOneTabStop) {
    open(location::activityNew(groupId));
    ASSERT_TRUE(waitShown(QStringLiteral("activity-type-rubric")));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("activity-type-numeric"))) << where();
    key(Qt::Key_Tab);
    EXPECT_NE(focusName(), QStringLiteral("activity-type-rubric")) << "each type is a Tab stop";
    key(Qt::Key_Backtab);
    EXPECT_EQ(focusName(), QStringLiteral("activity-type-numeric")) << where();
    // The arrows reach the other type; Return chooses it, and Tab then enters on it.
    key(Qt::Key_Right);
    ASSERT_EQ(focusName(), QStringLiteral("activity-type-rubric")) << where();
    key(Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* rubric = shown<QAbstractButton>(QStringLiteral("activity-type-rubric"));
        return rubric != nullptr && rubric->isChecked();
    }));
    key(Qt::Key_Tab);
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("activity-type-"), true)) << where();
    EXPECT_EQ(focusName(), QStringLiteral("activity-type-rubric")) << where();
}

TEST_F(KeysThatKeepData, ClosingTheWindowAsksAsTheBackActionOfAFormThatSavesOnDesa) {
    const qint64 student = students[0];
    const QString stored = text(QStringLiteral("SELECT notes FROM students WHERE id = %1").arg(student));
    open(location::studentEdit(groupId, student));
    auto* notes = waitShown<QPlainTextEdit>(QStringLiteral("student-notes-editor"));
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("student-notes-editor"))) << where();
    QTest::keyClicks(notes, QStringLiteral("Alergia als fruits secs"));

    // The question, and the window stays while it is asked; a second close asks nothing more.
    EXPECT_FALSE(closeFromTheDesktop()) << "the window closed over typing not saved";
    QWidget* question = waitShown(QStringLiteral("confirm-dialog"));
    ASSERT_NE(question, nullptr) << "the close asked nothing";
    EXPECT_TRUE(root->isVisible());
    EXPECT_FALSE(closeFromTheDesktop());
    int questions = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QWidget* w : top->findChildren<QWidget*>(QStringLiteral("confirm-dialog")))
            questions += w->isVisible() ? 1 : 0;
    EXPECT_EQ(questions, 1) << "a second close asked again";

    // Staying keeps the window, the page and the text.
    ASSERT_TRUE(test::pumpUntil([&] { return question->isAncestorOf(focused()); })) << where();
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("confirm-dialog")); }));
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(router().location(), location::studentEdit(groupId, student));
    EXPECT_TRUE(notes->toPlainText().contains(QStringLiteral("fruits secs")));

    // Discarding goes on closing, and stores nothing.
    EXPECT_FALSE(closeFromTheDesktop());
    ASSERT_TRUE(waitShown(QStringLiteral("confirm-dialog")));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("confirm-ok"))) << where();
    key(Qt::Key_Return);
    EXPECT_TRUE(test::pumpUntil([&] { return !root->isVisible(); })) << "the window stayed once answered";
    test::drain(f.db());
    EXPECT_EQ(text(QStringLiteral("SELECT notes FROM students WHERE id = %1").arg(student)), stored);
}

TEST_F(KeysThatKeepData, ClosesThatAskNothing) {
    // A form with nothing typed closes from the desktop without a question.
    open(location::studentEdit(groupId, students[0]));
    auto* notes = waitShown<QPlainTextEdit>(QStringLiteral("student-notes-editor"));
    ASSERT_NE(notes, nullptr);
    closeFromTheDesktop();
    EXPECT_TRUE(test::pumpUntil([&] { return !root->isVisible(); })) << "a form with nothing typed stayed";
    EXPECT_EQ(shown(QStringLiteral("confirm-dialog")), nullptr);

    // The program's own close (a termination signal closes every window so) never waits on a question.
    test::showWithKeyboard(root.get(), QSize(1400, 900));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("student-notes-editor"))) << where();
    QTest::keyClicks(notes, QStringLiteral("Res"));
    QApplication::closeAllWindows();
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(shown(QStringLiteral("confirm-dialog")), nullptr);

    // A page that stores as it goes (the grades) closes at once from the desktop too.
    test::showWithKeyboard(root.get(), QSize(1400, 900));
    router().go(location::group(groupId, GroupTab::grades));
    ASSERT_TRUE(
        test::pumpUntil([&] { return router().location() == location::group(groupId, GroupTab::grades); }));
    EXPECT_TRUE(closeFromTheDesktop());
    EXPECT_FALSE(root->isVisible());
}

} // namespace
} // namespace brevalo
