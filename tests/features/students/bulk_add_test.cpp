/*
 * Tests the sheet that turns typed or pasted lines into students. Text set in the field goes
 * through the parser, and the tests read the outcome back from the count label, the two buttons,
 * the warnings and the sample names, which they find by object name. A click on a button leaves a
 * choice in the sheet: parsed students from the submit button, raw text from the review button.
 * The expected labels are Catalan, so a change to the catalogue's wording shows up here.
 */
#include "features/students/bulk_add_sheet.h"
#include "formats/class_list/delimited_text.h"
#include "l10n/app_localizations.h"
#include "support/input.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QCoroTask>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

class BulkAddSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 700);
        window.show();
        sheet = new BulkAddSheet(&window);
        sheet->show();
    }
    // The sheet is a child of the window but goes first. A test may replace the pointer or set it
    // to null, since deleting null does nothing.
    void TearDown() override { delete sheet; }

    void type(const QString& text) {
        // Replaces the whole text. The tests check the labels right after this without pumping
        // events, so the sheet has to update within the call.
        sheet->findChild<QPlainTextEdit*>(QStringLiteral("bulk-add-text"))->setPlainText(text);
    }
    QString count() { return sheet->findChild<QLabel*>(QStringLiteral("bulk-add-count"))->text(); }
    QPushButton* submit() { return sheet->findChild<QPushButton*>(QStringLiteral("bulk-add-submit")); }
    QPushButton* review() { return sheet->findChild<QPushButton*>(QStringLiteral("bulk-add-review")); }
    // isVisibleTo asks whether the button would show with the sheet, so the answer doesn't depend
    // on the window really being on screen.
    bool reviewShown() { return review()->isVisibleTo(sheet); }
    QStringList visibleTexts(const QString& name) {
        QStringList texts;
        // findChildren also returns hidden labels, so they are filtered out and texts that are no
        // longer shown don't count.
        for (QLabel* label : sheet->findChildren<QLabel*>(name))
            if (label->isVisibleTo(sheet))
                texts << label->text();
        return texts;
    }
    QStringList warnings() { return visibleTexts(QStringLiteral("bulk-add-warning-text")); }
    QStringList samples() { return visibleTexts(QStringLiteral("bulk-add-sample")); }

    QWidget window;
    BulkAddSheet* sheet = nullptr;
};

TEST_F(BulkAddSheetTest, AnEmptyFieldOffersNothing) {
    EXPECT_EQ(count(), QStringLiteral("Encara no has escrit cap nom"));
    EXPECT_EQ(submit()->text(), QStringLiteral("Afegeix"));
    EXPECT_FALSE(submit()->isEnabled());
    EXPECT_FALSE(reviewShown());
    // Spaces and blank lines hold no name, so they have to give the same state as an empty field.
    type(QStringLiteral("  \n\n "));
    EXPECT_EQ(count(), QStringLiteral("Encara no has escrit cap nom"));
    EXPECT_FALSE(submit()->isEnabled());
}

TEST_F(BulkAddSheetTest, CountsWarningsAndTheReviewButtonFollowTheParse) {
    struct Case {
        QString text;
        QString count;
        QString add;
        QStringList warnings;
        QStringList samples;
    };
    const QString guessed = QStringLiteral(
        "Revisa que el nom i els cognoms estiguin ben separats: en alguns casos s'ha hagut d'endevinar.");
    // Samples stop at three names: three guessed students list all three, while five list three
    // and then "…". In the second case one of three lines is a repeat, which leaves 2 students and
    // a warning.
    const QList<Case> cases = {
        {QStringLiteral("Puig, Anna"),
         QStringLiteral("1 alumne a punt per afegir"),
         QStringLiteral("Afegeix 1 alumne"),
         {},
         {}},
        {QStringLiteral("Puig, Anna\nVidal, Marc\nPuig, Anna"),
         QStringLiteral("2 alumnes a punt per afegir"),
         QStringLiteral("Afegeix 2 alumnes"),
         {QStringLiteral("S'ha tret 1 nom repetit.")},
         {}},
        // The parser recognises no student: neither warnings nor review, whatever it skipped.
        {QStringLiteral("123\n@@@\n45"),
         QStringLiteral("Encara no has escrit cap nom"),
         QStringLiteral("Afegeix"),
         {},
         {}},
        {QStringLiteral("Anna Puig Soler\nMarc Vidal Roca\nPol Serra Mas"),
         QStringLiteral("3 alumnes a punt per afegir"),
         QStringLiteral("Afegeix 3 alumnes"),
         {guessed},
         {QStringLiteral("Puig Soler, Anna"), QStringLiteral("Vidal Roca, Marc"),
          QStringLiteral("Serra Mas, Pol")}},
        {QStringLiteral("Anna Puig Soler\nMarc Vidal Roca\nPol Serra Mas\nLaia Roca Bosch\nJoan Martí Pons"),
         QStringLiteral("5 alumnes a punt per afegir"),
         QStringLiteral("Afegeix 5 alumnes"),
         {guessed},
         {QStringLiteral("Puig Soler, Anna"), QStringLiteral("Vidal Roca, Marc"),
          QStringLiteral("Serra Mas, Pol"), QStringLiteral("…")}},
    };
    // One sheet runs through all the cases, so each text must also clear what the previous one
    // left, such as the repeat warning before the text without names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        type(c.text);
        const ImportResult parsed = parseStudentText(c.text);
        EXPECT_EQ(count(), c.count);
        EXPECT_EQ(submit()->text(), c.add);
        EXPECT_EQ(submit()->isEnabled(), !parsed.students.isEmpty());
        EXPECT_EQ(warnings(), c.warnings);
        EXPECT_EQ(samples(), c.samples);
        EXPECT_EQ(reviewShown(), !c.warnings.isEmpty());
    }
}

TEST_F(BulkAddSheetTest, WarningsOfTitleRowsAndSkippedRowsUseTheCatalogue) {
    // The result is built by hand to reach warnings the cases above don't cover. The line on
    // skipped rows comes before the one on title rows.
    ImportResult result;
    result.students = {{QStringLiteral("Anna"), QStringLiteral("Puig")}};
    result.skipped = 2;
    result.titleRows = {QStringLiteral("Llista 1r ESO"), QStringLiteral("Curs 2026-27")};
    const QStringList lines = importWarnings(result, catalan());
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("S'han saltat 2 files que no semblaven noms."),
                           QStringLiteral("S'han deixat fora les 2 primeres files («Llista 1r ESO», «Curs "
                                          "2026-27») perquè semblaven el títol de la llista. Si alguna és "
                                          "un alumne, afegeix-lo a mà.")}));
    // One title row takes the singular sentence, and a skipped count of 0 adds no line.
    result.titleRows = {QStringLiteral("Llista")};
    result.skipped = 0;
    EXPECT_EQ(importWarnings(result, catalan()),
              QStringList{
                  QStringLiteral("S'ha deixat fora la primera fila, «Llista», perquè semblava el títol de la "
                                 "llista. Si és un alumne, afegeix-lo a mà.")});
}

TEST_F(BulkAddSheetTest, TheChoicesCarryTheStudentsOrTheTextExactlyAsTyped) {
    // The outer spaces, the blank line and the repeat must all survive: the review receives the
    // text itself, not the parsed names.
    const QString text = QStringLiteral("  Puig, Anna\n\nVidal, Marc\nPuig, Anna  \n");
    type(text);
    test::click(review(), Qt::LeftButton);
    ASSERT_TRUE(sheet->choice().has_value());
    const auto* reviewChoice = std::get_if<BulkAddReview>(&*sheet->choice());
    ASSERT_NE(reviewChoice, nullptr);
    EXPECT_EQ(reviewChoice->text, text);

    // A new sheet starts without the review choice, so the choice read below can come only from
    // the submit button. The pointer taken from the old choice must not be used after this.
    delete sheet;
    sheet = new BulkAddSheet(&window);
    sheet->show();
    type(QStringLiteral("Puig, Anna\nVidal, Marc"));
    test::click(submit(), Qt::LeftButton);
    ASSERT_TRUE(sheet->choice().has_value());
    const auto* add = std::get_if<BulkAddStudents>(&*sheet->choice());
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->students, parseStudentText(QStringLiteral("Puig, Anna\nVidal, Marc")).students);
}

TEST_F(BulkAddSheetTest, ShowAnswersNoneWhenTheSheetIsDismissed) {
    // The sheet of the fixture has to go, or the search in the window could find it instead of the
    // one that show() opens. The null keeps TearDown from deleting it twice.
    delete sheet;
    sheet = nullptr;
    // Two levels tell two states apart: the outer one stays empty until show() finishes, and the
    // inner one is empty when the sheet was dismissed.
    std::optional<std::optional<BulkAddChoice>> outcome;
    // The coroutine reaches its captures through this lambda object, so the lambda needs a name
    // and must outlive the task.
    auto run = [&]() -> QCoro::Task<void> { outcome = co_await BulkAddSheet::show(&window); };
    auto task = run();
    BulkAddSheet* shown = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        shown = window.findChild<BulkAddSheet*>();
        return shown && shown->isVisible();
    }));
    shown->reject();
    ASSERT_TRUE(test::pumpUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->has_value());
}

} // namespace
} // namespace brevalo
