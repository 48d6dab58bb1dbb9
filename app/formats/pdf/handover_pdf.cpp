/*
 * Lays out the handover report of a group as a PDF and returns its bytes. writeHandoverPdf picks
 * fonts from the report's texts, summarises the report once and bundles both inputs with the
 * drawing kit in a Ctx. content then builds a tree of nodes from top to bottom: header, group
 * note, summary tiles, grade distribution and student table. The writer flows that tree over the
 * pages and calls back for each page's header and footer. buildHandoverPdf runs the same work on a
 * pool thread; handoverNoteCell and handoverFileNameFor are plain text helpers.
 */
#include "formats/pdf/handover_pdf.h"

#include "base/format.h"
#include "domain/day_format.h"
#include "domain/school_year.h"
#include "formats/export/safe_file_name.h"
#include "formats/pdf/report_pdf_kit.h"
#include "l10n/app_localizations.h"

#include <QtConcurrent/QtConcurrentRun>

namespace brevalo {

namespace {

using namespace pdfColor;

const QString kAppName = QStringLiteral("Brevalo");
// Used for the first page's header, the running header and the document title, so a change here
// shows in all three.
const QString kTitle = QStringLiteral("Informe per al professor nou");
// Counted in UTF-16 units, with the ellipsis included; handoverNoteCell applies it.
constexpr qsizetype kNoteLimit = 400;

// Holds references only, to locals and arguments of writeHandoverPdf, so it must not outlive that
// call. A paint callback that may run after its builder returns should copy what it needs, as
// levelBar does.
struct Ctx {
    const ReportPdfKit& kit;
    const HandoverReportData& report;
    const HandoverSummary& summary;
    const AppLocalizations& l10n;
};

// Joins all but the last text with commas and lets the catalogue join the last one: 1T, 2T and 3T
// pass "1T, 2T" and "3T". The attendance tile uses the same catalogue text, so its wording has to
// suit both places.
QString listOf(const QStringList& texts, const AppLocalizations& l10n) {
    if (texts.isEmpty())
        return {};
    if (texts.size() == 1)
        return texts.front();
    return l10n.handoverPdfAbsencesAndLates(texts.mid(0, texts.size() - 1).join(QStringLiteral(", ")),
                                            texts.back());
}

// Labels count from 1, while the scores in termFinals are read from index 0: "1T" heads entry 0.
QStringList termLabels(int count) {
    QStringList labels;
    for (int i = 1; i <= count; ++i)
        labels << QString::number(i) + QStringLiteral("T");
    return labels;
}

// Judges the rounded score, the one a reader sees: 4.97 rounds to 5.0 and passes, 4.94 to 4.9 and
// fails. A missing score is not a failing one.
bool failingScore(std::optional<double> score) {
    return score && roundToOneDecimal(*score) < 5;
}

// A cell: the child padded 4 points across and 4.5 down.
PdfNodePtr paddedCell(PdfNodePtr child) {
    return pdfPadding(std::move(child), PdfInsets::symmetric(4, 4.5));
}

// The padding of 4 across equals that of paddedCell, so a heading lines up with the cells below
// it.
PdfNodePtr columnHeader(const ReportPdfKit& kit, const QString& text, bool right = false) {
    return pdfPadding(
        kit.text(text, {.size = 8.5, .bold = true, .align = right ? PdfAlign::end : PdfAlign::start}),
        PdfInsets::all(4));
}

// A blank subject is left out before joining, so the line never starts with a stray separator.
PdfNodePtr groupLine(const Ctx& c) {
    QStringList sub;
    if (!c.report.subject.trimmed().isEmpty())
        sub << c.report.subject.trimmed();
    sub << c.l10n.studentsCount(c.summary.studentCount);
    return pdfColumn({c.kit.text(c.l10n.handoverPdfGroupLine(c.report.groupName, c.report.schoolYear()),
                                 {.size = 18, .bold = true}),
                      pdfGap(3), c.kit.text(sub.join(QStringLiteral(" · ")), {.size = 10, .color = muted})});
}

PdfNodePtr privacyNotice(const Ctx& c) {
    const PdfNodePtr text = c.kit.rich(
        {c.kit.span(QStringLiteral("Document intern del centre: "), {.size = 9, .bold = true}),
         c.kit.span(QStringLiteral("conté dades personals de l'alumnat. No el comparteixis fora del centre."),
                    {.size = 9})});
    return pdfBox(text, PdfBoxStyle{.padding = PdfInsets::symmetric(8, 5),
                                    .fill = headerFill,
                                    .leftBar = 3,
                                    .leftBarColor = ink});
}

// A blank note gives a placeholder, so the section never stands empty under its title. Otherwise
// each line break of the note starts a paragraph of its own, which keeps the writer's line
// structure.
PdfNodePtr groupNote(const Ctx& c) {
    const QString note = c.report.groupNote.trimmed();
    if (note.isEmpty())
        return c.kit.text(QStringLiteral("No s'hi ha escrit res."),
                          {.size = 10, .italic = true, .color = muted});
    std::vector<PdfNodePtr> lines;
    for (const QString& line : note.split(QLatin1Char('\n'))) {
        lines.push_back(c.kit.paragraph(line, {.size = 10}));
        lines.push_back(pdfGap(4));
    }
    return pdfColumn(std::move(lines));
}

// The fixed heights, 26 for the value and 74 for the tile, keep the values and sub lines of
// neighbouring tiles level even though their font sizes and texts differ.
PdfNodePtr tile(const Ctx& c, const QString& title, QList<PdfSpan> value, const QString& subLine) {
    PdfTextOptions fit;
    // A wide value, such as the two point totals, shrinks to the tile's width instead of wrapping
    // out of its fixed height.
    fit.shrinkToFit = true;
    const PdfNodePtr valueArea = pdfBox(pdfRichText(std::move(value), fit), PdfBoxStyle{.height = 26});
    return pdfBox(
        pdfColumn({c.kit.text(title.toUpper(), {.size = 7.5, .bold = true, .color = muted}), pdfGap(4),
                   valueArea, pdfGap(2), c.kit.text(subLine, {.size = 8, .color = muted})}),
        PdfBoxStyle{.padding = PdfInsets::symmetric(8, 6),
                    .border = PdfStroke{0.7, rule},
                    .radius = 4,
                    .height = 74});
}

PdfNodePtr summaryTiles(const Ctx& c) {
    const HandoverSummary& s = c.summary;
    const ReportPdfKit& kit = c.kit;
    // "Tots" may be claimed only when there are students and all have a final score. With 25
    // students, none failing and 2 ungraded, the line says just that nobody is below 5.
    QString failingLine;
    if (s.failing >= 1)
        failingLine = c.l10n.handoverPdfFailing(s.failing);
    else if (s.ungraded > 0 || s.studentCount == 0)
        failingLine = QStringLiteral("Cap amb la nota final\nper sota de 5");
    else
        failingLine = QStringLiteral("Tots amb la nota final\naprovada");
    const PdfNodePtr students =
        tile(c, QStringLiteral("Alumnes"),
             {kit.span(QString::number(s.studentCount), {.size = 20, .bold = true})}, failingLine);

    const QColor meanInk = scoreInk(s.meanFinal);
    QList<PdfSpan> meanValue{
        kit.span(formatScore(s.meanFinal), {.size = 20, .bold = true, .color = meanInk})};
    // The level is worked out from the mean itself, so it is added only when there is one; without
    // it the tile shows the formatted missing value alone.
    if (s.meanFinal)
        meanValue << kit.span(QStringLiteral("  ") +
                                  levelCode(qualitativeLevel(c.report.scale, *s.meanFinal)),
                              {.size = 10, .bold = true, .color = meanInk});
    // Stays empty when the report has no terms; the tile keeps its height all the same.
    QString byTerm;
    if (!c.report.terms.isEmpty()) {
        QStringList scores;
        for (const auto& avg : s.termAverages)
            scores << formatScore(avg);
        byTerm = c.l10n.handoverPdfByTerm(scores.join(QStringLiteral(" · ")));
    }
    const PdfNodePtr mean = tile(c, QStringLiteral("Mitjana final del grup"), meanValue, byTerm);

    const PdfNodePtr attendance =
        tile(c, QStringLiteral("Assistència mitjana"),
             {kit.span(formatPercent(s.meanAttendance), {.size = 20, .bold = true})},
             c.l10n.handoverPdfAbsencesAndLates(c.l10n.handoverPdfAbsences(s.absences),
                                                c.l10n.handoverPdfLates(s.lates)));

    // negativePoints holds the size of the loss as a positive number, so it is negated for display
    // and subtracted for the balance: 12 and 5 show as 12 and -5, with a balance of 7.
    const PdfNodePtr points = tile(
        c, QStringLiteral("Punts del curs"),
        {kit.span(formatHandoverPoints(s.positivePoints), {.size = 20, .bold = true, .color = positive}),
         kit.span(QStringLiteral("  /  "), {.size = 12, .color = muted}),
         kit.span(formatHandoverPoints(-s.negativePoints), {.size = 20, .bold = true, .color = negative})},
        c.l10n.handoverPdfPointsSub(formatHandoverPoints(s.positivePoints - s.negativePoints)));

    // The tiles share the width left after three gaps of 8 points.
    return pdfRow({PdfRowItem::flex(students), PdfRowItem::space(8), PdfRowItem::flex(mean),
                   PdfRowItem::space(8), PdfRowItem::flex(attendance), PdfRowItem::space(8),
                   PdfRowItem::flex(points)});
}

// Draws the share of graded students at one level. The callback captures its values by copy,
// because the parameters are gone once this function returns.
PdfNodePtr levelBar(int count, int graded, const QColor& fill) {
    return pdfStretchPaint(10, [count, graded, fill](PdfCanvas& canvas, double x, double y, double w) {
        // The test keeps a group without grades from dividing by zero. Multiplying by the width
        // first keeps the sum in floating point: 5 of 20 on a width of 200 fills 50.
        if (graded > 0 && count > 0)
            canvas.fillRect(x, y, w * count / graded, 10, fill);
        // Drawn after the fill so that the outline stays on top; the invalid QColor leaves the
        // inside unfilled.
        canvas.roundedRect(x, y, w, 10, 0, QColor(), PdfStroke{0.5, rule});
    });
}

PdfNodePtr distribution(const Ctx& c) {
    const HandoverSummary& s = c.summary;
    // Ungraded students are left out of the base, so the bars compare graded students only; the
    // line at the foot of the box accounts for the rest.
    const int graded = s.studentCount - s.ungraded;
    std::vector<PdfNodePtr> rows{c.kit.text(QStringLiteral("Qualificació final").toUpper(),
                                            {.size = 7.5, .bold = true, .color = muted}),
                                 pdfGap(3)};
    // levels, levelCounts and levelPercents run in parallel by index. value() gives 0 for an entry
    // missing from the last two instead of reading past the end.
    for (qsizetype i = 0; i < s.levels.size(); ++i) {
        const QualitativeLevel level = s.levels[i];
        const double minScore = levelMinScore(level);
        const int count = s.levelCounts.value(i);
        // With nobody graded a percentage has no meaning, so the missing-value sign replaces it.
        // The no-break space keeps the number and "%" on one line.
        const QString percent =
            graded == 0 ? kMissingValue
                        : QString::number(s.levelPercents.value(i)) + kNoBreakSpace + QStringLiteral("%");
        rows.push_back(pdfPadding(
            pdfRow({PdfRowItem::fixed(c.kit.text(levelCode(level),
                                                 {.size = 9.5, .bold = true, .color = scoreInk(minScore)}),
                                      24),
                    PdfRowItem::fixed(c.kit.text(levelLabel(level), {.size = 9.5, .color = muted}), 132),
                    PdfRowItem::flex(levelBar(count, graded, scoreBand(minScore))),
                    PdfRowItem::fixed(c.kit.text(c.l10n.handoverPdfLevelCount(count, percent),
                                                 {.size = 9.5, .bold = true, .align = PdfAlign::end}),
                                      96)},
                   PdfVAlign::center),
            PdfInsets{0, 2.5, 0, 2.5}));
    }
    if (s.ungraded > 0) {
        rows.push_back(pdfGap(3));
        rows.push_back(c.kit.text(c.l10n.handoverPdfUngraded(s.ungraded), {.size = 8, .color = muted}));
    }
    return pdfBox(
        pdfColumn(std::move(rows)),
        PdfBoxStyle{.padding = PdfInsets::symmetric(8, 6), .border = PdfStroke{0.7, rule}, .radius = 4});
}

// Explains the table's columns, so it has to change with studentsTable and its cell functions. The
// sentence on terms is left out when the table has no term columns.
PdfNodePtr legend(const Ctx& c) {
    const ReportTextStyle plain{.size = 8.5, .color = muted};
    const ReportTextStyle bold{.size = 8.5, .bold = true, .color = muted};
    QList<PdfSpan> spans{c.kit.span(QStringLiteral("Ordenats per cognom. Notes sobre 10. "), plain)};
    if (!c.report.terms.isEmpty()) {
        spans << c.kit.span(
                     c.l10n.handoverPdfLegendTerms(listOf(termLabels(int(c.report.terms.size())), c.l10n)),
                     bold)
              << c.kit.span(QStringLiteral("nota de cada trimestre. "), plain);
    }
    spans << c.kit.span(QStringLiteral("Final: "), bold)
          << c.kit.span(QStringLiteral("nota del curs, amb la qualificació. "), plain)
          << c.kit.span(QStringLiteral("On li ha costat més: "), bold)
          << c.kit.span(QStringLiteral("les dues competències amb la nota més baixa, si són per sota de 5."),
                        plain);
    return c.kit.rich(spans);
}

// The comma belongs to the last name, so a student without one shows the first name alone.
PdfNodePtr nameCell(const Ctx& c, const HandoverStudent& s) {
    QList<PdfSpan> spans;
    const QString last = s.lastName.trimmed();
    if (!last.isEmpty())
        spans << c.kit.span(last + QStringLiteral(", "), {.size = 9, .bold = true});
    spans << c.kit.span(s.firstName.trimmed(), {.size = 9});
    return paddedCell(c.kit.rich(spans));
}

// Missing scores are muted and failing ones bold in the negative colour. failingScore decides on
// the rounded value, so a score printed as 5.0 is never marked.
PdfNodePtr termCell(const Ctx& c, std::optional<double> score) {
    ReportTextStyle style{.size = 9, .color = ink, .align = PdfAlign::end};
    if (!score)
        style.color = muted;
    else if (failingScore(score)) {
        style.bold = true;
        style.color = negative;
    }
    return paddedCell(c.kit.text(formatScore(score), style));
}

PdfNodePtr finalCell(const Ctx& c, std::optional<double> score) {
    // Returns early because the level below needs a real score.
    if (!score)
        return paddedCell(
            c.kit.text(QStringLiteral("Sense nota"), {.size = 8, .color = muted, .align = PdfAlign::end}));
    const QColor color = scoreInk(score);
    return paddedCell(
        c.kit.rich({c.kit.span(formatScore(score), {.size = 9.5, .bold = true, .color = color}),
                    c.kit.span(QStringLiteral(" ") + levelCode(qualitativeLevel(c.report.scale, *score)),
                               {.size = 8, .bold = true, .color = color})},
                   PdfAlign::end));
}

// A side with zero points is muted, so colour appears only where points were given or taken. The
// loss is negated for display, as in the summary tile.
PdfNodePtr pointsCell(const Ctx& c, const HandoverStudent& s) {
    return paddedCell(c.kit.rich({c.kit.span(formatHandoverPoints(s.positivePoints),
                                             {.size = 9, .color = s.positivePoints == 0 ? muted : positive}),
                                  c.kit.span(QStringLiteral(" / "), {.size = 9, .color = muted}),
                                  c.kit.span(formatHandoverPoints(-s.negativePoints),
                                             {.size = 9, .color = s.negativePoints == 0 ? muted : negative})},
                                 PdfAlign::end));
}

PdfNodePtr weakCell(const Ctx& c, const HandoverStudent& s) {
    std::vector<PdfNodePtr> lines;
    // Takes the first two entries in the order given, without sorting or checking the scores; the
    // legend's promise of the two lowest, below 5, rests on how weakPoints was filled. No entries
    // leave an empty cell, which still holds its place in the row.
    for (qsizetype i = 0; i < s.weakPoints.size() && i < 2; ++i) {
        const HandoverWeakPoint& w = s.weakPoints[i];
        if (i > 0)
            lines.push_back(pdfGap(2));
        QList<PdfSpan> spans{c.kit.span(w.code + QStringLiteral(" "), {.size = 9, .bold = true})};
        if (!w.label.isEmpty())
            spans << c.kit.span(w.label + QStringLiteral(" "), {.size = 9});
        spans << c.kit.span(QStringLiteral("(") + formatScore(w.average) + QStringLiteral(")"),
                            {.size = 9, .bold = true, .color = scoreInk(w.average)});
        lines.push_back(c.kit.rich(spans));
    }
    return paddedCell(pdfColumn(std::move(lines)));
}

// Widths, header and every row must list the same columns in the same order: name, one per term,
// then final, absences, points, weak points and note. Three terms make nine columns. Rows keep the
// order of report.students, so the list must already be sorted by last name as the legend says.
PdfNodePtr studentsTable(const Ctx& c) {
    const int terms = int(c.report.terms.size());
    std::vector<PdfColumnWidth> widths{PdfColumnWidth::share(2.3)};
    std::vector<PdfNodePtr> header{columnHeader(c.kit, c.l10n.handoverPdfStudent())};
    for (const QString& label : termLabels(terms)) {
        widths.push_back(PdfColumnWidth::fixed(26));
        header.push_back(columnHeader(c.kit, label, true));
    }
    // With three terms the fixed columns take 3 × 26 + 40 + 44 + 46 = 208 points; name, weak
    // points and note split the rest as 2.3, 2.3 and 2.6. Each further term takes 26 points from
    // those three.
    widths.insert(widths.end(),
                  {PdfColumnWidth::fixed(40), PdfColumnWidth::fixed(44), PdfColumnWidth::fixed(46),
                   PdfColumnWidth::share(2.3), PdfColumnWidth::share(2.6)});
    header.insert(header.end(), {columnHeader(c.kit, c.l10n.handoverPdfFinal(), true),
                                 columnHeader(c.kit, c.l10n.handoverPdfAbsencesHeader(), true),
                                 columnHeader(c.kit, c.l10n.handoverPdfPointsHeader(), true),
                                 columnHeader(c.kit, c.l10n.handoverPdfWeakHeader()),
                                 columnHeader(c.kit, c.l10n.handoverPdfNoteHeader())});
    std::vector<std::vector<PdfNodePtr>> rows;
    for (const HandoverStudent& s : c.report.students) {
        std::vector<PdfNodePtr> row{nameCell(c, s)};
        // Counts the report's terms, not the student's own entries; value() supplies a default for
        // a missing one, so the row never comes out short.
        for (int t = 0; t < terms; ++t)
            row.push_back(termCell(c, s.termFinals.value(t)));
        row.push_back(finalCell(c, s.finalScore));
        // Absences come first and lates in brackets: 3 absences and 1 late give "3 (1)".
        row.push_back(paddedCell(c.kit.text(QString::number(s.absences) + QStringLiteral(" (") +
                                                QString::number(s.lates) + QStringLiteral(")"),
                                            {.size = 9, .align = PdfAlign::end})));
        row.push_back(pointsCell(c, s));
        row.push_back(weakCell(c, s));
        row.push_back(paddedCell(c.kit.text(handoverNoteCell(s.note), {.size = 9})));
        rows.push_back(std::move(row));
    }
    return pdfTable(std::move(widths), std::move(header), std::move(rows),
                    PdfTableStyle{headerFill, PdfStroke{0.5, rule}});
}

// Sets the reading order and the gaps between sections. The numbers in the section titles are
// typed by hand, so moving or adding a section means renumbering them.
PdfNodePtr content(const Ctx& c) {
    const QString teacher =
        c.report.teacherName.isEmpty() ? QString() : c.l10n.reportsPdfTeacher(c.report.teacherName);
    return pdfColumn({
        c.kit.topHeader(c.report.schoolName, teacher, kTitle,
                        c.l10n.reportsPdfGenerated(formatDayShort(c.report.generatedDay))),
        pdfGap(12),
        groupLine(c),
        pdfGap(10),
        privacyNotice(c),
        pdfGap(16),
        c.kit.sectionTitle(QStringLiteral("1. Com és el grup")),
        groupNote(c),
        pdfGap(14),
        c.kit.sectionTitle(QStringLiteral("2. Resum")),
        summaryTiles(c),
        pdfGap(8),
        distribution(c),
        pdfGap(16),
        c.kit.sectionTitle(QStringLiteral("3. Alumnes")),
        pdfKeepWithNext(legend(c)),
        pdfGap(5),
        studentsTable(c),
    });
}

} // namespace

QString handoverNoteCell(const QString& note) {
    if (note.size() <= kNoteLimit)
        return note;
    // One unit is kept back for the ellipsis: a note of 401 units is cut to 399 at most, so the
    // result never exceeds 400.
    qsizetype cut = kNoteLimit - 1;
    // Never end between the two halves of a surrogate pair.
    if (note[cut - 1].isHighSurrogate())
        --cut;
    // Drops white space before the cut, so the ellipsis follows the last visible character.
    qsizetype end = cut;
    while (end > 0 && note[end - 1].isSpace())
        --end;
    return note.left(end) + QStringLiteral("\u2026");
}

QByteArray writeHandoverPdf(const HandoverReportData& report, const AppLocalizations& l10n) {
    // The fonts are chosen from the report's own texts, so this comes before the writer is opened
    // and before the kit, which takes its glyph test from them.
    PdfFonts fonts = pdfFontsFor(handoverTexts(report));
    const std::unique_ptr<PdfDocumentWriter> writer = openDocumentWriter(fonts);
    PdfDocumentWriter& doc = *writer;
    const ReportPdfKit kit(fonts.glyphTest);
    const HandoverSummary summary = summarizeHandover(report);
    doc.setTitle(kTitle + QStringLiteral(" · ") + report.groupName + QStringLiteral(" · ") +
                 report.schoolYear());
    if (!report.teacherName.isEmpty())
        doc.setAuthor(report.teacherName);
    // Blank parts, such as a missing subject, are skipped so that no two separators meet.
    QStringList headerParts;
    for (const QString& part :
         {kTitle, report.groupName, report.subject, l10n.handoverPdfCourse(report.schoolYear())})
        if (!part.trimmed().isEmpty())
            headerParts << part;
    const QString headerLine = headerParts.join(QStringLiteral(" · "));
    const Ctx ctx{kit, report, summary, l10n};
    doc.addFlow(
        kReportPageTheme, content(ctx),
        [&kit, headerLine](const PdfPageInfo& page) -> PdfNodePtr {
            // The first page already carries the large header built in content. The callback
            // refers to the local kit, which stays alive until finish() has returned.
            return page.pageIndex == 0 ? nullptr : kit.runningHeader(headerLine, 8.5);
        },
        [&kit, &l10n](const PdfPageInfo& page) -> PdfNodePtr {
            // pageIndex counts from 0, so the first of three pages is passed as 1 and 3.
            return kit.footer(l10n.handoverPdfFooter(kAppName, page.pageIndex + 1, page.pageCount), 8);
        });
    return doc.finish();
}

QFuture<QByteArray> buildHandoverPdf(const HandoverReportData& report, const AppLocalizations& catalogue) {
    // The report is copied into the task, but the catalogue is passed by address: it must stay
    // alive and unchanged until the future has finished.
    const AppLocalizations* l10n = &catalogue;
    return QtConcurrent::run([report, l10n] { return writeHandoverPdf(report, *l10n); });
}

// The cleaning runs over the whole name, since group names may hold reserved characters: "1/A"
// becomes "1-A". The extension has none, so it passes through intact.
QString handoverFileNameFor(const QString& groupName, int schoolYear, const AppLocalizations& catalogue) {
    return safeFileName(catalogue.handoverFileName(groupName, courseLabel(schoolYear)) +
                        QStringLiteral(".pdf"));
}

} // namespace brevalo
