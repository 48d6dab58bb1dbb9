/*
 * Flattens term results into two tables of optional cells, one for grades and one for attendance.
 * Both put the heading rows first and then a row per student in the order of the results, leaving
 * out students without term data. Headings and values are appended by separate loops over the same
 * lists, so a column added, moved or made conditional in one must change in the other.
 * exportActivities sets the order of the activity columns for both the grades table and
 * gradesLayout, which keeps the layout aligned with the table.
 */
#include "data/reports/export_tables.h"

#include "base/format.h"
#include "domain/qualitative_level.h"

#include <QHash>

namespace brevalo {

namespace {

std::optional<ExportCell> roundedCell(std::optional<double> value) {
    return value ? numberCell(roundToOneDecimal(*value)) : std::nullopt;
}

} // namespace

// Orders activities by block, keeping their own order inside each; one whose categoryId matches no
// block is left out. With blocks 7 and 3 and activities A(3), B(7), C(3), the result is B, A, C.
QList<Activity> exportActivities(const GroupTermResults& results) {
    QList<Activity> out;
    for (const GradeCategory& block : results.categories)
        for (const Activity& activity : results.activities)
            if (activity.categoryId == block.id)
                out.append(activity);
    return out;
}

GradesLayout gradesLayout(const GroupTermResults& results) {
    QHash<qint64, int> position;
    for (int i = 0; i < results.categories.size(); ++i)
        position.insert(results.categories[i].id, i);
    // Stores block positions rather than ids: in blocks 7 and 3, activities of 7, 3 and 3 give 0,
    // 1, 1. The lookup cannot miss, since exportActivities returns only activities of a known
    // block. Blocks without activities still count in blockCount.
    GradesLayout layout;
    for (const Activity& activity : exportActivities(results))
        layout.activityBlocks.append(position.value(activity.categoryId));
    layout.blockCount = int(results.categories.size());
    return layout;
}

// The status wins over the value, so a score stored for a work not submitted or exempt is not
// shown.
std::optional<ExportCell> activityCell(const AppLocalizations& /*l10n*/, std::optional<double> value,
                                       std::optional<GradeStatus> status, ActivityType type) {
    if (status == GradeStatus::notSubmitted)
        return textCell(QStringLiteral("NP"));
    if (status == GradeStatus::exempt)
        return textCell(QStringLiteral("Ex"));
    if (!value)
        return std::nullopt;
    // Rubric scores are rounded to hundredths, 7.4567 to 7.46; other scores go out as stored.
    if (type == ActivityType::rubric)
        return numberCell(roundHalfAwayFromZero(*value * 100) / 100);
    return numberCell(*value);
}

ExportTable gradesTable(const GroupTermResults& results, const AppLocalizations& l10n) {
    const QList<Activity> activities = exportActivities(results);
    // The pointers refer to elements of results.categories, which stays unchanged while the table
    // is built.
    QHash<qint64, const GradeCategory*> blocks;
    for (const GradeCategory& block : results.categories)
        blocks.insert(block.id, &block);

    // The empty second cell stands over the first-name column, so activities start at the third
    // cell in all three heading rows.
    ExportRow blockRow{textCell(l10n.reportsRowBlock()), std::nullopt};
    ExportRow weightRow{textCell(l10n.reportsRowWeight()), std::nullopt};
    ExportRow titleRow{textCell(l10n.reportsColLastName()), textCell(l10n.reportsColFirstName())};
    for (const Activity& activity : activities) {
        const GradeCategory* block = blocks.value(activity.categoryId);
        blockRow << textCell(block ? block->name : QString());
        weightRow << numberCell(activity.weight);
        // A rubric is shown out of 10 whatever its maxScore says.
        const double max = activity.type == ActivityType::rubric ? 10.0 : activity.maxScore;
        titleRow << textCell(activity.name + QStringLiteral(" (/") + formatNumber(max) + QLatin1Char(')'));
    }
    for (const GradeCategory& block : results.categories) {
        blockRow << textCell(block.name);
        weightRow << numberCell(block.weight);
        titleRow << textCell(block.name + QStringLiteral(" (") + formatWeight(block.weight) +
                             QLatin1Char(')'));
    }
    // The final score and level have no block or weight; the empty cells keep the heading rows
    // equally wide. Five activities in two blocks make 2 + 5 + 2 + 2 = 11 cells.
    blockRow << std::nullopt << std::nullopt;
    weightRow << std::nullopt << std::nullopt;
    titleRow << textCell(l10n.reportsColFinal()) << textCell(l10n.reportsPdfLevel());

    ExportTable table{{blockRow, weightRow, titleRow}, 3};
    const GradeScale scale = results.scale();
    for (const Student& student : results.students) {
        const StudentTermData* data = results.byStudent.find(student.id);
        if (!data)
            continue;
        ExportRow row{textCell(student.lastName), textCell(student.firstName)};
        for (const Activity& activity : activities) {
            // A rubric takes its score from rubricResults and only its status from the grade, so
            // it can have a value with no grade at all.
            const std::optional<Grade> grade = results.grade(activity.id, student.id);
            std::optional<double> value;
            if (activity.type == ActivityType::rubric) {
                if (const RubricResult* rubric = data->rubricResults.find(activity.id))
                    value = rubric->score;
            } else if (grade) {
                value = grade->score;
            }
            row << activityCell(l10n, value, grade ? std::optional(grade->status) : std::nullopt,
                                activity.type);
        }
        // A block without a result still adds an empty cell, or the final score would slide into
        // its column.
        for (const GradeCategory& block : results.categories) {
            const CategoryResult* result = data->result.category(int(block.id));
            row << roundedCell(result ? result->score : std::nullopt);
        }
        const auto final = data->finalScore();
        row << roundedCell(final);
        // The level comes from the unrounded final score, not from the rounded number beside it.
        row << (final ? textCell(levelCode(qualitativeLevel(scale, *final))) : std::nullopt);
        table.rows << row;
    }
    return table;
}

ExportTable attendanceTable(const GroupTermResults& results, const AppLocalizations& l10n) {
    // One student counted by sessions is enough to add the two extra columns for everyone, so this
    // is settled before the header is built.
    bool twoLists = false;
    for (const StudentTermData& data : results.byStudent.values())
        twoLists = twoLists || data.attendance.usesSessions;

    ExportRow header{textCell(l10n.reportsColLastName()), textCell(l10n.reportsColFirstName()),
                     textCell(QStringLiteral("Presències")), textCell(QStringLiteral("Faltes"))};
    if (twoLists)
        header << textCell(QStringLiteral("Faltes de tot el dia"))
               << textCell(QStringLiteral("Faltes de mig dia"));
    header << textCell(QStringLiteral("Faltes justificades")) << textCell(QStringLiteral("Retards"))
           << textCell(QStringLiteral("Retards justificats")) << textCell(QStringLiteral("Sessions"))
           << textCell(QStringLiteral("% assistència"));

    ExportTable table{{header}, 1};
    for (const Student& student : results.students) {
        const StudentTermData* data = results.byStudent.find(student.id);
        if (!data)
            continue;
        const AttendanceSummary& a = data->attendance;
        ExportRow row{textCell(student.lastName), textCell(student.firstName), numberCell(a.present),
                      numberCell(a.absentDays)};
        // Whole days are what remains after the half days: 5 absent days with 2 half days give 3
        // and 2.
        if (twoLists)
            row << numberCell(a.absentDays - a.halfDays) << numberCell(a.halfDays);
        // The session total adds absentMarks, not absentDays, and leaves the justified figures out
        // of the sum: 20 present, 3 marks and 2 late make 25.
        row << numberCell(a.justifiedAbsentDays) << numberCell(a.late) << numberCell(a.justifiedLate)
            << numberCell(a.present + a.absentMarks + a.late);
        const auto rate = a.attendanceRate();
        // A student without a rate gets an empty cell, not 0.
        row << (rate ? numberCell(roundPercent(*rate)) : std::nullopt);
        table.rows << row;
    }
    return table;
}

} // namespace brevalo
