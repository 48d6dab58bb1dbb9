/*
 * Drives the list of today's points as a user would, over a seeded database and a host window.
 * Points go in through the database, a test waits until the widgets show them, then clicks, swipes
 * or types and checks both the widgets and the rows still stored. The list follows the database
 * asynchronously, so pumpUntil has to come before checks on what a change brings; where nothing
 * should change, the tests drain the database first. The last test shows the same points in a
 * bottom sheet instead of the host.
 */
#include "features/points/today_points.h"

#include "data/repositories/groups_repository.h"
#include "features/points/points_test_support.h"
#include "support/input.h"
#include "support/qstring_printer.h"
#include "ui/error_reporting.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/wrapped_label.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using namespace test::points;
using test::await;
using test::pumpUntil;

// Today is 2026-11-16 in the fixture.
const QString kToday = QStringLiteral("2026-11-16");

class TodayPointsTest : public ::testing::Test {
protected:
    // Called after a test has added its first points, so the first load already finds them. Until
    // then list is null, and shownIds() can't be used.
    void open() {
        list = new TodayPointsList(*f.scope, group);
        host.put(list);
    }
    // Takes the order from the screen: each row's top edge in list coordinates is paired with its
    // id and the pairs are sorted, so rows at y 0 and y 60 give the upper one first, whatever
    // order findChildren returned.
    QList<qint64> shownIds() {
        QList<std::pair<int, qint64>> rows;
        for (TodayPointRow* r : list->findChildren<TodayPointRow*>())
            if (r->isVisibleTo(list))
                rows.append({r->mapTo(list, QPoint()).y(), r->point().id});
        std::sort(rows.begin(), rows.end());
        QList<qint64> ids;
        for (const auto& [y, id] : rows)
            ids << id;
        return ids;
    }
    // Returns void because the ASSERT macros need it. A failed one leaves only this helper: the
    // calling test goes on, with the failure recorded.
    void clickUndo(SnackMessenger* messenger) {
        ASSERT_NE(messenger->current(), nullptr);
        test::click(messenger->current()->findChild<QPushButton*>(QStringLiteral("snack-action")),
                    Qt::LeftButton);
    }
    // A negative dx goes left. From the middle of a row 800 wide, -600 ends at x -200, outside the
    // row; the events still arrive because all three are addressed to the row itself.
    void swipe(TodayPointRow* row, int dx) {
        const QPoint start(row->width() / 2, row->height() / 2);
        QTest::mousePress(row, Qt::LeftButton, {}, start);
        const QPoint end = start + QPoint(dx, 0);
        // Built by hand to tell the row that the left button is held: a move has no button of its
        // own (NoButton), and the drag shows only in the second, held-buttons argument.
        QMouseEvent move(QEvent::MouseMove, QPointF(end), QPointF(row->mapToGlobal(end)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &move);
        QTest::mouseRelease(row, Qt::LeftButton, {}, end);
    }

    // Members are initialised in the order they are declared, so this order matters: the group
    // needs the fixture's database and the student needs the group's id.
    test::ScopeFixture f;
    Host host{QSize(900, 700)};
    qint64 group = test::seed::group(f.db(), QStringLiteral("1r A"));
    qint64 marc = test::seed::student(f.db(), group, QStringLiteral("Marc"), QStringLiteral("Vila"));
    TodayPointsList* list = nullptr;
};

TEST_F(TodayPointsTest, NoPointsTodayShowsTheHeaderAndTheEmptyState) {
    // Dated the day before today, so the empty state proves that the list filters by day and not
    // just by group.
    addPoint(f.db(), QStringLiteral("2026-11-15"), group, marc, QStringLiteral("Ahir"), 1);
    open();
    ASSERT_TRUE(
        pumpUntil([&] { return list->findChild<EmptyState*>(QStringLiteral("today-points-empty")); }));
    EXPECT_EQ(list->findChild<EmptyState*>(QStringLiteral("today-points-empty"))->title(),
              QStringLiteral("Avui encara no has donat cap punt"));
    // 16 November 2026 is a Monday, written out in full in Catalan.
    EXPECT_EQ(list->findChild<TodayPointsHeader*>()->dateText(),
              QStringLiteral("dilluns, 16 de novembre del 2026"));
}

TEST_F(TodayPointsTest, RowsShowNameReasonTextAndArriveFromElsewhere) {
    const qint64 participa = reasonId(f.db(), QStringLiteral("Participa"));
    // The reason is archived before the point is given, and the row must still show its emoji:
    // archiving a reason doesn't strip it from points.
    await(f.db().transaction([participa](Db& db) {
        db.exec(QStringLiteral("UPDATE point_reasons SET archived = 1 WHERE id = %1").arg(participa));
    }));
    const qint64 archived = addPoint(f.db(), kToday, group, marc, QStringLiteral("Participa"), 1, participa);
    const qint64 custom = addPoint(f.db(), kToday, group, marc, QStringLiteral("Ha endreçat"), 2);
    // Gives each point a fixed time a minute after the previous id's, so the order doesn't hang on
    // how fast the rows went in. Ids 1 and 2 get 1700000060 and 1700000120, and the newer one,
    // custom, must come first.
    await(f.db().transaction([](Db& db) {
        db.exec(QStringLiteral("UPDATE point_events SET created_at = 1700000000 + id * 60"));
    }));
    open();
    ASSERT_TRUE(pumpUntil([&] { return shownIds() == QList<qint64>({custom, archived}); }));
    TodayPointRow* row = list->row(archived);
    EXPECT_EQ(row->title(), QStringLiteral("Marc Vila"));
    EXPECT_TRUE(row->subtitle().startsWith(QStringLiteral("🙋 Participa · ")))
        << row->subtitle().toStdString();
    EXPECT_TRUE(list->row(custom)->subtitle().startsWith(QStringLiteral("Ha endreçat · ")));

    // A point given on another screen comes in at the top.
    const qint64 later = addPoint(f.db(), kToday, group, marc, QStringLiteral("Feina"), 1);
    // Later than 1700000000 + id * 60 for any id up to 1,666,666, so this point is the newest
    // whatever its id.
    await(f.db().transaction([later](Db& db) {
        db.exec(QStringLiteral("UPDATE point_events SET created_at = 1800000000 WHERE id = %1").arg(later));
    }));
    // value(0) gives 0 on an empty list, where an index would be out of range; the wait can then
    // run while no row is shown.
    ASSERT_TRUE(pumpUntil([&] { return shownIds().value(0) == later; }));
}

// In a narrow list a long reason and its time take two lines, and a longer one is cut to two with
// an ellipsis: each row grows to show its two lines whole.
TEST_F(TodayPointsTest, LongReasonsTakeTwoWholeLinesAndTheRowGrows) {
    // Three lengths for the narrow width below: one that fits a line, one that wraps to two, and
    // one too long even for two.
    const qint64 shortOne = addPoint(f.db(), kToday, group, marc, QStringLiteral("Feina"), 1);
    const qint64 longOne = addPoint(f.db(), kToday, group, marc, QStringLiteral("No porta el material"), -1);
    const qint64 longest = addPoint(
        f.db(), kToday, group, marc,
        QStringLiteral("No porta el material de plàstica ni el de tecnologia ni el llibre de lectura"), -1);
    open();
    // Narrowed only after the list was built at 900 pixels, so the rows have to work out their
    // heights again for the new width.
    host.window->resize(QSize(340, 700));
    ASSERT_TRUE(pumpUntil([&] { return shownIds().size() == 3; }));
    auto subtitleOf = [&](qint64 id) {
        return list->row(id)->findChild<QLabel*>(QStringLiteral("points-today-subtitle"));
    };
    for (const qint64 id : {shortOne, longOne, longest}) {
        SCOPED_TRACE(id);
        TodayPointRow* row = list->row(id);
        QLabel* subtitle = subtitleOf(id);
        // The new heights arrive over later turns of the event loop, so this waits until the label
        // is as tall as its text needs at its present width.
        ASSERT_TRUE(pumpUntil([&] {
            return subtitle->height() >= subtitle->heightForWidth(subtitle->width());
        })) << subtitle->height()
            << " < " << subtitle->heightForWidth(subtitle->width());
        // The label's bottom edge in the row's coordinates: beyond the row's height, the second
        // line would be cut off.
        EXPECT_LE(subtitle->mapTo(row, QPoint(0, subtitle->height())).y(), row->height());
    }
    const int line = subtitleOf(shortOne)->fontMetrics().lineSpacing();
    EXPECT_LT(subtitleOf(shortOne)->height(), 2 * line);
    EXPECT_GE(subtitleOf(longOne)->height(), 2 * line);
    EXPECT_GT(list->row(longOne)->height(), list->row(shortOne)->height());
    // The reason and its time, whole.
    EXPECT_EQ(subtitleOf(longOne)->text(), qobject_cast<TwoLineLabel*>(subtitleOf(longOne))->fullText());
    EXPECT_TRUE(subtitleOf(longest)->text().endsWith(QChar(u'…')))
        << subtitleOf(longest)->text().toStdString();
    // The shortened text must itself fit in two lines at this width, with 2 pixels of slack over
    // two line spacings.
    EXPECT_LE(subtitleOf(longest)->heightForWidth(subtitleOf(longest)->width()), 2 * line + 2);
}

TEST_F(TodayPointsTest, DeleteWithUndoAndOnlyTheLeftwardSwipeDeletes) {
    const qint64 id = addPoint(f.db(), kToday, group, marc, QStringLiteral("Xerra"), -1);
    open();
    ASSERT_TRUE(pumpUntil([&] { return list->row(id) != nullptr; }));
    // To the right first, where nothing may happen. There is no change to wait for, so the
    // database is drained before checking that the point is still there.
    swipe(list->row(id), 300);
    test::drain(f.db());
    EXPECT_EQ(groupPoints(f.db(), group).size(), 1);
    EXPECT_TRUE(host.snackText().isEmpty());

    swipe(list->row(id), -600);
    ASSERT_TRUE(pumpUntil([&] { return !host.snackText().isEmpty(); }));
    EXPECT_EQ(host.snackText(), QStringLiteral("S'ha esborrat el punt: -1 Xerra · Marc Vila"));
    // The point leaves the database at once, not when the snack closes, so undo has to put it
    // back.
    EXPECT_TRUE(groupPoints(f.db(), group).isEmpty());
    EXPECT_TRUE(list->hiddenIds().contains(id));

    clickUndo(host.messenger);
    ASSERT_TRUE(pumpUntil([&] { return shownIds() == QList<qint64>({id}); }));
    ASSERT_EQ(groupPoints(f.db(), group).size(), 1);
    // Undo restores the point under its old id, which is why row(id) finds it again below.
    EXPECT_EQ(groupPoints(f.db(), group).first().id, id);

    // The delete button does the same.
    test::click(list->row(id)->findChild<QToolButton*>(QStringLiteral("points-today-delete-%1").arg(id)),
                Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return groupPoints(f.db(), group).isEmpty(); }));
}

// A point deleted from its button with the keyboard: the focus goes to the button of the point
// that took its place (of the one now last, after the last), not out of the list.
TEST_F(TodayPointsTest, AfterADeleteTheFocusIsOnTheNextPointsButton) {
    for (int i = 0; i < 3; ++i)
        addPoint(f.db(), kToday, group, marc, QStringLiteral("Xerra"), -1);
    open();
    ASSERT_TRUE(pumpUntil([&] { return shownIds().size() == 3; }));
    // Looks the button up anew on each call, since a rebuild replaces the rows and a kept pointer
    // would lead to an old one. Null when no visible row has that id.
    const auto button = [&](qint64 id) -> QToolButton* {
        // A rebuilt list's old rows linger, hidden, until deleted.
        for (auto* b : list->findChildren<QToolButton*>(QStringLiteral("points-today-delete-%1").arg(id)))
            if (b->isVisibleTo(list))
                return b;
        return nullptr;
    };
    const auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName().toStdString() : std::string("(none)");
    };
    for (const int at : {1, 1}) { // the middle one, then the last
        const QList<qint64> ids = shownIds();
        const qint64 gone = ids[at];
        // With rows a, b, c the first round deletes b and expects c. The second has a, c: it
        // deletes c, index 2 doesn't exist, and value() falls back to ids[0], which is a.
        const qint64 next = ids.value(at + 1, ids[at - 1]);
        button(gone)->setFocus(Qt::TabFocusReason);
        // Space presses the button from the keyboard, so the focus has to be there first;
        // otherwise the check after the delete would prove nothing.
        ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == button(gone); }));
        QTest::keyClick(button(gone), Qt::Key_Space);
        ASSERT_TRUE(pumpUntil([&] { return !shownIds().contains(gone); }));
        EXPECT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == button(next); })) << focusName();
    }
}

TEST_F(TodayPointsTest, UndoAfterTheStudentOrTheReasonWentAway) {
    const qint64 reason = reasonId(f.db(), QStringLiteral("Participa"));
    const qint64 id = addPoint(f.db(), kToday, group, marc, QStringLiteral("Participa"), 1, reason);
    open();
    ASSERT_TRUE(pumpUntil([&] { return list->row(id) != nullptr; }));
    test::click(list->row(id)->findChild<QToolButton*>(QStringLiteral("points-today-delete-%1").arg(id)),
                Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !host.snackText().isEmpty(); }));
    // Deleted while the undo is still on offer, so the point to bring back refers to a reason that
    // no longer exists.
    await(f.db().transaction([reason](Db& db) { PointsRepository::deleteReason(db, reason); }));
    clickUndo(host.messenger);
    // Back, without the reason's emoji: the reason is gone.
    ASSERT_TRUE(pumpUntil([&] {
        // Compares the part before the first separator: with the emoji still there it would read
        // "🙋 Participa" and not match. The text survives because the point keeps its own copy.
        return list->row(id) &&
               list->row(id)->subtitle().section(QStringLiteral(" · "), 0, 0) == QStringLiteral("Participa");
    }));
    EXPECT_EQ(groupPoints(f.db(), group).first().reasonId, std::nullopt);

    test::click(list->row(id)->findChild<QToolButton*>(QStringLiteral("points-today-delete-%1").arg(id)),
                Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return groupPoints(f.db(), group).isEmpty(); }));
    // With the student gone the point has nobody to return to, so this undo must leave the
    // database as it is.
    await(f.db().transaction([id = marc](Db& db) { GroupsRepository::deleteStudent(db, id); }));
    clickUndo(host.messenger);
    test::drain(f.db());
    EXPECT_TRUE(groupPoints(f.db(), group).isEmpty());
    // Nothing is said about it.
    EXPECT_TRUE(host.snackText().isEmpty()) << host.snackText().toStdString();
}

TEST_F(TodayPointsTest, TheSheetShowsItsOwnMessages) {
    const qint64 id = addPoint(f.db(), kToday, group, marc, QStringLiteral("Xerra"), -1);
    host.window->show();
    bool closed = false;
    // The lambda captures nothing and takes all it needs as parameters: a coroutine keeps its
    // parameters in its own frame, while captures would die with this temporary lambda at the
    // first suspension. done points to a local, hence the wait for closed at the end.
    runDetached([](QWidget* context, AppScope* scope, qint64 g, bool* done) -> QCoro::Task<void> {
        co_await showTodayPointsSheet(context, *scope, g);
        *done = true;
    }(host.window.get(), f.scope.get(), group, &closed));
    auto* sheet = waitForTopLevel<BottomSheet>(QStringLiteral("today-points-sheet"));
    ASSERT_NE(sheet, nullptr);
    // Opens at 0.6 of the height and keeps any request between 0.3 and 0.95: 0.1 becomes 0.3 and
    // 1.0 becomes 0.95.
    EXPECT_NEAR(sheet->heightFraction(), 0.6, 0.01);
    sheet->setHeightFraction(0.1);
    EXPECT_NEAR(sheet->heightFraction(), 0.3, 0.01);
    sheet->setHeightFraction(1.0);
    EXPECT_NEAR(sheet->heightFraction(), 0.95, 0.01);
    QToolButton* remove = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        remove = sheet->findChild<QToolButton*>(QStringLiteral("points-today-delete-%1").arg(id));
        return remove != nullptr;
    }));
    test::click(remove, Qt::LeftButton);
    // The delete made in the sheet is announced by the sheet's own messenger, and the host's stays
    // silent.
    ASSERT_TRUE(pumpUntil([&] { return sheet->messenger()->current() != nullptr; }));
    EXPECT_TRUE(host.snackText().isEmpty());
    // Closing the sheet lets the awaiting coroutine run on and set closed.
    sheet->reject();
    ASSERT_TRUE(pumpUntil([&] { return closed; }));
}

} // namespace
} // namespace brevalo
