// What the assessment page does in answer to a click moves nothing under the pointer while it may
// still press: the list goes on to the next criterion once the pointer is done with the level.
#include "rubric_assess_test_support.h"

#include "support/pointer.h"
#include "support/qstring_printer.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace brevalo;
using namespace brevalo::test;
using namespace brevalo::test::assess;

namespace {

using AssessPointerTest = AssessPageTest;

// The page laid out: the level is where a pointer looking for it finds it.
bool laidOut(RubricLevelButton* level) {
    deliverPosted();
    deliverPosted();
    const bool found = pumpUntil([&] {
        return level->isVisible() && !level->rect().isEmpty() &&
               pointerOn(level).underAs<RubricLevelButton>() == level &&
               pointerNearTopOf(level).underAs<RubricLevelButton>() == level;
    });
    deliverPosted();
    return found;
}

// A short window, so that the criteria list scrolls.
struct ShortAssessPointerTest : AssessPageTest {
    QSize windowSize() const override { return QSize(900, 520); }
    // The first student's page in the short window, once its list scrolls.
    RubricAssessView* openScrolling() {
        RubricAssessView* view = open(0)->view();
        window->window->resize(windowSize());
        QScrollBar* bar = view->scrollArea()->verticalScrollBar();
        EXPECT_TRUE(pumpUntil([&] { return bar->maximum() > 0; })) << window->window->height();
        return view;
    }
};

} // namespace

TEST_F(ShortAssessPointerTest, ADoubleClickOnALevelSetsNoOtherCriterion) {
    RubricAssessView* view = openScrolling();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    RubricLevelButton* chosen = levelButton(0, 2);
    ASSERT_TRUE(laidOut(chosen));
    const Pointer pointer = pointerOn(chosen);

    pointer.click();
    ASSERT_TRUE(choicesAre({{criteria[0], levels[2]}}));
    ASSERT_TRUE(pumpUntil([&] { return chosen->isSelected(); }));
    // The second press of a double click comes while the list would be moving.
    withinDoubleClick([&] { return bar->value() != 0; });
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(pointer.underAs<RubricLevelButton>(), chosen);
    pointer.secondPress();
    drain(db());
    EXPECT_FALSE(choices().contains(criteria[1]));
    EXPECT_FALSE(choices().contains(criteria[2]));
}

// Once the pointer has left the level, the list goes on to the next criterion.
TEST_F(ShortAssessPointerTest, TheListMovesOnOnceThePointerHasLeftTheLevel) {
    RubricAssessView* view = openScrolling();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    RubricLevelButton* chosen = levelButton(0, 1);
    ASSERT_TRUE(laidOut(chosen));
    pointerOn(chosen).click();
    ASSERT_TRUE(choicesAre({{criteria[0], levels[1]}}));
    pointerOn(find<QWidget>(QStringLiteral("assess-hint"))).moveThere();
    ASSERT_TRUE(pumpUntil([&] { return bar->value() > 0; }));
    const int viewport = view->scrollArea()->viewport()->height();
    const int top = view->card(criteria[1])->mapTo(view->scrollArea()->widget(), QPoint()).y();
    EXPECT_TRUE(pumpUntil([&] {
        return bar->value() == std::clamp(int(std::lround(top - 0.05 * viewport)), 0, bar->maximum());
    }));
}

// "No presentat" on and off (the blocked card in place of the hint) leaves every criterion where
// it was.
TEST_F(AssessPointerTest, ASpecialMarkMovesNoCriterion) {
    RubricAssessView* view = open(0)->view();
    RubricLevelButton* level = levelButton(0, 0);
    ASSERT_TRUE(laidOut(level));
    const Pointer onLevel = pointerNearTopOf(level);
    ASSERT_EQ(onLevel.underAs<RubricLevelButton>(), level);
    const Pointer onMark = pointerOn(find<QWidget>(QStringLiteral("assess-not-submitted")));
    for (const bool blocked : {true, false}) {
        onMark.click();
        ASSERT_TRUE(pumpUntil([&] { return view->showsBlockedInfo() == blocked; }));
        deliverPosted();
        EXPECT_EQ(onLevel.underAs<RubricLevelButton>(), level) << blocked;
    }
}
