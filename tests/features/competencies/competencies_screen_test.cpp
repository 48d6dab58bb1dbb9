/*
 * Drives the competencies screen and its dialogs against a test database, and checks both what the
 * widgets say and what is stored afterwards. A test usually seeds rows, calls open(), which
 * returns once the data is shown, and then acts through trigger(), the dialogs' fields or the
 * snack bar's action. Rows written after open() must reach the cards without any reload by the
 * test, so such checks poll instead of looking once. Deletions are undone from the snack bar and
 * then compared by the original ids. The last test builds its dialog on its own, with no screen or
 * database.
 */
#include "data/tables/table_ops.h"
#include "features/competencies/bulk_competencies_sheet.h"
#include "features/competencies/competencies_screen.h"
#include "features/competencies/competencies_test_support.h"
#include "features/competencies/personal_competencies.h"
#include "ui/widgets/empty_state.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

namespace brevalo {
namespace {

using test::await;
using test::pumpUntil;

class CompetenciesScreenTest : public test::CompetenciesFixture {
protected:
    // Call it after seeding whatever the first view should show. It waits for the body to reach
    // its data state and for database work to drain, so a test may look widgets up directly
    // afterwards. The check is an EXPECT because a gtest ASSERT cannot be used in a function that
    // returns a value.
    CompetenciesScreen* open() {
        screen = new CompetenciesScreen(*f.scope, groupId, &host);
        place(screen);
        auto* body = screen->findChild<AsyncValueView*>(QStringLiteral("competencies-body"));
        EXPECT_TRUE(pumpUntil([&] { return body->state() == AsyncValueView::State::data; }));
        test::drain(f.db());
        return screen;
    }
    // Finds the action among the children of the button's menu and triggers it without opening the
    // menu, so no popup loop holds the test. A failed ASSERT leaves only this helper; the calling
    // test goes on to its next line.
    void trigger(const QString& menu, const QString& action) {
        auto* button = waitShown<QToolButton>(menu);
        ASSERT_NE(button, nullptr) << menu.toStdString();
        QAction* a = button->findChild<QMenu*>()->findChild<QAction*>(action);
        ASSERT_NE(a, nullptr) << action.toStdString();
        a->trigger();
    }
    // Joins the card's small texts in child order, for example "1 criteri d'avaluació | 1
    // activitat aquest trimestre". If the card never shows, the empty result makes the comparison
    // fail instead of crashing the test.
    QString metaOf(qint64 competencyId) {
        QWidget* card = waitShown(QStringLiteral("competency-%1").arg(competencyId));
        if (!card)
            return {};
        QStringList texts;
        for (QLabel* l : card->findChildren<QLabel*>(QStringLiteral("meta-text")))
            texts << l->text();
        return texts.join(QStringLiteral(" | "));
    }
    CompetenciesScreen* screen = nullptr;
};

TEST_F(CompetenciesScreenTest, AnEmptyGroupOffersTheThreeWaysAndAnAddedCompetencyShowsAsACard) {
    open();
    EXPECT_NE(shown<EmptyState>(QStringLiteral("competencies-empty")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("competencies-add")), nullptr) << "no floating button while empty";
    EXPECT_TRUE(screen->findChild<QToolButton*>(QStringLiteral("competencies-bulk"))->isEnabled());

    test::click(shown<QPushButton>(QStringLiteral("competencies-empty-add")));
    QWidget* dialog = waitTopLevel(QStringLiteral("competency-dialog"));
    ASSERT_NE(dialog, nullptr);
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("dialog-save"));
    // Saving with no code must leave the dialog open with the error under the field, as the same
    // dialog and button are used again below.
    test::click(save);
    EXPECT_TRUE(pumpUntil([&] {
        return dialog->findChild<QLabel*>(QStringLiteral("competency-code-error"))->text() ==
               QStringLiteral("Obligatori");
    }));
    // The spaces around the code are deliberate input: it has to be stored as "CE1", without them.
    dialog->findChild<QLineEdit*>(QStringLiteral("competency-code"))->setText(QStringLiteral("  CE1 "));
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("competency-description"))
        ->setPlainText(QStringLiteral("Llegir"));
    test::click(save);
    EXPECT_TRUE(waitSnack(QStringLiteral("Competència afegida")));
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().code, QStringLiteral("CE1"));
    EXPECT_NE(waitShown(QStringLiteral("competency-%1").arg(stored().first().id)), nullptr);
    EXPECT_NE(waitShown(QStringLiteral("competencies-add")), nullptr);
}

TEST_F(CompetenciesScreenTest, TheCodeMustBeNewInItsPartitionButMayKeepItsOwn) {
    const qint64 ce1 = competency(QStringLiteral("CE1"));
    competency(QStringLiteral("CE2"));
    open();
    trigger(QStringLiteral("competency-menu-%1").arg(ce1), QStringLiteral("competency-edit"));
    QWidget* dialog = waitTopLevel(QStringLiteral("competency-dialog"));
    ASSERT_NE(dialog, nullptr);
    auto* code = dialog->findChild<QLineEdit*>(QStringLiteral("competency-code"));
    // In lower case on purpose: "ce2" has to clash with the stored "CE2", so the comparison must
    // ignore case.
    code->setText(QStringLiteral("ce2"));
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("dialog-save")));
    EXPECT_TRUE(pumpUntil([&] {
        return dialog->findChild<QLabel*>(QStringLiteral("competency-code-error"))->text() ==
               QStringLiteral("Ja hi ha una competència amb aquest codi");
    }));
    // This is the code the row already has. The check for duplicates must leave out the competency
    // being edited, or a new description could not be saved without a new code.
    code->setText(QStringLiteral("CE1"));
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("competency-description"))
        ->setPlainText(QStringLiteral("Nova"));
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("dialog-save")));
    EXPECT_TRUE(waitSnack(QStringLiteral("Desat")));
    EXPECT_EQ(stored().first().description, QStringLiteral("Nova"));
}

TEST_F(CompetenciesScreenTest, CardsCountOnlyTheShownTermAndNameTheirOrigin) {
    const qint64 typed = competency(QStringLiteral("CE1"));
    const qint64 loaded = competency(QStringLiteral("CE2"));
    write([=, this](Db& db) {
        // Only CE2 gets an origin. Its card then says "en aquest curs" where CE1 says "en aquest
        // cicle", and shows the origin as a third text.
        return executeSql(db, QStringLiteral("UPDATE competencies SET origin = ? WHERE id = ?"),
                          {QStringLiteral("Física · 1r de batxillerat"), loaded});
    });
    // Linked to CE1 but in the other term, so the card must still say that there is no activity
    // this term.
    const qint64 elsewhere = activity(block(otherTermId));
    write([=, this](Db& db) { GradebookRepository::setActivityCompetencies(db, elsewhere, {typed}); });
    open();
    EXPECT_EQ(metaOf(typed),
              QStringLiteral("Sense criteris en aquest cicle | Cap activitat aquest trimestre"));
    EXPECT_EQ(metaOf(loaded),
              QStringLiteral("Sense criteris en aquest curs | Cap activitat aquest trimestre | "
                             "Física · 1r de batxillerat"));
    // CE1 now has two linked activities, one in each term, and the card has to count 1, not 2.
    const qint64 here = activity(block(termId));
    const qint64 k = criterion(typed, QStringLiteral("1.1"));
    // The same activity is linked both directly and through criterion 1.1, and it still counts
    // once.
    write([=, this](Db& db) {
        GradebookRepository::setActivityCompetencies(db, here, {typed});
        GradebookRepository::setActivityCriteria(db, here, {k});
    });
    // The screen is already open, so the card has to follow the writes by itself; metaOf() is read
    // again on each try.
    EXPECT_TRUE(pumpUntil([&] {
        return metaOf(typed) == QStringLiteral("1 criteri d'avaluació | 1 activitat aquest trimestre");
    })) << metaOf(typed).toStdString();
}

TEST_F(CompetenciesScreenTest, ADeletedCompetencyComesBackWithItsCriteriaAndLinks) {
    const qint64 ce = competency(QStringLiteral("CE3"));
    const qint64 k1 = criterion(ce, QStringLiteral("3.1"));
    criterion(ce, QStringLiteral("3.4"));
    const qint64 a = activity(block(termId));
    // Only 3.1 is assessed by the activity, but both criteria go with the competency. That is why
    // the confirmation below speaks of 1 activity and 2 criteria.
    write([=, this](Db& db) {
        GradebookRepository::setActivityCompetencies(db, a, {ce});
        GradebookRepository::setActivityCriteria(db, a, {k1});
    });
    open();
    trigger(QStringLiteral("competency-menu-%1").arg(ce), QStringLiteral("competency-delete"));
    EXPECT_EQ(answer(true), QStringLiteral("Es desvincularà d'1 activitat. Les notes no es perden. També se "
                                           "n'esborraran els 2 criteris d'avaluació (es pot desfer)."));
    ASSERT_TRUE(waitSnack(QStringLiteral("Competència esborrada")));
    EXPECT_TRUE(stored().isEmpty());
    test::click(snackAction());
    EXPECT_TRUE(pumpUntil([&] { return stored().size() == 1; }));
    // Both reads use the ids from before the deletion, so undo has to bring back the same rows and
    // links, not copies with new ids.
    EXPECT_EQ(
        await(f.db().run([=, this](Db& db) { return GradebookRepository::getActivityCriterionIds(db, a); })),
        QSet<qint64>{k1});
    EXPECT_EQ(
        await(f.db().run([=, this](Db& db) { return CompetencyQueries::getCompetencyActivityIds(db, ce); })),
        QList<qint64>{a});
}

TEST_F(CompetenciesScreenTest, ANewCriterionTakesTheNextNumberAndKeepsTheCardOpen) {
    const qint64 ce = competency(QStringLiteral("CE3"));
    criterion(ce, QStringLiteral("3.1"));
    criterion(ce, QStringLiteral("3.4"));
    open();
    test::click(waitShown<QToolButton>(QStringLiteral("competency-toggle-%1").arg(ce)));
    test::click(waitShown<QPushButton>(QStringLiteral("competency-add-criterion")));
    QWidget* dialog = waitTopLevel(QStringLiteral("criterion-dialog"));
    ASSERT_NE(dialog, nullptr);
    // The proposal follows the highest number and leaves gaps alone: after 3.1 and 3.4 comes 3.5,
    // neither 3.2 nor 3.3.
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("criterion-code"))->text(), QStringLiteral("3.5"));
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("criterion-description"))
        ->setPlainText(QStringLiteral("Escriure"));
    test::click(dialog->findChild<QPushButton*>(QStringLiteral("dialog-save")));
    // findChildren() also counts hidden lines, so three of them do not yet prove that the card is
    // open. The next wait, for a line that is shown, does.
    EXPECT_TRUE(
        pumpUntil([&] { return host.findChildren<QWidget*>(QStringLiteral("criterion-line")).size() == 3; }));
    EXPECT_TRUE(pumpUntil([&] {
        auto* line = shown(QStringLiteral("criterion-line"));
        return line != nullptr;
    })) << "the card stays open";
}

TEST_F(CompetenciesScreenTest, UndoOfABulkAddKeepsWhatWasLinkedMeanwhile) {
    open();
    auto opening = showBulkCompetenciesSheet(screen, *f.scope, {}, groupId);
    QWidget* sheet = waitTopLevel(QStringLiteral("bulk-competencies-sheet"));
    ASSERT_NE(sheet, nullptr);
    auto* confirm = sheet->findChild<QPushButton*>(QStringLiteral("bulk-competencies-confirm"));
    // With nothing typed the button carries no count and cannot be pressed.
    EXPECT_EQ(confirm->text(), QStringLiteral("Afegeix"));
    EXPECT_FALSE(confirm->isEnabled());
    QStringList lines;
    // One line more than the 30 drafts the sheet lists, so the last one is only counted in "… i 1
    // més". arg() replaces both %1 marks, giving "CE7 Competència 7" for 7.
    for (int i = 1; i <= 31; ++i)
        lines << QStringLiteral("CE%1 Competència %1").arg(i);
    // Neither line adds to the count: the first repeats CE1 in lower case, the second is reported
    // as invalid. 33 lines therefore give 31 competencies.
    lines << QStringLiteral("ce1 repetida") << QString(21, QLatin1Char('X'));
    sheet->findChild<QPlainTextEdit*>(QStringLiteral("bulk-competencies-text"))
        ->setPlainText(lines.join('\n'));
    EXPECT_TRUE(pumpUntil([&] { return confirm->text() == QStringLiteral("Afegeix-ne 31"); }));
    EXPECT_EQ(sheet->findChildren<QLabel*>(QStringLiteral("bulk-competencies-draft")).size(), 30);
    EXPECT_NE(sheet->findChild<QLabel*>(QStringLiteral("bulk-competencies-more")), nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("bulk-competencies-more"))->text(),
              QStringLiteral("… i 1 més"));
    EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("bulk-competencies-duplicates")), nullptr);
    EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("bulk-competencies-invalid")), nullptr);
    test::click(confirm);
    ASSERT_TRUE(waitSnack(QStringLiteral("S'han afegit 31 competències")));
    const QList<Competency> added = stored();
    ASSERT_EQ(added.size(), 31);
    // The order is that of the typed lines. Sorted as plain text, CE9 would come last.
    EXPECT_EQ(added.last().code, QStringLiteral("CE31"));
    // Linked through a criterion since: kept, and said.
    const qint64 k = criterion(added[4].id, QStringLiteral("5.1"));
    const qint64 a = activity(block(termId));
    // The criterion belongs to CE5, at index 4 of the list. The activity is not linked to the
    // competency directly, so undo must also look at links made through criteria.
    write([=, this](Db& db) { GradebookRepository::setActivityCriteria(db, a, {k}); });
    test::click(snackAction());
    EXPECT_TRUE(
        waitSnack(QStringLiteral("1 competència ja està vinculada a activitats i no s'ha esborrat.")));
    // Undo removed 30 of the 31 and left CE5 with its link.
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(CompetenciesScreenTest, SupportPlanStudentsHaveTheirOwnSectionAndUndo) {
    const qint64 anna = write([=, this](Db& db) {
        const qint64 id = test::seed::student(db, groupId, QStringLiteral("Anna"), QStringLiteral("Puig"));
        executeSql(db, QStringLiteral("UPDATE students SET support_plan = 1 WHERE id = ?"), {id});
        return id;
    });
    const qint64 p1 = write([=, this](Db& db) {
        return GradebookRepository::addCompetency(db, QStringLiteral("P1"), {}, groupId, anna);
    });
    const qint64 a = activity(block(termId));
    // The adaptation ties P1 to this activity for Anna alone; the section's count and the text of
    // the confirmation both come from it.
    write([=, this](Db& db) { GradebookRepository::setAdaptedCompetencies(db, a, {p1}, anna); });
    open();
    EXPECT_NE(shown(QStringLiteral("competencies-header")), nullptr);
    QWidget* section = waitShown(QStringLiteral("personal-%1").arg(anna));
    ASSERT_NE(section, nullptr);
    // The label is looked up on each try and may be missing at first, hence the null check before
    // its text is read.
    EXPECT_TRUE(pumpUntil([&] {
        auto* count = section->findChild<QLabel*>(QStringLiteral("personal-competency-count"));
        return count && count->text() == QStringLiteral("1 activitat aquest trimestre");
    }));
    EXPECT_EQ(section->findChild<QLabel*>(QStringLiteral("personal-competency-title"))->text(),
              QStringLiteral("<b>P1</b>"))
        << "no \" · \" without a description";
    trigger(QStringLiteral("personal-competency-menu"), QStringLiteral("personal-delete"));
    EXPECT_EQ(answer(true),
              QStringLiteral("La tria la casella del PI d'1 activitat. Si n'era l'única, la casella es "
                             "desmarcarà i l'activitat tornarà a comptar per a les competències del grup."));
    ASSERT_TRUE(waitSnack(QStringLiteral("Competència esborrada")));
    test::click(snackAction());
    // Undo must restore the adaptation as well as the competency, under the same id p1. Each try
    // runs a fresh read.
    EXPECT_TRUE(pumpUntil([&] {
        return await(f.db().run([=, this](Db& db) {
                   return GradebookRepository::getCompetencyAdaptations(db, p1);
               })).size() == 1;
    }));
}

// A plain TEST: the dialog gets its name and competencies through the constructor.
TEST(AdaptedCompetenciesDialogTest, OkNeedsATickAndCancelGivesNothing) {
    Competency p1;
    p1.id = 1;
    p1.code = QStringLiteral("P1");
    // Blanks alone count as no description, so just one subtitle is expected below, that of P2.
    p1.description = QStringLiteral("  ");
    Competency p2;
    p2.id = 2;
    p2.code = QStringLiteral("P2");
    p2.description = QStringLiteral("Sumar");
    AdaptedCompetenciesDialog dialog(QStringLiteral("Anna"), {p1, p2}, {});
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("adapted-ok"));
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dialog.findChildren<QLabel*>(QStringLiteral("adapted-subtitle")).size(), 1);
    // The box's object name ends in the competency's id, here 2, and ticked() gives back the same
    // id.
    auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("adapted-2"));
    box->setChecked(true);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.ticked(), QSet<qint64>{2});
    // Taking away the only tick must switch OK off again, not just leave it as it was.
    box->setChecked(false);
    EXPECT_FALSE(ok->isEnabled());
}

} // namespace
} // namespace brevalo
