#pragma once

#include "formats/export/export_table.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace brevalo {

// Where the grades table's columns come from, so that the workbook can colour them by block.
struct GradesLayout {
    QList<int> activityBlocks; // block position of each activity column, left to right
    int blockCount = 0;        // block columns after the activity columns
};

// Everything one group-and-term workbook shows: the sheets "Notes" and "Assistència".
struct GroupWorkbook {
    QString gradesTitle;
    QString attendanceTitle;
    QString blockScoresLabel; // heads the block columns ("Nota de cada bloc")
    ExportTable grades;       // three header rows
    GradesLayout layout;
    ExportTable attendance; // one header row
};

// The workbook's bytes. Throws AppError "No s'ha pogut crear el fitxer d'Excel" when the writer
// cannot encode it. The writer only writes files, so a temporary file is used and removed.
QByteArray encodeGroupWorkbook(const GroupWorkbook& workbook);

// ARGB colours of the workbook.
namespace sheet_colors {
inline constexpr uint32_t ink = 0xFF1C1D22;
inline constexpr uint32_t muted = 0xFF6B6F7A;
inline constexpr uint32_t white = 0xFFFFFFFF;
inline constexpr uint32_t border = 0xFFD9DCE3;
inline constexpr uint32_t headerFill = 0xFFE8EDFC;
inline constexpr uint32_t greyFill = 0xFFF1F3F6;
inline constexpr uint32_t bandFill = 0xFFF7F8FA;
} // namespace sheet_colors

// The block palette entry of a block position (modulo 8). Named apart from the grid's QColor
// palette: every floor is linked into one program.
uint32_t workbookBlockColor(int position);
// Each channel moved toward white by the fraction, alpha FF.
uint32_t tintColor(uint32_t argb, double fraction);
// Eight upper-case hex digits, alpha forced to FF.
QString colorHex(uint32_t argb);

} // namespace brevalo
