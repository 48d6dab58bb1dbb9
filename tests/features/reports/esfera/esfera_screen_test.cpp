/*
 * Tests the screen that copies a group's grades to the clipboard as tab-separated text for the
 * bookmarklet. A test opens the page on a term, changes the chosen term, columns or students, and
 * compares the rows, the copy bar and the clipboard. Ticking a box rebuilds the boxes, so they are
 * looked up by name each time instead of being kept. Further tests cover columns changed in the
 * database while the page is open, the layout by width, a bookmarklet that fails to load, the
 * pages with nothing to show, and groups graded in numbers.
 */
#include "base/error_log.h"
#include "features/reports/esfera/esfera_test_support.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/weight_choice.h"

#include <QPromise>

namespace brevalo {
namespace {

using test::await;

using test::EsferaFixture;

// Adds nothing: it gives these tests a suite name apart from the others built on the same fixture.
class EsferaScreenTest : public EsferaFixture {};

TEST_F(EsferaScreenTest, OpensOnItsTermWithTheYearsTermsAndCopiesTheShownGrades) {
    EsferaScreen* page = open(term(t2));
    ASSERT_NE(page, nullptr);
    // The chips: the year's terms by start day, then the whole year; the page's own term chosen.
    QStringList chips;
    // An asterisk is added to the selected chip, so a single comparison checks the texts, the
    // order and which one is chosen.
    for (MarkedChoiceChip* chip : page->findChildren<MarkedChoiceChip*>())
        if (chip->isVisible())
            chips << chip->text() + (chip->isSelected() ? QStringLiteral("*") : QString());
    EXPECT_EQ(chips, (QStringList{"1r trimestre", "2n trimestre*", "3r trimestre", "Final de curs"}));
    EXPECT_EQ(page->choice(), t2);

    // The first term: C1, C2, then the subject; Bea has no last name and no grade.
    test::click(shown(QStringLiteral("esfera-choice-%1").arg(t1)));
    ASSERT_EQ(page->choice(), t1);
    EXPECT_EQ(rowText(QStringLiteral("esfera-student-%1").arg(bea)).contains(QStringLiteral("Bea — ")), true);
    EXPECT_TRUE(
        rowText(QStringLiteral("esfera-student-%1").arg(anna)).startsWith(QStringLiteral("Puig, Anna — ")));
    // C1, then a dash for C2 without a grade, then the subject.
    EXPECT_TRUE(
        rowText(QStringLiteral("esfera-student-%1").arg(anna)).contains(QStringLiteral("AN · — · AN")));
    EXPECT_TRUE(
        rowText(QStringLiteral("esfera-student-%1").arg(bea)).contains(QStringLiteral("(sense nota)")));
    test::click(shown(QStringLiteral("esfera-copy")));
    // Bea counts among the three though she has no grade: the number is of students copied, not of
    // grades.
    ASSERT_TRUE(waitSnack(QStringLiteral(
        "S'han copiat les notes de 3 alumnes. Ara enganxa-les al quadre del marcador, a esfer@.")));
    // A heading line, then last name, first name, C1, C2 and subject for each student. Bea's empty
    // last name puts her first and makes her line start with a tab; her three missing grades stay
    // as empty cells, so the columns keep their places. There is no line break after the last
    // student.
    EXPECT_EQ(clipboard(), QStringLiteral("Brevalo esfer@ 1\n"
                                          "\tBea\t\t\t\n"
                                          "Puig\tAnna\tAN\t\tAN\n"
                                          "Roig\tPau\tNA\t\tNA"));

    // The whole year: the plain mean of the terms that have a grade.
    test::click(shown(QStringLiteral("esfera-choice-course")));
    // 0 stands for the whole year; any other choice here is a term's id.
    EXPECT_EQ(page->choice(), 0);
    // Two students left out: the snack counts the one copied, in the singular.
    box(QStringLiteral("esfera-student-%1").arg(bea))->click();
    box(QStringLiteral("esfera-student-%1").arg(pau))->click();
    // A student left out stays in the list, marked, so that the box can be ticked again.
    EXPECT_TRUE(
        rowText(QStringLiteral("esfera-student-%1").arg(pau)).contains(QStringLiteral("no es copia")));
    test::click(shown(QStringLiteral("esfera-copy")));
    ASSERT_TRUE(waitSnack(QStringLiteral(
        "S'han copiat les notes d'1 alumne. Ara enganxa-les al quadre del marcador, a esfer@.")));
    // C2 was blank in the first term, so its AE comes from the other terms: a term without a grade
    // doesn't pull the mean down.
    EXPECT_EQ(clipboard(), QStringLiteral("Brevalo esfer@ 1\nPuig\tAnna\tAN\tAE\tAN"));
}

TEST_F(EsferaScreenTest, TheCopyBarSaysWhatIsMissing) {
    EsferaScreen* page = open(term(t1));
    ASSERT_NE(page, nullptr);
    // Finds the label on each call and takes a missing one as no message, so an empty result
    // covers both cases.
    auto message = [&] {
        QLabel* label = shown<QLabel>(QStringLiteral("esfera-copy-message"));
        return label ? label->text() : QString();
    };
    // Fetched once and used to the end: unlike the tick boxes, the copy button outlives the
    // rebuilds that the clicks cause.
    QPushButton* copy = shown<QPushButton>(QStringLiteral("esfera-copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_EQ(message(), QString());

    // Only C2 kept: nobody has a grade there in the first term.
    box(QStringLiteral("esfera-column-%1").arg(c1))->click();
    box(QStringLiteral("esfera-column-subject"))->click();
    // C2 is still ticked, so the bar complains about missing grades; once C2 goes too, it asks for
    // a column instead.
    EXPECT_EQ(message(), QStringLiteral("Encara no hi ha cap nota per copiar."));
    EXPECT_FALSE(copy->isEnabled());
    box(QStringLiteral("esfera-column-%1").arg(c2))->click();
    EXPECT_EQ(message(), QStringLiteral("Marca alguna columna per copiar."));
    box(QStringLiteral("esfera-column-subject"))->click();
    EXPECT_TRUE(copy->isEnabled());
    // With a column that has grades ticked again, leaving out all three students is the only thing
    // that stops the copy.
    for (qint64 id : {anna, pau, bea})
        box(QStringLiteral("esfera-student-%1").arg(id))->click();
    EXPECT_EQ(message(), QStringLiteral("Marca algun alumne per copiar."));
    EXPECT_FALSE(copy->isEnabled());

    // The keyboard: a tick box keeps the focus across the rebuild it causes.
    QCheckBox* annaBox = box(QStringLiteral("esfera-student-%1").arg(anna));
    annaBox->setFocus(Qt::TabFocusReason);
    QTest::keyClick(annaBox, Qt::Key_Space);
    // The click replaced the box, so the focus has to be on the new one found under the same name.
    QCheckBox* again = box(QStringLiteral("esfera-student-%1").arg(anna));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isChecked());
    EXPECT_TRUE(again->hasFocus());
    EXPECT_TRUE(copy->isEnabled());
}

TEST_F(EsferaScreenTest, HiddenColumnsFollowTheTermAndTheGroupsCustomColumns) {
    EsferaScreen* page = open(term(t1));
    ASSERT_NE(page, nullptr);
    box(QStringLiteral("esfera-column-%1").arg(c1))->click();
    test::click(shown(QStringLiteral("esfera-choice-%1").arg(t2)));
    ASSERT_NE(box(QStringLiteral("esfera-column-%1").arg(c1)), nullptr);
    EXPECT_FALSE(box(QStringLiteral("esfera-column-%1").arg(c1))->isChecked());
    // C1 was hidden in the first term and stays hidden in the second: three default columns less
    // one.
    EXPECT_EQ(page->shownGrades()->columns.size(), 2);

    // Custom columns stored elsewhere reach the page; the default ones it hid stay hidden.
    const ClassGroup group =
        await(f.db().run([this](Db& db) { return *GroupsRepository::getGroup(db, groupId); }));
    const QList<Competency> competencies =
        await(f.db().run([this](Db& db) { return GradebookRepository::getCompetencies(db, groupId); }));
    const QList<EsferaColumnDef> custom{
        {QStringLiteral("Oral"), EsferaColumnKind::competencies, {esferaCompetencyKey(competencies[0])}},
        {QStringLiteral("Final"), EsferaColumnKind::subject, {}}};
    // No value removes the group's own columns, and the page then goes back to the default ones.
    auto store = [&](std::optional<QList<EsferaColumnDef>> defs) {
        write([=](Db& db) { writeEsferaColumns(db, group, defs, competencies); });
    };
    store(custom);
    ASSERT_TRUE(test::pumpUntil([&] { return box(QStringLiteral("esfera-column-custom-1")) != nullptr; }));
    EXPECT_NE(shown(QStringLiteral("esfera-custom-note")), nullptr);
    box(QStringLiteral("esfera-column-custom-0"))->click();
    // Two custom columns less the one just unticked.
    EXPECT_EQ(page->shownGrades()->columns.size(), 1);
    // The same columns saved again change nothing; other contents show every custom column again.
    store(custom);
    // Nothing should change, so there is nothing to wait for: the write and the page's reaction to
    // it are run through before looking.
    test::drain(f.db());
    test::deliverPosted();
    EXPECT_FALSE(box(QStringLiteral("esfera-column-custom-0"))->isChecked());
    QList<EsferaColumnDef> renamed = custom;
    // Only the name of the second column changes, yet the first is ticked again too: the hidden
    // custom columns are forgotten as soon as the stored list differs.
    renamed[1].name = QStringLiteral("Nota final");
    store(renamed);
    ASSERT_TRUE(test::pumpUntil([&] { return page->shownGrades()->columns.size() == 2; }));
    EXPECT_TRUE(box(QStringLiteral("esfera-column-custom-0"))->isChecked());
    // Back to the default columns: C1 is still hidden.
    store(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return box(QStringLiteral("esfera-column-subject")) != nullptr; }));
    // What is hidden among the default columns is remembered apart from the custom ones, so it
    // outlives the time spent with those.
    EXPECT_FALSE(box(QStringLiteral("esfera-column-%1").arg(c1))->isChecked());
}

TEST_F(EsferaScreenTest, ATermWithoutResultsFallsBackToTheFirstLoadedTerm) {
    // Keeps everything of the first term but its id, so the school year is found while the term
    // itself isn't; the page then chooses the year's first term.
    Term gone = term(t1);
    gone.id = 9999; // a term of the same school year that is no longer stored
    EsferaScreen* page = open(gone);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->choice(), t1);
    EXPECT_TRUE(shown<MarkedChoiceChip>(QStringLiteral("esfera-choice-%1").arg(t1))->isSelected());
}

TEST_F(EsferaScreenTest, TwoPanesFrom840Pixels) {
    EsferaScreen* page = open(term(t1));
    ASSERT_NE(page, nullptr);
    host.resize(839, 800);
    // Waits for the width as well as the list, since a list shown before the resize would satisfy
    // the second condition alone.
    ASSERT_TRUE(
        test::pumpUntil([&] { return page->width() == 839 && shown(QStringLiteral("esfera-list")); }));
    EXPECT_EQ(shown(QStringLiteral("esfera-left")), nullptr);
    // One pixel more: 839 still gives the single list and 840 is the first width with a left and a
    // right pane, which replace it.
    host.resize(840, 800);
    ASSERT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("esfera-left")) != nullptr; }));
    EXPECT_NE(shown(QStringLiteral("esfera-right")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("esfera-list")), nullptr);
}

TEST_F(EsferaScreenTest, CopiesTheBookmarkletOrSaysItCouldNotBeMade) {
    EsferaScreen* page = open(term(t1));
    ASSERT_NE(page, nullptr);
    // The bookmarklet loads after the page opens, and the checks on its button need it ready.
    ASSERT_TRUE(test::pumpUntil([&] { return page->bookmarkletReady(); }));
    QPushButton* copy = shown<QPushButton>(QStringLiteral("esfera-copy-bookmarklet"));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isEnabled());
    test::click(copy);
    ASSERT_TRUE(waitSnack(QStringLiteral("S'ha copiat el marcador. Ara enganxa'l a l'adreça (URL) d'una "
                                         "adreça d'interès o d'un preferit nou.")));
    // It has to work as the address of a bookmark, so it is a javascript: URL without a single
    // plain space.
    EXPECT_TRUE(clipboard().startsWith(QStringLiteral("javascript:")));
    EXPECT_FALSE(clipboard().contains(QLatin1Char(' ')));
    // The first page goes before the loader is replaced, so that the next open() builds a new page
    // that loads with the failing one.
    router->pop();
    test::deliverPosted();

    setEsferaBookmarkletLoader([] {
        // A future that has already failed: start() opens the promise, setException() stores the
        // error and finish() completes it, so whoever waits gets the exception at once. Without
        // finish() the future would never be reported as finished with that error.
        QPromise<QString> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(std::runtime_error("no asset")));
        promise.finish();
        return promise.future();
    });
    page = open(term(t1));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return page->bookmarkletFailed(); }));
    ASSERT_TRUE(
        test::pumpUntil([&] { return shown(QStringLiteral("esfera-bookmarklet-error")) != nullptr; }));
    EXPECT_FALSE(shown<QPushButton>(QStringLiteral("esfera-copy-bookmarklet"))->isEnabled());
    // The failure is also written to the error log, not only shown on the page.
    const QString log = await(f.log().read());
    EXPECT_TRUE(log.contains(QStringLiteral("marcador d'esfer@")));
}

TEST_F(EsferaScreenTest, EmptyStates) {
    // The students go before the page opens, so it finds the group and its terms but nobody to
    // list.
    write([this](Db& db) {
        for (qint64 id : {anna, pau, bea})
            GroupsRepository::deleteStudent(db, id);
    });
    EsferaScreen* page = nullptr;
    runDetached(openEsferaScreen(router->view(), *f.scope, groupId, term(t1)));
    ASSERT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("esfera-no-students")) != nullptr; }));
    page = qobject_cast<EsferaScreen*>(router->topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(shown(QStringLiteral("esfera-copy-bar")));
    router->pop();
    test::deliverPosted();

    Term elsewhere = term(t1);
    // The id still belongs to a stored term, but the start day lies in 2030: the school year is
    // worked out from the day, and the group has no terms in that one.
    elsewhere.startDay = QStringLiteral("2030-09-10");
    runDetached(openEsferaScreen(router->view(), *f.scope, groupId, elsewhere));
    ASSERT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("esfera-no-terms")) != nullptr; }));
    router->pop();
    test::deliverPosted();

    // No group has this id, and that has its own page, apart from the ones for no students and no
    // terms.
    runDetached(openEsferaScreen(router->view(), *f.scope, 4242, term(t1)));
    ASSERT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("esfera-no-group")) != nullptr; }));
}

TEST_F(EsferaScreenTest, NamesAreShownAsTyped) {
    // Covers what Qt could read as something else: "<Marc>" looks like a rich text tag and an
    // ampersand in a check box's text marks a shortcut key. Both must come through whole, with
    // only the outer spaces removed.
    const qint64 marc =
        test::seed::student(f.db(), groupId, QStringLiteral(" <Marc> "), QStringLiteral("Vidal & Co"));
    ASSERT_NE(open(term(t1)), nullptr);
    QCheckBox* row = box(QStringLiteral("esfera-student-%1").arg(marc));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Vidal & Co, <Marc> — (sense nota)"));
}

// The fixture's same students and grades in a group of another stage, which changes how the grades
// are written.
class EsferaBatxilleratTest : public EsferaFixture {
protected:
    std::optional<CurriculumStage> stage() const override { return CurriculumStage::batxillerat; }
};

TEST_F(EsferaBatxilleratTest, CopiesWholeNumbersUnderTheNumbersNotice) {
    EsferaScreen* page = open(term(t1));
    ASSERT_NE(page, nullptr);
    EXPECT_NE(shown(QStringLiteral("esfera-numbers-notice")), nullptr);
    test::click(shown(QStringLiteral("esfera-copy")));
    ASSERT_TRUE(test::pumpUntil([&] { return !clipboard().isEmpty(); }));
    // The same cells as in the letter grades' copy, with 8 for Anna's AN and 4 for Pau's NA. The
    // heading ends in 2 instead of 1, and missing grades are still empty cells.
    EXPECT_EQ(clipboard(), QStringLiteral("Brevalo esfer@ 2\n"
                                          "\tBea\t\t\t\n"
                                          "Puig\tAnna\t8\t\t8\n"
                                          "Roig\tPau\t4\t\t4"));
}

// The counterpart of the test above: with the fixture's own stage there is no notice and the
// grades are not marked as numbers.
TEST_F(EsferaScreenTest, OtherGroupsShowNoNumbersNotice) {
    EsferaScreen* page = open(term(t1));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shown(QStringLiteral("esfera-numbers-notice")), nullptr);
    EXPECT_FALSE(page->shownGrades()->numbers);
}

} // namespace
} // namespace brevalo
