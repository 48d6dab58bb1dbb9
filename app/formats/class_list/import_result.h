#pragma once

#include "formats/class_list/student_names.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace brevalo {

// Where a class list came from.
enum class ImportSource { csv, xlsx, text };

// How the names stood in the list.
enum class NameLayout {
    columns,   // first name and last names in separate columns
    lastFirst, // one column, "Puig i Soler, Anna"
    firstLast, // one column, "Anna Puig i Soler"
    mixed,     // one column, both kinds found
};

// The outcome of parsing one class list. Never a failure: what was left out is counted.
struct ImportResult {
    QList<ParsedStudent> students; // input order, duplicates removed
    ImportSource source = ImportSource::text;
    std::optional<QString> delimiter; // ";", "," or TAB; none for one cell per line and workbooks
    std::optional<QString> sheetName; // only a workbook has one
    bool hasHeader = false;
    NameLayout layout = NameLayout::columns;
    int duplicates = 0;    // rows dropped because an earlier row gave the same name key
    int skipped = 0;       // rows that gave no student
    QStringList titleRows; // leading title rows left out (their first non-empty cell)
    bool splitGuessed = false;

    bool operator==(const ImportResult&) const = default;

    // The result of a workbook without any data.
    static ImportResult emptyWorkbook() {
        ImportResult r;
        r.source = ImportSource::xlsx;
        r.layout = NameLayout::firstLast;
        return r;
    }
};

} // namespace brevalo
