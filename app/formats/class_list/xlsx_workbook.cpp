#include "formats/class_list/xlsx_workbook.h"

#include "base/app_error.h"

#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/spreadsheet/styles.hpp>
#include <orcus/string_pool.hpp>

#include <zip.h>

#include <QDate>
#include <QRegularExpression>

#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace brevalo::class_list_detail {

namespace iface = orcus::spreadsheet::iface;
using orcus::spreadsheet::col_t;
using orcus::spreadsheet::row_t;

namespace {

QString fromView(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

[[noreturn]] void fail(const char* what) {
    throw FormatFailure(QString::fromLatin1(what));
}

// Sums the sizes the zip directory declares, before the workbook reader inflates anything.
void checkInflatedSize(const QByteArray& bytes, qint64 limit) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        fail("zip source");
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        fail("not a zip archive");
    }
    qint64 total = 0;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries && total <= limit; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            total += qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(limit) + 1));
    }
    zip_discard(archive);
    if (total > limit)
        fail("workbook too large when inflated");
}

class SharedStrings : public iface::import_shared_strings {
public:
    std::vector<QString> strings;

    size_t append(std::string_view s) override {
        strings.push_back(fromView(s));
        return strings.size() - 1;
    }
    size_t add(std::string_view s) override {
        const std::string key(s);
        const auto found = m_index.find(key);
        if (found != m_index.end())
            return found->second;
        const size_t index = append(s);
        m_index.emplace(key, index);
        return index;
    }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                                orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t) override {
    }
    void append_segment(std::string_view s) override { m_segments += fromView(s); }
    size_t commit_segments() override {
        strings.push_back(m_segments);
        m_segments.clear();
        return strings.size() - 1;
    }

private:
    std::unordered_map<std::string, size_t> m_index;
    QString m_segments;
};

class GlobalSettings : public iface::import_global_settings {
public:
    QDate origin{1899, 12, 30};
    void set_origin_date(int year, int month, int day) override { origin = QDate(year, month, day); }
    void set_default_formula_grammar(orcus::spreadsheet::formula_grammar_t g) override { m_grammar = g; }
    orcus::spreadsheet::formula_grammar_t get_default_formula_grammar() const override { return m_grammar; }
    void set_character_set(orcus::character_set_t) override {}

private:
    orcus::spreadsheet::formula_grammar_t m_grammar = orcus::spreadsheet::formula_grammar_t::xlsx;
};

// "A1", "$B$12" or "Full1!C3" to a position; the workbook reader asks for it on shared formulas
// and ranges.
class ReferenceResolver : public iface::import_reference_resolver {
public:
    orcus::spreadsheet::src_address_t resolve_address(std::string_view address) override {
        const size_t bang = address.rfind('!');
        if (bang != std::string_view::npos)
            address.remove_prefix(bang + 1);
        qint64 col = 0;
        qint64 row = 0;
        bool letters = false;
        bool digits = false;
        for (const char c : address) {
            if (c == '$')
                continue;
            if (c >= 'A' && c <= 'Z' && !digits) {
                col = col * 26 + (c - 'A' + 1);
                letters = true;
            } else if (c >= 'a' && c <= 'z' && !digits) {
                col = col * 26 + (c - 'a' + 1);
                letters = true;
            } else if (c >= '0' && c <= '9' && letters) {
                row = row * 10 + (c - '0');
                digits = true;
            } else {
                fail("cell reference");
            }
            if (col > 16384 || row > 1048576)
                fail("cell reference");
        }
        if (!letters || !digits || row == 0)
            fail("cell reference");
        return {0, orcus::spreadsheet::row_t(row - 1), orcus::spreadsheet::col_t(col - 1)};
    }
    orcus::spreadsheet::src_range_t resolve_range(std::string_view range) override {
        const size_t colon = range.find(':');
        if (colon == std::string_view::npos) {
            const auto at = resolve_address(range);
            return {at, at};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

// A cell as it arrives: its value and the format that may make a number a date.
struct RawCell {
    WorkbookCell value;
    std::optional<size_t> xf;
};

class Sheet;

class Formula : public iface::import_formula {
public:
    explicit Formula(Sheet& sheet) : m_sheet(sheet) {}
    void set_position(row_t row, col_t col) override {
        m_row = row;
        m_col = col;
        m_text.reset();
        m_shared.reset();
    }
    void set_formula(orcus::spreadsheet::formula_grammar_t, std::string_view formula) override {
        m_text = fromView(formula);
    }
    void set_shared_formula_index(size_t index) override { m_shared = index; }
    void set_result_string(std::string_view) override {}
    void set_result_value(double) override {}
    void set_result_bool(bool) override {}
    void set_result_empty() override {}
    void commit() override;

private:
    Sheet& m_sheet;
    row_t m_row = 0;
    col_t m_col = 0;
    std::optional<QString> m_text;
    std::optional<size_t> m_shared;
    std::unordered_map<size_t, QString> m_sharedTexts;
};

class Sheet : public iface::import_sheet {
public:
    Sheet(QString name, const SharedStrings& strings, qint64 cellLimit, qint64& cellCount)
        : name(std::move(name)), m_strings(strings), m_cellLimit(cellLimit), m_cellCount(cellCount),
          m_formula(*this) {}

    QString name;
    std::map<row_t, std::map<col_t, RawCell>> cells;

    RawCell& at(row_t row, col_t col) {
        if (row < 0 || col < 0)
            fail("cell position");
        auto& line = cells[row];
        const auto found = line.find(col);
        if (found != line.end())
            return found->second;
        if (++m_cellCount > m_cellLimit)
            fail("too many cells");
        return line[col];
    }
    void setValue(row_t row, col_t col, WorkbookCell value) { at(row, col).value = std::move(value); }

    iface::import_formula* get_formula() override { return &m_formula; }
    void set_auto(row_t row, col_t col, std::string_view s) override {
        WorkbookCell c;
        c.kind = WorkbookCell::Kind::text;
        c.text = fromView(s);
        setValue(row, col, c);
    }
    void set_string(row_t row, col_t col, orcus::spreadsheet::string_id_t index) override {
        WorkbookCell c;
        c.kind = WorkbookCell::Kind::text;
        if (index < m_strings.strings.size())
            c.text = m_strings.strings[index];
        setValue(row, col, c);
    }
    void set_value(row_t row, col_t col, double value) override {
        WorkbookCell c;
        c.kind = WorkbookCell::Kind::number;
        c.number = value;
        setValue(row, col, c);
    }
    void set_bool(row_t row, col_t col, bool) override {
        WorkbookCell c;
        c.kind = WorkbookCell::Kind::boolean;
        setValue(row, col, c);
    }
    void set_date_time(row_t row, col_t col, int year, int month, int day, int hour, int minute,
                       double) override {
        WorkbookCell c;
        c.kind = WorkbookCell::Kind::dateTime;
        c.year = year;
        c.month = month;
        c.day = day;
        c.hour = hour;
        c.minute = minute;
        setValue(row, col, c);
    }
    void set_format(row_t row, col_t col, size_t xf) override {
        // Only a cell that holds a value needs its format.
        const auto line = cells.find(row);
        if (line != cells.end()) {
            const auto cell = line->second.find(col);
            if (cell != line->second.end()) {
                cell->second.xf = xf;
                return;
            }
        }
        // Formatted blank cells can be many; past the bound a date would merely read as a number.
        if (qint64(m_pendingFormats.size()) < m_cellLimit)
            m_pendingFormats[{row, col}] = xf;
    }
    void set_format(row_t, col_t, row_t, col_t, size_t) override {}
    void fill_down_cells(row_t row, col_t col, row_t count) override {
        const auto line = cells.find(row);
        if (line == cells.end() || !line->second.count(col))
            return;
        const RawCell source = line->second.at(col);
        for (row_t r = 1; r <= count; ++r)
            at(row + r, col) = source;
    }
    orcus::spreadsheet::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

    std::optional<size_t> pendingFormat(row_t row, col_t col) const {
        const auto found = m_pendingFormats.find({row, col});
        return found == m_pendingFormats.end() ? std::nullopt : std::optional<size_t>(found->second);
    }

private:
    const SharedStrings& m_strings;
    qint64 m_cellLimit;
    qint64& m_cellCount;
    Formula m_formula;
    std::map<std::pair<row_t, col_t>, size_t> m_pendingFormats;
};

void Formula::commit() {
    QString text;
    if (m_text) {
        text = *m_text;
        if (m_shared)
            m_sharedTexts[*m_shared] = text;
    } else if (m_shared) {
        text = m_sharedTexts[*m_shared];
    }
    WorkbookCell c;
    c.kind = WorkbookCell::Kind::formula;
    c.text = text;
    m_sheet.setValue(m_row, m_col, c);
}

class Factory : public iface::import_factory {
public:
    Factory(qint64 cellLimit) : m_cellLimit(cellLimit), m_importStyles(styles, m_pool) {}

    SharedStrings strings;
    GlobalSettings settings;
    orcus::spreadsheet::styles styles;
    std::vector<std::unique_ptr<Sheet>> sheets;

    iface::import_global_settings* get_global_settings() override { return &settings; }
    iface::import_shared_strings* get_shared_strings() override { return &strings; }
    iface::import_styles* get_styles() override { return &m_importStyles; }
    iface::import_reference_resolver*
    get_reference_resolver(orcus::spreadsheet::formula_ref_context_t) override {
        return &m_resolver;
    }
    iface::import_sheet* append_sheet(orcus::spreadsheet::sheet_t index, std::string_view name) override {
        if (index != orcus::spreadsheet::sheet_t(sheets.size()))
            fail("sheet order");
        sheets.push_back(std::make_unique<Sheet>(fromView(name), strings, m_cellLimit, m_cellCount));
        return sheets.back().get();
    }
    iface::import_sheet* get_sheet(std::string_view name) override {
        const QString wanted = fromView(name);
        for (auto& s : sheets) {
            if (s->name == wanted)
                return s.get();
        }
        return nullptr;
    }
    iface::import_sheet* get_sheet(orcus::spreadsheet::sheet_t index) override {
        return index >= 0 && size_t(index) < sheets.size() ? sheets[size_t(index)].get() : nullptr;
    }
    void finalize() override {}

private:
    qint64 m_cellLimit;
    qint64 m_cellCount = 0;
    orcus::string_pool m_pool;
    orcus::spreadsheet::import_styles m_importStyles;
    ReferenceResolver m_resolver;
};

enum class FormatKind { number, date, time, dateTime };

// What a number format code shows: text in quotes, escaped characters and bracketed parts other
// than elapsed time ([h], [mm], [ss]) say nothing about dates.
FormatKind formatKindOfCode(const QString& code) {
    bool date = false;
    bool hours = false;
    bool seconds = false;
    bool minutesOrMonths = false;
    const QString lower = code.toLower();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower[i];
        if (c == u'"') {
            const qsizetype end = lower.indexOf(u'"', i + 1);
            i = end < 0 ? lower.size() : end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = lower.indexOf(u']', i + 1);
            const QString inner = lower.mid(i + 1, (end < 0 ? lower.size() : end) - i - 1);
            if (inner.startsWith(u'h'))
                hours = true;
            else if (inner.startsWith(u's'))
                seconds = true;
            else if (inner.startsWith(u'm'))
                minutesOrMonths = hours = true;
            i = end < 0 ? lower.size() : end;
        } else if (c == u'y' || c == u'd') {
            date = true;
        } else if (c == u'h') {
            hours = true;
        } else if (c == u's') {
            seconds = true;
        } else if (c == u'm') {
            minutesOrMonths = true;
        }
    }
    const bool time = hours || seconds;
    if (date || (minutesOrMonths && !time))
        return time ? FormatKind::dateTime : FormatKind::date;
    return time ? FormatKind::time : FormatKind::number;
}

FormatKind builtInFormatKind(size_t id) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return FormatKind::date;
    if (id == 22)
        return FormatKind::dateTime;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47))
        return FormatKind::time;
    return FormatKind::number;
}

FormatKind formatKindOfXf(const orcus::spreadsheet::styles& styles, size_t xf) {
    const auto* format = styles.get_cell_format(xf);
    if (!format)
        return FormatKind::number;
    const size_t id = format->number_format;
    // The xf refers to a number format by its workbook id; custom codes carry theirs.
    for (size_t i = 0; i < styles.get_number_format_count(); ++i) {
        const auto* nf = styles.get_number_format(i);
        if (nf && nf->identifier == id && !nf->format_string.empty())
            return formatKindOfCode(fromView(nf->format_string));
    }
    return builtInFormatKind(id);
}

// A serial day number to a cell value of the given kind.
WorkbookCell serialCell(double serial, FormatKind kind, const QDate& origin) {
    WorkbookCell c;
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return c; // no date a sheet can show
    double days = std::floor(serial);
    // Rounded to the second, so that 9:04:59.9999 reads as 9:05.
    qint64 secondsOfDay = std::llround((serial - days) * 86400.0);
    if (secondsOfDay >= 86400) {
        secondsOfDay -= 86400;
        days += 1;
    }
    QDate date = origin.addDays(qint64(days));
    // The 1900 system counts a 29 February 1900 that never was; serials before it are one day off.
    if (origin == QDate(1899, 12, 30) && days < 61)
        date = date.addDays(1);
    c.kind = kind == FormatKind::time ? WorkbookCell::Kind::time : WorkbookCell::Kind::date;
    c.year = date.year();
    c.month = date.month();
    c.day = date.day();
    c.hour = int(secondsOfDay / 3600);
    c.minute = int((secondsOfDay / 60) % 60);
    return c;
}

} // namespace

QString formulaText(const QString& formula) {
    static const QRegularExpression computes(QStringLiteral("[!=*/+<>&$:\"\\[\\]{}]|\\p{L}\\("),
                                             QRegularExpression::UseUnicodePropertiesOption);
    const QString text = formula.trimmed();
    if (text.startsWith(QLatin1Char('#')) || computes.match(text).hasMatch())
        return {};
    return text;
}

QString cellText(const WorkbookCell& cell) {
    using K = WorkbookCell::Kind;
    switch (cell.kind) {
    case K::empty:
    case K::boolean:
        return {};
    case K::text:
        return cell.text;
    case K::integer:
        return QString::number(cell.integer);
    case K::number: {
        const double v = cell.number;
        if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
            return QString::number(qint64(v));
        return QString::number(v, 'g', 15);
    }
    case K::date:
    case K::dateTime:
        return QStringLiteral("%1-%2-%3")
            .arg(cell.year)
            .arg(cell.month, 2, 10, QLatin1Char('0'))
            .arg(cell.day, 2, 10, QLatin1Char('0'));
    case K::time:
        return QStringLiteral("%1:%2").arg(cell.hour).arg(cell.minute, 2, 10, QLatin1Char('0'));
    case K::formula:
        return formulaText(cell.text);
    }
    return {};
}

QList<WorkbookSheet> readWorkbook(const QByteArray& bytes, const WorkbookLimits& limits) {
    checkInflatedSize(bytes, limits.inflatedBytes);
    Factory factory(limits.cells);
    {
        orcus::orcus_xlsx filter(&factory);
        filter.read_stream(std::string_view(bytes.constData(), size_t(bytes.size())));
    }
    // A zip that holds no workbook gives no sheet at all.
    if (factory.sheets.empty())
        fail("no sheet");
    QList<WorkbookSheet> out;
    qint64 materialised = 0;
    for (const auto& sheet : factory.sheets) {
        WorkbookSheet result{sheet->name, {}};
        for (const auto& [row, line] : sheet->cells) {
            if (line.empty())
                continue;
            const col_t width = line.rbegin()->first + 1;
            materialised += width;
            if (materialised > limits.cells)
                fail("too many cells");
            QStringList texts(width);
            for (const auto& [col, raw] : line) {
                WorkbookCell value = raw.value;
                const auto xf = raw.xf ? raw.xf : sheet->pendingFormat(row, col);
                if (value.kind == WorkbookCell::Kind::number && xf) {
                    const FormatKind kind = formatKindOfXf(factory.styles, *xf);
                    if (kind != FormatKind::number)
                        value = serialCell(value.number, kind, factory.settings.origin);
                }
                texts[col] = cellText(value);
            }
            result.rows.append(texts);
        }
        out.append(result);
    }
    return out;
}

} // namespace brevalo::class_list_detail
