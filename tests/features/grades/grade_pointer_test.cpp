// What the grade screens show in answer to a click (the level chips after the first mark, the
// quick sheet's "Desat" line) moves no field or key under the pointer.
#include "features/grades/grade_entry_screen.h"
#include "features/grades/grade_rows.h"
#include "features/grades/gradebook_tab.h"
#include "features/grades/grid_view.h"
#include "features/grades/quick_grade_sheet.h"
#include "grades_test_support.h"
#include "support/geometry_printer.h"
#include "support/pointer.h"
#include "support/qstring_printer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::test;
using namespace brevalo::test::grades;

namespace {

using GradePointerTest = ScreenTest;

} // namespace

// Single clicks from field to field, each mark typed after the one before was saved: every mark
// goes to the row clicked, although the first one brings the level chips into the card above.
TEST_F(GradePointerTest, MarksTypedAfterClicksFromFieldToFieldGoToTheRowsClicked) {
    const Class c = makeClass(db, 4, 1);
    const qint64 activity = c.activities[0];
    auto* screen = new GradeEntryScreen(scope, c.group, activity);
    host.put(screen);
    ASSERT_TRUE(pumpUntil([&] { return screen->bodyState() == "list"; }));
    const auto field = [&](int row) { return screen->numericRow(c.students[row])->field(); };
    ASSERT_TRUE(pumpUntil([&] { return field(3)->isVisible() && !field(3)->rect().isEmpty(); }));
    deliverPosted();
    // Where the fields are before any mark.
    QList<Pointer> places;
    for (int row = 0; row < 4; ++row)
        places << pointerNearTopOf(field(row));

    const struct {
        int row;
        QString typed;
    } steps[] = {{2, QStringLiteral("7")}, {0, QStringLiteral("1")}, {1, QStringLiteral("0")}};
    int saved = 0;
    for (const auto& step : steps) {
        places[step.row].click();
        // The row left saves its mark; the page answers before the next key is typed.
        ASSERT_TRUE(pumpUntil(
            [&] { return screen->stats()->gradedText() == QStringLiteral("Amb nota: %1 de 4").arg(saved); }));
        deliverPosted();
        EXPECT_TRUE(field(step.row)->hasFocus()) << step.row;
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, step.typed);
        ++saved;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return gradeOf(db, activity, c.students[1]).has_value(); }));
    drain(db);
    EXPECT_EQ(gradeOf(db, activity, c.students[2])->score, 7.0);
    EXPECT_EQ(gradeOf(db, activity, c.students[0])->score, 1.0);
    EXPECT_EQ(gradeOf(db, activity, c.students[1])->score, 0.0);
    EXPECT_FALSE(gradeOf(db, activity, c.students[3]).has_value());
    // The chips came with the first mark, in the place kept for them.
    EXPECT_FALSE(screen->stats()->chipTexts().isEmpty());
}

// The first save of a sheet just opened brings the "Desat" line; the keypad does not rise under the
// pointer, so a second press lands on the key pressed (never the one below it).
TEST_F(GradePointerTest, TheFirstSaveOfTheQuickSheetLeavesTheKeypadInPlace) {
    const Class c = makeClass(db, 3, 1);
    auto* tab = new GradebookTab(scope, c.group);
    host.put(tab);
    QuickGradeSheet* sheet = openQuickSheet(tab, c.students.size());
    ASSERT_NE(sheet, nullptr);
    auto* five = sheet->findChild<QAbstractButton*>(QStringLiteral("quick-key-5"));
    ASSERT_TRUE(pumpUntil([&] { return five->isVisible() && !five->rect().isEmpty(); }));
    deliverPosted();
    const Pointer pointer = pointerNearTopOf(five);
    ASSERT_EQ(pointer.underAs<QAbstractButton>(), five);

    pointer.click();
    ASSERT_TRUE(pumpUntil([&] {
        return !sheet->isSaving() && sheet->currentStudentId() == c.students[1] &&
               sheet->findChild<QWidget*>(QStringLiteral("quick-saved"))->isVisible();
    }));
    deliverPosted();
    EXPECT_EQ(pointer.underAs<QAbstractButton>(), five);
    pointer.secondPress();
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isSaving(); }));
    drain(db);
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[0])->score, 5.0);
    const std::optional<Grade> second = gradeOf(db, c.activities[0], c.students[1]);
    EXPECT_TRUE(!second || second->score == 5.0) << (second && second->score ? *second->score : -1);
}

// A refused mark and a failed save bring the sheet's error line; it stands in the place kept for
// it, so no key, status button, field or "Desa i següent" moves under the pointer.
TEST_F(GradePointerTest, TheQuickSheetsErrorLeavesItsControlsInPlace) {
    enum class Cause { refusedMark, failedSave };
    for (const Cause cause : {Cause::refusedMark, Cause::failedSave}) {
        SCOPED_TRACE(cause == Cause::refusedMark ? "refused mark" : "failed save");
        ScopeFixture local;
        AppDatabase& ldb = local.db();
        Host lhost;
        const Class c = makeClass(ldb, 3, 1);
        if (cause == Cause::failedSave)
            await(ldb.run([first = c.students[0]](Db& s) {
                s.exec(
                    QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON grades WHEN NEW.student_id = "
                                   "%1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                        .arg(first));
            }));
        auto* tab = new GradebookTab(*local.scope, c.group);
        lhost.put(tab);
        QuickGradeSheet* sheet = openQuickSheet(tab, c.students.size());
        ASSERT_NE(sheet, nullptr);
        auto* five = sheet->findChild<QAbstractButton*>(QStringLiteral("quick-key-5"));
        auto* saveNext = sheet->findChild<QAbstractButton*>(QStringLiteral("quick-save-next"));
        ASSERT_TRUE(pumpUntil([&] { return five->isVisible() && !five->rect().isEmpty(); }));
        deliverPosted();
        QList<QWidget*> controls;
        for (QAbstractButton* key : sheet->keys())
            controls << key;
        controls << sheet->halfToggle() << sheet->field() << saveNext;
        for (const char* name : {"quick-np", "quick-exempt", "quick-clear"})
            controls << sheet->findChild<QWidget*>(QLatin1String(name));
        const auto places = [&] {
            QList<QRect> rects;
            for (QWidget* w : controls)
                rects << QRect(w->mapTo(sheet, QPoint(0, 0)), w->size());
            return rects;
        };
        const QList<QRect> before = places();
        const Pointer onFive = pointerNearTopOf(five);
        const Pointer onSave = pointerNearTopOf(saveNext);

        if (cause == Cause::refusedMark) {
            QTest::keyClicks(sheet->focusWidget(), QStringLiteral("12"));
            onSave.click();
        } else {
            onFive.click();
        }
        ASSERT_TRUE(pumpUntil([&] { return !sheet->isSaving() && !sheet->errorText().isEmpty(); }));
        deliverPosted();
        EXPECT_EQ(sheet->errorText(), cause == Cause::refusedMark
                                          ? QStringLiteral("Ha de ser entre 0 i 10")
                                          : QStringLiteral("No s'ha pogut desar la nota"));
        EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("quick-error"))->isVisible());
        EXPECT_EQ(sheet->currentStudentId(), c.students[0]);
        EXPECT_EQ(places(), before);
        EXPECT_EQ(onFive.underAs<QAbstractButton>(), five);
        EXPECT_EQ(onSave.underAs<QAbstractButton>(), saveNext);
        sheet->reject();
        QCoreApplication::processEvents();
    }
}
