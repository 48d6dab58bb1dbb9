/*
 * Writes the reports of one or more students into a single PDF, either directly or on a worker
 * thread. The texts of all reports are collected first to choose one set of fonts, then each
 * student is added as a flow with a header and footer that number that student's pages from 1. If
 * writing throws and some report has a photo, the whole document is written once more without
 * photos.
 */
#include "formats/pdf/student_report_pdf.h"

#include "base/format.h"
#include "formats/pdf/student_report_sections.h"
#include "l10n/app_localizations.h"

#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace brevalo {

namespace {

// Where one student's pages lie in the document: the page count before them and, once the
// student's flow is laid out, after them.
struct Section {
    int first = 0;
    std::optional<int> last;
};

// The kit and the writer get the same fonts, so text is converted for the faces it is drawn with.
// The header and footer functions refer to the kit, which lives until finish() has returned.
QByteArray writeWith(const QList<StudentReportData>& reports, const AppLocalizations& l10n, PdfFonts fonts) {
    const std::unique_ptr<PdfDocumentWriter> writer = openDocumentWriter(fonts);
    PdfDocumentWriter& doc = *writer;
    const ReportPdfKit kit(fonts.glyphTest);
    QString title = QStringLiteral("Informe d'avaluació");
    if (reports.size() == 1)
        title += QStringLiteral(" · ") + reports.front().fullName();
    else if (reports.size() > 1)
        title += QStringLiteral(" · ") + reports.front().groupName;
    doc.setTitle(title);
    if (!reports.isEmpty() && !reports.front().teacherName.isEmpty())
        doc.setAuthor(reports.front().teacherName);

    if (reports.isEmpty()) {
        // An empty list still gives a document, with one page that says so.
        doc.addCenteredPage(kReportPageTheme, kit.text(QStringLiteral("Aquest grup encara no té alumnes")));
        return doc.finish();
    }
    for (const StudentReportData& report : reports) {
        // Shared with the header and footer functions, so the value of last that is set after
        // addFlow reaches them.
        auto section = std::make_shared<Section>(Section{doc.pageCount(), std::nullopt});
        const QString headerLine =
            QStringList{report.fullName(), report.groupName, report.termName}.join(QStringLiteral(" · "));
        PdfPagePart header = [section, headerLine, &kit](const PdfPageInfo& page) -> PdfNodePtr {
            // The student's first page already opens with the full header from the content.
            if (page.pageIndex == section->first)
                return nullptr;
            return kit.runningHeader(headerLine, 8);
        };
        PdfPagePart footer = [section, &kit, &l10n](const PdfPageInfo& page) -> PdfNodePtr {
            // While this student's flow is still being added, last is unset and the document's
            // page count takes its place.
            const int last = section->last.value_or(page.pageCount);
            const int p = page.pageIndex + 1;
            // With 3 pages before the student and last at 5, page index 4 gives p = 5, so page 2
            // of 2. The maximum keeps the total from falling below the current page.
            return kit.footer(l10n.reportsPdfFooter(p - section->first, std::max(last, p) - section->first),
                              7.5);
        };
        doc.addFlow(kReportPageTheme, studentReportContent(kit, report, l10n), header, footer);
        section->last = doc.pageCount();
    }
    return doc.finish();
}

QByteArray writeOnce(const QList<StudentReportData>& reports, const AppLocalizations& l10n) {
    QStringList texts;
    for (const StudentReportData& r : reports)
        texts << studentReportTexts(r);
    return writeWith(reports, l10n, pdfFontsFor(texts));
}

} // namespace

QList<ReportActivityRow> pdfActivityRows(const StudentReportData& report) {
    QList<ReportActivityRow> rows;
    // A row with a score but no mark stays; activitiesTable gives it a label of its own.
    for (const ReportActivityRow& a : report.activities)
        if (a.scoreLabel != kMissingValue || a.score)
            rows << a;
    return rows;
}

// A data field newly printed in the report belongs in this list too, or its characters have no say
// in the choice of font. Fixed wording is not included.
QStringList studentReportTexts(const StudentReportData& r) {
    QStringList texts{r.schoolName, r.teacherName, r.groupName, r.groupSubject,
                      r.termName,   r.firstName,   r.lastName,  r.comment};
    for (const ReportBlockRow& b : r.blocks)
        texts << b.name;
    for (const ReportActivityRow& a : r.activities)
        texts << a.blockName << a.name;
    for (const ReportPointRow& p : r.pointRows)
        texts << p.label;
    for (const ReportCompetencyRow& c : r.competencies) {
        texts << c.code << c.description;
        for (const ReportCriterionRow& k : c.criteria)
            texts << k.code << k.description;
    }
    return texts;
}

QByteArray withoutPhotosOnFailure(const QList<StudentReportData>& reports, const ReportsAttempt& attempt) {
    try {
        // The attempt may run twice, so it has to start from nothing each time, as writeOnce does.
        return attempt(reports);
    } catch (...) {
        // Any exception leads here, whatever its cause. Without a photo a second run would get the
        // same input, so the original exception is passed on.
        const bool anyPhoto = std::any_of(reports.begin(), reports.end(),
                                          [](const StudentReportData& r) { return r.photo.has_value(); });
        if (!anyPhoto)
            throw;
    }
    // Works on a copy, so the caller's reports keep their photos. The second attempt stands
    // outside the try block, and its exception reaches the caller.
    QList<StudentReportData> withoutPhotos = reports;
    for (StudentReportData& r : withoutPhotos)
        r.photo.reset();
    return attempt(withoutPhotos);
}

QByteArray writeReportsPdf(const QList<StudentReportData>& reports, const AppLocalizations& catalogue) {
    return withoutPhotosOnFailure(reports, [&catalogue](const QList<StudentReportData>& attempt) {
        return writeOnce(attempt, catalogue);
    });
}

QFuture<QByteArray> buildReportsPdf(const QList<StudentReportData>& reports,
                                    const AppLocalizations& catalogue) {
    const AppLocalizations* l10n = &catalogue;
    // The task holds its own copy of the reports but just a pointer to the catalogue, which is why
    // the catalogue has to outlive it.
    return QtConcurrent::run([reports, l10n] { return writeReportsPdf(reports, *l10n); });
}

QFuture<QByteArray> buildStudentReportPdf(const StudentReportData& report,
                                          const AppLocalizations& catalogue) {
    return buildReportsPdf({report}, catalogue);
}

} // namespace brevalo
