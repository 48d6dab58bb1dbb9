/*
 * Turns the bytes of a TrueType font into a sorted list of code point ranges and answers lookups
 * against it. Parsing walks the table directory to the character map, picks one Unicode subtable,
 * collects its ranges and sorts them; the lookup is then a binary search that relies on that
 * order. Each read goes through one bounds-checked reader, so truncated data ends in a
 * FormatFailure rather than a read past the buffer.
 */
#include "formats/pdf/true_type_cmap.h"

#include "base/app_error.h"

#include <algorithm>

namespace brevalo {

namespace {

// Big-endian reads at absolute offsets. It keeps a reference to the bytes, so they must outlive
// it.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}

    quint32 u16(qint64 at) const {
        need(at, 2);
        return (quint32(quint8(m_bytes.at(at))) << 8) | quint8(m_bytes.at(at + 1));
    }
    quint32 u32(qint64 at) const {
        need(at, 4);
        return (u16(at) << 16) | u16(at + 2);
    }

private:
    void need(qint64 at, qint64 size) const {
        if (at < 0 || at + size > m_bytes.size())
            throw FormatFailure(QStringLiteral("The font's character map is cut short"), at);
    }
    const QByteArray& m_bytes;
};

void addFormat4(const Reader& r, qint64 table, std::vector<std::pair<char32_t, char32_t>>& out) {
    // The table stores twice the segment count, hence the halving. The four parallel arrays
    // follow, with one padding word after the end codes.
    const quint32 segCount = r.u16(table + 6) / 2;
    const qint64 ends = table + 14;
    const qint64 starts = ends + 2 * segCount + 2;
    const qint64 deltas = starts + 2 * segCount;
    const qint64 offsets = deltas + 2 * segCount;
    for (quint32 s = 0; s < segCount; ++s) {
        const quint32 end = r.u16(ends + 2 * s);
        const quint32 start = r.u16(starts + 2 * s);
        const quint32 delta = r.u16(deltas + 2 * s);
        const quint32 rangeOffset = r.u16(offsets + 2 * s);
        // Segments starting at 0xFFFF only terminate the table.
        if (start > end || start == 0xFFFF)
            continue;
        // The counter is wider than 16 bits, so an end of 0xFFFF still ends the loop.
        for (quint32 c = start; c <= end; ++c) {
            quint32 glyph;
            if (rangeOffset == 0) {
                // Modulo 65536: code 0x41 with delta 0xFFC0 gives 0x10001, so glyph 1.
                glyph = (c + delta) & 0xFFFF;
            } else {
                // The range offset counts from its own slot in the array, not from the start of
                // the table.
                const qint64 at = offsets + 2 * s + rangeOffset + 2 * (c - start);
                glyph = r.u16(at);
                if (glyph != 0)
                    glyph = (glyph + delta) & 0xFFFF;
            }
            if (glyph == 0)
                continue;
            // Consecutive codes extend the last range, even across segments; a code without a
            // glyph breaks it.
            if (!out.empty() && out.back().second + 1 == c)
                out.back().second = c;
            else
                out.emplace_back(c, c);
        }
    }
}

void addFormat12(const Reader& r, qint64 table, std::vector<std::pair<char32_t, char32_t>>& out) {
    const quint32 groups = r.u32(table + 12);
    for (quint32 g = 0; g < groups; ++g) {
        // 64-bit arithmetic keeps a huge group count from wrapping the offset; the reader then
        // throws at the end of the data.
        const qint64 at = table + 16 + 12 * qint64(g);
        const quint32 first = r.u32(at);
        const quint32 last = r.u32(at + 4);
        const quint32 glyph = r.u32(at + 8);
        if (first > last || last > 0x10FFFF)
            continue;
        // A group starting at glyph 0 maps its first code point to the missing glyph.
        out.emplace_back(glyph == 0 ? first + 1 : first, last);
    }
}

} // namespace

TrueTypeCmap TrueTypeCmap::parse(const QByteArray& font) {
    const Reader r(font);
    const quint32 version = r.u32(0);
    if (version != 0x00010000 && version != 0x74727565)
        throw FormatFailure(QStringLiteral("Not a TrueType font"), 0);
    const quint32 tables = r.u16(4);
    qint64 cmap = -1;
    for (quint32 t = 0; t < tables; ++t) {
        const qint64 entry = 12 + 16 * qint64(t);
        if (r.u32(entry) == 0x636D6170) // "cmap"
            cmap = r.u32(entry + 8);
    }
    if (cmap < 0)
        throw FormatFailure(QStringLiteral("The font has no character map"));
    // Prefer the full-range subtable (format 12), else the basic-plane one (format 4).
    qint64 best4 = -1;
    qint64 best12 = -1;
    const quint32 subtables = r.u16(cmap + 2);
    for (quint32 s = 0; s < subtables; ++s) {
        const qint64 entry = cmap + 4 + 8 * qint64(s);
        const quint32 platform = r.u16(entry);
        const quint32 encoding = r.u16(entry + 2);
        // Subtable offsets count from the start of the character map, not of the file.
        const qint64 table = cmap + r.u32(entry + 4);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode)
            continue;
        const quint32 format = r.u16(table);
        if (format == 12 && best12 < 0)
            best12 = table;
        else if (format == 4 && best4 < 0)
            best4 = table;
    }
    TrueTypeCmap result;
    if (best12 >= 0)
        addFormat12(r, best12, result.m_ranges);
    else if (best4 >= 0)
        addFormat4(r, best4, result.m_ranges);
    else
        throw FormatFailure(QStringLiteral("The font has no Unicode character map"));
    // The lookup's binary search needs this order, whatever order the font lists its ranges in.
    std::sort(result.m_ranges.begin(), result.m_ranges.end());
    return result;
}

bool TrueTypeCmap::hasGlyph(char32_t c) const {
    // The large second value sorts after any range starting at c, so stepping back one lands on
    // the last range starting at or before c.
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), std::make_pair(c, char32_t(0x7FFFFFFF)));
    if (it == m_ranges.begin())
        return false;
    --it;
    return c >= it->first && c <= it->second;
}

} // namespace brevalo
