// A double click on a button of the quick grade sheet is one press: one mark, one step on, whether
// or not the first press has saved when the second comes.
#include "features/grades/gradebook_tab.h"
#include "features/grades/grid_view.h"
#include "features/grades/quick_grade_sheet.h"
#include "grades_test_support.h"
#include "support/qstring_printer.h"
#include "support/real_mouse.h"
#include "ui/press_guard.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <semaphore>

using namespace brevalo;
using namespace brevalo::test;
using namespace brevalo::test::grades;

namespace {

struct QuickSheetDoubleTapTest : ScreenTest {
    // As the program does at start.
    void SetUp() override { installPressGuard(); }
    QuickGradeSheet* openSheet(const Class& c) {
        auto* tab = new GradebookTab(scope, c.group);
        host.put(tab);
        if (!pumpUntil([&] {
                return tab->table() != nullptr && tab->table()->model()->studentCount() == c.students.size();
            }))
            return nullptr;
        tab->table()->activate(0, 1);
        return waitForTopLevel<QuickGradeSheet>(QStringLiteral("quick-grade-sheet"));
    }
    QAbstractButton* button(QuickGradeSheet* sheet, const QString& name) {
        return sheet->findChild<QAbstractButton*>(name);
    }
};

} // namespace

TEST_F(QuickSheetDoubleTapTest, ADoubleClickIsOneMarkAndOneStepOn) {
    const Class c = makeClass(db, 8, 1);
    QuickGradeSheet* sheet = openSheet(c);
    ASSERT_NE(sheet, nullptr);
    RealMouse mouse(sheet);
    const auto place = [&](const QString& name) { return RealMouse::centreOf(button(sheet, name)); };

    const struct {
        QString button;
        // The database is kept busy between the presses, as a slow disk would, so that the first
        // save has not answered when the second press comes; else it has.
        bool busy;
        std::function<bool(const std::optional<Grade>&)> saved;
    } presses[] = {
        {QStringLiteral("quick-key-7"), true, [](const auto& g) { return g && g->score == 7.0; }},
        {QStringLiteral("quick-np"), true,
         [](const auto& g) { return g && g->status == GradeStatus::notSubmitted; }},
        {QStringLiteral("quick-key-5"), false, [](const auto& g) { return g && g->score == 5.0; }},
        {QStringLiteral("quick-key-5"), false, [](const auto& g) { return g && g->score == 5.0; }},
        {QStringLiteral("quick-exempt"), false,
         [](const auto& g) { return g && g->status == GradeStatus::exempt; }},
    };
    int at = 0;
    for (const auto& press : presses) {
        const std::string name = press.button.toStdString();
        std::binary_semaphore busy(0);
        QFuture<void> held;
        if (press.busy)
            held = db.transaction([&busy](Db&) { busy.acquire(); });
        mouse.doubleClick(place(press.button), [&] {
            if (!press.busy)
                pumpUntil([&] {
                    return !sheet->isSaving() && press.saved(gradeOf(db, c.activities[0], c.students[at]));
                });
        });
        if (press.busy) {
            busy.release();
            await(held);
        }
        ASSERT_TRUE(pumpUntil([&] { return !sheet->isSaving(); }));
        drain(db);
        EXPECT_TRUE(press.saved(gradeOf(db, c.activities[0], c.students[at]))) << name;
        EXPECT_FALSE(gradeOf(db, c.activities[0], c.students[at + 1]).has_value()) << name;
        EXPECT_EQ(sheet->currentStudentId(), c.students[at + 1]) << name;
        ++at;
    }

    // Two clicks apart are two marks.
    mouse.click(place(QStringLiteral("quick-key-6")));
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isSaving(); }));
    mouse.click(place(QStringLiteral("quick-key-6")));
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isSaving(); }));
    drain(db);
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[at])->score, 6.0);
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[at + 1])->score, 6.0);
    EXPECT_EQ(sheet->currentStudentId(), c.students[at + 2]);
}

TEST_F(QuickSheetDoubleTapTest, MarksTypedOneAfterAnotherEachGoToTheStudentShown) {
    const Class c = makeClass(db, 6, 1);
    QuickGradeSheet* sheet = openSheet(c);
    ASSERT_NE(sheet, nullptr);
    // Typed without waiting for the saves: each key is one mark, for the student shown as it is typed.
    sheet->field()->setFocus();
    for (const QString& mark : {QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("5")}) {
        QTest::keyClicks(sheet->field(), mark);
        QTest::keyClick(sheet->field(), Qt::Key_Return);
    }
    // A key of the keypad pressed twice from the keyboard is two marks too.
    QAbstractButton* seven = button(sheet, QStringLiteral("quick-key-7"));
    seven->setFocus();
    QTest::keyClick(seven, Qt::Key_Space);
    QTest::keyClick(seven, Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isSaving(); }));
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[0])->score, 8.0);
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[1])->score, 8.0);
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[2])->score, 5.0);
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[3])->score, 7.0);
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[4])->score, 7.0);
    EXPECT_EQ(sheet->currentStudentId(), c.students[5]);
}
