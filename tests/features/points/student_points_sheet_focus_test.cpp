// The points sheet with the keyboard: it opens on its first reason, and coming back from the
// custom reason's form puts the focus back on "Un altre motiu…".
#include "data/repositories/groups_repository.h"
#include "features/points/points_test_support.h"
#include "features/points/student_points_sheet.h"
#include "support/input.h"
#include "ui/error_reporting.h"
#include "ui/theme.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using namespace test::points;
using test::await;
using test::pumpUntil;

// Everything is local to the test: the fixture is declared before the host, so the window is
// destroyed first, while the scope still exists.
TEST(StudentPointsSheetFocusTest, OpensOnTheFirstReasonAndComesBackToTheOtherButton) {
    applyTheme(Brightness::light);
    test::ScopeFixture f;
    Host host;
    host.window->show();
    const qint64 g = test::seed::group(f.db(), QStringLiteral("1r A"));
    const qint64 id = test::seed::student(f.db(), g, QStringLiteral("Marc"), QStringLiteral("Vila"));
    const Student student = await(f.db().run([id](Db& db) { return *GroupsRepository::getStudent(db, id); }));
    const QList<PointReason> reasons = activeReasons(f.db());
    ASSERT_FALSE(reasons.isEmpty());
    // The coroutine finishes only when the sheet closes, so it runs detached while the test goes
    // on. Its inputs are parameters and not captures: parameters are copied into the coroutine's
    // frame, whereas captures would die with the temporary lambda.
    runDetached(
        [](AppScope* scope, QWidget* context, QList<PointReason> list, Student s) -> QCoro::Task<void> {
            co_await showStudentPointsSheet(context, *scope, list, s, 0);
        }(f.scope.get(), host.window.get(), reasons, student));
    auto* sheet = waitForTopLevel<StudentPointsSheet>(QStringLiteral("student-points-sheet"));
    ASSERT_NE(sheet, nullptr);
    // Asks the sheet for its own focus widget, which is known even when the window is not the
    // active one. The reason is matched by id.
    auto focusedReason = [&] {
        auto* button = qobject_cast<ReasonButton*>(sheet->focusWidget());
        return button != nullptr && button->reason().id == reasons.first().id;
    };
    EXPECT_TRUE(pumpUntil(focusedReason))
        << (sheet->focusWidget() ? sheet->focusWidget()->metaObject()->className() : "none");

    auto* other = sheet->findChild<QPushButton*>(QStringLiteral("points-sheet-other"));
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return sheet->customShown(); }));
    auto* back = sheet->findChild<QPushButton*>(QStringLiteral("points-sheet-back"));
    // The form can count as shown before its back button is on screen, so both are waited for
    // before the key is sent.
    ASSERT_TRUE(pumpUntil([&] { return back->isVisible(); }));
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([&] { return sheet->focusWidget() == other; }))
        << (sheet->focusWidget() ? sheet->focusWidget()->objectName().toStdString() : "none");
    // Closing lets the waiting coroutine resume, and delivering the posted events gives it the
    // chance to finish before the fixture and host go.
    sheet->reject();
    test::deliverPosted();
}

} // namespace
} // namespace brevalo
