/*
 * Tests the formula screen through the widgets the user sees and through the rows that end up in
 * the database. Most tests seed blocks with the fixture, call open(), act by key, mouse or button,
 * and then compare the rows shown with the rows stored. Writes run on the database's worker and
 * come back through live queries, so results are awaited with pumpUntil, and drain lets late
 * answers arrive before a second look. A plain EXPECT straight after an action checks what the
 * screen shows before the write has answered. The total bar and the subtitle are tested on their
 * own, without a database.
 */
#include "features/formula/formula_parts.h"
#include "features/formula/formula_test_support.h"
#include "features/formula/formula_views.h"
#include "ui/theme.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace brevalo {
namespace {

using test::pumpUntil;

class FormulaScreenTest : public test::FormulaFixture {};

// Builds the bar straight from a total and checks label, progress, hint and the colour of its
// status in both themes. The hint has just two texts, one for a complete total and one for the
// others, whether they fall short or go over.
TEST(WeightTotalBarTest, SaysWhatIsMissingOrTooMuchInTheStatusColour) {
    const QString nb = QStringLiteral("\u00A0");
    struct Case {
        double total;
        QString label;
        QColor light, dark;
        double progress;
        bool complete;
    };
    // Progress is the total divided by 100 and capped at 1, so 80 gives 0.8 and 120 gives 1. The
    // last case pins the tolerance: 99.996 is labelled as 100 and counts as complete, yet its
    // progress stays at the unrounded 0.99996.
    const Case cases[] = {
        {80, "Total: 80" + nb + "% · 20" + nb + "% per arribar al 100" + nb + "%", QColor(0xF9A825),
         QColor(0xF9A825), 0.8, false},
        {120, "Total: 120" + nb + "% · 20" + nb + "% de més", QColor(0xC62828), QColor(0xE57373), 1, false},
        {100, "Total: 100" + nb + "%", QColor(0x2E7D32), QColor(0x81C784), 1, true},
        {99.996, "Total: 100" + nb + "%", QColor(0x2E7D32), QColor(0x81C784), 0.99996, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        WeightTotalBar bar(c.total);
        EXPECT_EQ(bar.label(), c.label);
        EXPECT_DOUBLE_EQ(bar.progress(), c.progress);
        EXPECT_EQ(weightStatusColor(bar.status(), Brightness::light), c.light);
        EXPECT_EQ(weightStatusColor(bar.status(), Brightness::dark), c.dark);
        EXPECT_EQ(bar.hint(),
                  c.complete ? "Perfecte: els blocs sumen 100\u00A0%."
                             : "Normalment els blocs sumen 100\u00A0%. Si no, la nota es calcula igualment, "
                               "en proporció als pesos.");
    }
}

// Follows a preset from the empty term to three stored blocks and back. Copying from elsewhere is
// possible with no blocks, while applying the formula needs some, so applyAction changes from
// disabled to enabled once the preset is in.
TEST_F(FormulaScreenTest, AnEmptyTermOffersThePresetsAndAPresetCanBeUndone) {
    open();
    EXPECT_NE(shown(QStringLiteral("formula-empty")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("formula-add")), nullptr) << "no floating button on an empty term";
    EXPECT_TRUE(view()->copyAction()->isEnabled());
    EXPECT_FALSE(view()->applyAction()->isEnabled());
    auto* firstPreset = shown<ListTile>(QStringLiteral("formula-preset-0"));
    ASSERT_NE(firstPreset, nullptr);
    EXPECT_EQ(firstPreset->title(), "Exàmens 50\u00A0% · Treballs 30\u00A0% · Actitud 20\u00A0%");
    EXPECT_EQ(firstPreset->subtitle(), "L'actitud surt dels punts de classe.");
    EXPECT_EQ(shown<ListTile>(QStringLiteral("formula-preset-1"))->subtitle(), "");

    QTest::keyClick(firstPreset, Qt::Key_Return);
    ASSERT_TRUE(waitSnack(QStringLiteral("Fórmula creada")));
    ASSERT_TRUE(pumpUntil([&] { return shownNames().size() == 3; }));
    EXPECT_EQ(shownNames(), (QStringList{"Exàmens", "Treballs", "Actitud"}));
    // The kind is read from the database because the row names alone would not show that the third
    // block was stored as one fed by class points.
    EXPECT_EQ(stored(first).at(2).kind, CategoryKind::dailyPoints);
    auto* bar = shown<WeightTotalBar>(QStringLiteral("weight-total-bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->label(), "Total: 100\u00A0%");
    EXPECT_EQ(bar->color(), QColor(0x2E7D32));
    EXPECT_EQ(bar->hint(), "Perfecte: els blocs sumen 100\u00A0%.");
    EXPECT_NE(shown(QStringLiteral("formula-add")), nullptr);
    EXPECT_TRUE(view()->applyAction()->isEnabled());

    // The snack's action is the undo. It has to empty the stored term first, and the empty state
    // then follows from the live data.
    snackAction()->click();
    ASSERT_TRUE(pumpUntil([&] { return stored(first).isEmpty(); }));
    EXPECT_TRUE(pumpUntil([&] { return shown(QStringLiteral("formula-empty")) != nullptr; }));
}

// The first block holds two activities and the second is of the daily kind, so the two subtitles
// cover both forms: a count of activities, and the settings of the class points. The weights 50
// and 30 add up to 80, which leaves the bar 20 short.
TEST_F(FormulaScreenTest, RowsShowKindWhatTheyHoldAndTheTotal) {
    const qint64 exams = block(first, QStringLiteral("Exàmens"), 50);
    block(first, QStringLiteral("Actitud"), 30, CategoryKind::dailyPoints);
    activity(exams);
    activity(exams, QStringLiteral("Segona"));
    open();
    EXPECT_EQ(view()->termId(), first);
    ASSERT_EQ(shownNames(), (QStringList{"Exàmens", "Actitud"}));
    const QList<CategoryTile*> tiles = view()->list()->tiles();
    EXPECT_EQ(tiles[0]->subtitle(), "2 activitats");
    EXPECT_EQ(tiles[0]->weightText(), "50\u00A0%");
    EXPECT_EQ(tiles[1]->subtitle(), "Actitud amb punts de classe · base 5 · cada punt 0,5");
    auto* bar = shown<WeightTotalBar>(QStringLiteral("weight-total-bar"));
    EXPECT_EQ(bar->label(), "Total: 80\u00A0% · 20\u00A0% per arribar al 100\u00A0%");
    EXPECT_EQ(bar->color(), QColor(0xF9A825));
    EXPECT_DOUBLE_EQ(bar->progress(), 0.8);

    // A new activity elsewhere shows up in the row.
    activity(exams, QStringLiteral("Tercera"));
    // Nothing on the screen is touched here: the activity is written directly to the database, so
    // the count can only go from 2 to 3 if the list follows live data.
    EXPECT_TRUE(pumpUntil([&] { return view()->list()->tiles()[0]->subtitle() == "3 activitats"; }));

    auto* title = view()->findChild<FormulaAppBarTitle*>();
    EXPECT_EQ(title->titleText(), "Fórmula del trimestre");
    EXPECT_EQ(title->subtitleText(), "1r ESO A · Matemàtiques");
}

// The parts are trimmed and joined with a middle dot. A subject made of spaces counts as absent
// and leaves no empty part between two dots, and with neither group nor extra the result is an
// empty string.
TEST(FormulaSubtitleTest, JoinsNameSubjectAndExtra) {
    ClassGroup g;
    g.name = QStringLiteral("2n B");
    g.subject = QStringLiteral("   ");
    EXPECT_EQ(formulaSubtitle(g, std::nullopt), "2n B");
    EXPECT_EQ(formulaSubtitle(g, QStringLiteral("Examen")), "2n B · Examen");
    g.subject = QStringLiteral(" Física ");
    EXPECT_EQ(formulaSubtitle(g, QStringLiteral("Examen")), "2n B · Física · Examen");
    EXPECT_EQ(formulaSubtitle(std::nullopt, std::nullopt), "");
}

// Drags C from the last place to the first with real mouse events on its handle, then checks the
// order three times: at once, when it is stored, and after the live query has answered.
TEST_F(FormulaScreenTest, DraggingAHandleShowsTheNewOrderAtOnceAndStoresIt) {
    block(first, QStringLiteral("A"), 30);
    block(first, QStringLiteral("B"), 30);
    const qint64 c = block(first, QStringLiteral("C"), 40);
    open();
    ASSERT_EQ(rowsOnScreen(), (QStringList{"A", "B", "C"}));
    CategoryList* list = view()->list();
    QWidget* handle = list->tile(c)->handle();
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // The drop point is 2 pixels below the top of the first row, converted to the handle's own
    // coordinates because the handle receives the events. It lies above the handle, so the value
    // is negative.
    const int top = handle->mapFromGlobal(list->tiles()[0]->mapToGlobal(QPoint(0, 2))).y();
    // The move is built by hand so that it reports the left button as held: a move event has no
    // button of its own, and the held ones go in the separate buttons argument.
    QMouseEvent move(QEvent::MouseMove, QPointF(start.x(), top), handle->mapToGlobal(QPointF(start.x(), top)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(start.x(), top));
    // Shown before the database has answered.
    EXPECT_EQ(shownNames(), (QStringList{"C", "A", "B"}));
    EXPECT_TRUE(pumpUntil([&] { return storedNames(first) == QStringList({"C", "A", "B"}); }));
    // Once the write is in, the live query reports the new order too. Draining first makes sure
    // that this answer does not put the rows back or move them twice.
    test::drain(f.db());
    EXPECT_EQ(shownNames(), (QStringList{"C", "A", "B"}));
}

// Covers three ways to move by keyboard: Ctrl or Alt with an arrow on the row, and a plain arrow
// on its handle. The last move is made to fail, to check that the order shown in advance is
// withdrawn.
TEST_F(FormulaScreenTest, TheKeyboardMovesRowsAndAFailedWriteBringsTheOrderBack) {
    block(first, QStringLiteral("A"), 30);
    const qint64 b = block(first, QStringLiteral("B"), 70);
    open();
    view()->list()->tile(b)->setFocus();
    QTest::keyClick(view()->list()->tile(b), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_TRUE(pumpUntil([&] { return storedNames(first) == QStringList({"B", "A"}); }));
    test::drain(f.db());
    // The tile is looked up again by block id after each change, since a pointer taken before the
    // list was refreshed may no longer be the row on screen.
    ASSERT_NE(view()->list()->tile(b), nullptr);
    EXPECT_EQ(host.focusWidget(), view()->list()->tile(b)) << "the moved row keeps the focus";
    QTest::keyClick(view()->list()->tile(b)->handle(), Qt::Key_Down);
    EXPECT_TRUE(pumpUntil([&] { return storedNames(first) == QStringList({"A", "B"}); }));

    // The database refuses the next move: the live order comes back with the reason.
    test::await(f.db().run([](Db& db) {
        // The trigger aborts each update of sort_order, so a move fails inside SQLite while
        // reading the blocks still works.
        db.exec(QStringLiteral("CREATE TRIGGER no_moves BEFORE UPDATE OF sort_order ON categories "
                               "BEGIN SELECT RAISE(ABORT, 'bloquejat'); END"));
    }));
    test::drain(f.db());
    // The list has settled on the stored order before the key goes to B's row.
    ASSERT_TRUE(pumpUntil([&] {
        return shownNames() == QStringList({"A", "B"}) && view()->list()->tile(b) &&
               view()->list()->tile(b)->isVisible();
    }));
    // The worker is held, so the move shows before the write's answer can come back.
    std::promise<void> release;
    // This job occupies the worker until the promise is fulfilled, and the move's write queues
    // behind it. The order B, A seen below therefore cannot be an answer from the database. The
    // shared future makes the lambda copyable.
    QFuture<void> held = f.db().run([gate = release.get_future().share()](Db&) { gate.wait(); });
    QTest::keyClick(view()->list()->tile(b), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(shownNames(), (QStringList{"B", "A"}));
    release.set_value();
    test::await(held);
    // The error snack is the sign that the failed write has come back. By then the rows must
    // already match the untouched stored order.
    ASSERT_TRUE(pumpUntil([&] { return snackText().startsWith(QStringLiteral("Error: ")); }));
    EXPECT_EQ(shownNames(), (QStringList{"A", "B"}));
    EXPECT_EQ(storedNames(first), (QStringList{"A", "B"}));
}

// The host starts 800 pixels wide, where the card sits under the rows, and is then widened to
// 1200. The last check makes sure that the card really is inside the side panel and not still
// below the list.
TEST_F(FormulaScreenTest, WideWindowsShowTheHowCardBesideTheList) {
    block(first, QStringLiteral("A"), 100);
    open();
    EXPECT_FALSE(view()->sidePanelShown());
    EXPECT_EQ(shown(QStringLiteral("formula-side-panel")), nullptr);
    EXPECT_NE(shown(QStringLiteral("formula-how-card")), nullptr) << "below the rows";
    host.resize(1200, 760);
    EXPECT_TRUE(pumpUntil([&] { return shown(QStringLiteral("formula-side-panel")) != nullptr; }));
    EXPECT_TRUE(view()->sidePanelShown());
    EXPECT_TRUE(
        shown(QStringLiteral("formula-side-panel"))->isAncestorOf(shown(QStringLiteral("formula-how-card"))));
}

TEST_F(FormulaScreenTest, AGroupWithoutTermsSaysSo) {
    // With no terms the screen never gets a view, so open(), which waits for one, cannot be used,
    // and the screen is built by hand.
    test::await(f.db().run([](Db& db) { db.exec(QStringLiteral("DELETE FROM terms")); }));
    screen = new FormulaScreen(*f.scope, groupId, &host);
    host.layout()->addWidget(screen);
    host.show();
    ASSERT_TRUE(pumpUntil([&] { return host.findChild<EmptyState*>() != nullptr; }));
    auto* empty = host.findChild<EmptyState*>();
    EXPECT_EQ(empty->title(), "No hi ha cap trimestre");
    EXPECT_EQ(screen->view(), nullptr);
}

// Selecting a term elsewhere in the app has to replace the whole view and not just refill it. The
// old pointer is only compared with the new one, never followed, as its view may be gone by then.
TEST_F(FormulaScreenTest, ChoosingAnotherTermStartsAFreshView) {
    block(second, QStringLiteral("Segon"), 100);
    FormulaView* firstView = open();
    ASSERT_NE(shown(QStringLiteral("formula-empty")), nullptr);
    Term chosen;
    for (const Term& t : f.scope->terms().valueOr({}))
        if (t.id == second)
            chosen = t;
    f.scope->selectedTerms().selectInGroup(groupId, 2026, chosen);
    ASSERT_TRUE(pumpUntil([&] { return view() && view() != firstView && view()->termId() == second; }));
    EXPECT_TRUE(pumpUntil([&] { return shownNames() == QStringList({"Segon"}); }));
}

} // namespace
} // namespace brevalo
