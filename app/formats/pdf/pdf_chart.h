#pragma once

#include "formats/pdf/pdf_layout.h"

#include <optional>
#include <vector>

namespace brevalo {

struct PdfChartSeries {
    std::vector<QPointF> points; // in data units
    PdfStroke stroke;
    double markerRadius = 0; // a dot at each point; 0: none
};

struct PdfChartTick {
    double value = 0;
    QString label;
};

// A line chart over the whole width: a vertical axis with labelled ticks and a grid line at each,
// labels under the horizontal positions, and the series painted in order over the grid.
struct PdfLineChart {
    double height = 100;
    double xMin = 0;
    double xMax = 1;
    double yMin = 0;
    double yMax = 10;
    std::vector<PdfChartTick> yTicks;
    std::vector<PdfChartTick> xLabels;
    PdfStroke grid;
    PdfTextStyle labelStyle;
    double labelGap = 4; // between a label and the plot
    std::vector<PdfChartSeries> series;
};

PdfNodePtr pdfLineChart(PdfLineChart chart);

} // namespace brevalo
