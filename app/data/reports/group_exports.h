#pragma once

#include "data/repositories/term_results.h"
#include "formats/export/group_workbook.h"
#include "l10n/app_localizations.h"

#include <QByteArray>
#include <QString>

namespace brevalo {

// The grades table of the term as CSV: byte-order mark, ";" between fields, CR LF after every line.
QByteArray buildGroupCsv(const GroupTermResults& results, const AppLocalizations& l10n);
// The two-sheet workbook ("Notes", "Assistència"). Throws AppError when it cannot be encoded.
QByteArray buildGroupExcel(const GroupTermResults& results, const AppLocalizations& l10n);
// What that workbook holds, before it is encoded.
GroupWorkbook groupExcelBook(const GroupTermResults& results, const AppLocalizations& l10n);

// "1r trimestre 2024-25"
QString termFileLabel(const Term& term);

inline const QString kCsvMimeType = QStringLiteral("text/csv");
inline const QString kXlsxMimeType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

} // namespace brevalo
