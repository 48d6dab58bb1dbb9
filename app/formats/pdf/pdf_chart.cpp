/*
 * Turns a line chart description into a layout node that fits the width it is given. Layout
 * measures the labels and fixes the plot area once, then returns a paint function that maps data
 * units to page points and draws grid lines, labels and series in that order, so the series lie on
 * top.
 */
#include "formats/pdf/pdf_chart.h"

#include <algorithm>

namespace brevalo {

namespace {

class LineChartNode : public PdfNode {
public:
    explicit LineChartNode(PdfLineChart chart) : m_chart(std::move(chart)) {}

    PdfLaid layout(PdfCanvas& canvas, double maxWidth) const override {
        // The paint function captures this copy by value, so it stays usable after the node itself
        // is gone.
        const PdfLineChart chart = m_chart;
        const PdfTextStyle& st = chart.labelStyle;
        double labelWidth = 0;
        for (const PdfChartTick& t : chart.yTicks)
            labelWidth = std::max(labelWidth, canvas.textWidth(t.label, st));
        // Runs parallel to the chart's xLabels; painting uses the same index for both.
        std::vector<double> xLabelWidths;
        for (const PdfChartTick& t : chart.xLabels)
            xLabelWidths.push_back(canvas.textWidth(t.label, st));
        const double lineHeight = st.size * 1.2;
        const double baseline = canvas.baselineOffset(st, 1.2);
        // Room for half a label on each side, so the first and last labels stay inside.
        const double firstHalf = xLabelWidths.empty() ? 0 : xLabelWidths.front() / 2;
        const double lastHalf = xLabelWidths.empty() ? 0 : xLabelWidths.back() / 2;
        // The left margin fits the wider need: with tick labels 12 wide and a gap of 4 it is 16,
        // unless half the first bottom label takes more.
        const double left = std::max(labelWidth + chart.labelGap, firstHalf);
        const double right = std::max(lastHalf, 4.0);
        const double plotWidth = std::max(1.0, maxWidth - left - right);
        // A height of 100 with label size 10 and gap 4 leaves 100 - 12 - 4 - 6 = 78 for the plot.
        // The floor of 1 keeps it positive in a tiny box.
        const double plotHeight = std::max(1.0, chart.height - lineHeight - chart.labelGap - lineHeight / 2);
        const double top = lineHeight / 2; // half a label above the top tick

        return PdfLaid{
            maxWidth, chart.height, [=](PdfCanvas& c, double x, double y) {
                const double px = x + left;
                const double py = y + top;
                const auto toX = [&](double v) {
                    const double span = chart.xMax - chart.xMin;
                    // With no horizontal span, as when there is a single position, everything goes
                    // to the middle and a division by zero is avoided.
                    return span <= 0 ? px + plotWidth / 2 : px + (v - chart.xMin) / span * plotWidth;
                };
                const auto toY = [&](double v) {
                    return py + plotHeight - (v - chart.yMin) / (chart.yMax - chart.yMin) * plotHeight;
                };
                for (const PdfChartTick& t : chart.yTicks) {
                    const double ty = toY(t.value);
                    c.line(px, ty, px + plotWidth, ty, chart.grid);
                    const double w = c.textWidth(t.label, st);
                    // Right-aligned to end one gap before the plot, with the line box centred on
                    // its grid line.
                    c.drawText(px - chart.labelGap - w, ty - lineHeight / 2 + baseline, t.label, st);
                }
                const double labelTop = py + plotHeight + chart.labelGap;
                for (size_t i = 0; i < chart.xLabels.size(); ++i) {
                    const PdfChartTick& t = chart.xLabels[i];
                    c.drawText(toX(t.value) - xLabelWidths[i] / 2, labelTop + baseline, t.label, st);
                }
                for (const PdfChartSeries& s : chart.series) {
                    std::vector<QPointF> points;
                    for (const QPointF& p : s.points)
                        points.emplace_back(toX(p.x()), toY(p.y()));
                    c.polyline(points, s.stroke);
                    // Markers come after the line so they cover it, and a series of one point, for
                    // which polyline draws nothing, still shows its dot.
                    if (s.markerRadius > 0)
                        for (const QPointF& p : points)
                            c.fillCircle(p.x(), p.y(), s.markerRadius, s.stroke.color);
                }
            }};
    }

private:
    PdfLineChart m_chart;
};

} // namespace

PdfNodePtr pdfLineChart(PdfLineChart chart) {
    return std::make_shared<LineChartNode>(std::move(chart));
}

} // namespace brevalo
