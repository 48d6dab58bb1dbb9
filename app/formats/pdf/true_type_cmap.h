#pragma once

#include <QByteArray>

#include <utility>
#include <vector>

namespace brevalo {

// The code points a TrueType font maps to a glyph, read from its character map (a Unicode
// subtable of format 4 or 12). Throws FormatFailure for bytes that are not such a font.
class TrueTypeCmap {
public:
    static TrueTypeCmap parse(const QByteArray& font);

    bool hasGlyph(char32_t codePoint) const;
    bool isEmpty() const { return m_ranges.empty(); }

private:
    // Sorted, disjoint ranges [first, last] of mapped code points.
    std::vector<std::pair<char32_t, char32_t>> m_ranges;
};

} // namespace brevalo
