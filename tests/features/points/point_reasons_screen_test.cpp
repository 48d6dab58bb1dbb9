/*
 * Runs the screen for managing point reasons against a real database and checks both what the
 * widgets show and what the rows hold. A test typically changes point_reasons with SQL before or
 * after opening the screen, acts through clicks, menu entries, keys or a synthetic drag, and then
 * polls until the result arrives, because writes and refreshes complete asynchronously. The
 * fixture ties the database, the host window and the screen together, and its helpers reduce tiles
 * and rows to label lists that compare in one line. The helpers that read or operate the screen
 * need open() to have run first.
 */
#include "features/points/point_reasons_screen.h"

#include "data/repositories/points_actions.h"
#include "features/points/points_test_support.h"
#include "features/points/points_text_field.h"
#include "features/points/points_widgets.h"
#include "features/points/reason_editor_dialog.h"
#include "support/input.h"
#include "support/qstring_printer.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/text_field.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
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

class PointReasonsScreenTest : public ::testing::Test {
protected:
    // Content loads after the widget is shown, so this waits for the restore button as the sign
    // that it has been built. Rows that the first content depends on must be written before the
    // call.
    void open() {
        screen = new PointReasonsScreen(*f.scope);
        host.put(screen);
        ASSERT_TRUE(pumpUntil(
            [&] { return screen->findChild<QWidget*>(QStringLiteral("reasons-restore")) != nullptr; }));
    }
    // Labels of the active tiles, top to bottom.
    QStringList activeLabels() {
        QStringList out;
        // A null list gives an empty result, so callers can compare labels without checking for
        // it.
        if (auto* list = screen->activeList())
            for (int i = 0; i < list->count(); ++i)
                out << list->tile(i)->title();
        return out;
    }
    QStringList archivedLabels() {
        QStringList out;
        // Goes through the tiles rather than the table, so the result shows what the screen has
        // caught up with, not what is already stored.
        for (ReasonTile* t : screen->tiles())
            if (t->reason().archived)
                out << t->title();
        return out;
    }
    // "label:order" of every stored reason by sort order.
    QStringList stored() {
        QStringList out;
        // A trailing star marks an archived reason: "X:4*" is reason X, archived, at order 4.
        for (const PointReason& r : allReasons(f.db()))
            out << QStringLiteral("%1:%2%3").arg(r.label).arg(r.sortOrder).arg(r.archived ? "*" : "");
        return out;
    }
    // Triggers the action directly instead of popping the menu up, so no popup has to be shown and
    // closed. The match is on the object name, which doesn't depend on the translated caption.
    void chooseFromMenu(qint64 reasonId, const QString& actionName) {
        ReasonTile* t = screen->tile(reasonId);
        ASSERT_NE(t, nullptr);
        for (QAction* a : t->menuButton()->menu()->actions())
            if (a->objectName() == actionName) {
                // Returning here keeps a found entry from reaching the failure after the loop.
                a->trigger();
                return;
            }
        FAIL() << "no menu entry " << actionName.toStdString();
    }
    ReasonEditorDialog* editor() {
        return waitForTopLevel<ReasonEditorDialog>(QStringLiteral("reason-editor"));
    }
    // The text must match exactly. A message still showing from an earlier step would satisfy the
    // wait at once, so a test that expects the same text twice has to clear the messenger in
    // between.
    void waitForSnack(const QString& text) {
        EXPECT_TRUE(pumpUntil([&] { return host.snackText() == text; })) << host.snackText().toStdString();
    }
    // Presses the handle, sends one move and releases. toY is measured in the active list, not in
    // the handle or the window.
    void drag(qint64 reasonId, int toY) {
        QWidget* handle = screen->tile(reasonId)->dragHandle();
        ASSERT_NE(handle, nullptr);
        auto* list = screen->activeList();
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // The events are delivered to the handle, so the drop point is converted from list to
        // handle coordinates, once, before the move can shift any tiles.
        const QPoint target = handle->mapFrom(list, QPoint(10, toY));
        // A move isn't caused by a button, hence NoButton first; the second button argument says
        // that the left one is still held, which is what tells a drag from hovering.
        QMouseEvent move(QEvent::MouseMove, QPointF(target), QPointF(handle->mapToGlobal(target)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, target);
    }

    // Declared before host because members are destroyed in reverse order: the scope the screen
    // refers to must outlive the window that shows it.
    test::ScopeFixture f;
    Host host;
    // Null until open() runs.
    PointReasonsScreen* screen = nullptr;
};

TEST_F(PointReasonsScreenTest, DraggingTheFirstToTheEndWritesActiveOrdersThenArchived) {
    await(f.db().transaction([](Db& db) {
        db.exec(QStringLiteral("DELETE FROM point_reasons"));
        // X is archived yet sits at order 2 between active reasons, so the drop has to renumber
        // the whole table: A goes from 0 to 3, B from 1 to 0, C from 3 to 1, D from 4 to 2 and X
        // from 2 to 4.
        db.exec(QStringLiteral(
            "INSERT INTO point_reasons (label, value, sort_order, archived) VALUES "
            "('A', 1, 0, 0), ('B', 1, 1, 0), ('X', -1, 2, 1), ('C', 1, 3, 0), ('D', -1, 4, 0)"));
    }));
    open();
    EXPECT_EQ(activeLabels(), QStringList({"A", "B", "C", "D"}));
    auto* list = screen->activeList();
    // Two pixels above the bottom edge is still inside the list, over its last reason.
    drag(reasonId(f.db(), QStringLiteral("A")), list->height() - 2);
    // The dragged reason stays where it was dropped while the write runs.
    EXPECT_EQ(activeLabels(), QStringList({"B", "C", "D", "A"}));
    ASSERT_TRUE(pumpUntil([&] {
        return stored() == QStringList({"B:0", "C:1", "D:2", "A:3", "X:4*"});
    })) << stored().join(' ').toStdString();
    // Once the pending order is gone, the next comparison shows that the reloaded order agrees
    // with the dropped one.
    ASSERT_TRUE(pumpUntil([&] { return !screen->pendingOrder(); }));
    EXPECT_EQ(activeLabels(), QStringList({"B", "C", "D", "A"}));

    // The keyboard moves a reason too.
    QWidget* handle = screen->tile(reasonId(f.db(), "A"))->dragHandle();
    handle->setFocus();
    // One step up swaps A with its neighbour D: A goes from 3 to 2 and D from 2 to 3.
    QTest::keyClick(handle, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return stored() == QStringList({"B:0", "C:1", "A:2", "D:3", "X:4*"}); }));
}

// Calls the ordering function directly with made-up records, so the screen is never opened here.
TEST_F(PointReasonsScreenTest, PendingOrderPutsUnknownReasonsLast) {
    const auto reason = [](qint64 id, bool archived = false) {
        PointReason r;
        r.id = id;
        r.label = QString::number(id);
        r.archived = archived;
        return r;
    };
    const QList<PointReason> all{reason(1), reason(2), reason(3, true), reason(4)};
    QList<qint64> ids;
    // 4 and 1 come first, as the pending order lists them; 2 is active but not listed, so it
    // follows; 3 is archived and drops out.
    for (const PointReason& r : orderedActiveReasons(all, QList<qint64>{4, 1}))
        ids << r.id;
    EXPECT_EQ(ids, QList<qint64>({4, 1, 2}));
    ids.clear();
    // Without a pending order the input order stands, minus the archived 3.
    for (const PointReason& r : orderedActiveReasons(all, std::nullopt))
        ids << r.id;
    EXPECT_EQ(ids, QList<qint64>({1, 2, 4}));
}

TEST_F(PointReasonsScreenTest, EverythingArchivedOrNothingAtAll) {
    await(
        f.db().transaction([](Db& db) { db.exec(QStringLiteral("UPDATE point_reasons SET archived = 1")); }));
    open();
    EXPECT_TRUE(activeLabels().isEmpty());
    // The fixture's database starts with six reasons, the same six that restoring brings back
    // further down.
    EXPECT_EQ(archivedLabels().size(), 6);
    EXPECT_NE(screen->findChild<QLabel*>(QStringLiteral("reasons-help")), nullptr);
    EXPECT_NE(screen->findChild<QLabel*>(QStringLiteral("reasons-archived-heading")), nullptr);
    // Archived reasons cannot be dragged.
    EXPECT_EQ(screen->tile(reasonId(f.db(), "Participa"))->dragHandle(), nullptr);

    // The rows vanish while the screen is open, so it has to notice the change by itself to reach
    // the empty state.
    await(f.db().transaction([](Db& db) { db.exec(QStringLiteral("DELETE FROM point_reasons")); }));
    ASSERT_TRUE(pumpUntil(
        [&] { return screen->findChild<EmptyState*>(QStringLiteral("reasons-empty")) != nullptr; }));
    auto* empty = screen->findChild<EmptyState*>(QStringLiteral("reasons-empty"));
    EXPECT_EQ(empty->title(), QStringLiteral("No hi ha cap motiu"));
    // Searched inside the empty state because the screen's button in its normal state has the same
    // object name.
    test::click(empty->findChild<QPushButton*>(QStringLiteral("reasons-restore")), Qt::LeftButton);
    waitForSnack(QStringLiteral("S'han restaurat 6 motius"));
    ASSERT_TRUE(pumpUntil([&] { return activeLabels().size() == 6; }));
}

TEST_F(PointReasonsScreenTest, ArchivingOffersUndoThatPutsItBackInPlace) {
    open();
    // Comparing the full list later checks the position as well as the presence of the reason.
    const QStringList before = activeLabels();
    chooseFromMenu(reasonId(f.db(), QStringLiteral("Feina ben feta")), QStringLiteral("reason-archive"));
    waitForSnack(QStringLiteral("S'ha arxivat «Feina ben feta»"));
    ASSERT_TRUE(pumpUntil([&] { return archivedLabels() == QStringList({"Feina ben feta"}); }));
    EXPECT_FALSE(activeLabels().contains(QStringLiteral("Feina ben feta")));

    // The undo button belongs to the message now showing, so it has to be pressed before another
    // message replaces it.
    test::click(host.messenger->current()->findChild<QPushButton*>(QStringLiteral("snack-action")),
                Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return activeLabels() == before; }));
    EXPECT_TRUE(archivedLabels().isEmpty());

    // Recovering an archived reason says so, with its own undo.
    await(f.db().transaction([](Db& db) {
        // Archived through SQL this time, so the message that follows can only come from the
        // recovery.
        db.exec(QStringLiteral("UPDATE point_reasons SET archived = 1 WHERE label = 'Participa'"));
    }));
    ASSERT_TRUE(pumpUntil([&] { return archivedLabels() == QStringList({"Participa"}); }));
    chooseFromMenu(reasonId(f.db(), QStringLiteral("Participa")), QStringLiteral("reason-unarchive"));
    waitForSnack(QStringLiteral("S'ha recuperat «Participa»"));
    ASSERT_TRUE(pumpUntil([&] { return activeLabels() == before; }));
}

TEST_F(PointReasonsScreenTest, DeletingAsksFirstAndACancelWritesNothing) {
    open();
    const qint64 id = reasonId(f.db(), QStringLiteral("Participa"));
    chooseFromMenu(id, QStringLiteral("reason-delete"));
    QWidget* dialog = waitForTopLevel(QStringLiteral("confirm-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("confirm-title"))->text(),
              QStringLiteral("Vols esborrar «Participa»?"));
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("confirm-cancel")), Qt::LeftButton);
    // Pending database work has to finish first, or a delete that was wrongly started could land
    // after the count.
    test::drain(f.db());
    EXPECT_EQ(allReasons(f.db()).size(), 6);
    EXPECT_TRUE(host.snackText().isEmpty());

    chooseFromMenu(id, QStringLiteral("reason-delete"));
    dialog = waitForTopLevel(QStringLiteral("confirm-dialog"));
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("confirm-ok")), Qt::LeftButton);
    waitForSnack(QStringLiteral("S'ha esborrat «Participa»"));
    // Unlike archiving, deleting offers no undo, which is why it asks beforehand.
    EXPECT_FALSE(host.messenger->current()->hasAction());
    EXPECT_EQ(allReasons(f.db()).size(), 5);
}

TEST_F(PointReasonsScreenTest, RestoringDefaultsSaysHowManyCameBack) {
    open();
    // Nothing is missing yet, so the restore adds no rows and reports that instead of a count.
    test::click(screen->findChild<QPushButton*>(QStringLiteral("reasons-restore")), Qt::LeftButton);
    waitForSnack(QStringLiteral("Ja tens tots els motius per defecte"));
    EXPECT_EQ(allReasons(f.db()).size(), 6);

    await(f.db().transaction([](Db& db) {
        db.exec(
            QStringLiteral("DELETE FROM point_reasons WHERE label IN ('Participa', 'No porta el material')"));
    }));
    // Waits until the screen has seen the deletion: six reasons less two leaves four tiles.
    ASSERT_TRUE(pumpUntil([&] { return activeLabels().size() == 4; }));
    test::click(screen->findChild<QPushButton*>(QStringLiteral("reasons-restore")), Qt::LeftButton);
    waitForSnack(QStringLiteral("S'han restaurat 2 motius"));
    ASSERT_TRUE(pumpUntil([&] { return activeLabels().size() == 6; }));
    // Restored reasons go to the end, not back to their old places: Participa, formerly first, is
    // now fifth.
    EXPECT_EQ(activeLabels().mid(4), QStringList({"Participa", "No porta el material"}));
}

TEST_F(PointReasonsScreenTest, EditingWritesOnlyWhatChanged) {
    open();
    const qint64 id = reasonId(f.db(), QStringLiteral("Participa"));
    // Participa has the lowest sort order, so the first record is the row behind id.
    const PointReason before = allReasons(f.db()).first();
    test::click(screen->tile(id), Qt::LeftButton);
    ReasonEditorDialog* dialog = editor();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edita el motiu"));
    EXPECT_EQ(dialog->labelField()->text(), QStringLiteral("Participa"));
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("reason-save")), Qt::LeftButton);
    waitForSnack(QStringLiteral("Desat"));
    test::drain(f.db());
    // Saving without an edit reports success but leaves the record equal to the earlier one.
    EXPECT_EQ(allReasons(f.db()).first(), before);

    // The second save shows the same text, so the old message must go or the next wait would end
    // too early.
    host.messenger->removeAll();
    chooseFromMenu(id, QStringLiteral("reason-edit"));
    dialog = editor();
    dialog->emojiField()->setText(QString());
    // The blanks around the label are there to be trimmed; the value isn't touched and must
    // survive the save.
    dialog->labelField()->setText(QStringLiteral("  Participa molt  "));
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("reason-save")), Qt::LeftButton);
    waitForSnack(QStringLiteral("Desat"));
    ASSERT_TRUE(pumpUntil([&] { return allReasons(f.db()).first().emoji.isEmpty(); }));
    const PointReason after = allReasons(f.db()).first();
    EXPECT_EQ(after.label, QStringLiteral("Participa molt"));
    EXPECT_EQ(after.value, before.value);
}

TEST_F(PointReasonsScreenTest, TheEditorChecksTheLabelAndStartsFromAValidValue) {
    open();
    test::click(screen->findChild<QPushButton*>(QStringLiteral("reasons-add")), Qt::LeftButton);
    ReasonEditorDialog* dialog = editor();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Nou motiu"));
    EXPECT_EQ(dialog->value(), 1);
    EXPECT_TRUE(pumpUntil([&] { return dialog->labelField()->edit()->hasFocus(); }));
    // Blanks alone count as an empty label: the error appears and the dialog stays open.
    dialog->labelField()->setText(QStringLiteral("   "));
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("reason-save")), Qt::LeftButton);
    EXPECT_EQ(dialog->labelField()->errorText(), QStringLiteral("Obligatori"));
    EXPECT_TRUE(dialog->isVisible());
    dialog->labelField()->setText(QStringLiteral("  Silenci  "));
    test::click(dialog->selector()->segment(-2), Qt::LeftButton);
    dialog->emojiField()->setText(QStringLiteral(" 🤫 "));
    // Enter in the emoji field saves.
    QTest::keyClick(dialog->emojiField()->edit(), Qt::Key_Return);
    waitForSnack(QStringLiteral("S'ha afegit «Silenci»"));
    // A new reason is placed after the existing active ones.
    const PointReason added = activeReasons(f.db()).last();
    EXPECT_EQ(added.label, QStringLiteral("Silenci"));
    EXPECT_EQ(added.value, -2);
    EXPECT_EQ(added.emoji, QStringLiteral("🤫"));

    // Stored values outside the six open on the nearest one.
    const struct {
        qint64 stored;
        int shown;
    } cases[] = {{0, 1}, {-5, -3}, {7, 3}, {-1, -1}};
    // -5 is raised to -3 and 7 lowered to 3. 0 lies midway between -1 and 1 and goes to 1, while
    // -1 is on offer and stays.
    for (const auto& c : cases) {
        PointReason r = added;
        r.value = c.stored;
        ReasonEditorDialog edit(r);
        EXPECT_EQ(edit.value(), c.shown) << c.stored;
        EXPECT_TRUE(edit.selector()->segment(c.shown)->isSelected());
    }
    // A cancelled dialog adds nothing.
    test::click(screen->findChild<QPushButton*>(QStringLiteral("reasons-add")), Qt::LeftButton);
    dialog = editor();
    dialog->labelField()->setText(QStringLiteral("Res"));
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("reason-cancel")), Qt::LeftButton);
    test::drain(f.db());
    // The six initial reasons plus Silenci make seven; the cancelled Res isn't among them.
    EXPECT_EQ(allReasons(f.db()).size(), 7);
}

TEST_F(PointReasonsScreenTest, AFailingWriteShowsTheErrorAndDropsTheDraggedOrder) {
    open();
    const QStringList before = activeLabels();
    // The trigger makes updates of the table fail while reads still work. RAISE(ABORT) undoes the
    // statement and returns an error, and a TEMP trigger lives in the connection's temporary
    // schema, so it disappears when that connection closes.
    await(f.db().run([](Db& db) {
        db.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.point_reasons "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }));
    auto* list = screen->activeList();
    drag(reasonId(f.db(), QStringLiteral("Participa")), list->height() - 2);
    ASSERT_TRUE(pumpUntil([&] { return host.snackText().startsWith(QStringLiteral("Error: ")); }))
        << host.snackText().toStdString();
    // The rows never changed, so the old order can return only if the screen lets go of the
    // dragged one.
    ASSERT_TRUE(pumpUntil([&] { return activeLabels() == before; }));
    EXPECT_FALSE(screen->pendingOrder());
}

} // namespace
} // namespace brevalo
