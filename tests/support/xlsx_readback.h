/*
 * Collects what liborcus reports while parsing a workbook into plain sheet structures. The factory
 * hands the parser a string pool, an address resolver and one importer per sheet; each importer
 * writes cells and merges straight into its own sheet structure, looking shared strings up in the
 * common pool. When parsing ends, the sheets are copied out and the parser's objects go away.
 * Formatting, sizes and hidden flags are accepted and dropped.
 */
#pragma once

// Reads a workbook back with liborcus, a reader that shares no code with the writer, into plain
// values a test can compare: sheet names, cell values and merged ranges.

#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace brevalo::test {

using XlsxValue = std::variant<std::monostate, QString, double>;

// Both corners belong to the range: A1:C3 is {0, 0, 2, 2}.
struct XlsxMerge {
    int firstRow, firstCol, lastRow, lastCol; // 0-based
    bool operator==(const XlsxMerge&) const = default;
};

struct XlsxSheet {
    QString name;
    // Holds only cells the parser reported; at() answers std::monostate for others and adds no
    // entry.
    QMap<std::pair<int, int>, XlsxValue> cells; // (row, column), 0-based
    QList<XlsxMerge> merges;

    XlsxValue at(int row, int col) const { return cells.value({row, col}); }
    // A number gives an empty string too, so this alone does not show that a cell is empty.
    QString text(int row, int col) const {
        const XlsxValue v = at(row, col);
        return std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString();
    }
    // Text gives no value even if it looks like a number; booleans count, as 1 or 0.
    std::optional<double> number(int row, int col) const {
        const XlsxValue v = at(row, col);
        return std::holds_alternative<double>(v) ? std::optional(std::get<double>(v)) : std::nullopt;
    }
    // Empty text counts as empty, the number 0 does not.
    bool isEmpty(int row, int col) const {
        const XlsxValue v = at(row, col);
        return std::holds_alternative<std::monostate>(v) ||
               (std::holds_alternative<QString>(v) && std::get<QString>(v).isEmpty());
    }
};

namespace xlsx_detail {

namespace ss = orcus::spreadsheet;

// The position in the list is the string's id, so equal texts are not folded together: doing so
// would shift the ids that cells refer to.
class Strings : public ss::iface::import_shared_strings {
public:
    std::vector<std::string> values;
    size_t append(std::string_view s) override {
        values.emplace_back(s);
        return values.size() - 1;
    }
    size_t add(std::string_view s) override { return append(s); }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                                ss::color_elem_t) override {}
    void append_segment(std::string_view s) override { m_segments += s; }
    // Joins the pieces of a rich text into one string, "ab" and "cd" giving "abcd". The buffer is
    // cleared so that the next string does not begin with this one.
    size_t commit_segments() override {
        const size_t index = append(m_segments);
        m_segments.clear();
        return index;
    }

private:
    std::string m_segments;
};

// One object answers both for the cells and for the sheet properties, so merged ranges reach the
// same output. It holds references only: the output sheet and the string pool must outlive it.
class Sheet : public ss::iface::import_sheet, public ss::iface::import_sheet_properties {
public:
    Sheet(XlsxSheet& out, const Strings& strings) : m_out(out), m_strings(strings) {}
    ss::iface::import_sheet_properties* get_sheet_properties() override { return this; }
    // Stays text with no attempt to read a number from it, so "12" is not turned into 12.
    void set_auto(ss::row_t r, ss::col_t c, std::string_view s) override {
        m_out.cells[{r, c}] = QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    void set_string(ss::row_t r, ss::col_t c, ss::string_id_t id) override {
        // The id is resolved at once, so the pool must already hold the string; at() throws on an
        // id beyond its end.
        const std::string& s = m_strings.values.at(id);
        m_out.cells[{r, c}] = QString::fromStdString(s);
    }
    void set_value(ss::row_t r, ss::col_t c, double v) override { m_out.cells[{r, c}] = v; }
    void set_bool(ss::row_t r, ss::col_t c, bool v) override { m_out.cells[{r, c}] = v ? 1.0 : 0.0; }
    void set_date_time(ss::row_t, ss::col_t, int, int, int, int, int, double) override {}
    void set_format(ss::row_t, ss::col_t, size_t) override {}
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
    void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
    // The row and column limits of an xlsx sheet.
    ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }
    void set_column_width(ss::col_t, double, orcus::length_unit_t) override {}
    void set_column_hidden(ss::col_t, bool) override {}
    void set_row_height(ss::row_t, double, orcus::length_unit_t) override {}
    void set_row_hidden(ss::row_t, bool) override {}
    void set_merge_cell_range(const ss::range_t& r) override {
        m_out.merges.append({r.first.row, r.first.column, r.last.row, r.last.column});
    }

private:
    XlsxSheet& m_out;
    const Strings& m_strings;
};

// "A1", "$B$7" and "A1:C3" (sheet names are not used by the workbooks we write).
class References : public ss::iface::import_reference_resolver {
public:
    ss::src_address_t resolve_address(std::string_view address) override {
        ss::src_address_t out{0, 0, 0};
        size_t i = 0;
        auto skipDollar = [&] {
            if (i < address.size() && address[i] == '$')
                ++i;
        };
        skipDollar();
        int col = 0;
        while (i < address.size() && address[i] >= 'A' && address[i] <= 'Z')
            col = col * 26 + (address[i++] - 'A' + 1);
        skipDollar();
        int row = 0;
        while (i < address.size() && address[i] >= '0' && address[i] <= '9')
            row = row * 10 + (address[i++] - '0');
        // Refuses "7" (no column), "B" and "B0" (no row), and anything left over, such as
        // lower-case letters or a sheet name. "$B$7" passes as row 6, column 1.
        if (col == 0 || row == 0 || i != address.size())
            throw std::invalid_argument("unexpected cell address: " + std::string(address));
        out.row = row - 1;
        out.column = col - 1;
        return out;
    }
    // A lone address becomes a range of one cell; with a colon, either half may throw.
    ss::src_range_t resolve_range(std::string_view range) override {
        const size_t colon = range.find(':');
        if (colon == std::string_view::npos) {
            const auto one = resolve_address(range);
            return {one, one};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

class Factory : public ss::iface::import_factory {
public:
    References references;
    ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override {
        return &references;
    }
    // Held by pointer so that each sheet stays at its address while the list grows, since its
    // importer keeps a reference to it. Sheets and importers share their indexes.
    std::vector<std::unique_ptr<XlsxSheet>> sheets;
    std::vector<std::unique_ptr<Sheet>> importers;
    Strings strings;
    ss::iface::import_shared_strings* get_shared_strings() override { return &strings; }
    // The index the parser passes is ignored; order comes from the calls themselves.
    ss::iface::import_sheet* append_sheet(ss::sheet_t, std::string_view name) override {
        sheets.push_back(std::make_unique<XlsxSheet>());
        sheets.back()->name = QString::fromUtf8(name.data(), qsizetype(name.size()));
        importers.push_back(std::make_unique<Sheet>(*sheets.back(), strings));
        return importers.back().get();
    }
    ss::iface::import_sheet* get_sheet(std::string_view name) override {
        for (size_t i = 0; i < sheets.size(); ++i)
            if (sheets[i]->name == QString::fromUtf8(name.data(), qsizetype(name.size())))
                return importers[i].get();
        return nullptr;
    }
    ss::iface::import_sheet* get_sheet(ss::sheet_t index) override {
        // The sign is checked before the cast, which would turn a negative index into a huge one.
        return index >= 0 && size_t(index) < importers.size() ? importers[size_t(index)].get() : nullptr;
    }
    void finalize() override {}
};

} // namespace xlsx_detail

// Every sheet, in the workbook's order. Throws what liborcus throws on an unreadable workbook.
inline QList<XlsxSheet> readXlsx(const QByteArray& bytes) {
    // Declared before the reader, which keeps a pointer to it, and so destroyed after it.
    xlsx_detail::Factory factory;
    orcus::orcus_xlsx reader(&factory);
    // The view does not copy the bytes, so they must stay alive while the reader parses.
    reader.read_stream(std::string_view(bytes.constData(), size_t(bytes.size())));
    QList<XlsxSheet> out;
    for (const auto& sheet : factory.sheets)
        out.append(*sheet);
    return out;
}

} // namespace brevalo::test
