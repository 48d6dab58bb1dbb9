/*
 * Checks the rubric widgets from the inside out: first the functions that pick error texts,
 * colours and margins, then the level and criterion dialogs, then the calls that open a dialog or
 * run a write from a page. The dialog tests share one path: build the dialog, type into a field,
 * submit, then read an error text or the result, which stays empty while input is refused. The
 * last group works inside a host window, because it awaits coroutines and looks for snacks.
 * Expected texts are Catalan, so scores and weights are typed and shown with a decimal comma.
 */
#include "features/rubrics/rubrics_widgets.h"

#include "base/app_error.h"
#include "features/points/points_test_support.h"
#include "features/rubrics/rubrics_values.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "support/app_scope_fixture.h"
#include "support/input.h"
#include "support/qstring_printer.h"
#include "support/task_wait.h"
#include "ui/widgets/segmented_button.h"
#include "ui/widgets/weight_choice.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace brevalo;
using namespace brevalo::test;

namespace {

// Shared by the error function's test and the criterion dialog's tests, so both have to word an
// over-heavy weight alike.
const QString kTooHigh = QStringLiteral("El pes màxim és 100");

// The ids are fixed because the dialog's result carries just a name and a score.
RubricLevel level(double score, const QString& name = QStringLiteral("Notable")) {
    RubricLevel l;
    l.id = 7;
    l.rubricId = 1;
    l.name = name;
    l.score = score;
    return l;
}

RubricCriterion criterion(double weight) {
    RubricCriterion c;
    c.id = 3;
    c.rubricId = 1;
    c.name = QStringLiteral("Expressió");
    c.description = QStringLiteral("Clara");
    c.weight = weight;
    return c;
}

void retype(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    // Typing an empty string sends no key and would leave the selected text in place, so emptying
    // needs a Backspace. Real keys are used because setText() would not count as an edit by the
    // user and would skip the field's textEdited signal.
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

TEST(RubricInputErrorTextTest, EveryErrorHasItsText) {
    const AppLocalizations& l10n = catalan();
    using E = RubricInputError;
    struct Case {
        E error;
        std::optional<double> below, above;
        QString text;
    };
    // The bounds matter for tooLow and tooHigh alone: outOfRange gets 2.5 and 6 too but still
    // names 0 and 10. With both bounds the two errors read the same, with one bound the text names
    // that one, and with none it falls back to the whole range.
    const QList<Case> cases{
        {E::required, {}, {}, "Obligatori"},
        {E::invalidNumber, {}, {}, "Escriu un número vàlid"},
        {E::outOfRange, 2.5, 6, "Ha de ser entre 0 i 10"},
        {E::duplicate, {}, {}, "Ja hi ha un nivell amb aquesta nota"},
        {E::notPositive, {}, {}, "Ha de ser més gran que 0"},
        {E::weightTooHigh, {}, {}, kTooHigh},
        {E::tooLow, 2.5, 6, "Ha de ser més alta que 2,5 i més baixa que 6"},
        {E::tooHigh, 2.5, 6, "Ha de ser més alta que 2,5 i més baixa que 6"},
        {E::tooLow, 2.5, {}, "Ha de ser més alta que 2,5"},
        {E::tooHigh, {}, 6.125, "Ha de ser més baixa que 6,125"},
        {E::tooHigh, {}, {}, "Ha de ser entre 0 i 10"},
    };
    // Compared as an optional, so an error left without a text fails instead of passing for an
    // empty one.
    for (const Case& c : cases)
        EXPECT_EQ(rubricInputErrorText(l10n, c.error, c.below, c.above), std::optional(c.text))
            << c.text.toStdString();
}

TEST(RubricScoreColorTest, BandOfTheRoundedScoreReadableOnEachTheme) {
    struct Case {
        double score;
        QColor band;
    };
    // The score is rounded to one decimal before its band is chosen: 4.94 becomes 4.9 and fails,
    // 4.95 becomes 5.0 and passes, and 8.96 becomes 9.0 and counts as excellent.
    const QList<Case> cases{{0, AppColors::scoreFail},    {4.94, AppColors::scoreFail},
                            {4.95, AppColors::scorePass}, {5.9, AppColors::scorePass},
                            {6.5, AppColors::scoreFair},  {8.96, AppColors::scoreExcellent},
                            {7, AppColors::scoreGood},    {10, AppColors::scoreExcellent}};
    for (const Case& c : cases) {
        EXPECT_EQ(rubricScoreColor(Brightness::light, c.score), AppColors::lightInk(c.band)) << c.score;
        const QColor dark = rubricScoreColor(Brightness::dark, c.score);
        // Dark pages get the band mixed four tenths of the way to white; light pages get its ink
        // variant instead.
        EXPECT_EQ(dark, AppColors::lerp(c.band, Qt::white, 0.4)) << c.score;
        // Lighter than the band on a dark page, darker (or the same) on a light one.
        EXPECT_GT(dark.lightness(), c.band.lightness());
        EXPECT_LE(rubricScoreColor(Brightness::light, c.score).lightness(), c.band.lightness());
    }
}

TEST(RubricsPagePaddingTest, CentresAtMost760WithSidesOfAtLeast16) {
    // Each side is half of what 760 leaves over, but at least 16. For 700 that half is negative,
    // so 16 holds; for 1000 it is (1000 - 760) / 2 = 120; 792 is the border, where the half is
    // exactly 16. The optional arguments are the top and bottom margins, 8 and 24 by default.
    EXPECT_EQ(rubricsPagePadding(700), QMargins(16, 8, 16, 24));
    EXPECT_EQ(rubricsPagePadding(1000), QMargins(120, 8, 120, 24));
    EXPECT_EQ(rubricsPagePadding(792, 12, 24), QMargins(16, 12, 16, 24));
    EXPECT_EQ(rubricsPagePadding(1000, 16, 96), QMargins(120, 16, 120, 96));
}

TEST(RubricsContentWidthTest, ChildAtMost760AndCentred) {
    auto* child = new QWidget();
    child->setMinimumHeight(40);
    RubricsContentWidth band(child);
    band.resize(1000, 40);
    band.show();
    // The layout follows the resize through posted events, so the geometry can be read only after
    // pumping.
    pumpUntil([&] { return child->width() == 760; });
    EXPECT_EQ(child->geometry(), QRect(120, 0, 760, 40));
    // Narrower than 760, so the child takes the full width and no side gap is left.
    band.resize(500, 40);
    pumpUntil([&] { return child->width() == 500; });
    EXPECT_EQ(child->x(), 0);
}

// ---- level dialog ---------------------------------------------------------------------------------

TEST(RubricLevelDialogTest, UntouchedScoreOfAnEditedLevelGoesBackAsStored) {
    // 6.1234567 shows rounded as "6,123457", and the neighbours would refuse it now.
    RubricLevelDialog dialog({2.5, 10}, level(6.1234567), 7, 9);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Edita el nivell");
    // Six decimals are shown, so the text is no longer the stored number. Parsing it back on save
    // would change a score the teacher did not touch.
    EXPECT_EQ(dialog.scoreField()->text(), "6,123457");
    // Empties the name and leaves the score alone, so the name is the one thing that can be
    // refused. The score 6.1234567 lies below its lower neighbour 7 and would fail if it were
    // checked.
    retype(dialog.nameField(), QString());
    dialog.submit();
    EXPECT_EQ(dialog.nameError(), "Obligatori");
    EXPECT_FALSE(dialog.result());
    // Typing in the name keeps its error until the next submit.
    QTest::keyClicks(dialog.nameField(), QStringLiteral("  Be "));
    EXPECT_EQ(dialog.nameError(), "Obligatori");
    QTest::mouseClick(dialog.findChild<QPushButton*>("dialog-save"), Qt::LeftButton);
    ASSERT_TRUE(dialog.result());
    // Compared with the stored 6.1234567, not the shown 6,123457, which proves the field's text
    // was not parsed. The name has lost its outer spaces.
    EXPECT_EQ(*dialog.result(), (LevelDialogResult{"Be", 6.1234567}));
}

TEST(RubricLevelDialogTest, ATypedScoreIsCheckedAgainstNeighboursAndOtherLevels) {
    // The arguments are the scores of the other levels, the level being edited, and its lower and
    // upper neighbours.
    RubricLevelDialog dialog({2.5, 6, 10}, level(8), 6, 10);
    dialog.show();
    struct Case {
        QString text;
        QString error;
    };
    // The order of the checks shows here: 11 breaks both the range and the upper neighbour but
    // gets the range text. 5 is in range and falls below the neighbour 6. 6,0000000001 is above 6
    // by so little that it counts as equal, and a neighbour's own score is refused.
    const QList<Case> cases{{"", "Obligatori"},
                            {"abc", "Escriu un número vàlid"},
                            {"11", "Ha de ser entre 0 i 10"},
                            {"5", "Ha de ser més alta que 6 i més baixa que 10"},
                            {"6,0000000001", "Ha de ser més alta que 6 i més baixa que 10"}};
    for (const Case& c : cases) {
        // One dialog serves the whole list, so each refusal also has to replace the error of the
        // case before.
        retype(dialog.scoreField(), c.text);
        dialog.submit();
        EXPECT_EQ(dialog.scoreError(), c.error) << c.text.toStdString();
        EXPECT_EQ(dialog.nameError(), "");
        EXPECT_FALSE(dialog.result());
        EXPECT_TRUE(dialog.isVisible());
    }
    retype(dialog.scoreField(), QStringLiteral("7,5"));
    // Return in the score field submits.
    QTest::keyClick(dialog.scoreField(), Qt::Key_Return);
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(*dialog.result(), (LevelDialogResult{"Notable", 7.5}));
}

TEST(RubricLevelDialogTest, ANewLevelNeedsANameAndAFreeScore) {
    // Without a level the dialog makes a new one, and without neighbours a score need only be in
    // range and not taken.
    RubricLevelDialog dialog({2.5, 6}, std::nullopt, std::nullopt, std::nullopt);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Nou nivell");
    EXPECT_EQ(dialog.scoreField()->text(), "");
    // One submit reports both fields, not just the first one that fails.
    dialog.submit();
    EXPECT_EQ(dialog.nameError(), "Obligatori");
    EXPECT_EQ(dialog.scoreError(), "Obligatori");
    retype(dialog.nameField(), QStringLiteral("Be"));
    // Return in the name moves on to the score.
    QTest::keyClick(dialog.nameField(), Qt::Key_Return);
    EXPECT_FALSE(dialog.result());
    // With no neighbours to compare with, a taken score reaches the duplicate check and gets that
    // text. In the edit dialog above, the neighbour text comes up instead.
    retype(dialog.scoreField(), QStringLiteral("6"));
    dialog.submit();
    EXPECT_EQ(dialog.scoreError(), "Ja hi ha un nivell amb aquesta nota");
    EXPECT_EQ(dialog.nameError(), "");
    // 40 units at most in the name.
    retype(dialog.nameField(), QString(45, QChar('n')));
    // The field's limit applies as the keys arrive, so the last five of the 45 letters are
    // dropped.
    EXPECT_EQ(dialog.nameField()->text().size(), 40);
}

// ---- criterion dialog -----------------------------------------------------------------------------

TEST(RubricCriterionDialogTest, ANewCriterionStartsAtWeightOne) {
    RubricCriterionDialog dialog(std::nullopt);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Nou criteri");
    EXPECT_EQ(dialog.weightText()->text(), "1");
    EXPECT_EQ(dialog.weightChoice()->sentence(), "Compta com un criteri normal (pes 1).");
    dialog.submit();
    EXPECT_EQ(dialog.nameError(), "Obligatori");
    retype(dialog.nameField(), QStringLiteral(" Ortografia "));
    // Both the spaces and the line break at the ends have to go, while the space between the words
    // stays.
    dialog.descriptionField()->setPlainText(QStringLiteral("  Sense faltes \n"));
    dialog.submit();
    ASSERT_TRUE(dialog.result());
    // The description comes before the name in this type. Both are strings, so swapping them would
    // compile.
    EXPECT_EQ(*dialog.result(), (CriterionDialogResult{"Sense faltes", "Ortografia", 1}));
}

TEST(RubricCriterionDialogTest, TypedWeightsAreCheckedAndTheErrorGoesOnTheNextChange) {
    RubricCriterionDialog dialog(criterion(2));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Edita el criteri");
    // The field for a typed weight comes into view once this chip is chosen, hence the wait for it
    // below.
    QTest::mouseClick(dialog.weightChoice()->chip(WeightLevel::other), Qt::LeftButton);
    QLineEdit* field = dialog.findChild<QLineEdit*>("criterion-weight");
    ASSERT_NE(field, nullptr);
    pumpUntil([&] { return field->isVisible(); });
    struct Case {
        QString text;
        std::optional<double> weight;
        QString error;
    };
    // 100 is still accepted and 100,5 is not, while 0 is already too low: the weight must be above
    // 0 and at most 100.
    const QList<Case> cases{{"0", {}, "Ha de ser més gran que 0"},
                            {"100,5", {}, kTooHigh},
                            {"x", {}, "Escriu un número vàlid"},
                            {"", {}, "Obligatori"},
                            {"100", 100, ""}};
    for (const Case& c : cases) {
        // A new dialog for each case, so that neither an error nor a result carries over from the
        // one before.
        RubricCriterionDialog one(criterion(2));
        one.show();
        QTest::mouseClick(one.weightChoice()->chip(WeightLevel::other), Qt::LeftButton);
        QLineEdit* f = one.findChild<QLineEdit*>("criterion-weight");
        retype(f, c.text);
        one.submit();
        EXPECT_EQ(one.weightError(), c.error) << c.text.toStdString();
        // A result has to be there exactly when the case names a weight: a refused text must leave
        // it empty.
        EXPECT_EQ(one.result().has_value(), c.weight.has_value());
        if (c.weight && one.result()) {
            EXPECT_EQ(one.result()->weight, *c.weight);
        }
    }
    retype(field, QStringLiteral("0"));
    dialog.submit();
    EXPECT_EQ(dialog.weightError(), "Ha de ser més gran que 0");
    // The cursor goes behind the 0, so the next keys turn the refused text into 0,5.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QStringLiteral(",5"));
    // The weight's error goes with the first change, unlike the name error in the level dialog,
    // which stays until the next submit.
    EXPECT_EQ(dialog.weightError(), "");
    // Return in the weight field submits.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(dialog.result()->weight, 0.5);
}

TEST(RubricCriterionDialogTest, AnUneditedWeightIsCheckedAndReturnedExactlyAsStored) {
    RubricCriterionDialog thirds(criterion(1.0 / 3));
    thirds.show();
    EXPECT_EQ(thirds.weightText()->text(), "0,333333");
    thirds.submit();
    ASSERT_TRUE(thirds.result());
    // An exact comparison on purpose: the shown text 0,333333 would parse to another number than
    // 1.0 / 3.
    EXPECT_EQ(thirds.result()->weight, 1.0 / 3);
    EXPECT_EQ(thirds.result()->description, "Clara");

    // A stored weight no longer valid is refused even untouched.
    RubricCriterionDialog heavy(criterion(150));
    heavy.show();
    // Here weight and score differ: an untouched score skips the neighbour check, but an untouched
    // weight is still held to its limit of 100.
    heavy.submit();
    EXPECT_EQ(heavy.weightError(), kTooHigh);
    EXPECT_FALSE(heavy.result());
}

// ---- showing and writing ------------------------------------------------------------------------

struct RubricsWidgetsHostTest : ::testing::Test {
    ScopeFixture fixture;
    points::Host host;
    // A raw pointer that one test deletes partway through; it must not be used after that.
    QWidget* page = nullptr;
    void SetUp() override {
        page = new QWidget();
        host.put(page);
    }
    // Waits until the dialog is visible, not merely created. After a timeout the lookup may still
    // give null or a hidden dialog. The search starts at the host window, so the dialog has to be
    // among its descendants.
    template <class D> D* waitDialog(const QString& name) {
        pumpUntil([&] {
            return host.window->findChild<D*>(name) && host.window->findChild<D*>(name)->isVisible();
        });
        return host.window->findChild<D*>(name);
    }
};

TEST_F(RubricsWidgetsHostTest, CancelOrEscapeResolvesToNone) {
    bool done = false;
    std::optional<LevelDialogResult> level;
    // A coroutine lambda reaches its captures through the lambda object, so it is kept in a named
    // local that outlives the run. A temporary would leave the references dangling after the first
    // suspension.
    auto run = [&]() -> QCoro::Task<void> {
        auto asking = showLevelDialog(page, {2.5});
        level = co_await asking;
        done = true;
    };
    // QCoro tasks start at once: this runs up to the open dialog and returns, and the test then
    // plays the user while the coroutine is suspended.
    auto running = run();
    auto* dialog = waitDialog<RubricLevelDialog>("level-dialog");
    ASSERT_NE(dialog, nullptr);
    // Something is typed first, so that Cancel has input to discard.
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Be"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("dialog-cancel"), Qt::LeftButton);
    pumpUntil([&] { return done; });
    EXPECT_FALSE(level);

    // Reset before the flag is used again, or the second wait would end at once.
    done = false;
    std::optional<CriterionDialogResult> criterionResult;
    auto runCriterion = [&]() -> QCoro::Task<void> {
        auto asking = showCriterionDialog(page, criterion(2));
        criterionResult = co_await asking;
        done = true;
    };
    auto runningCriterion = runCriterion();
    auto* criterionDialog = waitDialog<RubricCriterionDialog>("criterion-dialog");
    ASSERT_NE(criterionDialog, nullptr);
    QTest::keyClick(criterionDialog, Qt::Key_Escape);
    pumpUntil([&] { return done; });
    EXPECT_FALSE(criterionResult);
}

TEST_F(RubricsWidgetsHostTest, AFailedWriteShowsItsSnackUnloggedAndAnswersFalse) {
    const auto failing = []() -> QCoro::Task<void> {
        // Fails after a suspension and not during the call itself, as a real write does. The last
        // part of this test needs that gap to delete the page in.
        co_await nextTurn();
        throw SqliteFailure(13, QStringLiteral("database or disk is full"));
    };
    EXPECT_FALSE(waitTask(rubricsTryWrite(page, failing)));
    // Built from the same code, 13, but another message. The texts still match, so the wording
    // comes from the code and not from SQLite's own message.
    const QString expected = catalan().commonErrorDetail(
        friendlyError(FailureRef(std::make_exception_ptr(SqliteFailure(13, "full"))), catalan()));
    // Guards the comparison below against an expected text that came out empty.
    EXPECT_TRUE(expected.startsWith("Error: "));
    EXPECT_EQ(host.snackText(), expected);
    // A failure the user has been told about leaves no entry in the log.
    EXPECT_TRUE(fixture.log().recentEntries().isEmpty());

    bool wrote = false;
    const auto succeeding = [&wrote]() -> QCoro::Task<void> {
        co_await nextTurn();
        wrote = true;
    };
    EXPECT_TRUE(waitTask(rubricsTryWrite(page, succeeding)));
    EXPECT_TRUE(wrote);

    // The page goes while the write runs: no snack, still false.
    host.messenger->removeAll();
    auto task = rubricsTryWrite(page, failing);
    // The task is now suspended in nextTurn(), so the failure comes when its page no longer
    // exists. The earlier snack was removed first, so an empty snack text means that no new one
    // was shown.
    delete page;
    EXPECT_FALSE(waitTask(std::move(task)));
    EXPECT_EQ(host.snackText(), "");
}

TEST_F(RubricsWidgetsHostTest, LevelCountPickerSetsTheScopeCountAndPreviewsThePreset) {
    AppScope& scope = *fixture.scope;
    auto* picker = new RubricLevelCountPicker(scope, page);
    page->setLayout(new QVBoxLayout());
    page->layout()->addWidget(picker);
    picker->show();
    EXPECT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->previewText(),
              "No assoliment (2,5) · Assoliment satisfactori (6) · Assoliment notable (8) "
              "· Assoliment excel·lent (10)");
    auto* three = picker->findChild<SegmentButton*>("level-count-3");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->text(), "3 nivells");
    EXPECT_FALSE(three->isChecked());
    click(three);
    EXPECT_TRUE(three->isChecked());
    // The choice is kept in the scope and not in the widget, which is how a second picker can
    // start from it.
    EXPECT_EQ(scope.local<NewRubricLevelCount>().count, 3);
    EXPECT_EQ(picker->previewText(), "Insuficient (2,5) · Satisfactori (6) · Excel·lent (10)");
    // Another picker starts from the last choice.
    RubricLevelCountPicker again(scope);
    // Built after the choice, with no link to the first picker: 3 can have come from the scope
    // alone, since a fresh one starts at 4.
    EXPECT_EQ(again.count(), 3);
    EXPECT_TRUE(again.findChild<SegmentButton*>("level-count-3")->isChecked());
    EXPECT_FALSE(again.findChild<SegmentButton*>("level-count-4")->isChecked());
}

} // namespace
