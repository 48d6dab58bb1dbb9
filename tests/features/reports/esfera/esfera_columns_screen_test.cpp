/*
 * Tests the editor of a group's custom export columns, reached from the export screen as a user
 * reaches it, and the form for a single column. Edits live in the page's own list until "Desa"
 * writes them, so the tests compare three places: the tiles on screen, page->columns() and what
 * stored() reads back from the database. Saving or resetting closes the editor and the export
 * screen below picks up the change. One test needs no screen and checks the functions that word
 * the summaries and build the default columns.
 */
#include "features/points/points_text_field.h"
#include "features/reports/esfera/esfera_column_dialog.h"
#include "features/reports/esfera/esfera_test_support.h"
#include "ui/widgets/card.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/weight_choice.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

namespace brevalo {
namespace {

using test::await;

// Positions count from 0 and follow the order on screen, so after a move or a removal the same
// position stands for another column.
class EsferaColumnsTest : public test::EsferaFixture {
protected:
    // The export screen, then the editor opened from its columns card.
    EsferaColumnsScreen* openEditor() {
        // Null if either page fails to appear; callers assert on it before using the page.
        if (!open(term(t1)))
            return nullptr;
        test::click(shown(QStringLiteral("esfera-columns-edit")));
        test::pumpUntil([&] { return columnsPage() != nullptr; });
        return columnsPage();
    }
    ListTile* tile(int position) {
        return shown<ListTile>(QStringLiteral("esfera-custom-%1-tile").arg(position));
    }
    QStringList titles() {
        QStringList out;
        // Ends at the first position without a tile, so the size of the result is the number of
        // columns shown.
        for (int i = 0; ListTile* t = tile(i); ++i)
            out << t->title();
        return out;
    }
    QToolButton* action(int position, const QString& which) {
        return shown<QToolButton>(QStringLiteral("esfera-custom-%1-%2").arg(position).arg(which));
    }
    // Left running on its own because the router may wait for the answer to the leave question,
    // and it is the test that has to give that answer afterwards.
    void back() {
        runDetached([](Router* r) -> QCoro::Task<void> { co_await r->back(); }(router));
    }
    // Reads the group's key first, then the columns kept under it. Having none stored gives an
    // empty list, so isEmpty() after a reset or an abandoned edit means that nothing was saved.
    QList<EsferaColumnDef> stored() {
        const QString key = await(
            f.db().run([this](Db& db) { return esferaGroupKey(*GroupsRepository::getGroup(db, groupId)); }));
        return await(f.db().run([key](Db& db) {
            return esferaColumnsOf(readEsferaColumns(db), key).value_or(QList<EsferaColumnDef>());
        }));
    }
    EsferaColumnDialog* dialog() {
        return qobject_cast<EsferaColumnDialog*>(waitTopLevel(QStringLiteral("esfera-column-dialog")));
    }
};

TEST_F(EsferaColumnsTest, StartsFromTheDefaultColumns) {
    EsferaColumnsScreen* page = openEditor();
    ASSERT_NE(page, nullptr);
    // One column for each of the two competencies, then the subject's grade.
    EXPECT_EQ(titles(), (QStringList{"C1 · Comprendre textos orals", "C2 · Produir textos escrits",
                                     "Nota de la matèria"}));
    EXPECT_EQ(tile(0)->subtitle(), QStringLiteral("Mitjana de C1\nC1 · Comprendre textos orals"));
    EXPECT_EQ(tile(2)->subtitle(), QStringLiteral("Nota de la matèria"));
    // Nothing is stored for the group yet, so there is nothing to reset.
    EXPECT_EQ(shown(QStringLiteral("esfera-columns-reset")), nullptr);
    EXPECT_FALSE(page->isDirty());
    // The ends can't move outwards: the first of the three columns has no way up and the last, at
    // position 2, no way down.
    EXPECT_FALSE(action(0, QStringLiteral("up"))->isEnabled());
    EXPECT_FALSE(action(2, QStringLiteral("down"))->isEnabled());
    // "Desa" is enabled even without changes; it depends on having columns, not on being dirty.
    EXPECT_TRUE(shown<QPushButton>(QStringLiteral("esfera-columns-save"))->isEnabled());
}

TEST_F(EsferaColumnsTest, SummariesAndLabelsOfThePurePieces) {
    Competency c;
    c.id = 7;
    c.code = QStringLiteral("C7");
    // The spaces around it must not reach the summary, which reads "C7 · Escoltar".
    c.description = QStringLiteral("  Escoltar  ");
    c.uid = QStringLiteral("u-7");
    // Its only key, u-9, belongs to no competency in the list, so the column has nothing to
    // average and the summary says that it stays empty.
    const EsferaColumnDef gone{
        QStringLiteral("Oral"), EsferaColumnKind::competencies, {QStringLiteral("u-9")}};
    EXPECT_EQ(esferaColumnSummary(gone, {c}, false), QStringLiteral("Cap competència: va buida"));
    // The same unknown key beside a known one: u-9 is passed over and the summary names C7 alone.
    const EsferaColumnDef kept{QStringLiteral("Oral"),
                               EsferaColumnKind::competencies,
                               {QStringLiteral("u-9"), QStringLiteral("u-7")}};
    EXPECT_EQ(esferaColumnSummary(kept, {c}, false), QStringLiteral("Mitjana de C7\nC7 · Escoltar"));
    // The last argument chooses the word for the subject's grade: true gives "àrea", which primary
    // groups use, where the others read "matèria".
    EXPECT_EQ(esferaColumnSummary({QStringLiteral("N"), EsferaColumnKind::subject, {}}, {c}, true),
              QStringLiteral("Nota de l'àrea"));
    EXPECT_EQ(esferaColumnSummary({QStringLiteral("N"), EsferaColumnKind::empty, {}}, {c}, true),
              QStringLiteral("Buida: el marcador no toca aquesta columna d'esfer@"));
    // A column for each competency plus the subject: 1 + 1 = 2.
    const QList<EsferaColumnDef> defaults = esferaDefaultColumnDefs({c}, true);
    ASSERT_EQ(defaults.size(), 2);
    // The column keeps the competency's uid, not its id 7 or its code C7.
    EXPECT_EQ(defaults[0].competencies, QStringList{QStringLiteral("u-7")});
    EXPECT_EQ(defaults[1],
              (EsferaColumnDef{QStringLiteral("Nota de l'àrea"), EsferaColumnKind::subject, {}}));
}

TEST_F(EsferaColumnsTest, MovingRemovingAndTheLeaveGuard) {
    EsferaColumnsScreen* page = openEditor();
    ASSERT_NE(page, nullptr);
    // C1, C2, subject becomes C2, C1, subject, so the column that moved is now at position 1 and
    // its buttons are looked up there.
    test::click(action(0, QStringLiteral("down")));
    ASSERT_EQ(titles().size(), 3);
    EXPECT_EQ(titles().first(), QStringLiteral("C2 · Produir textos escrits"));
    // The keyboard stays on the column that moved.
    EXPECT_TRUE(action(1, QStringLiteral("down"))->hasFocus());
    EXPECT_TRUE(page->isDirty());
    // Back asks; "Cancel·la" keeps the page and its changes.
    back();
    EXPECT_EQ(answer(false), QStringLiteral("Vols sortir sense desar?"));
    // The very same page object, not a new one opened in its place.
    ASSERT_EQ(columnsPage(), page);
    EXPECT_TRUE(page->isDirty());
    // Down and up again: clean, so back closes without asking.
    test::click(action(1, QStringLiteral("up")));
    // Dirty means different from the starting list, not touched: undoing the move by hand makes
    // the page clean again.
    EXPECT_FALSE(page->isDirty());
    back();
    ASSERT_TRUE(test::pumpUntil([&] { return columnsPage() == nullptr; }));
    EXPECT_EQ(topLevel(QStringLiteral("confirm-dialog")), nullptr);

    // Every column removed: the note, "Desa" disabled; leaving asks and goes.
    test::click(shown(QStringLiteral("esfera-columns-edit")));
    ASSERT_TRUE(test::pumpUntil([&] { return columnsPage() != nullptr; }));
    // The earlier page has closed, so the pointer is taken again from the new one.
    page = columnsPage();
    // The last column taken out from the keyboard: the focus goes to the one now last.
    ASSERT_TRUE(action(2, QStringLiteral("remove")));
    action(2, QStringLiteral("remove"))->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::pumpUntil([&] { return action(2, QStringLiteral("remove"))->hasFocus(); }));
    QTest::keyClick(action(2, QStringLiteral("remove")), Qt::Key_Space);
    // Removing position 2 of three leaves positions 0 and 1, so the focus is expected at 1.
    ASSERT_EQ(titles().size(), 2) << titles().join(u'|').toStdString();
    EXPECT_TRUE(test::pumpUntil([&] {
        return action(1, QStringLiteral("remove")) && action(1, QStringLiteral("remove"))->hasFocus();
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "(none)");
    // Always position 0, as the remaining columns move up after each removal: two left, then one,
    // then none.
    for (int left = 2; left > 0; --left)
        if (QToolButton* bin = action(0, QStringLiteral("remove")))
            test::click(bin);
    EXPECT_TRUE(page->columns().isEmpty());
    EXPECT_NE(shown(QStringLiteral("esfera-columns-empty")), nullptr);
    EXPECT_FALSE(shown<QPushButton>(QStringLiteral("esfera-columns-save"))->isEnabled());
    back();
    EXPECT_EQ(answer(true), QStringLiteral("Vols sortir sense desar?"));
    ASSERT_TRUE(test::pumpUntil([&] { return columnsPage() == nullptr; }));
    // The changes were dropped on leaving, and nothing was written.
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(EsferaColumnsTest, TheColumnFormAndSavingReachTheExport) {
    EsferaColumnsScreen* page = openEditor();
    ASSERT_NE(page, nullptr);
    test::click(shown(QStringLiteral("esfera-columns-add")));
    EsferaColumnDialog* form = dialog();
    ASSERT_NE(form, nullptr);
    auto* name = form->findChild<PointsTextField*>();
    ASSERT_NE(name, nullptr);
    // No name: the form stays and says so; typing clears it.
    test::click(form->findChild<QPushButton*>(QStringLiteral("esfera-column-done")));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(name->errorText(), QStringLiteral("Posa-hi un nom."));
    QTest::keyClicks(name->edit(), QStringLiteral("  Oral  "));
    EXPECT_EQ(name->errorText(), QString());
    // Two picks survive a switch of kind; "Res" stores no keys.
    form->findChild<QCheckBox*>(QStringLiteral("esfera-pick-%1").arg(c1))->click();
    form->findChild<QCheckBox*>(QStringLiteral("esfera-pick-%1").arg(c2))->click();
    // The kind changes away and back with two competencies ticked: the ticks must come back with
    // the competencies, though they count for nothing while "Res" is chosen.
    test::click(form->findChild<QWidget*>(QStringLiteral("esfera-kind-empty")));
    EXPECT_EQ(form->kind(), EsferaColumnKind::empty);
    test::click(form->findChild<QWidget*>(QStringLiteral("esfera-kind-competencies")));
    test::deliverPosted();
    EXPECT_TRUE(form->findChild<QCheckBox*>(QStringLiteral("esfera-pick-%1").arg(c2))->isChecked());
    test::click(form->findChild<QWidget*>(QStringLiteral("esfera-kind-empty")));
    test::click(form->findChild<QPushButton*>(QStringLiteral("esfera-column-done")));
    ASSERT_TRUE(test::pumpUntil([&] { return page->columns().size() == 4; }));
    // Added after the three default columns, with the spaces typed around the name removed and
    // without the two ticked competencies.
    EXPECT_EQ(page->columns().last(), (EsferaColumnDef{QStringLiteral("Oral"), EsferaColumnKind::empty, {}}));

    // Editing the first column: the subject instead of C1.
    test::click(tile(0));
    form = dialog();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("esfera-column-title"))->text(),
              QStringLiteral("Columna"));
    test::click(form->findChild<QWidget*>(QStringLiteral("esfera-kind-subject")));
    // The second dialog has its own field; the earlier pointer belonged to the first form.
    name = form->findChild<PointsTextField*>();
    name->setText(QStringLiteral(" Nota "));
    test::click(form->findChild<QPushButton*>(QStringLiteral("esfera-column-done")));
    ASSERT_TRUE(test::pumpUntil([&] { return page->columns().first().name == QStringLiteral("Nota"); }));

    test::click(shown(QStringLiteral("esfera-columns-save")));
    ASSERT_TRUE(waitSnack(QStringLiteral("S'han desat les columnes del grup.")));
    ASSERT_TRUE(test::pumpUntil([&] { return columnsPage() == nullptr; }));
    // Expected order: Nota (in place of C1), C2, the subject, Oral.
    const QList<EsferaColumnDef> saved = stored();
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved[0], (EsferaColumnDef{QStringLiteral("Nota"), EsferaColumnKind::subject, {}}));
    EXPECT_EQ(saved[3].name, QStringLiteral("Oral"));
    // The export follows: four custom columns, the empty one with no cells.
    auto* exportPage = qobject_cast<EsferaScreen*>(router->topPage());
    ASSERT_NE(exportPage, nullptr);
    // Custom columns are numbered from 0, so number 3 is the fourth.
    ASSERT_TRUE(test::pumpUntil([&] { return box(QStringLiteral("esfera-column-custom-3")) != nullptr; }));
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("esfera-columns-edit"))->text(),
              QStringLiteral("Canvia les columnes personalitzades"));
    test::click(shown(QStringLiteral("esfera-copy")));
    ASSERT_TRUE(test::pumpUntil([&] { return clipboard().contains(QStringLiteral("Puig\tAnna")); }));
    // After the names come the four columns in order: Nota takes the subject's AN, C2 has no grade
    // this term, the subject is AN again, and Oral is blank by its kind.
    EXPECT_TRUE(clipboard().contains(QStringLiteral("Puig\tAnna\tAN\t\tAN\t\n")));

    // Back to the default columns, from the editor.
    test::click(shown(QStringLiteral("esfera-columns-edit")));
    ASSERT_TRUE(test::pumpUntil([&] { return columnsPage() != nullptr; }));
    // The reset button is there now because the group has columns of its own.
    ASSERT_NE(shown(QStringLiteral("esfera-columns-reset")), nullptr);
    test::click(shown(QStringLiteral("esfera-columns-reset")));
    ASSERT_TRUE(waitSnack(QStringLiteral("El grup torna a tenir les columnes de sempre.")));
    ASSERT_TRUE(test::pumpUntil([&] { return columnsPage() == nullptr; }));
    // Resetting removes the stored columns instead of storing a copy of the defaults.
    EXPECT_TRUE(stored().isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return box(QStringLiteral("esfera-column-subject")) != nullptr; }));
}

TEST_F(EsferaColumnsTest, AFailedSaveKeepsThePageAndItsChanges) {
    EsferaColumnsScreen* page = openEditor();
    ASSERT_NE(page, nullptr);
    test::click(action(0, QStringLiteral("remove")));
    // Both triggers are needed so that the save fails whether it inserts the setting or updates
    // it. A TEMP trigger exists only on the connection that creates it, so this works as long as
    // the save goes through the same one.
    write([](Db& db) {
        db.exec(QStringLiteral("CREATE TEMP TRIGGER no_insert BEFORE INSERT ON settings "
                               "BEGIN SELECT RAISE(ABORT, 'disc ple'); END"));
        db.exec(QStringLiteral("CREATE TEMP TRIGGER no_update BEFORE UPDATE ON settings "
                               "BEGIN SELECT RAISE(ABORT, 'disc ple'); END"));
    });
    test::click(shown(QStringLiteral("esfera-columns-save")));
    // Only the start is compared, because the error's own text follows.
    ASSERT_TRUE(test::pumpUntil(
        [&] { return snackText().startsWith(QStringLiteral("No s'han pogut desar les columnes: ")); }));
    // After the failure the page is still open, dirty and no longer saving, with its button
    // enabled, so the user can try again without redoing the changes.
    EXPECT_EQ(columnsPage(), page);
    EXPECT_TRUE(page->isDirty());
    EXPECT_FALSE(page->isSaving());
    EXPECT_TRUE(shown<QPushButton>(QStringLiteral("esfera-columns-save"))->isEnabled());
    EXPECT_TRUE(stored().isEmpty());
}

// Changes only the stage and inherits the helpers; the tests of the base class don't run again
// under this one.
class EsferaPrimaryColumnsTest : public EsferaColumnsTest {
protected:
    std::optional<CurriculumStage> stage() const override { return CurriculumStage::primary; }
};

TEST_F(EsferaPrimaryColumnsTest, ThePrimaryStageNamesTheAreasGrade) {
    ASSERT_NE(openEditor(), nullptr);
    // The same default column that reads "Nota de la matèria" in the other groups.
    EXPECT_EQ(titles().last(), QStringLiteral("Nota de l'àrea"));
}

} // namespace
} // namespace brevalo
