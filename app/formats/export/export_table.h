#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace brevalo {

// A text written unchanged.
struct TextCell {
    QString text;
    bool operator==(const TextCell&) const = default;
};

// A number; its text form has at most two decimals and a decimal comma (7,5; 8; 0,25).
struct NumberCell {
    double value = 0;
    QString toString() const;
    bool operator==(const NumberCell&) const = default;
};

using ExportCell = std::variant<TextCell, NumberCell>;
using ExportRow = QList<std::optional<ExportCell>>; // an absent cell is an empty one

// The neutral table the grade and attendance exports share: writers decide only how cells look.
struct ExportTable {
    QList<ExportRow> rows; // rows of one table have equal length
    int headerRows = 0;
    bool operator==(const ExportTable&) const = default;
};

inline std::optional<ExportCell> textCell(const QString& text) {
    return ExportCell{TextCell{text}};
}
inline std::optional<ExportCell> numberCell(double value) {
    return ExportCell{NumberCell{value}};
}

} // namespace brevalo
