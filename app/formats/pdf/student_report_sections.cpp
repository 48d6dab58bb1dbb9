/*
 * Composes the content of one student's report as a column of layout nodes, from the header and
 * grade box down to the teacher's comment. Small helpers make cells, notes and titled boxes in a
 * common style, and the section builders put them together from the report's data. Sections
 * without data are left out or replaced by a short note, depending on the section. Text goes
 * through the kit, so it is converted for the document's fonts; pieces that are painted directly
 * or handed to the chart are converted here by hand.
 */
#include "formats/pdf/student_report_sections.h"

#include "base/format.h"
#include "base/text.h"
#include "domain/day_format.h"
#include "domain/report/report_labels.h"
#include "formats/pdf/pdf_chart.h"
#include "formats/pdf/student_report_pdf.h"
#include "formats/student_photo.h"
#include "l10n/app_localizations.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

namespace brevalo {

namespace {

using namespace pdfColor;

// The side of the photo or circle, and also the width of its column in studentRow.
constexpr double kAvatar = 62;

QColor scoreColor(std::optional<double> score) {
    return scoreLightInk(score);
}

// A table cell: size 9, padded 5 points across and 3.5 points down.
PdfNodePtr cell(const ReportPdfKit& kit, const QString& text, ReportTextStyle style = {}) {
    // Overrides the size in the given style; weight, colour and alignment are the caller's to
    // choose.
    style.size = 9;
    return pdfPadding(kit.text(text, style), PdfInsets::symmetric(5, 3.5));
}

PdfNodePtr rightCell(const ReportPdfKit& kit, const QString& text, ReportTextStyle style = {}) {
    // Replaces any alignment in the given style.
    style.align = PdfAlign::end;
    return cell(kit, text, style);
}

PdfNodePtr headerCell(const ReportPdfKit& kit, const QString& text, bool right = false) {
    return cell(kit, text, {.bold = true, .align = right ? PdfAlign::end : PdfAlign::start});
}

PdfTableStyle tableStyle() {
    return PdfTableStyle{headerFill, PdfStroke{0.5, rule}};
}

PdfNodePtr note(const ReportPdfKit& kit, const QString& text) {
    return kit.text(text, {.size = 9, .italic = true, .color = muted});
}

// Gives nothing for missing, empty, oversized or unreadable data, so a bad photo leads to the
// initials and not to an error.
std::optional<QImage> decodePhoto(const std::optional<QByteArray>& bytes) {
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the photo; without it, pictures taken with a turned camera
    // would lie on their side.
    reader.setAutoTransform(true);
    // The toolkit's bound is process-wide: this photo's own is checked here instead.
    if (!fitsDecodeLimit(reader.size(), 64))
        return std::nullopt;
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

// The initials also appear when the report is written again without photos, since the photo is
// then unset.
PdfNodePtr avatar(const ReportPdfKit& kit, const StudentReportData& r) {
    if (const auto photo = decodePhoto(r.photo))
        return pdfImage(*photo, kAvatar, kAvatar, true);
    // Converted here because drawText gets the letters directly, without passing through a kit
    // label.
    const QString letters = kit.pdf(initials(r.firstName, r.lastName));
    const PdfTextStyle style{20, true, false, accent};
    const QColor fill = tint(accent, 0.15);
    return pdfPaint(kAvatar, kAvatar, [letters, style, fill](PdfCanvas& c, double x, double y) {
        c.fillCircle(x + kAvatar / 2, y + kAvatar / 2, kAvatar / 2, fill);
        const double w = c.textWidth(letters, style);
        // Centres a line of 20 × 1.2 = 24 points in the 62: its top lies 19 points down, and the
        // baseline offset is added to that. Both uses of 1.2 must agree, or the letters sit off
        // centre.
        const double baseline = y + (kAvatar - style.size * 1.2) / 2 + c.baselineOffset(style, 1.2);
        // Centred by measured width: letters 30 points wide start 16 points from the left.
        c.drawText(x + (kAvatar - w) / 2, baseline, letters, style);
    });
}

// The score's colour is used for the number, the level, the border and, as a light tint, the
// background. A missing score takes its colour from the same function.
PdfNodePtr gradeBox(const ReportPdfKit& kit, const StudentReportData& r) {
    const QColor color = scoreColor(r.finalScore);
    std::vector<PdfNodePtr> lines{
        kit.text(QStringLiteral("Nota del trimestre").toUpper(),
                 {.size = 7.5, .bold = true, .color = muted, .align = PdfAlign::center}),
        pdfGap(2),
        kit.text(formatScore(r.finalScore),
                 {.size = 28, .bold = true, .color = color, .align = PdfAlign::center}),
    };
    if (!r.finalScore) {
        lines.push_back(
            kit.text(QStringLiteral("Sense nota"), {.size = 9, .color = muted, .align = PdfAlign::center}));
    } else {
        // The score is read only in this branch, where it is known to exist; the level also
        // depends on the report's scale.
        const QualitativeLevel level = qualitativeLevel(r.scale, *r.finalScore);
        lines.push_back(
            kit.text(levelLabel(level) + QStringLiteral(" (") + levelCode(level) + QStringLiteral(")"),
                     {.size = 9, .bold = true, .color = color, .align = PdfAlign::center}));
    }
    // Independent of the branch above, so the remark can stand under a score as well as under
    // "Sense nota".
    if (r.isPartial) {
        lines.push_back(pdfGap(3));
        lines.push_back(
            kit.text(QStringLiteral("Nota parcial: encara falta la nota d'algun bloc de la fórmula."),
                     {.size = 7, .italic = true, .color = muted, .align = PdfAlign::center}));
    }
    // The width equals that of the fixed column in studentRow; change the two together.
    return pdfBox(pdfColumn(std::move(lines), PdfAlign::center),
                  PdfBoxStyle{.padding = PdfInsets::symmetric(10, 8),
                              .fill = tint(color, 0.1),
                              .border = PdfStroke{1.2, color},
                              .radius = 6,
                              .width = 150});
}

PdfNodePtr studentRow(const ReportPdfKit& kit, const StudentReportData& r, const AppLocalizations& l10n) {
    const QString subject = r.groupSubject.trimmed();
    // The separator is added only with a subject, so a blank one leaves no dangling dot.
    const QString group = subject.isEmpty() ? r.groupName : r.groupName + QStringLiteral(" · ") + subject;
    const PdfNodePtr identity = pdfColumn({
        kit.text(r.fullName(), {.size = 18, .bold = true}),
        pdfGap(4),
        kit.text(l10n.reportsPdfGroup(group), {.size = 10, .color = muted}),
        kit.text(l10n.reportsPdfTerm(r.termName), {.size = 10, .color = muted}),
    });
    // The fixed parts take 62 + 12 + 12 + 150 = 236 points and the names get whatever remains.
    return pdfRow({PdfRowItem::fixed(avatar(kit, r), kAvatar), PdfRowItem::space(12),
                   PdfRowItem::flex(identity), PdfRowItem::space(12),
                   PdfRowItem::fixed(gradeBox(kit, r), 150)},
                  PdfVAlign::center);
}

QString blockLabel(const ReportBlockRow& block) {
    // Daily points are marked as attitude unless the name already says so: "Punts diaris" becomes
    // "Punts diaris (actitud)". The name is folded before the search, so the search text must be
    // in folded form too.
    if (block.kind == CategoryKind::dailyPoints && !foldText(block.name).contains(QStringLiteral("actitud")))
        return block.name + QStringLiteral(" (actitud)");
    return block.name;
}

PdfNodePtr blocksTable(const ReportPdfKit& kit, const StudentReportData& r, const AppLocalizations& l10n) {
    std::vector<std::vector<PdfNodePtr>> rows;
    for (const ReportBlockRow& b : r.blocks)
        rows.push_back({cell(kit, blockLabel(b)),
                        rightCell(kit, formatNumber(b.weight) + kNoBreakSpace + QStringLiteral("%")),
                        rightCell(kit, formatScore(b.score), {.bold = true, .color = scoreColor(b.score)})});
    return pdfTable({PdfColumnWidth::share(4), PdfColumnWidth::share(1.2), PdfColumnWidth::share(1.2)},
                    {headerCell(kit, l10n.reportsRowBlock()), headerCell(kit, QStringLiteral("Pes"), true),
                     headerCell(kit, l10n.reportsPdfScore(), true)},
                    std::move(rows), tableStyle());
}

// Prints the rows it is given; studentReportContent has already filtered them with
// pdfActivityRows.
PdfNodePtr activitiesTable(const ReportPdfKit& kit, const QList<ReportActivityRow>& activities,
                           const AppLocalizations& l10n) {
    std::vector<std::vector<PdfNodePtr>> rows;
    for (const ReportActivityRow& a : activities) {
        // A row may have a score while its mark is missing. It then reads "Sense nota" beside the
        // score, not a bare dash.
        const QString label =
            a.scoreLabel == kMissingValue && a.score ? QStringLiteral("Sense nota") : a.scoreLabel;
        rows.push_back({cell(kit, formatDayShort(a.day)), cell(kit, a.blockName, {.color = muted}),
                        cell(kit, a.name), rightCell(kit, label),
                        rightCell(kit, formatScore(a.score), {.bold = true, .color = scoreColor(a.score)})});
    }
    // The date keeps 58 points and the rest is shared out over 7.6: a table 514 wide leaves 456,
    // or 60 per share, so the columns are 58, 120, 192, 78 and 66.
    return pdfTable({PdfColumnWidth::fixed(58), PdfColumnWidth::share(2), PdfColumnWidth::share(3.2),
                     PdfColumnWidth::share(1.3), PdfColumnWidth::share(1.1)},
                    {headerCell(kit, QStringLiteral("Data")), headerCell(kit, l10n.reportsRowBlock()),
                     headerCell(kit, QStringLiteral("Activitat")),
                     headerCell(kit, l10n.reportsPdfScore(), true),
                     headerCell(kit, QStringLiteral("Sobre 10"), true)},
                    std::move(rows), tableStyle());
}

PdfNodePtr keyValue(const ReportPdfKit& kit, const QString& key, const QString& value,
                    const QColor& color = ink) {
    // The value takes the width of its text and the key gets the rest, which pushes the values to
    // the right edge.
    return pdfPadding(
        pdfRow({PdfRowItem::flex(kit.text(key, {.size = 9, .color = muted})),
                PdfRowItem::content(kit.text(value, {.size = 9, .bold = true, .color = color}))},
               PdfVAlign::center),
        PdfInsets{0, 1.5, 0, 1.5});
}

PdfNodePtr box(const ReportPdfKit& kit, const QString& title, std::vector<PdfNodePtr> lines) {
    // The title and its gap go in front of the lines, so callers pass just the body.
    lines.insert(lines.begin(), {kit.text(title, {.size = 10.5, .bold = true, .color = accent}), pdfGap(4)});
    return pdfBox(pdfColumn(std::move(lines)),
                  PdfBoxStyle{.padding = PdfInsets::all(8), .border = PdfStroke{0.7, rule}, .radius = 4});
}

PdfNodePtr attendanceBox(const ReportPdfKit& kit, const StudentReportData& r, const AppLocalizations& l10n) {
    const AttendanceSummary& a = r.attendance;
    // With no marks at all the box says that no roll was taken; a column of zeros would look like
    // a recorded result.
    if (a.present + a.absentMarks + a.late == 0)
        return box(kit, QStringLiteral("Assistència"),
                   {note(kit, QStringLiteral("Aquest trimestre encara no s'ha passat llista"))});
    QString absences = QStringLiteral("0");
    // The details appear only when there are absences; otherwise the value is a plain "0". The
    // part on justified absences is then present even if its count is 0, while the split is added
    // when absenceSplitText returns one.
    if (a.absentDays > 0) {
        QStringList parts;
        if (const auto split = absenceSplitText(l10n, a))
            parts << *split;
        parts << l10n.reportsJustifiedAbsences(a.justifiedAbsentDays);
        absences = QString::number(a.absentDays) + QStringLiteral(" (") + parts.join(QStringLiteral("; ")) +
                   QStringLiteral(")");
    }
    return box(kit, QStringLiteral("Assistència"),
               {keyValue(kit, QStringLiteral("Presències"), QString::number(a.present)),
                keyValue(kit, QStringLiteral("Faltes"), absences),
                keyValue(kit, QStringLiteral("Retards"), QString::number(a.late)),
                keyValue(kit, QStringLiteral("Assistència"), formatPercent(a.attendanceRate()))});
}

PdfNodePtr pointsBox(const ReportPdfKit& kit, const StudentReportData& r) {
    // Tests both sums and not the net: 3 positive and 3 negative points give a net of 0 but still
    // have to be listed.
    if (r.positivePoints == 0 && r.negativePoints == 0)
        return box(kit, QStringLiteral("Punts de classe"),
                   {note(kit, QStringLiteral("Aquest trimestre encara no té punts"))});
    std::vector<PdfNodePtr> lines{
        keyValue(kit, QStringLiteral("Positius"), formatPoints(r.positivePoints), positive),
        keyValue(kit, QStringLiteral("Negatius"), formatPoints(-r.negativePoints), negative),
        keyValue(kit, QStringLiteral("Total"), formatPoints(r.netPoints)),
    };
    if (!r.pointRows.isEmpty()) {
        lines.push_back(pdfGap(4));
        // At most the first eight rows are printed, in the order of the report. The sums above
        // come from fields of their own, so they do not depend on this cut.
        for (const ReportPointRow& p : r.pointRows.mid(0, 8)) {
            // The total has a fixed width of 28 points, so the counts before it end at the same
            // place in each row.
            lines.push_back(pdfPadding(
                pdfRow({PdfRowItem::flex(kit.text(p.label, {.size = 8.5})),
                        PdfRowItem::content(kit.text(QString::number(p.count) + QStringLiteral("\u00D7"),
                                                     {.size = 8.5, .color = muted})),
                        PdfRowItem::fixed(kit.text(formatPoints(p.total),
                                                   {.size = 8.5, .bold = true, .align = PdfAlign::end}),
                                          28)},
                       PdfVAlign::center),
                PdfInsets{0, 1, 0, 1}));
        }
    }
    return box(kit, QStringLiteral("Punts de classe"), std::move(lines));
}

PdfNodePtr attendanceAndPoints(const ReportPdfKit& kit, const StudentReportData& r,
                               const AppLocalizations& l10n) {
    return pdfRow({PdfRowItem::flex(attendanceBox(kit, r, l10n)), PdfRowItem::space(10),
                   PdfRowItem::flex(pointsBox(kit, r))});
}

// Returns two cells, score and level, which fill the last two columns of competenciesTable. Their
// number and order must match its header.
std::vector<PdfNodePtr> scoreCells(const ReportPdfKit& kit, GradeScale scale, std::optional<double> score) {
    const QColor color = scoreColor(score);
    const QString level = score ? levelLabel(qualitativeLevel(scale, *score)) : kMissingValue;
    return {rightCell(kit, formatScore(score), {.bold = true, .color = color}),
            cell(kit, level, {.color = color})};
}

PdfNodePtr competenciesTable(const ReportPdfKit& kit, const StudentReportData& r,
                             const AppLocalizations& l10n) {
    std::vector<std::vector<PdfNodePtr>> rows;
    for (const ReportCompetencyRow& c : r.competencies) {
        const QString description = c.description.trimmed();
        const QString name = description.isEmpty() ? c.code : c.code + QStringLiteral(" · ") + description;
        // The name is bold when at least one criterion has a score, which sets assessed
        // competencies apart from the others.
        const bool anyScored = std::any_of(c.criteria.begin(), c.criteria.end(),
                                           [](const ReportCriterionRow& k) { return k.score.has_value(); });
        std::vector<PdfNodePtr> row{cell(kit, name, {.bold = anyScored})};
        for (PdfNodePtr& n : scoreCells(kit, r.scale, c.score))
            row.push_back(std::move(n));
        rows.push_back(std::move(row));
        for (const ReportCriterionRow& k : c.criteria) {
            // Criteria without a score get no row, whereas the competency itself is listed even if
            // none of its criteria has one.
            if (!k.score)
                continue;
            // The leading spaces indent the criterion under its competency.
            std::vector<PdfNodePtr> sub{
                cell(kit, QStringLiteral("      ") + k.code + QStringLiteral(" ") + k.description.trimmed())};
            for (PdfNodePtr& n : scoreCells(kit, r.scale, k.score))
                sub.push_back(std::move(n));
            rows.push_back(std::move(sub));
        }
    }
    return pdfTable({PdfColumnWidth::share(5), PdfColumnWidth::share(1.2), PdfColumnWidth::share(2.4)},
                    {headerCell(kit, l10n.reportsPdfCompetency()),
                     headerCell(kit, l10n.reportsPdfScore(), true), headerCell(kit, l10n.reportsPdfLevel())},
                    std::move(rows), tableStyle());
}

PdfNodePtr legendItem(const ReportPdfKit& kit, const QColor& color, const QString& label, double thickness,
                      bool dashed) {
    const PdfNodePtr swatch =
        pdfPaint(14, thickness, [color, thickness, dashed](PdfCanvas& c, double x, double y) {
            if (!dashed) {
                c.fillRect(x, y, 14, thickness, color);
                return;
            }
            // Three dashes of 3.5 with two gaps of 1.75 fill the 14 points exactly: 10.5 + 3.5.
            for (int i = 0; i < 3; ++i)
                c.fillRect(x + i * (3.5 + 1.75), y, 3.5, thickness, color);
        });
    // The space at the end separates this item from the next, so the legend adds none of its own.
    return pdfRow({PdfRowItem::content(swatch), PdfRowItem::space(4),
                   PdfRowItem::content(kit.text(label, {.size = 8, .color = muted})), PdfRowItem::space(14)},
                  PdfVAlign::center);
}

} // namespace

// The horizontal axis is the position in the list, not the date, so the points are evenly spaced
// however many days lie between them.
PdfNodePtr reportEvolutionChart(const ReportPdfKit& kit, const QList<EvolutionPoint>& points) {
    const int n = int(points.size());
    // Ten rounded up into n: 25 points give 34 / 10 = 3 and 10 points give 1. The lower bound
    // keeps the step at 1 for an empty list.
    const int step = std::max(1, (n + 9) / 10);
    PdfLineChart chart;
    chart.height = 135;
    chart.xMin = 0;
    // The last index; the bound keeps the axis from ending at -1 when there are no points.
    chart.xMax = std::max(0, n - 1);
    chart.yMin = 0;
    chart.yMax = 10;
    // Ticks at 0, 2, 4, 6, 8 and 10. Chart labels are converted here because they go to the chart
    // as plain strings.
    for (int v = 0; v <= 10; v += 2)
        chart.yTicks.push_back(PdfChartTick{double(v), kit.pdf(formatNumber(v))});
    for (int i : evolutionLabelPositions(n, step))
        chart.xLabels.push_back(PdfChartTick{double(i), kit.pdf(shortDayLabel(points[i].day))});
    chart.grid = PdfStroke{0.5, tint(rule, 0.6)};
    chart.labelStyle = PdfTextStyle{7, false, false, muted};
    // A level line at 5 across the whole axis, independent of the data.
    PdfChartSeries pass{{QPointF(0, 5), QPointF(std::max(0, n - 1), 5)}, PdfStroke{0.8, passLine, {3, 3}}};
    PdfChartSeries mean{{}, PdfStroke{1.2, groupMean, {5, 4}}};
    PdfChartSeries student{{}, PdfStroke{2, accent}, 2.5};
    for (int i = 0; i < n; ++i) {
        // Points without a group mean are skipped; the others keep their index as x, so they stay
        // lined up with the student's points.
        if (points[i].groupMean)
            mean.points.emplace_back(i, *points[i].groupMean);
        student.points.emplace_back(i, points[i].score);
    }
    chart.series = {pass, mean, student};
    return pdfLineChart(std::move(chart));
}

// The colours and the thicknesses 2, 1.2 and 0.8 repeat those of the chart's lines, so a change
// there has to be made here too.
PdfNodePtr reportChartLegend(const ReportPdfKit& kit) {
    return pdfRow(
        {PdfRowItem::content(legendItem(kit, accent, QStringLiteral("Alumne"), 2, false)),
         PdfRowItem::content(legendItem(kit, groupMean, QStringLiteral("Mitjana del grup"), 1.2, true)),
         PdfRowItem::content(legendItem(kit, passLine, QStringLiteral("Aprovat (5)"), 0.8, true))},
        PdfVAlign::center);
}

PdfNodePtr studentReportContent(const ReportPdfKit& kit, const StudentReportData& r,
                                const AppLocalizations& l10n) {
    // An empty string makes topHeader leave the line out; the localised text would otherwise show
    // its label without a name.
    const QString teacher = r.teacherName.isEmpty() ? QString() : l10n.reportsPdfTeacher(r.teacherName);
    std::vector<PdfNodePtr> parts{
        kit.topHeader(r.schoolName, teacher, QStringLiteral("Informe d'avaluació"),
                      l10n.reportsPdfGenerated(formatDayShort(r.generatedDay))),
        pdfGap(14),
        studentRow(kit, r, l10n),
        pdfGap(16),
    };
    // This section brings its gap along at the end, while the later optional ones put theirs in
    // front, so a skipped section leaves no double space.
    if (!r.blocks.isEmpty()) {
        parts.push_back(kit.sectionTitle(QStringLiteral("Notes per blocs")));
        parts.push_back(blocksTable(kit, r, l10n));
        parts.push_back(pdfGap(14));
    }
    // Always present, unlike the blocks: without rows to print, a note takes the table's place.
    parts.push_back(kit.sectionTitle(QStringLiteral("Activitats")));
    const QList<ReportActivityRow> activities = pdfActivityRows(r);
    if (activities.isEmpty())
        parts.push_back(
            note(kit, QStringLiteral("Encara no hi ha activitats avaluades en aquest trimestre.")));
    else
        parts.push_back(activitiesTable(kit, activities, l10n));
    parts.push_back(pdfGap(14));
    parts.push_back(attendanceAndPoints(kit, r, l10n));
    if (!r.competencies.isEmpty()) {
        parts.push_back(pdfGap(14));
        parts.push_back(kit.sectionTitle(QStringLiteral("Competències")));
        parts.push_back(competenciesTable(kit, r, l10n));
    }
    // A line needs at least two points, so a single score gives no chart.
    if (r.evolution.size() >= 2) {
        parts.push_back(pdfGap(14));
        // The title, chart and legend stay together on one page.
        parts.push_back(pdfKeepTogether(
            pdfColumn({kit.sectionTitle(QStringLiteral("Evolució de les notes")),
                       reportEvolutionChart(kit, r.evolution), pdfGap(4), reportChartLegend(kit)})));
    }
    if (!r.comment.isEmpty()) {
        parts.push_back(pdfGap(14));
        parts.push_back(kit.sectionTitle(QStringLiteral("Comentari del docent")));
        // Each line becomes a paragraph of its own, and blank lines are kept: "a", an empty line
        // and "b" give three. A carriage return at the end of a line disappears when the text is
        // converted.
        for (const QString& line : r.comment.split(QLatin1Char('\n'))) {
            parts.push_back(kit.paragraph(line, {.size = 10}));
            parts.push_back(pdfGap(4));
        }
    }
    return pdfColumn(std::move(parts));
}

} // namespace brevalo
