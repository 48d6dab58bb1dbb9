/*
 * Turns one group's term results into file bytes: the CSV holds the grades table alone, while the
 * workbook adds the attendance table, the sheet titles and the block layout of the grades columns.
 * The builders gather tables and labels and leave the byte format to an encoder.
 */
#include "data/reports/group_exports.h"

#include "data/reports/export_tables.h"
#include "data/repositories/group_courses.h"
#include "domain/school_year.h"
#include "formats/export/group_csv.h"
#include "formats/export/group_workbook.h"

namespace brevalo {

QByteArray buildGroupCsv(const GroupTermResults& results, const AppLocalizations& l10n) {
    return encodeCsvTable(gradesTable(results, l10n));
}

GroupWorkbook groupExcelBook(const GroupTermResults& results, const AppLocalizations& l10n) {
    const QString gradesSheet = QStringLiteral("Notes");
    const QString attendanceSheet = QStringLiteral("Assistència");
    GroupWorkbook book;
    book.gradesTitle = l10n.reportsExcelTitle(results.group.name, gradesSheet, results.term.name);
    book.attendanceTitle = l10n.reportsExcelTitle(results.group.name, attendanceSheet, results.term.name);
    book.blockScoresLabel = l10n.reportsExcelBlockScores();
    book.grades = gradesTable(results, l10n);
    // Made from the same results as the grades table, because its block positions have to match
    // that table's activity columns.
    book.layout = gradesLayout(results);
    book.attendance = attendanceTable(results, l10n);
    return book;
}

QByteArray buildGroupExcel(const GroupTermResults& results, const AppLocalizations& l10n) {
    return encodeGroupWorkbook(groupExcelBook(results, l10n));
}

QString termFileLabel(const Term& term) {
    return term.name + QLatin1Char(' ') + courseLabel(courseOfTerm(term));
}

} // namespace brevalo
