#pragma once

#include "formats/class_list/import_result.h"

#include <QList>
#include <QSet>
#include <QString>

namespace brevalo {

class AppLocalizations;

// One student of the import preview, as the teacher has corrected it.
struct ImportRow {
    QString firstName;
    QString lastName;
    bool selected = true;
    bool inGroup = false;

    // "Last, First", or the first name alone when the last names are blank.
    QString label() const;
    // A row that moves into or out of the group's names gets the tick that fits; one that does not
    // keeps the teacher's tick.
    void recheck(const QSet<QString>& keys);
};

// One ticked row per student not yet in the group (`keys`), in the parser's order.
QList<ImportRow> previewRows(const QList<ParsedStudent>& students, const QSet<QString>& keys);

// Swaps first name and last names of every row that has last names, then rechecks each row.
void swapRowNames(QList<ImportRow>& rows, const QSet<QString>& keys);

// The ticked rows with a first name, leaving out any that repeats the name of an earlier one.
QList<ParsedStudent> rowsToImport(const QList<ImportRow>& rows);

// Trimmed, with every run of white space made one space.
QString tidyTypedName(const QString& text);

// The one-line description of where a list came from and how its names stood.
QString describeImport(const ImportResult& result, const AppLocalizations& l10n);

} // namespace brevalo
