#pragma once

#include "domain/report/student_report.h"
#include "formats/pdf/report_pdf_kit.h"

namespace brevalo {

class AppLocalizations;

// The sections of one student's report, top to bottom.
PdfNodePtr studentReportContent(const ReportPdfKit& kit, const StudentReportData& report,
                                const AppLocalizations& catalogue);

// The evolution of the marks as the report draws it: 135 points high, every point labelled up
// to ten points, then every ⌈n ÷ 10⌉-th and the last one.
PdfNodePtr reportEvolutionChart(const ReportPdfKit& kit, const QList<EvolutionPoint>& points);
PdfNodePtr reportChartLegend(const ReportPdfKit& kit);

} // namespace brevalo
