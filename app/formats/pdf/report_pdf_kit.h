#pragma once

#include "formats/pdf/pdf_colors.h"
#include "formats/pdf/pdf_document.h"
#include "formats/pdf/pdf_fonts.h"

#include <optional>

namespace brevalo {

// The page of every report document: A4 portrait, margins 40, 36, 40 and 32 points.
inline const PdfPageTheme kReportPageTheme{};

struct ReportTextStyle {
    double size = 10;
    bool bold = false;
    bool italic = false;
    QColor color = pdfColor::ink;
    PdfAlign align = PdfAlign::start;
};

// The building blocks both report documents share. Every text goes through `pdf`, which
// sanitises it for the document's fonts and for nothing else.
class ReportPdfKit {
public:
    explicit ReportPdfKit(std::optional<GlyphTest> glyphTest) : m_glyphTest(std::move(glyphTest)) {}

    QString pdf(const QString& text) const { return pdfText(text, m_glyphTest); }

    PdfSpan span(const QString& text, const ReportTextStyle& style = {}) const;
    PdfNodePtr text(const QString& text, const ReportTextStyle& style = {}) const;
    PdfNodePtr rich(QList<PdfSpan> spans, PdfAlign align = PdfAlign::start) const;
    // A paragraph whose lines may continue on the next page.
    PdfNodePtr paragraph(const QString& text, const ReportTextStyle& style = {}) const;

    // Size 11.5, bold, accent, 5 points below.
    PdfNodePtr sectionTitle(const QString& title) const;

    // School and teacher on the left, the document's title and day on the right, an accent
    // rule under them.
    PdfNodePtr topHeader(const QString& schoolName, const QString& teacherLine, const QString& title,
                         const QString& generatedLine) const;
    // A muted line over the width, a rule 4 points under it and 10 points of space.
    PdfNodePtr runningHeader(const QString& line, double size) const;
    // 10 points of space, a rule, 4 points and the centred muted line.
    PdfNodePtr footer(const QString& line, double size) const;

private:
    std::optional<GlyphTest> m_glyphTest;
};

} // namespace brevalo
