/*
 * Checks the evolution chart from its data to its pixels: which points get a label, what tooltips
 * and the accessible name say, how the legend flows, and how the arrow keys move the highlight.
 * The last tests compare the PDF's score colours with the screen's and check how a colour is
 * adapted to the theme. The layout and drawing tests show real widgets and pump events until a
 * condition holds before they measure. The theme is shared state set through applyTheme, so a test
 * that changes it puts light back for the next one.
 */
#include "formats/pdf/pdf_colors.h"
#include "support/wait.h"
#include "ui/theme.h"
#include "ui/widgets/evolution_chart.h"
#include "ui/widgets/legible_color.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// The marks alternate between 4 and 7, since (i * 3) % 6 gives 0, 3, 0, 3, so the line crosses the
// pass mark of 5. Index 2 has no average, which leaves a gap in the group's series when n is at
// least 3. Keep n at 31 or below, as i + 1 becomes the day of October.
QList<EvolutionPoint> points(int n) {
    QList<EvolutionPoint> out;
    for (int i = 0; i < n; ++i)
        out << EvolutionPoint{QStringLiteral("2025-10-%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                              QStringLiteral("Activitat %1").arg(i + 1), 4.0 + (i * 3) % 6,
                              i == 2 ? std::nullopt : std::optional<double>(6.0)};
    return out;
}

// Six points fit a label apiece; 7 and 8 step by 2, and 13 by 3. The last index is added when the
// step misses it, as 7 is for a count of 8, and is not repeated when the step lands on it, as 12
// is for 13. A count of 0 gives no position at all.
TEST(EvolutionChart, LabelsEverySixthOfThePointsAndTheLast) {
    const struct {
        int count;
        QList<int> labelled;
    } cases[] = {
        {6, {0, 1, 2, 3, 4, 5}}, {7, {0, 2, 4, 6}}, {8, {0, 2, 4, 6, 7}},
        {13, {0, 3, 6, 9, 12}},  {1, {0}},          {0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvolutionChart::labelledPositions(c.count), c.labelled) << c.count;
    // The report's chart steps by tenths.
    EXPECT_EQ(evolutionLabelPositions(11, 2), (QList<int>{0, 2, 4, 6, 8, 10}));
    // Index 11 is off the step of 2 and is still labelled, right beside 10.
    EXPECT_EQ(evolutionLabelPositions(12, 2), (QList<int>{0, 2, 4, 6, 8, 10, 11}));
    EXPECT_EQ(evolutionLabelPositions(10, 1).size(), 10);
}

TEST(EvolutionChart, TooltipsAndScreenReaderLabel) {
    QList<EvolutionPoint> data{
        {QStringLiteral("2025-09-03"), QStringLiteral("Examen"), 7.25, 6.04},
        {QStringLiteral("2025-09-10"), QStringLiteral("Pla personal"), 5.0, std::nullopt}};
    EvolutionChart chart(data, 220);
    // 7.25 is an exact tie in binary, so "7,3" pins rounding half up; rounding half to even would
    // give "7,2".
    EXPECT_EQ(chart.tooltipLines(0),
              (QStringList{QStringLiteral("Examen"), QStringLiteral("7,3"), QStringLiteral("Mitjana: 6,0")}));
    // With no group average the line is left out, not shown as an empty or zero value.
    EXPECT_EQ(chart.tooltipLines(1), (QStringList{QStringLiteral("Pla personal"), QStringLiteral("5,0")}));
    EXPECT_EQ(chart.accessibleName(), QStringLiteral("Gràfic de l'evolució de les notes: 2 activitats"));
    QStringList legend;
    for (QLabel* label :
         chart.findChild<QWidget*>(QStringLiteral("evolution-chart-legend"))->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            legend << label->text();
    EXPECT_EQ(legend, (QStringList{QStringLiteral("Alumne"), QStringLiteral("Mitjana del grup"),
                                   QStringLiteral("Aprovat (5)")}));
}

// The legend's items stand 16 apart on a wide line; on a narrow one they wrap 4 apart.
TEST(EvolutionChart, LegendItemsStandSixteenApart) {
    EvolutionChart chart(points(3), 220);
    QWidget* legend = chart.findChild<QWidget*>(QStringLiteral("evolution-chart-legend"));
    // Direct children only, so that widgets nested inside an item are not counted as items.
    const QList<QWidget*> items = legend->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(items.size(), 3);
    chart.resize(800, 400);
    chart.show();
    ASSERT_TRUE(test::pumpUntil([&] { return items[2]->x() > items[1]->x(); }));
    for (int i = 1; i < items.size(); ++i) {
        // QRect's right() is x + width - 1, hence the extra 1: an item covering 0 to 49 and the
        // next starting at 66 are 66 - 49 - 1 = 16 apart.
        EXPECT_EQ(items[i]->x() - items[i - 1]->geometry().right() - 1, 16) << i;
        EXPECT_EQ(items[i]->y(), items[0]->y()) << i;
    }
    // Ten spare pixels are fewer than the gap of 16, so the second item cannot stay beside the
    // first.
    chart.resize(items[0]->width() + items[1]->width() + 10, 400);
    ASSERT_TRUE(test::pumpUntil([&] { return items[1]->y() > items[0]->y(); }));
    EXPECT_EQ(items[1]->y() - items[0]->geometry().bottom() - 1, 4);
}

class EvolutionChartScreenshots : public ::testing::TestWithParam<Brightness> {
protected:
    // Runs even when an ASSERT leaves the test body early, so a failed dark run does not leak its
    // theme.
    void TearDown() override { applyTheme(Brightness::light); }
};

TEST_P(EvolutionChartScreenshots, DrawsAndWalksThePointsFromTheKeyboard) {
    applyTheme(GetParam());
    QWidget window;
    window.setAutoFillBackground(true);
    auto* chart = new EvolutionChart(points(13), 220, &window);
    chart->setGeometry(16, 16, 560, 280);
    window.resize(592, 320);
    window.show();
    ASSERT_TRUE(test::pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    QWidget* area = chart->findChild<QWidget*>(QStringLiteral("evolution-chart-area"));
    ASSERT_NE(area, nullptr);
    area->setFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return area->hasFocus(); }));
    // Taking the focus is enough to highlight the first point; the keys then move from there, 0 to
    // 2 and back to 1.
    EXPECT_EQ(chart->highlightedIndex(), 0);
    QTest::keyClick(area, Qt::Key_Right);
    QTest::keyClick(area, Qt::Key_Right);
    EXPECT_EQ(chart->highlightedIndex(), 2);
    QTest::keyClick(area, Qt::Key_Left);
    EXPECT_EQ(chart->highlightedIndex(), 1);

    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The student's line is drawn in the primary colour somewhere in the plot.
    bool primarySeen = false;
    // The match is exact, so it takes one pixel of pure primary, not one blended at the line's
    // edge. The scan keeps inside the 592 by 320 window, and both loops stop at the first hit.
    const QRgb primary = currentTheme().scheme.primary.rgb();
    for (int y = 20; y < 240 && !primarySeen; ++y)
        for (int x = 50; x < 560 && !primarySeen; ++x)
            primarySeen = image.pixel(x, y) == primary;
    EXPECT_TRUE(primarySeen);
    // Images are written only when the variable names a folder, which is created if needed; the
    // checks above do not depend on it.
    const QString folder = qEnvironmentVariable("BREVALO_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(folder + QStringLiteral("/evolution-chart-") +
                   (GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light")) +
                   QStringLiteral(".png"));
}

INSTANTIATE_TEST_SUITE_P(Themes, EvolutionChartScreenshots,
                         ::testing::Values(Brightness::light, Brightness::dark));

TEST(PdfScoreColours, MatchTheScreensInks) {
    // No score is a case of its own, and 4.95 lies just under the pass mark although it rounds to
    // 5.0 at one decimal. Comparing rgb() leaves alpha out.
    for (const std::optional<double> score :
         {std::optional<double>(), std::optional<double>(2.0), std::optional<double>(4.95),
          std::optional<double>(6.5), std::optional<double>(8.0), std::optional<double>(9.5)}) {
        EXPECT_EQ(pdfColor::scoreBand(score).rgb(), AppColors::score(score).rgb());
        EXPECT_EQ(pdfColor::scoreLightInk(score).rgb(), AppColors::lightInk(AppColors::score(score)).rgb());
    }
    // The handover's darkened inks: orange and grey darken, red and blue stay.
    EXPECT_EQ(pdfColor::scoreInk(5.5).name(), QStringLiteral("#a34a00"));
    EXPECT_EQ(pdfColor::scoreInk(std::nullopt).name(), QStringLiteral("#5c5c5c"));
    EXPECT_EQ(pdfColor::scoreInk(3.0).rgb(), pdfColor::scoreBand(3.0).rgb());
    EXPECT_EQ(pdfColor::scoreInk(9.5).rgb(), pdfColor::scoreBand(9.5).rgb());
}

// legibleColor takes no theme argument, so the applyTheme call before it decides the result. On
// dark, a linear blend of 0.35 towards white lifts red from 198 to about 218 and the other two
// channels from 40 to about 115.
TEST(LegibleColor, LightInkOnLightAndLighterOnDark) {
    const QColor red(0xC6, 0x28, 0x28);
    applyTheme(Brightness::light);
    EXPECT_EQ(legibleColor(red), AppColors::lightInk(red));
    applyTheme(Brightness::dark);
    EXPECT_EQ(legibleColor(red), AppColors::lerp(red, Qt::white, 0.35));
    applyTheme(Brightness::light);
}

} // namespace
} // namespace brevalo
