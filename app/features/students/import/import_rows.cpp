/*
 * Prepares parsed students for preview and reduces the rows to those that will be imported. A
 * row's tick and group mark start from a comparison of its name key with the keys passed in, and
 * the comparison is repeated when names change. The final pass drops unticked, nameless and
 * repeated rows. Separate helpers tidy typed names and describe the detected format.
 */
#include "features/students/import/import_rows.h"

#include "base/text.h"
#include "formats/class_list/student_names.h"
#include "l10n/app_localizations.h"

#include <QRegularExpression>

namespace brevalo {

QString ImportRow::label() const {
    return listName(firstName, lastName);
}

// The tick changes only when membership does. A row unticked by hand stays so when one new name is
// corrected to another, but a row that leaves the group is ticked and one that enters it is
// unticked.
void ImportRow::recheck(const QSet<QString>& keys) {
    const bool now = keys.contains(studentNameKey(firstName, lastName));
    if (now != inGroup)
        selected = !now;
    inGroup = now;
}

// Names already in the group start unticked. Repeats within the list are kept here and dropped in
// rowsToImport().
QList<ImportRow> previewRows(const QList<ParsedStudent>& students, const QSet<QString>& keys) {
    QList<ImportRow> rows;
    rows.reserve(students.size());
    for (const ParsedStudent& s : students) {
        const bool inGroup = keys.contains(studentNameKey(s.firstName, s.lastName));
        rows.append(ImportRow{s.firstName, s.lastName, !inGroup, inGroup});
    }
    return rows;
}

void swapRowNames(QList<ImportRow>& rows, const QSet<QString>& keys) {
    for (ImportRow& row : rows) {
        // Swapping in a blank last name would leave the first name empty, and rowsToImport() would
        // then drop the row.
        if (!row.lastName.trimmed().isEmpty())
            std::swap(row.firstName, row.lastName);
        row.recheck(keys);
    }
}

// Of several ticked rows with the same key the first wins, and the order is kept. Unticked rows
// are passed over before their key is noted, so they never block a later ticked one.
QList<ParsedStudent> rowsToImport(const QList<ImportRow>& rows) {
    QList<ParsedStudent> taken;
    QSet<QString> seen;
    for (const ImportRow& row : rows) {
        if (!row.selected || row.firstName.trimmed().isEmpty())
            continue;
        const QString key = studentNameKey(row.firstName, row.lastName);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        taken.append(ParsedStudent{row.firstName, row.lastName});
    }
    return taken;
}

QString tidyTypedName(const QString& text) {
    // The Unicode option lets \s match blanks such as the no-break space. "Pol", a tab, two spaces
    // and "Serra" become "Pol Serra".
    static const QRegularExpression blanks(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString tidy = text.trimmed();
    tidy.replace(blanks, QStringLiteral(" "));
    return tidy;
}

// Joins source, name layout and header into one line, such as "CSV separat per comes · «Cognoms,
// Nom» · amb títols de columna". For a spreadsheet the delimiter is not looked at.
QString describeImport(const ImportResult& result, const AppLocalizations& l10n) {
    QStringList parts;
    if (result.source == ImportSource::xlsx) {
        parts << l10n.studentsFormatXlsx(result.sheetName.value_or(QString()));
    } else if (result.delimiter == QStringLiteral(";")) {
        parts << QStringLiteral("CSV separat per punt i coma");
    } else if (result.delimiter == QStringLiteral(",")) {
        parts << QStringLiteral("CSV separat per comes");
    } else if (result.delimiter == QStringLiteral("\t")) {
        parts << QStringLiteral("columnes separades per tabulacions");
    } else {
        parts << QStringLiteral("llista d'una columna");
    }
    switch (result.layout) {
    case NameLayout::columns:
        parts << QStringLiteral("nom i cognoms en columnes");
        break;
    case NameLayout::lastFirst:
        parts << QStringLiteral("«Cognoms, Nom»");
        break;
    case NameLayout::firstLast:
        parts << QStringLiteral("«Nom Cognoms»");
        break;
    case NameLayout::mixed:
        parts << QStringLiteral("«Cognoms, Nom» i «Nom Cognoms»");
        break;
    }
    if (result.hasHeader)
        parts << QStringLiteral("amb títols de columna");
    QString line = parts.join(QStringLiteral(" · "));
    // The parts are written in lower case because some can follow others; only the first letter of
    // the finished line is raised.
    if (!line.isEmpty())
        line[0] = line[0].toUpper();
    return line;
}

} // namespace brevalo
