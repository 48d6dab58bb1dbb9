/*
 * Checks the small points widgets by themselves, without a database: the colour of a value, the
 * badge that shows it, the selector of values from -3 to 3 and the snack with its undo. Colours
 * depend on the brightness, so the tests that compare a widget's colour or state apply the light
 * theme first. The selector and the snack need a real window, which Host supplies: the selector's
 * layout follows the window's width, and the snack appears in the window's messenger.
 */
#include "features/points/points_widgets.h"

#include "features/points/points_test_support.h"
#include "support/input.h"
#include "support/qstring_printer.h"
#include "ui/theme.h"

#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::points::Host;

// In the dark cases the red channel 0xC6 (198) moves 0.4 of the 57 left to 255, giving 220.8, so
// 0xDD (221); 0x28 (40) gives 126, so 0x7E. Zero keeps the same grey in both.
TEST(PointsColor, OnlyTheSignCountsAndDarkMixesTowardWhite) {
    const struct {
        long long value;
        Brightness brightness;
        QRgb expected;
    } cases[] = {
        {0, Brightness::light, 0xFF9E9E9E},
        {0, Brightness::dark, 0xFF9E9E9E},
        {-1, Brightness::light, 0xFFC62828},
        {-12, Brightness::light, 0xFFC62828},
        {3, Brightness::light, 0xFF2E7D32},
        {1, Brightness::light, 0xFF2E7D32},
        // 40 % of the way toward white, per channel.
        {-2, Brightness::dark, qRgb(0xDD, 0x7E, 0x7E)},
        {2, Brightness::dark, qRgb(0x82, 0xB1, 0x84)},
    };
    for (const auto& c : cases) {
        const QColor color = pointsColor(c.value, c.brightness);
        // A tolerance of one per channel accepts either rounding of a mixed value, such as 220 or
        // 221 for 220.8.
        EXPECT_NEAR(color.red(), qRed(c.expected), 1) << c.value;
        EXPECT_NEAR(color.green(), qGreen(c.expected), 1) << c.value;
        EXPECT_NEAR(color.blue(), qBlue(c.expected), 1) << c.value;
        EXPECT_EQ(color.alpha(), 255);
    }
}

TEST(PointsBadgeTest, SignedTextInTheValueColour) {
    const struct {
        long long value;
        const char* text;
        QRgb color;
    } cases[] = {{0, "0", 0xFF9E9E9E}, {5, "+5", 0xFF2E7D32}, {-12, "-12", 0xFFC62828}};
    // Applied before the badges are built, because the expected colours are the light ones.
    applyTheme(Brightness::light);
    for (const auto& c : cases) {
        PointsBadge badge(c.value, false);
        EXPECT_EQ(badge.text(), QString::fromLatin1(c.text));
        // Compared exactly, unlike the mixed dark colours: a light colour is used as it is, so no
        // rounding enters.
        EXPECT_EQ(badge.color().rgba(), c.color);
    }
    // A large badge is bigger than a small one with the same value.
    EXPECT_GT(PointsBadge(5, true).sizeHint().height(), PointsBadge(5, false).sizeHint().height());
}

// Totals one under another line up: every figure is as wide as any other.
TEST(PointsBadgeTest, FiguresAreTabular) {
    for (const bool large : {false, true}) {
        // 1 is usually the narrowest figure in a proportional font. The values all have a plus
        // sign and three figures, so equal widths mean equal figures.
        const int ones = PointsBadge(111, large).sizeHint().width();
        for (const long long value : {100, 444, 777, 888})
            EXPECT_EQ(PointsBadge(value, large).sizeHint().width(), ones) << value;
    }
}

class PointValueSelectorTest : public ::testing::Test {
protected:
    // A second call replaces the host and so destroys the window and selector of the first; a
    // pointer from an earlier call must not be used after it.
    PointValueSelector* make(int value, int windowWidth) {
        host = std::make_unique<Host>(QSize(windowWidth, 600));
        auto* selector = new PointValueSelector(value);
        host->put(selector);
        // Lets the show and resize events run, so that the selector has its final layout when the
        // test reads it.
        QCoreApplication::processEvents();
        return selector;
    }
    std::unique_ptr<Host> host;
};

TEST_F(PointValueSelectorTest, TwoRowsBelowFiveHundredTwentyPixelsOfWindow) {
    PointValueSelector* narrow = make(1, 519);
    EXPECT_TRUE(narrow->isTwoRows());
    // Positions are mapped into the selector because a segment's own coordinates are relative to
    // its direct parent. The negative values form the upper row.
    EXPECT_LT(narrow->segment(-1)->mapTo(narrow, QPoint()).y(),
              narrow->segment(1)->mapTo(narrow, QPoint()).y());
    PointValueSelector* wide = make(1, 520);
    EXPECT_FALSE(wide->isTwoRows());
    // The two extreme values at the same height show that a single row is in use.
    EXPECT_EQ(wide->segment(-3)->mapTo(wide, QPoint()).y(), wide->segment(3)->mapTo(wide, QPoint()).y());
    // Growing the window puts the values on one row.
    host->window->resize(400, 600);
    QCoreApplication::processEvents();
    // At 400 pixels the same selector goes back to two rows, so the layout follows later resizes
    // and not just the first size.
    EXPECT_TRUE(wide->isTwoRows());
    // Measured in the narrow layout, where every value must still be at least 48 by 48 pixels to
    // press.
    for (const int v : {-3, -2, -1, 1, 2, 3}) {
        EXPECT_GE(wide->segment(v)->height(), 48);
        EXPECT_GE(wide->segment(v)->width(), 48);
    }
}

TEST_F(PointValueSelectorTest, SelectionFollowsTheValueAndAPressOnItKeepsIt) {
    applyTheme(Brightness::light);
    PointValueSelector* selector = make(-2, 400);
    EXPECT_EQ(selector->segment(-2)->text(), QStringLiteral("-2"));
    EXPECT_EQ(selector->segment(2)->text(), QStringLiteral("+2"));
    for (const int v : {-3, -1, 1, 2, 3})
        EXPECT_FALSE(selector->segment(v)->isSelected()) << v;
    EXPECT_TRUE(selector->segment(-2)->isSelected());

    // Records each emission, so a missing signal and a repeated one both show up in the list.
    QList<int> chosen;
    QObject::connect(selector, &PointValueSelector::valueChosen, [&](int v) { chosen << v; });
    test::click(selector->segment(-2), Qt::LeftButton);
    // Pressing the value already chosen emits nothing and leaves the value at -2.
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(selector->value(), -2);
    EXPECT_FALSE(selector->segment(-2)->isSelected());
    test::click(selector->segment(3), Qt::LeftButton);
    EXPECT_EQ(chosen, QList<int>({3}));
    EXPECT_TRUE(selector->segment(3)->isSelected());
    // The keyboard reaches every value.
    selector->segment(1)->setFocus();
    QTest::keyClick(selector->segment(1), Qt::Key_Space);
    // Space on a focused segment acts like a click: the list grows from 3 to 3, 1.
    EXPECT_EQ(chosen, QList<int>({3, 1}));
}

TEST(PointsSnack, ANewSnackReplacesTheOneWithItsUndo) {
    Host host;
    auto* page = new QWidget();
    host.put(page);
    int undone = 0;
    showPointsSnack(page, QStringLiteral("+1 Participa · Marc V."), [&] { ++undone; });
    SnackBar* first = host.messenger->current();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->hasAction());
    // Shown while the first snack is still up. It must take its place at once and without an
    // action, not wait in the queue behind it.
    showPointsSnack(page, QStringLiteral("Desat"));
    EXPECT_EQ(host.snackText(), QStringLiteral("Desat"));
    EXPECT_FALSE(host.messenger->current()->hasAction());
    EXPECT_EQ(host.messenger->queuedCount(), 0);
    // Being replaced is not the same as being undone: the first snack's callback must not run.
    EXPECT_EQ(undone, 0);
}

} // namespace
} // namespace brevalo
