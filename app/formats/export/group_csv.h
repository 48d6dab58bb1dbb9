#pragma once

#include "formats/export/export_table.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace brevalo {

// A cell's text; a text that a spreadsheet would read as a formula gets an apostrophe in front.
QString csvCell(const std::optional<ExportCell>& cell);
// Fields joined with ";", quoted only when they need it; every line ends with CR LF.
QString csvEncode(const QList<QStringList>& rows);
// The byte-order mark and the UTF-8 text of the table.
QByteArray encodeCsvTable(const ExportTable& table);

} // namespace brevalo
