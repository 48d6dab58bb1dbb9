/*
 * Drives the rubric assessment page with clicks and key presses, and checks both what the page
 * shows and what the database holds. The fixture stores a group, a rubric and its activities; a
 * test then opens the page by its route, acts on it and waits. A click is written to the database
 * and the page follows the stored data, so tests often wait for the choices first and for the
 * widgets separately. The last tests enter the page from the grade screens and walk it with the
 * keyboard alone.
 */
#include "rubric_assess_test_support.h"

#include "data/repositories/grade_actions.h"
#include "features/grades/grade_entry_screen.h"
#include "features/grades/gradebook_tab.h"
#include "support/input.h"
#include "support/keyboard_walk.h"
#include "support/qstring_printer.h"
#include "ui/theme.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/weight_choice.h"

#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

using namespace brevalo;
using namespace brevalo::test;
using namespace brevalo::test::assess;

namespace {

using AssessScreenTest = AssessPageTest;

// A short window, so that the criteria list scrolls.
struct ShortAssessScreenTest : AssessPageTest {
    // The fixture's `SetUp` reads this when it makes the window, so it replaces the default of
    // 1100 × 800.
    QSize windowSize() const override { return QSize(900, 520); }
};

// Follows one student from no choice to one, to another level, to two criteria and back. The score
// is the weighted mean of the criteria chosen so far: a single level worth 5 already gives 5,0,
// with the two open criteria left out and not counted as 0.
TEST_F(AssessScreenTest, ChoosingALevelWritesItAndTappingItAgainRemovesIt) {
    RubricAssessScreen* page = open(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->subtitle(), "Exposició oral");
    RubricAssessView* view = page->view();
    EXPECT_EQ(view->header()->countText(), "0/3 criteris");
    EXPECT_EQ(view->header()->scoreText(), "—");
    EXPECT_FALSE(find<QWidget>("assess-clear")->isEnabled());
    EXPECT_FALSE(find<QLabel>("assess-hint")->isHidden());

    click(levelButton(0, 1));
    // The stored choice and the selected button are waited for one after the other, because the
    // page can lag behind the database and the header checks below need the updated page.
    ASSERT_TRUE(choicesAre({{criteria[0], levels[1]}}));
    ASSERT_TRUE(pumpUntil([&] { return levelButton(0, 1)->isSelected(); }));
    EXPECT_TRUE(view->card(criteria[0])->showsCheck());
    EXPECT_EQ(view->header()->countText(), "1/3 criteris");
    EXPECT_EQ(view->header()->scoreText(), "5,0 · AS");
    EXPECT_TRUE(find<QWidget>("assess-clear")->isEnabled());
    // Choices are never written as a score.
    EXPECT_FALSE(grade());

    // Another level of the same criterion replaces the choice; the chosen one again removes it.
    click(levelButton(0, 2));
    // A criterion holds at most one level per student, so the map still has a single entry for C1,
    // now with the third level.
    ASSERT_TRUE(choicesAre({{criteria[0], levels[2]}}));
    click(levelButton(2, 0));
    ASSERT_TRUE(choicesAre({{criteria[0], levels[2]}, {criteria[2], levels[0]}}));
    // (10 × 1 + 2,5 × 2) / 3 = 5
    ASSERT_TRUE(pumpUntil([&] { return view->header()->countText() == "2/3 criteris"; }));
    EXPECT_EQ(view->header()->scoreText(), "5,0 · AS");
    // A tap removes only the level that is chosen already, so the button should show as selected
    // before it is clicked again.
    pumpUntil([&] { return levelButton(0, 2)->isSelected(); });
    click(levelButton(0, 2));
    ASSERT_TRUE(choicesAre({{criteria[2], levels[0]}}));
    ASSERT_TRUE(pumpUntil([&] { return !levelButton(0, 2)->isSelected(); }));
    EXPECT_FALSE(view->card(criteria[0])->showsCheck());
}

// A share is the weight over the sum of the weights: with 1, 1 and 2, C3 gets 2/4 = 50 % and C1
// gets 1/4 = 25 %. Once C3 drops to weight 1 the three are equal and the lines go empty, which is
// checked in the open view and again in a page opened afresh.
TEST_F(AssessScreenTest, TheWeightLineShowsOnlyWhenTheWeightsDiffer) {
    RubricAssessView* view = open(0)->view();
    EXPECT_EQ(view->card(criteria[2])->weightLine(), QStringLiteral("Pes 2 · 50\u00A0%"));
    EXPECT_EQ(view->card(criteria[0])->weightLine(), QStringLiteral("Pes 1 · 25\u00A0%"));
    const qint64 c3 = criteria[2];
    await(db().transaction([=](Db& s) {
        RubricCriterionChanges changes;
        changes.weight = 1;
        RubricsRepository::updateCriterion(s, c3, changes);
    }));
    // The same view follows the change.
    ASSERT_TRUE(pumpUntil([&] { return view->card(criteria[2])->weightLine().isEmpty(); }));
    EXPECT_EQ(view->card(criteria[0])->weightLine(), "");
    EXPECT_EQ(open(0)->view()->card(criteria[1])->weightLine(), "");
}

// The first click has to bring C2 into place. The second, on the same level, removes the choice
// and must leave the list where it stands.
TEST_F(ShortAssessScreenTest, ChoosingScrollsToTheNextCriterionButNotAfterTheLastOrAnUnchoosing) {
    RubricAssessView* view = open(0)->view();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    // With a maximum of 0 the list could not scroll at all and the test would prove nothing. The
    // layout may still be settling when the page arrives, hence the wait.
    ASSERT_TRUE(pumpUntil([&] { return bar->maximum() > 0; }));
    click(levelButton(0, 0));
    // Gives the card's place inside the scrolled content and not on the screen, so it does not
    // shift while the list moves and can be compared with the bar's value.
    const auto cardTop = [&](int i) {
        return view->card(criteria[i])->mapTo(view->scrollArea()->widget(), QPoint()).y();
    };
    // The next card comes to rest 5 % down the list (or the list at its end).
    const auto target = [&] {
        // Worked out anew on each call, since the layout may still change. With a viewport 400
        // high and the next card at 180, the target is 180 − 20 = 160; if the bar's maximum were
        // only 120, the clamp would give 120.
        const int viewport = view->scrollArea()->viewport()->height();
        return std::clamp(int(std::lround(cardTop(1) - 0.05 * viewport)), 0, bar->maximum());
    };
    // True when no animation below the view is running. The bar's value alone would not do, as it
    // could be read while the list is still on its way.
    const auto resting = [&] {
        for (QVariantAnimation* a : view->findChildren<QVariantAnimation*>())
            if (a->state() == QAbstractAnimation::Running)
                return false;
        return true;
    };
    // Nothing runs before the scroll has started either, so a value above 0 is asked for as well;
    // it keeps that first moment from passing as the arrival.
    ASSERT_TRUE(pumpUntil([&] { return resting() && bar->value() > 0 && bar->value() == target(); }))
        << bar->value() << " " << target();

    // Unchoosing does not scroll.
    bar->setValue(0);
    // This click is meant to take the choice away, so the page must first show the level as
    // chosen.
    pumpUntil([&] { return levelButton(0, 0)->isSelected(); });
    click(levelButton(0, 0));
    ASSERT_TRUE(choicesAre({}));
    // The bar is expected to stay put, which leaves no change to wait for. Draining the database
    // lets the removal finish before the bar is read.
    drain(db());
    EXPECT_EQ(bar->value(), 0);
}

// The page's layout changing while the list moves (here the window made shorter) still brings the
// next card to rest 5 % down the list.
TEST_F(ShortAssessScreenTest, TheScrollFollowsALayoutThatChangesWhileItRuns) {
    RubricAssessView* view = open(0)->view();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(pumpUntil([&] { return bar->maximum() > 0; }));
    // Gives the animation that is running now, or null. It is picked by its state, since the view
    // may own others that are idle.
    const auto moving = [&]() -> QVariantAnimation* {
        for (QVariantAnimation* a : view->findChildren<QVariantAnimation*>())
            if (a->state() == QAbstractAnimation::Running)
                return a;
        return nullptr;
    };
    click(levelButton(0, 0));
    QVariantAnimation* animation = nullptr;
    // The pointer is assigned inside the condition, so the animation is caught on the first pass
    // that finds it running.
    ASSERT_TRUE(pumpUntil([&] { return (animation = moving()) != nullptr; }));
    // Pausing holds the scroll part way while the window shrinks, so the new layout lands before
    // the scroll ends whatever the timing. A paused animation does not count as Running, so
    // `moving()` gives null until the resume; the wait in between therefore looks at the
    // viewport's height.
    animation->pause();
    QWidget* viewport = view->scrollArea()->viewport();
    const int before = viewport->height();
    window->window->resize(window->window->width(), window->window->height() - 200);
    ASSERT_TRUE(pumpUntil([&] { return viewport->height() != before; }));
    animation->resume();
    ASSERT_TRUE(pumpUntil([&] { return moving() == nullptr; }));
    // The expected place uses the height after the resize. With the card at 180 and a viewport now
    // 200 high it is 180 − 10 = 170, where a height of 400 would have given 160.
    const int top = view->card(criteria[1])->mapTo(view->scrollArea()->widget(), QPoint()).y();
    EXPECT_EQ(bar->value(), std::clamp(int(std::lround(top - 0.05 * viewport->height())), 0, bar->maximum()));
}

// A special mark is the status of the grade row, while the chosen levels are stored apart from it.
// The mark therefore rules the page as long as it is set, and taking it off brings the old score
// back without assessing again.
TEST_F(AssessScreenTest, ASpecialMarkBlocksTheLevelsAndTakingItOffCountsThemAgain) {
    assess(0, 0, 2);
    RubricAssessView* view = open(0)->view();
    ASSERT_TRUE(pumpUntil([&] { return view->header()->scoreText() == "10,0 · AE"; }));

    click(find<QWidget>("assess-not-submitted"));
    // `grade()` is empty while the student has no row, so it is tested before its status is read.
    // The page is waited for on its own afterwards.
    ASSERT_TRUE(pumpUntil([&] { return grade() && grade()->status == GradeStatus::notSubmitted; }));
    ASSERT_TRUE(pumpUntil([&] { return view->showsBlockedInfo(); }));
    EXPECT_TRUE(find<QLabel>("assess-hint")->isHidden());
    EXPECT_EQ(
        find<QLabel>("assess-blocked-text")->text(),
        "Té la marca de no presentat: aquesta activitat li compta com un 0. Treu la marca per avaluar amb "
        "la rúbrica.");
    EXPECT_FALSE(levelButton(1, 0)->isEnabled());
    // The header counts a missing hand-in as 0, although the stored row holds no score, as the
    // last check of this step shows.
    EXPECT_EQ(view->header()->scoreText(), "0,0 · NA");
    EXPECT_EQ(view->header()->countText(), "No presentat");
    EXPECT_TRUE(find<QWidget>("assess-clear")->isEnabled());
    EXPECT_FALSE(grade()->score);

    // The other chip switches straight to the other mark.
    click(find<QWidget>("assess-exempt-chip"));
    ASSERT_TRUE(pumpUntil([&] { return grade() && grade()->status == GradeStatus::exempt; }));
    ASSERT_TRUE(pumpUntil([&] { return view->header()->showsExempt(); }));
    // Exempt, unlike not submitted, keeps the count of criteria in the header: the level stored
    // for C1 is still there.
    EXPECT_EQ(view->header()->countText(), "1/3 criteris");
    EXPECT_TRUE(find<QLabel>("assess-blocked-text")->text().startsWith("Té la marca d'exempt"));

    // Off again: the row without a comment goes, and the stored level counts.
    click(find<QWidget>("assess-exempt-chip"));
    ASSERT_TRUE(pumpUntil([&] { return !grade(); }));
    ASSERT_TRUE(pumpUntil([&] { return view->header()->scoreText() == "10,0 · AE"; }));
    EXPECT_TRUE(levelButton(1, 0)->isEnabled());
    // Both marks have come and gone, and the choice stored before the page opened is untouched.
    EXPECT_EQ(choices(), (QMap<qint64, qint64>{{criteria[0], levels[2]}}));

    // With a comment the row stays, normal, with its comment.
    const qint64 a = activity, s = students[0];
    // The mark is written from outside the page, together with a comment, and the open page has to
    // pick it up.
    await(db().transaction([=](Db& d) {
        GradebookRepository::setGrade(d, a, s, std::nullopt, GradeStatus::exempt, QStringLiteral("Malalt"));
    }));
    ASSERT_TRUE(pumpUntil([&] { return view->header()->showsExempt(); }));
    click(find<QWidget>("assess-exempt-chip"));
    ASSERT_TRUE(pumpUntil([&] { return grade() && grade()->status == GradeStatus::normal; }));
    EXPECT_EQ(grade()->comment, "Malalt");
    EXPECT_FALSE(grade()->score);
}

// Clearing goes through a question, the removal once it is confirmed, and a snack bar whose button
// puts the choices back.
TEST_F(AssessScreenTest, ClearingAsksThenOffersAnUndoThatPutsBackWhatStillBelongs) {
    assess(0, 0, 1);
    assess(0, 1, 2);
    assess(0, 2, 0);
    open(0);
    QDialog* dialog = askToClear();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("confirm-message")->text(),
              "S'esborraran tots els nivells triats per a Alumne 1 Cognom en aquesta activitat.");
    click(dialog->findChild<QWidget*>("confirm-ok"));
    ASSERT_TRUE(choicesAre({}));
    ASSERT_TRUE(snackIs("Avaluació esborrada"));

    // Meanwhile C2 goes from the rubric: only the others come back.
    const qint64 c2 = criteria[1];
    // With C2 gone, its remembered choice has nothing left to belong to. The undo must pass over
    // it and still write the other two: C1 with its second level and C3 with its first.
    await(db().transaction([=](Db& d) { RubricsRepository::deleteCriterion(d, c2); }));
    // The undo is the button of the message on show, so it can be pressed only after `snackIs` has
    // found that message.
    window->messenger->current()->findChild<QPushButton*>()->click();
    ASSERT_TRUE(choicesAre({{criteria[0], levels[1]}, {criteria[2], levels[0]}}));
}

// A retry that opens the database again replaces the one the page started with: the undo writes
// into the new one.
TEST_F(AssessScreenTest, TheUndoOfAClearingWritesIntoTheDatabaseThatReplacedTheFirst) {
    assess(0, 0, 1);
    open(0);
    QDialog* dialog = askToClear();
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<QWidget*>("confirm-ok"));
    ASSERT_TRUE(snackIs("Avaluació esborrada"));
    // A guarded pointer turns null when its object is destroyed, which tells the test that the
    // first database is gone. The undo is pressed only after that, so the old object cannot serve
    // it.
    QPointer<AppDatabase> first = &db();
    await(f.scope->closeDatabase()); // as a failed database is: the new one opens on a free file
    f.scope->invalidateDatabase();
    // Posted events are delivered on each pass, so that a deletion waiting among them can take
    // place.
    ASSERT_TRUE(pumpUntil([&] {
        deliverPosted();
        return first.isNull();
    }));
    window->messenger->current()->findChild<QPushButton*>()->click();
    // `db()` is asked again on each poll, so the choice is looked for in the database in use now.
    ASSERT_TRUE(choicesAre({{criteria[0], levels[1]}}));
}

TEST_F(AssessScreenTest, AFailedUndoOfAClearingSaysSo) {
    assess(0, 0, 1);
    open(0);
    QDialog* dialog = askToClear();
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<QWidget*>("confirm-ok"));
    ASSERT_TRUE(snackIs("Avaluació esborrada"));
    // Set up only after the choice has been stored and cleared: `assess` needs the table open for
    // writing, and just the undo is meant to fail.
    blockAssessmentWrites();
    window->messenger->current()->findChild<QPushButton*>()->click();
    ASSERT_TRUE(pumpUntil([&] { return window->snackText().startsWith("No s'ha pogut desfer: "); }))
        << window->snackText().toStdString();
    EXPECT_EQ(choices(), (QMap<qint64, qint64>{}));
}

TEST_F(AssessScreenTest, CancellingTheClearingKeepsEverything) {
    assess(0, 0, 1);
    open(0);
    QDialog* dialog = askToClear();
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<QWidget*>("confirm-cancel"));
    // A cancelled clearing leaves no sign to wait for, so the database is drained before the
    // choices and the snack bar are read.
    drain(db());
    EXPECT_EQ(choices(), (QMap<qint64, qint64>{{criteria[0], levels[1]}}));
    EXPECT_EQ(window->snackText(), "");
}

TEST_F(AssessScreenTest, AFailedChoiceShowsTheErrorAndChangesNothing) {
    open(0);
    // The page is already open, so the triggers meet nothing but the write that the click sets
    // off.
    blockAssessmentWrites();
    click(levelButton(0, 1));
    ASSERT_TRUE(pumpUntil([&] { return window->snackText().startsWith("Error: "); }));
    EXPECT_EQ(choices(), (QMap<qint64, qint64>{}));
    EXPECT_FALSE(levelButton(0, 1)->isSelected());
    // The message goes to the snack bar alone; this failure must leave no entry in the log.
    EXPECT_TRUE(f.log().recentEntries().isEmpty());
}

TEST_F(AssessScreenTest, StepsThroughTheGroupReplacingThePage) {
    RubricAssessScreen* page = open(1);
    RubricAssessBottomBar* bar = page->view()->bottomBar();
    ASSERT_TRUE(pumpUntil([&] { return bar->positionText() == "2 de 3"; }));
    // Kept to tell a replaced page from a pushed one: a push would add a step, and going back
    // would then lead through the students one by one.
    const int depth = router().depth();
    click(find<QWidget>("assess-next"));
    ASSERT_TRUE(pumpUntil(
        [&] { return router().location() == location::rubricAssess(group, activity, students[2]); }));
    // The step has put a new page on top, so the pointer is fetched again before it is used.
    page = waitPage();
    ASSERT_TRUE(pumpUntil([&] { return page->view()->bottomBar()->positionText() == "3 de 3"; }));
    EXPECT_EQ(router().depth(), depth);
    EXPECT_FALSE(find<QWidget>("assess-next")->isEnabled());
    EXPECT_TRUE(find<QWidget>("assess-previous")->isEnabled());
    EXPECT_EQ(page->view()->header()->findChild<QLabel*>("assess-student")->toolTip(), "Alumne 3 Cognom");

    // A student of another group: no position, no steps.
    const qint64 other = await(db().transaction([](Db& d) {
        const qint64 g = seed::group(d, QStringLiteral("2n B"));
        return seed::student(d, g, QStringLiteral("Pau"));
    }));
    // Appended so that `open(3)` can name this student. The route then pairs the first group with
    // a student who is not in it.
    students << other;
    page = open(3);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->view()->bottomBar()->positionText(), "");
    EXPECT_FALSE(find<QWidget>("assess-next")->isEnabled());
    EXPECT_FALSE(find<QWidget>("assess-previous")->isEnabled());
}

// Goes through four states in which nothing can be assessed, each with its own title. In two of
// them the page must also offer a button for editing, the activity in one and the rubric in the
// other.
TEST_F(AssessScreenTest, TheLoaderNamesWhatIsMissing) {
    RubricAssessScreen* page = open(0, QStringLiteral("notRubric"), numericActivity);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<EmptyState*>()->title(), "Aquesta activitat no s'avalua amb rúbrica");
    EXPECT_NE(find<QPushButton>("assess-edit-activity"), nullptr);

    // A rubric with criteria but no levels is not ready.
    const qint64 b = block;
    const qint64 bareActivity = await(db().transaction([=](Db& d) {
        // The empty braces stand for the levels, and the list after them holds the single
        // criterion.
        const qint64 bare = RubricsRepository::createRubric(d, QStringLiteral("Buida"), QString(), {},
                                                            {{QString(), QStringLiteral("C"), 1}});
        return GradebookRepository::addActivity(d, b, QStringLiteral("Sense nivells"),
                                                QStringLiteral("2026-10-12"), 10, 1, ActivityType::rubric,
                                                bare, QString());
    }));
    page = open(0, QStringLiteral("notReady"), bareActivity);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<EmptyState*>()->title(), "La rúbrica encara no està llesta");
    EXPECT_NE(find<QPushButton>("assess-edit-rubric-empty"), nullptr);

    // A student that is gone.
    const qint64 s = students[2];
    await(db().transaction([=](Db& d) { GroupsRepository::deleteStudent(d, s); }));
    // The id of the deleted student is still in `students`, so the route can be built from it.
    page = open(2, QStringLiteral("noStudent"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<EmptyState*>()->title(), "No s'ha trobat l'alumne");

    // The page follows the activity's deletion by itself.
    const qint64 a = activity;
    page = open(0);
    // The page is open before the deletion this time, so the same page object has to change its
    // state without being opened again.
    await(db().transaction([=](Db& d) { GradebookRepository::deleteActivity(d, a); }));
    ASSERT_TRUE(pumpUntil([&] { return page->state() == "noActivity"; }));
    EXPECT_EQ(page->findChild<EmptyState*>()->title(), "No s'ha trobat l'activitat");
}

TEST_F(AssessScreenTest, TheGradeEntryRowOpensTheAssessment) {
    router().go(location::activity(group, activity));
    auto* entry = qobject_cast<GradeEntryScreen*>(router().topPage());
    ASSERT_NE(entry, nullptr);
    // The row is polled for because it may not exist until the screen has its data; null means
    // that it is not there yet.
    ASSERT_TRUE(pumpUntil([&] { return entry->rubricRow(students[1]) != nullptr; }));
    click(entry->rubricRow(students[1]));
    ASSERT_TRUE(pumpUntil(
        [&] { return router().location() == location::rubricAssess(group, activity, students[1]); }));
    ASSERT_NE(waitPage(), nullptr);
    EXPECT_EQ(waitPage()->view()->header()->findChild<QLabel*>("assess-student")->toolTip(),
              "Alumne 2 Cognom");
}

TEST_F(AssessScreenTest, TheGradeGridOpensTheAssessmentOfARubricCell) {
    router().go(location::group(group, GroupTab::grades));
    GradebookTab* tab = nullptr;
    // Looks the tab up afresh on each pass and also asks for it to be visible, as a tab can exist
    // before it is shown.
    ASSERT_TRUE(pumpUntil([&] {
        tab = router().view()->findChild<GradebookTab*>();
        return tab != nullptr && tab->isVisible();
    }));
    // Made by hand with just the ids and the type: the type marks the cell as a rubric one, and
    // the ids name the activity and the student for the route. The other fields keep their
    // defaults.
    Activity a;
    a.id = activity;
    a.type = ActivityType::rubric;
    Student s;
    s.id = students[2];
    tab->openCell(s, a);
    ASSERT_TRUE(pumpUntil(
        [&] { return router().location() == location::rubricAssess(group, activity, students[2]); }));
    ASSERT_NE(waitPage(), nullptr);
}

// The keyboard alone: Tab reaches every level in order, arrows move, Return chooses, Return on
// "Següent" steps on.
TEST_F(AssessScreenTest, KeyboardOnlyWalk) {
    applyTheme(Brightness::light);
    // One choice is stored beforehand so that the clear button becomes enabled. The wait for it
    // below also shows that the student's choices have reached the page.
    assess(0, 0, 0);
    open(0);
    ASSERT_TRUE(pumpUntil([&] { return find<QWidget>("assess-clear")->isEnabled(); }));
    // The page has taken over the window (the page below is hidden).
    ASSERT_TRUE(pumpUntil(
        [&] { return levelButton(2, 2)->isVisible() && find<QWidget>("assess-next")->isVisible(); }));
    // The values the page shows without waiting for (the group's students, its scale) are in too:
    // the walk is of the page as it stays.
    drain(db());
    // Tab passes over hidden and disabled controls, so the cycle is taken only once the page has
    // settled.
    const QList<QWidget*> cycle = tabCycle(window->window.get());
    EXPECT_EQ(unreachableControls(router().topPage(), cycle), QStringList());
    // Tab visits every level in reading order, then the bar's controls.
    QList<qsizetype> order;
    // Collects the places in the cycle of the nine level buttons, criterion by criterion, and then
    // of two controls of the bar. Rising places mean that Tab meets them in this order, whatever
    // lies between them.
    for (int c = 0; c < 3; ++c)
        for (int l = 0; l < 3; ++l)
            order << cycle.indexOf(levelButton(c, l));
    order << cycle.indexOf(find<QWidget>("assess-not-submitted"))
          << cycle.indexOf(find<QWidget>("assess-next"));
    // `indexOf` gives -1 for a control that is not in the cycle. The order check alone could miss
    // that, because a -1 in first place still counts as sorted.
    EXPECT_FALSE(order.contains(-1)) << cycle.size() << " "
                                     << (cycle.isEmpty() ? "" : cycle.first()->objectName().toStdString());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    levelButton(0, 0)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), levelButton(0, 0));

    // The walk starts on C1's first level: Right to its second, Down to C2's second, Right and Up
    // to C1's third, then Down to C2's third, which Return chooses. Up and Down keep the level and
    // change the criterion.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), levelButton(0, 1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), levelButton(1, 1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), levelButton(0, 2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(choicesAre({{criteria[0], levels[0]}, {criteria[1], levels[2]}}));
    // The focus follows to the next criterion while the page follows the write.
    ASSERT_TRUE(pumpUntil([&] { return levelButton(1, 2)->isSelected(); }));
    // C3 has no choice yet, and its first level is the one that takes the focus.
    EXPECT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == levelButton(2, 0); }));
    // Choosing the chosen level again takes it away and leaves the focus there.
    levelButton(1, 2)->setFocus(Qt::TabFocusReason);
    // Space acts here as Return did above. C1's choice, stored before the page opened, must stay.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(choicesAre({{criteria[0], levels[0]}}));

    find<QWidget>("assess-next")->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), find<QWidget>("assess-next"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil(
        [&] { return router().location() == location::rubricAssess(group, activity, students[1]); }));
}

} // namespace
