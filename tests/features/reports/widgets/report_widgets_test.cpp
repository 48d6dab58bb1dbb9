/*
 * Checks the small building blocks of the report pages by constructing each widget directly,
 * without a window or database, and reading back its labels, palette and accessibility texts.
 * Colour is the shared concern: applyTheme changes state that outlives a single widget, so the
 * colour tests set the brightness they need before they compare. Expected colours come from the
 * theme helpers, or from the blend worked out by hand.
 */
#include "features/reports/widgets/report_widgets.h"

#include "features/reports/widgets/group_summary_card.h"
#include "support/qstring_printer.h"
#include "ui/theme.h"
#include "ui/widgets/legible_color.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

class ReportWidgets : public ::testing::Test {
protected:
    // The theme outlives the test that sets it, so a test ending in dark would otherwise pass dark
    // colours on to the next one.
    void TearDown() override { applyTheme(Brightness::light); }
};

TEST_F(ReportWidgets, StatWithoutColourOrDetailHasTwoLinesInTheStyleColour) {
    applyTheme(Brightness::light);
    ReportStat plain(QStringLiteral("12"), QStringLiteral("Aprovats"));
    EXPECT_EQ(plain.detailLabel(), nullptr);
    // findChildren searches recursively, so a count of two also rules out an empty label left
    // behind for the missing detail.
    EXPECT_EQ(plain.findChildren<QLabel*>().size(), 2);
    EXPECT_EQ(plain.valueLabel()->text(), QStringLiteral("12"));
    EXPECT_TRUE(plain.valueLabel()->font().bold());
    // A fresh QLabel supplies the expected ink, which keeps the check valid whatever the style's
    // default colour is.
    EXPECT_EQ(plain.valueLabel()->palette().color(QPalette::WindowText),
              QLabel().palette().color(QPalette::WindowText));
    EXPECT_GE(plain.minimumWidth(), 72);

    // fromRgb ignores the alpha byte, so 0xC62828 gives an opaque red.
    const QColor red = QColor::fromRgb(0xC62828);
    ReportStat coloured(QStringLiteral("3"), QStringLiteral("Suspesos"), red, QStringLiteral("dos\nlínies"));
    ASSERT_NE(coloured.detailLabel(), nullptr);
    EXPECT_EQ(coloured.detailLabel()->text(), QStringLiteral("dos\nlínies"));
    EXPECT_EQ(coloured.valueLabel()->palette().color(QPalette::WindowText), AppColors::lightInk(red));
    // The figure follows a switch of theme.
    applyTheme(Brightness::dark);
    EXPECT_EQ(coloured.valueLabel()->palette().color(QPalette::WindowText),
              AppColors::lerp(red, Qt::white, 0.35));
}

TEST_F(ReportWidgets, LegibleColourBlendsTowardWhiteInDarkAndTakesTheLightInkInLight) {
    const QColor red = QColor::fromRgb(0xC62828);
    applyTheme(Brightness::dark);
    const QColor dark = legibleColor(red);
    // Each channel moves 35% of the way to 255: 198 + 57 * 0.35 = 217.95 rounds to 218, and 40 +
    // 215 * 0.35 = 115.25 rounds to 115.
    EXPECT_EQ(dark, QColor(qRound(0xC6 + (255 - 0xC6) * 0.35), qRound(0x28 + (255 - 0x28) * 0.35),
                           qRound(0x28 + (255 - 0x28) * 0.35)));
    applyTheme(Brightness::light);
    EXPECT_EQ(legibleColor(red), AppColors::lightInk(red));
}

TEST_F(ReportWidgets, ShowMoreButtonNamesTheTotalAndFlips) {
    int presses = 0;
    // The callback only counts presses; the test switches the label itself through setState.
    ReportShowMoreButton button(false, 12, [&] { ++presses; });
    EXPECT_EQ(button.text(), QStringLiteral("Mostra-ho tot (12)"));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    button.setState(true, 12);
    EXPECT_EQ(button.text(), QStringLiteral("Mostra'n menys"));
    // Reachable from the keyboard.
    EXPECT_NE(button.focusPolicy() & Qt::TabFocus, 0);
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(presses, 2);
}

TEST_F(ReportWidgets, SectionCardShowsItsTitleAsAHeadingAboveTheChild) {
    // Allocated on the heap because the card becomes its parent and deletes it.
    auto* child = new QLabel(QStringLiteral("contingut"));
    ReportSectionCard card(QStringLiteral("insights"), QStringLiteral("Resum del grup"), child);
    EXPECT_EQ(card.title(), QStringLiteral("Resum del grup"));
    EXPECT_EQ(card.child(), child);
    EXPECT_EQ(child->parentWidget(), &card);
    auto* title = card.findChild<QLabel*>(QStringLiteral("report-section-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->accessibleDescription(), QStringLiteral("Capçalera"));

    ReportMutedText muted(QStringLiteral("Sense dades"));
    EXPECT_EQ(muted.palette().color(QPalette::WindowText), currentTheme().scheme.onSurfaceVariant);
}

TEST_F(ReportWidgets, LevelBarClampsItsFractionAndNamesTheLevel) {
    // The fraction 1.7 is out of range on purpose and must come back as 1.0, while the count 3
    // reaches the accessible name unchanged.
    LevelBar bar(QStringLiteral("AN"), QStringLiteral("Assoliment notable"), 3, 1.7, QColor(Qt::green));
    EXPECT_EQ(bar.objectName(), QStringLiteral("level-bar-AN"));
    EXPECT_DOUBLE_EQ(bar.fraction(), 1.0);
    EXPECT_EQ(bar.toolTip(), QStringLiteral("Assoliment notable"));
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("Assoliment notable: 3"));
    // Each level takes the band colour of its lowest score.
    EXPECT_EQ(levelColor(QualitativeLevel::na), AppColors::scoreFail);
    EXPECT_EQ(levelColor(QualitativeLevel::suf), AppColors::scorePass);
    EXPECT_EQ(levelColor(QualitativeLevel::be), AppColors::scoreFair);
    EXPECT_EQ(levelColor(QualitativeLevel::an), AppColors::scoreGood);
    EXPECT_EQ(levelColor(QualitativeLevel::ex), AppColors::scoreExcellent);
}

} // namespace
