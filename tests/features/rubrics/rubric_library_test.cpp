/*
 * Tests the rubric library and the ways to create a rubric from it: the cards and their grid, the
 * sheet behind the floating button, the templates and the form for a blank rubric. Most tests open
 * the page, act by keyboard and then compare the widgets and the current route with what is
 * stored. Page and database do not follow at once, so results are polled, and pending work is
 * drained before checking that nothing was created. The column test builds a grid on its own,
 * without the page.
 */
#include "features/rubrics/rubric_editor_new_form.h"
#include "features/rubrics/rubric_library_test_support.h"
#include "features/rubrics/rubrics_widgets.h"
#include "support/qstring_printer.h"
#include "ui/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace brevalo {
namespace {

using namespace test::rubrics;
using test::await;
using test::pumpUntil;

class RubricLibraryTest : public RubricsPageTest {
protected:
    // Opens the new-rubric sheet from the floating button, with the keyboard.
    BottomSheet* openSheet() {
        auto* fab = find<QPushButton>(QStringLiteral("rubrics-new"));
        EXPECT_NE(fab, nullptr);
        fab->setFocus(Qt::TabFocusReason);
        QTest::keyClick(fab, Qt::Key_Space);
        return waitForTopLevel<BottomSheet>(QStringLiteral("new-rubric-sheet"));
    }
    // An ASSERT that fails here leaves this helper only and the calling test goes on, so the tests
    // still wait for the outcome of the choice themselves. A null sheet is reported as a failure
    // rather than dereferenced.
    void chooseTile(BottomSheet* sheet, const QString& name) {
        ASSERT_NE(sheet, nullptr);
        auto* tile = sheet->findChild<ListTile*>(name);
        ASSERT_NE(tile, nullptr) << name.toStdString();
        tile->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tile, Qt::Key_Return);
    }
    // Names as stored, in the order of the summaries, not as the cards show them.
    QStringList names() {
        QStringList out;
        for (const RubricSummary& s : summaries())
            out << s.rubric.name;
        return out;
    }
};

TEST_F(RubricLibraryTest, EmptyLibraryShowsOnlyTheEmptyStateAndTheButton) {
    RubricsScreen* screen = openLibrary();
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<EmptyState*>(QStringLiteral("rubrics-empty")); }));
    auto* empty = screen->findChild<EmptyState*>(QStringLiteral("rubrics-empty"));
    EXPECT_EQ(empty->title(), QStringLiteral("Encara no tens cap rúbrica"));
    // Without rubrics there is no grid at all, which is why other tests check grid() for null
    // before they use it.
    EXPECT_EQ(screen->grid(), nullptr);
    EXPECT_NE(find<QPushButton>(QStringLiteral("rubrics-new")), nullptr);
}

TEST_F(RubricLibraryTest, CardsTellCountsAndUsesAndFollowTheData) {
    const qint64 used = rubric(QStringLiteral("Única"), {{"A", 2}, {"B", 6}, {"C", 10}},
                               {{QString(), QStringLiteral("Idees"), 1}});
    const qint64 unused = plainRubric(QStringLiteral("àbac"));
    useIn(used);
    RubricsScreen* screen = openLibrary();
    // Waiting for the card alone is not enough: the lines and colours checked below depend on the
    // use count, so the test waits until that has reached 1 as well.
    ASSERT_TRUE(pumpUntil([&] { return screen->card(used) && screen->card(used)->summary().useCount == 1; }));
    RubricCard* card = screen->card(used);
    // One criterion takes the singular and three levels the plural, so a single card covers both
    // forms.
    EXPECT_EQ(card->countsLine(), QStringLiteral("1 criteri · 3 nivells"));
    EXPECT_EQ(card->usesLine(), QStringLiteral("La fa servir 1 activitat"));
    EXPECT_EQ(card->usesColor(), currentTheme().scheme.primary);
    RubricCard* other = screen->card(unused);
    EXPECT_EQ(other->usesLine(), QStringLiteral("Encara no la fa servir cap activitat"));
    // A card whose rubric is in use has the accent colour, and one without uses the muted colour.
    EXPECT_EQ(other->usesColor(), currentTheme().scheme.onSurfaceVariant);
    // By folded name: "àbac" before "Única".
    ASSERT_EQ(screen->grid()->cards().size(), 2);
    EXPECT_EQ(screen->grid()->cards()[0]->summary().rubric.id, unused);

    // A rename elsewhere shows without any action.
    await(f.db().transaction([unused](Db& db) {
        // Only the name is set, as this is meant to be a plain rename.
        RubricChanges changes;
        changes.name = QStringLiteral("Zeta");
        RubricsRepository::updateRubric(db, unused, changes);
    }));
    // The renamed card must also move: "àbac" came before "Única", but "Zeta" comes after it, so
    // it is expected at index 1. The grid is fetched anew on each poll instead of keeping a
    // pointer across the update.
    ASSERT_TRUE(pumpUntil([&] {
        return screen->grid() && screen->grid()->cards().size() == 2 &&
               screen->grid()->cards()[1]->summary().rubric.name == QStringLiteral("Zeta");
    }));

    // Enter on a card opens its editor.
    RubricCard* zeta = screen->card(unused);
    zeta->setFocus(Qt::TabFocusReason);
    QTest::keyClick(zeta, Qt::Key_Return);
    EXPECT_TRUE(editorShows(unused));
    EXPECT_EQ(router().location(), location::rubric(unused));
}

TEST_F(RubricLibraryTest, OneColumnBelow840PixelsAndAGridFrom840) {
    RubricCardGrid grid;
    // The widths on both sides of the limit pin it exactly: 839 gives one column and 840 gives
    // two. The third column comes somewhere above 1100 and no later than 1200.
    EXPECT_EQ(grid.columnsFor(839), 1);
    EXPECT_EQ(grid.columnsFor(840), 2);
    EXPECT_EQ(grid.columnsFor(1100), 2);
    EXPECT_EQ(grid.columnsFor(1200), 3);
    for (int i = 0; i < 3; ++i) {
        RubricSummary s;
        s.rubric.id = i + 1;
        s.rubric.name = QStringLiteral("R%1").arg(i);
        grid.addCard(new RubricCard(s));
    }
    grid.show();
    // The height is asked for the same width that is then set, because the same cards need a
    // different height in one column than in two.
    grid.resize(839, grid.heightForWidth(839));
    // In one column the cards share their left edge and follow each other downwards; at 840 the
    // first two share their top edge instead.
    EXPECT_EQ(grid.cards()[0]->x(), grid.cards()[1]->x());
    EXPECT_LT(grid.cards()[0]->y(), grid.cards()[1]->y());
    grid.resize(840, grid.heightForWidth(840));
    EXPECT_EQ(grid.cards()[0]->y(), grid.cards()[1]->y());
    EXPECT_EQ(grid.cards()[0]->height(), RubricCardGrid::gridCardHeight);
    EXPECT_LE(grid.cards()[0]->width(), RubricCardGrid::maxCardWidth);
    EXPECT_EQ(grid.cards()[0]->x(), 24);
}

TEST_F(RubricLibraryTest, TemplatesCreateNumberedRubricsWithTheChosenLevelCount) {
    // Takes the template's name in lower case. Names are compared without regard to case, so the
    // first rubric made from "Projecte" already becomes "Projecte (2)".
    plainRubric(QStringLiteral("projecte"));
    RubricsScreen* screen = openLibrary();
    ASSERT_TRUE(pumpUntil([&] { return screen->grid() != nullptr; }));

    BottomSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    auto* picker = sheet->findChild<RubricLevelCountPicker*>();
    ASSERT_NE(picker, nullptr);
    // The count has to be chosen before the tile, because choosing a template creates the rubric
    // straight away.
    picker->choose(3);
    chooseTile(sheet, QStringLiteral("new-rubric-template-3")); // Projecte
    ASSERT_TRUE(snackIs(QStringLiteral("Rúbrica creada")));
    ASSERT_TRUE(pumpUntil([&] { return names().contains(QStringLiteral("Projecte (2)")); }));
    qint64 id = 0;
    for (const RubricSummary& s : summaries())
        if (s.rubric.name == QStringLiteral("Projecte (2)"))
            id = s.rubric.id;
    EXPECT_TRUE(editorShows(id));
    const RubricDetail d = *detail(id);
    EXPECT_EQ(d.rubric.description, QStringLiteral("Projectes i treballs de recerca."));
    // Three levels, as chosen in the picker; the number of criteria comes from the template.
    ASSERT_EQ(d.levels.size(), 3);
    EXPECT_EQ(d.levels[0].name, QStringLiteral("Insuficient"));
    ASSERT_EQ(d.criteria.size(), 4);
    EXPECT_EQ(d.criteria[0].name, QStringLiteral("Recerca d'informació"));
    EXPECT_EQ(d.criteria[3].name, QStringLiteral("Presentació"));

    // Back to the library, and once more: the next number, and the count chosen last time.
    ASSERT_TRUE(router().canPop());
    router().pop();
    // The same page object is expected on top again, so the library was kept while the editor was
    // open. Waiting for the new card makes sure that it has also taken in the new rubric.
    ASSERT_TRUE(pumpUntil([&] { return router().topPage() == screen && screen->card(id) != nullptr; }));
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<RubricLevelCountPicker*>()->count(), 3);
    chooseTile(sheet, QStringLiteral("new-rubric-template-3"));
    // "projecte" and "Projecte (2)" are both taken by now, so the next free number is 3.
    ASSERT_TRUE(pumpUntil([&] { return names().contains(QStringLiteral("Projecte (3)")); }));
}

TEST_F(RubricLibraryTest, DismissingTheSheetCreatesNothing) {
    RubricsScreen* screen = openLibrary();
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<EmptyState*>(QStringLiteral("rubrics-empty")); }));
    BottomSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // Escape where the keyboard is.
    auto* blank = sheet->findChild<ListTile*>(QStringLiteral("new-rubric-blank"));
    blank->setFocus(Qt::TabFocusReason);
    QTest::keyClick(blank, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return shownTopLevel(QStringLiteral("new-rubric-sheet")) == nullptr; }));
    // A rubric still being written would be missed by the check below, so the database is drained
    // first.
    test::drain(f.db());
    EXPECT_TRUE(summaries().isEmpty());
    EXPECT_EQ(router().location(), location::rubrics());
}

TEST_F(RubricLibraryTest, BlankRubricGoesThroughTheFormWhichNeedsAName) {
    openLibrary();
    BottomSheet* sheet = openSheet();
    chooseTile(sheet, QStringLiteral("new-rubric-blank"));
    // The blank tile opens the form and stores nothing yet; the rubric is created by the form's
    // own button.
    ASSERT_TRUE(pumpUntil([&] { return editor() != nullptr && editor()->newForm() != nullptr; }));
    RubricNewForm* form = editor()->newForm();
    EXPECT_EQ(router().location(), location::rubricNew());
    // The name takes the focus when the page opens.
    ASSERT_TRUE(pumpUntil([&] { return form->window()->focusWidget() == form->nameField(); }));

    QTest::keyClick(form->createButton(), Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return form->nameError() == QStringLiteral("Obligatori"); }));
    // The message alone does not prove that nothing was stored, so pending work is finished before
    // the library is checked.
    test::drain(f.db());
    EXPECT_TRUE(summaries().isEmpty());

    // The spaces are typed on purpose: the stored name is expected to be "Debat" without them.
    QTest::keyClicks(form->nameField(), QStringLiteral("  Debat  "));
    QTest::keyClick(form->nameField(), Qt::Key_Return); // on to the description
    EXPECT_EQ(form->window()->focusWidget(), form->descriptionField());
    QTest::keyClicks(form->descriptionField(), QStringLiteral("A l'aula"));
    // Overrides the picker's count on the form, which is checked below as three stored levels.
    form->findChild<RubricLevelCountPicker*>()->choose(3);
    form->createButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->createButton(), Qt::Key_Space);
    ASSERT_TRUE(snackIs(QStringLiteral("Rúbrica creada")));
    ASSERT_TRUE(pumpUntil([&] { return summaries().size() == 1; }));
    const qint64 id = summaries()[0].rubric.id;
    EXPECT_TRUE(editorShows(id));
    const RubricDetail d = *detail(id);
    EXPECT_EQ(d.rubric.name, QStringLiteral("Debat"));
    EXPECT_EQ(d.rubric.description, QStringLiteral("A l'aula"));
    EXPECT_EQ(d.levels.size(), 3);
    // A blank rubric is not quite empty: it starts with one criterion, "Criteri 1", of weight 1.
    ASSERT_EQ(d.criteria.size(), 1);
    EXPECT_EQ(d.criteria[0].name, QStringLiteral("Criteri 1"));
    EXPECT_EQ(d.criteria[0].weight, 1.0);
    // The form was replaced: back leads to the library.
    router().pop();
    ASSERT_TRUE(pumpUntil([&] { return router().location() == location::rubrics(); }));
}

} // namespace
} // namespace brevalo
