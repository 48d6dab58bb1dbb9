// Grades with the keyboard: the comment dialog saves with Ctrl+Return and Tabs to "Desa" first, and
// the grade entry page opens on its first student's mark.
#include "features/grades/grade_dialogs.h"
#include "features/grades/grade_entry_screen.h"
#include "grades_test_support.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::test;
using namespace brevalo::test::grades;

namespace {

using GradeKeysTest = ScreenTest;

TEST_F(GradeKeysTest, TheCommentDialogTabsToDesaAndSavesWithCtrlReturn) {
    applyTheme(Brightness::light);
    host.put(new QWidget());
    QCoro::Task<std::optional<QString>> asked =
        showGradeCommentDialog(host.window.get(), QStringLiteral("llegir"), QStringLiteral("Anna Puig"));
    auto* dialog = waitForTopLevel<GradeCommentDialog>(QStringLiteral("grade-comment-dialog"));
    ASSERT_NE(dialog, nullptr);
    QPlainTextEdit* field = dialog->field();
    ASSERT_TRUE(pumpUntil([&] { return dialog->focusWidget() == field; }));
    field->setFocus();

    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(dialog->focusWidget()->objectName(), QStringLiteral("grade-comment-ok"))
        << "the first Tab goes to the save, not to \"Cancel·la\"";
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(dialog->focusWidget(), field);

    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Return); // a new line, as in any text
    QTest::keyClicks(field, QStringLiteral("i escriure"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(QCoro::waitFor(std::move(asked)), std::optional(QStringLiteral("llegir\ni escriure")));
}

TEST_F(GradeKeysTest, GradeEntryOpensOnTheFirstStudentsMark) {
    applyTheme(Brightness::light);
    const Class c = makeClass(db, 3, 1, 10, 10);
    // The page replaces a form whose save button had the focus, as after "Activitat creada".
    auto* before = new QPushButton(QStringLiteral("Desa i posa notes"));
    host.put(before);
    QApplication::setActiveWindow(host.window.get());
    before->setFocus();
    auto* screen = new GradeEntryScreen(scope, c.group, c.activities[0]);
    delete before;
    host.put(screen);
    ASSERT_TRUE(pumpUntil([&] { return screen->bodyState() == "list"; }));
    NumericGradeRow* first = screen->numericRow(c.students[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return host.window->focusWidget() == first->field(); }))
        << (host.window->focusWidget() ? host.window->focusWidget()->objectName().toStdString() : "none");
}

} // namespace
