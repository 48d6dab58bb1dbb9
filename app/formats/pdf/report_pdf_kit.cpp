/*
 * Builds the shared pieces of the reports from the general layout nodes, from single labels up to
 * page headers and footers. Plain strings are converted for the document's fonts on their way into
 * a label or span, so callers hand over raw text and must not convert it beforehand.
 */
#include "formats/pdf/report_pdf_kit.h"

namespace brevalo {

namespace {

PdfTextStyle styleOf(const ReportTextStyle& s) {
    return PdfTextStyle{s.size, s.bold, s.italic, s.color};
}

} // namespace

PdfSpan ReportPdfKit::span(const QString& text, const ReportTextStyle& style) const {
    return PdfSpan{pdf(text), styleOf(style)};
}

PdfNodePtr ReportPdfKit::text(const QString& text, const ReportTextStyle& style) const {
    return pdfLabel(pdf(text), styleOf(style), PdfTextOptions{.align = style.align});
}

// Takes the spans as they are; their text must already be converted, which span() does.
PdfNodePtr ReportPdfKit::rich(QList<PdfSpan> spans, PdfAlign align) const {
    return pdfRichText(std::move(spans), PdfTextOptions{.align = align});
}

PdfNodePtr ReportPdfKit::paragraph(const QString& text, const ReportTextStyle& style) const {
    return pdfLabel(pdf(text), styleOf(style), PdfTextOptions{.align = style.align, .breakable = true});
}

PdfNodePtr ReportPdfKit::sectionTitle(const QString& title) const {
    // The title and its gap form one node, so the gap stays with the title when it is kept with
    // what follows.
    return pdfKeepWithNext(
        pdfColumn({text(title, {.size = 11.5, .bold = true, .color = pdfColor::accent}), pdfGap(5)}));
}

PdfNodePtr ReportPdfKit::topHeader(const QString& schoolName, const QString& teacherLine,
                                   const QString& title, const QString& generatedLine) const {
    // Empty names add no line. The left column may end up empty, but it still takes the free
    // width, which keeps the title at the right edge.
    std::vector<PdfNodePtr> left;
    if (!schoolName.isEmpty())
        left.push_back(text(schoolName, {.size = 12, .bold = true}));
    if (!teacherLine.isEmpty())
        left.push_back(text(teacherLine, {.size = 9, .color = pdfColor::muted}));
    const PdfNodePtr right = pdfFitColumn({text(title, {.size = 12, .bold = true, .color = pdfColor::accent}),
                                           text(generatedLine, {.size = 9, .color = pdfColor::muted})},
                                          PdfAlign::end);
    // The right column is as wide as its longer line; the school takes what is left.
    return pdfColumn({
        pdfRow({PdfRowItem::flex(pdfColumn(std::move(left))), PdfRowItem::space(12),
                PdfRowItem::content(right)}),
        pdfGap(8),
        pdfRule(1.5, pdfColor::accent),
    });
}

PdfNodePtr ReportPdfKit::runningHeader(const QString& line, double size) const {
    return pdfColumn({text(line, {.size = size, .color = pdfColor::muted}), pdfGap(4),
                      pdfRule(0.5, pdfColor::rule), pdfGap(10)});
}

PdfNodePtr ReportPdfKit::footer(const QString& line, double size) const {
    // Mirrors the running header: the space comes first here, between the page's content and the
    // rule.
    return pdfColumn({pdfGap(10), pdfRule(0.5, pdfColor::rule), pdfGap(4),
                      text(line, {.size = size, .color = pdfColor::muted, .align = PdfAlign::center})});
}

} // namespace brevalo
