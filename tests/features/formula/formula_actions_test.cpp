/*
 * Runs the actions that change a term's whole formula: deleting a block, applying the formula to
 * other terms, copying one from elsewhere and choosing a preset. Each test seeds terms with
 * blocks, opens the screen, starts an action, answers its dialog or sheet, and then checks the
 * message, the stored rows and sometimes the list. Undo is pressed through the button of the
 * message that follows an action, so that message has to be waited for first. Several tests change
 * the database between two steps, as another device would, to check that the action looks at the
 * data again when it writes.
 */
#include "features/formula/copy_source_sheet.h"
#include "features/formula/formula_actions.h"
#include "features/formula/formula_test_support.h"

#include "ui/error_reporting.h"

#include <QAction>
#include <QMenu>

#include <future>

namespace brevalo {
namespace {

using test::pumpUntil;

// Adds grades to the seeded data and handles the copy sheet; dialogs, messages and stored rows
// come from the base fixture.
class FormulaActionsTest : public test::FormulaFixture {
protected:
    void grade(qint64 activityId, qint64 studentId, double score) {
        test::await(f.db().transaction(
            [=](Db& db) { GradebookRepository::setGrade(db, activityId, studentId, score); }));
    }
    // Triggering a disabled action does nothing and says nothing, so its state is checked first.
    // The ASSERT leaves only this helper; the test goes on and fails at its next wait.
    void trigger(QAction* action) {
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }
    // Chooses the row of the copy sheet that shows `title`.
    void chooseSource(const QString& title) {
        QWidget* sheet = waitTopLevel(QStringLiteral("copy-source-sheet"));
        ASSERT_NE(sheet, nullptr);
        for (ListTile* row : sheet->findChildren<ListTile*>())
            if (row->title() == title) {
                // Returns straight after the key press, because choosing a row can close the sheet
                // that owns the remaining rows.
                QTest::keyClick(row, Qt::Key_Return);
                return;
            }
        FAIL() << "no source " << title.toStdString();
    }
    QStringList sourceRows() {
        QWidget* sheet = waitTopLevel(QStringLiteral("copy-source-sheet"));
        QStringList rows;
        // Rows are numbered from 0 without gaps, so the first missing number ends the list. The
        // order of the result is the order shown.
        for (int i = 0;; ++i) {
            auto* row = sheet->findChild<ListTile*>(QStringLiteral("copy-source-%1").arg(i));
            if (!row)
                return rows;
            rows << row->title() + " | " + row->subtitle();
        }
    }
};

// The figures in the question come from the seed: A1 has three grades and A2 has two, so 2
// activities and 5 grades would go.
TEST_F(FormulaActionsTest, DeletingABlockTellsWhatGoesWithItAndOffersNoUndoThen) {
    const qint64 exams = block(first, QStringLiteral("Exàmens"), 60);
    const QList<qint64> st = test::seed::students(f.db(), groupId, 3);
    const qint64 a1 = activity(exams, QStringLiteral("A1"));
    const qint64 a2 = activity(exams, QStringLiteral("A2"));
    for (qint64 s : st)
        grade(a1, s, 7);
    grade(a2, st[0], 5);
    grade(a2, st[1], 6);
    open();

    // Cancelled: the row stays.
    view()->list()->tile(exams)->setFocus();
    // The Delete key and the menu entry below lead to the same question, so one is used to cancel
    // and the other to confirm.
    QTest::keyClick(view()->list()->tile(exams), Qt::Key_Delete);
    // answer() presses the button and returns the text of the question, so one line checks the
    // wording and moves on.
    EXPECT_EQ(answer(false),
              "També s'esborraran les seves 2 activitats. Es perdran 5 notes posades. Aquesta acció "
              "no es pot desfer.");
    // Gives a delete that was sent in spite of the cancel time to happen, so that the check of the
    // list means something.
    test::drain(f.db());
    EXPECT_EQ(shownNames(), QStringList{"Exàmens"});

    QMenu* menu = view()->list()->tile(exams)->openMenu();
    menu->findChild<QAction*>(QStringLiteral("category-delete"))->trigger();
    QWidget* dialog = waitTopLevel(QStringLiteral("confirm-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("confirm-title"))->text(),
              "Vols esborrar el bloc «Exàmens»?");
    answer(true);
    ASSERT_TRUE(waitSnack(QStringLiteral("Bloc esborrat")));
    // The message appears without a button, in line with the question, which said that this cannot
    // be undone.
    EXPECT_EQ(snackAction(), nullptr) << "a block with activities cannot come back";
    EXPECT_TRUE(stored(first).isEmpty());
    EXPECT_TRUE(shownNames().isEmpty());
}

// The three numbers are activities, grades and comments without a grade. Each picks its own
// singular or plural: with 3, 1 and 2 the text speaks of one grade and two comments. With no
// activities the warning about undoing is left out, since such a block can come back.
TEST_F(FormulaActionsTest, DeleteBodyNamesCommentsOnlyWhenThereAreAny) {
    EXPECT_EQ(deleteCategoryBody({0, 0, 0}), "El bloc no té cap activitat.");
    EXPECT_EQ(deleteCategoryBody({1, 0, 0}), "També s'esborrarà la seva activitat. Encara no hi ha cap nota "
                                             "posada. Aquesta acció no es pot desfer.");
    EXPECT_EQ(deleteCategoryBody({3, 1, 2}),
              "També s'esborraran les seves 3 activitats. Es perdrà 1 nota posada. Es perdran 2 comentaris "
              "d'alumnes sense nota. Aquesta acció no es pot desfer.");
}

// Holds back the list's reading of the database, so that the delete and its undo are both finished
// before the list sees either. The list then reads the same two blocks as before and must still
// show the one it had hidden.
TEST_F(FormulaActionsTest, ABlockBroughtBackBeforeTheListDroppedItShowsAgain) {
    block(first, QStringLiteral("Exàmens"), 60);
    block(first, QStringLiteral("Treballs"), 40);
    const GradeCategory examsRow = stored(first).at(0);
    open();
    ASSERT_TRUE(pumpUntil([&] { return shownNames() == QStringList({"Exàmens", "Treballs"}); }));

    // Not awaited, because it cannot finish until the dialog is answered further down.
    runDetached(view()->deleteBlock(examsRow));
    ASSERT_NE(waitTopLevel(QStringLiteral("confirm-dialog")), nullptr);
    // The reader is held, so the list reads the blocks again only after the delete and its undo.
    std::promise<void> release;
    // A shared future can be copied into the lambda, which a plain one cannot. If an assertion
    // ends the test early, the destroyed promise also ends the wait, so the reader does not hang.
    std::shared_future<void> gate = release.get_future().share();
    QFuture<void> holding = f.db().read([gate](Db&) { gate.wait(); });
    answer(true);
    ASSERT_TRUE(waitSnack(QStringLiteral("Bloc esborrat")));
    // The row is gone although the list could not read again, so the screen hides it by itself
    // after the delete.
    EXPECT_EQ(shownNames(), QStringList{"Treballs"});
    snackAction()->click();
    // The restored block has to be stored before the reader is let go, or the list might read the
    // state in between.
    ASSERT_TRUE(pumpUntil([&] { return stored(first).size() == 2; }));
    release.set_value();
    ASSERT_TRUE(pumpUntil([&] { return holding.isFinished(); }));
    EXPECT_TRUE(pumpUntil([&] { return shownNames() == QStringList({"Exàmens", "Treballs"}); }));
}

// Undo is tried twice: once with nothing in the way, and once after a new attitude block has taken
// the only place in the term.
TEST_F(FormulaActionsTest, UndoingADeleteRestoresTheBlockUnlessAnotherAttitudeBlockCameMeanwhile) {
    const qint64 exams = block(first, QStringLiteral("Exàmens"), 33.3333333);
    const qint64 daily = block(first, QStringLiteral("Actitud"), 20, CategoryKind::dailyPoints);
    const GradeCategory examsRow = stored(first).at(0);
    open();

    runDetached(view()->deleteBlock(examsRow));
    // The block has no activities, so the question is short and undo is offered afterwards.
    EXPECT_EQ(answer(true), "El bloc no té cap activitat.");
    ASSERT_TRUE(waitSnack(QStringLiteral("Bloc esborrat")));
    ASSERT_NE(snackAction(), nullptr);
    EXPECT_EQ(snackAction()->text(), "Desfés");
    snackAction()->click();
    ASSERT_TRUE(pumpUntil([&] { return stored(first).size() == 2; }));
    const GradeCategory back = stored(first).at(0);
    // Comparing id, uid and sort order shows that the same row came back in its old place, not a
    // new one with equal values. The weight has seven decimals, so a rounded copy would be
    // noticed.
    EXPECT_EQ(std::tie(back.id, back.name, back.weight, back.sortOrder, back.uid),
              std::tie(examsRow.id, examsRow.name, examsRow.weight, examsRow.sortOrder, examsRow.uid))
        << "the block as it was";
    EXPECT_TRUE(pumpUntil([&] { return shownNames() == QStringList({"Exàmens", "Actitud"}); }));

    runDetached(view()->deleteBlock(stored(first).at(1)));
    answer(true);
    ASSERT_TRUE(waitSnack(QStringLiteral("Bloc esborrat")));
    // The button is fetched while the message is up, and the rival block is stored before it is
    // pressed.
    QPushButton* undo = snackAction();
    block(first, QStringLiteral("Punts"), 10, CategoryKind::dailyPoints); // from another device
    undo->click();
    ASSERT_TRUE(
        waitSnack(QStringLiteral("No s'ha pogut desfer: mentrestant s'ha creat un altre bloc d'actitud amb "
                                 "punts i només n'hi pot haver un per trimestre.")));
    // The refused undo leaves the new block alone and the old one deleted.
    EXPECT_EQ(storedNames(first), (QStringList{"Exàmens", "Punts"}));
    EXPECT_EQ(dailyBlocks(first), 1);
    (void)exams;
    (void)daily;
}

// The group has three terms in this school year and one in the last. Only terms of this year
// without blocks are filled, so which terms the question names changes as the test goes on.
TEST_F(FormulaActionsTest, ApplyingFillsTheOtherTermsOfTheYearAndItsUndoKeepsUsedBlocks) {
    block(first, QStringLiteral("Exàmens"), 60);
    block(first, QStringLiteral("Actitud"), 40, CategoryKind::dailyPoints);
    open();
    trigger(view()->applyAction());
    EXPECT_EQ(answer(true),
              "Es copiaran els blocs i els pesos a: 2n trimestre, 3r trimestre (els trimestres que "
              "encara no tenen fórmula). Les activitats no es copien.");
    ASSERT_TRUE(waitSnack(QStringLiteral("Fórmula aplicada a 2 trimestres")));
    EXPECT_EQ(storedNames(second), (QStringList{"Exàmens", "Actitud"}));
    EXPECT_EQ(storedNames(third), (QStringList{"Exàmens", "Actitud"}));
    EXPECT_TRUE(stored(lastYear).isEmpty()) << "another school year is never offered";
    // The message can appear before the action has ended, and the later steps need the screen to
    // be free again.
    EXPECT_TRUE(pumpUntil([&] { return !view()->busy(); }));

    // One copied block receives an activity before the undo.
    activity(stored(third).at(0).id);
    // Four blocks were copied and one has received an activity. Undo removes the other three, the
    // third term's attitude block among them, and reports the one it kept.
    snackAction()->click();
    ASSERT_TRUE(waitSnack(QStringLiteral("1 bloc ja té activitats i no s'ha esborrat.")));
    EXPECT_TRUE(stored(second).isEmpty());
    EXPECT_EQ(storedNames(third), QStringList{"Exàmens"});
    EXPECT_EQ(storedNames(first), (QStringList{"Exàmens", "Actitud"}));

    // The second term is the only one left; a cancelled question writes nothing.
    trigger(view()->applyAction());
    EXPECT_EQ(answer(false),
              "Es copiaran els blocs i els pesos a: 2n trimestre (els trimestres que encara no tenen "
              "fórmula). Les activitats no es copien.");
    test::drain(f.db());
    EXPECT_TRUE(pumpUntil([&] { return !view()->busy(); }));
    EXPECT_TRUE(stored(second).isEmpty());

    // With this block each term of the year has a formula and there is nothing left to ask.
    block(second, QStringLiteral("Ja en té"), 100);
    trigger(view()->applyAction());
    ASSERT_TRUE(waitSnack(QStringLiteral("Els altres trimestres ja tenen fórmula.")));
    EXPECT_EQ(test::FormulaFixture::topLevel(QStringLiteral("confirm-dialog")), nullptr)
        << "without a question";
}

// Two sources are tried on a term that already has an attitude block: one that also has such a
// block and is refused whole, and one that can be appended.
TEST_F(FormulaActionsTest, CopyListsTheSourcesAndRefusesASecondAttitudeBlock) {
    const qint64 other = test::seed::group(f.db(), QStringLiteral("2n B"));
    block(lastYear, QStringLiteral("Antic"), 100);
    block(second, QStringLiteral("Exàmens"), 70);
    block(second, QStringLiteral("Actitud"), 30, CategoryKind::dailyPoints);
    block(first, QStringLiteral("Treballs"), 50, CategoryKind::standard, other);
    block(first, QStringLiteral("Punts"), 20, CategoryKind::dailyPoints);
    open();

    trigger(view()->copyAction());
    // The number and its percent sign are joined by a no-break space, so the expected texts have
    // to contain the same character.
    const QString nb = QStringLiteral("\u00A0");
    // The group's own terms of this year come first, then the other group's, then last year's,
    // which carries the school year in its title. The open term itself is not listed.
    EXPECT_EQ(sourceRows(),
              (QStringList{"Aquest grup · 2n trimestre | Exàmens 70" + nb + "% · Actitud 30" + nb + "%",
                           "2n B · 1r trimestre | Treballs 50" + nb + "%",
                           "Aquest grup · 1r trimestre (2025-26) | Antic 100" + nb + "%"}));
    // The note about appending is there because the open term already has a block.
    EXPECT_NE(topLevel(QStringLiteral("copy-source-sheet"))
                  ->findChild<QWidget*>(QStringLiteral("copy-source-append-note")),
              nullptr);
    chooseSource(QStringLiteral("Aquest grup · 2n trimestre"));
    ASSERT_TRUE(
        waitSnack(QStringLiteral("No es pot copiar: les dues fórmules tenen un bloc d'actitud amb punts i "
                                 "només n'hi pot haver un per trimestre.")));
    // Nothing is copied in part: Exàmens would have fitted but stays out together with the
    // attitude block.
    EXPECT_EQ(storedNames(first), QStringList{"Punts"});
    ASSERT_TRUE(pumpUntil([&] { return !view()->busy(); }));

    trigger(view()->copyAction());
    chooseSource(QStringLiteral("2n B · 1r trimestre"));
    ASSERT_TRUE(waitSnack(QStringLiteral("S'ha copiat 1 bloc")));
    EXPECT_EQ(storedNames(first), (QStringList{"Punts", "Treballs"})) << "appended after the term's blocks";
    // Undo takes away only the copied block; the term's own block and the source in the other
    // group remain.
    snackAction()->click();
    EXPECT_TRUE(pumpUntil([&] { return storedNames(first) == QStringList{"Punts"}; }));
    EXPECT_EQ(storedNames(first, other), QStringList{"Treballs"});

    // A dismissed sheet writes nothing.
    ASSERT_TRUE(pumpUntil([&] { return !view()->busy(); }));
    trigger(view()->copyAction());
    QWidget* sheet = waitTopLevel(QStringLiteral("copy-source-sheet"));
    // Escape closes the sheet without a choice. Waiting until the screen is free shows that the
    // action ended and did not keep the screen locked.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return !view()->busy(); }));
    EXPECT_EQ(storedNames(first), QStringList{"Punts"});
}

TEST_F(FormulaActionsTest, CopyFromASourceEmptiedMeanwhileCopiesNothingWithoutUndo) {
    block(second, QStringLiteral("Exàmens"), 100);
    open();
    trigger(view()->copyAction());
    ASSERT_NE(waitTopLevel(QStringLiteral("copy-source-sheet")), nullptr);
    // The sheet still lists the source, but its blocks are gone by the time it is chosen. The copy
    // uses what is stored then, finds nothing and offers no undo.
    test::await(f.db().run([](Db& db) { db.exec(QStringLiteral("DELETE FROM categories")); }));
    chooseSource(QStringLiteral("Aquest grup · 2n trimestre"));
    ASSERT_TRUE(waitSnack(QStringLiteral("S'han copiat 0 blocs")));
    EXPECT_EQ(snackAction(), nullptr);
}

// The block is added after the screen was opened, and the preset is started by a direct call, so
// it runs whatever the screen offers at that moment. The check against the stored blocks has to
// stop it, and it does so without a message.
TEST_F(FormulaActionsTest, APresetChosenAfterAnotherDeviceFilledTheTermDoesNothing) {
    open();
    block(first, QStringLiteral("D'un altre dispositiu"), 100);
    runDetached(view()->runPreset(0));
    test::drain(f.db());
    EXPECT_TRUE(pumpUntil([&] { return !view()->busy(); }));
    EXPECT_EQ(storedNames(first), QStringList{"D'un altre dispositiu"});
    EXPECT_EQ(snackText(), "");
}

TEST_F(FormulaActionsTest, NoCopySourceAnywhereSaysSo) {
    open();
    trigger(view()->copyAction());
    QWidget* sheet = waitTopLevel(QStringLiteral("copy-source-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("copy-source-empty"))->text(),
              "Encara no hi ha cap altra fórmula per copiar.");
    // The open term has no blocks either, so the note is not created at all, not merely hidden.
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("copy-source-append-note")), nullptr);
}

} // namespace
} // namespace brevalo
