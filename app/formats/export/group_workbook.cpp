/*
 * Builds the Excel workbook of a group, with one sheet for grades and one for attendance, and
 * returns its bytes. encodeGroupWorkbook picks a folder, encodeWorkbookIn creates the file there,
 * and the two sheet writers fill it cell by cell from the export tables. Looks are described as
 * CellStyle values, which Formats turns into shared library formats. The library writes the file
 * only on closing, so the bytes are read back after that.
 */
#include "formats/export/group_workbook.h"

#include "base/app_error.h"
#include "base/format.h"
#include "domain/qualitative_level.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cmath>
#include <optional>

namespace brevalo {

namespace {

constexpr uint32_t kPalette[8] = {0xFF3949AB, 0xFF00897B, 0xFFD81B60, 0xFFF4511E,
                                  0xFF8E24AA, 0xFF1E88E5, 0xFF43A047, 0xFF6D4C41};
const char* const kOneDecimal = "0.0";
// The sign is quoted text, so 40 shows as "40 %"; a bare % would make Excel multiply by 100.
const char* const kPercent = "0\" %\"";

struct LevelColors {
    uint32_t fill;
    uint32_t font;
};

LevelColors levelColors(QualitativeLevel level) {
    switch (level) {
    case QualitativeLevel::na:
    case QualitativeLevel::ins:
        return {0xFFFDE2E1, 0xFFB3261E};
    case QualitativeLevel::as:
    case QualitativeLevel::suf:
        return {0xFFFFF0D9, 0xFF8A5300};
    case QualitativeLevel::be:
        return {0xFFEAF5E4, 0xFF33691E};
    case QualitativeLevel::an:
    case QualitativeLevel::nt:
        return {0xFFE3F2E5, 0xFF1B5E20};
    case QualitativeLevel::ae:
    case QualitativeLevel::ex:
        return {0xFFCDEBD6, 0xFF0D4D24};
    }
    return {sheet_colors::white, sheet_colors::ink};
}

// The text must equal a level's code exactly, case included. Anything else, an empty text too,
// gives nullopt and the cell keeps its ordinary look.
std::optional<QualitativeLevel> levelOfText(const QString& text) {
    using L = QualitativeLevel;
    for (L level : {L::na, L::as, L::an, L::ae, L::ins, L::suf, L::be, L::nt, L::ex})
        if (levelCode(level) == text)
            return level;
    return std::nullopt;
}

// The defaults give a centred cell with ink text and no fill; each writer changes only what
// differs.
struct CellStyle {
    std::optional<uint32_t> fill;
    uint32_t fontColor = sheet_colors::ink;
    bool bold = false;
    bool italic = false;
    bool left = false;
    bool wrap = false;
    const char* numberFormat = nullptr; // "General" when null
};

// Drops the alpha byte, since the library takes colours as 0xRRGGBB.
lxw_color_t rgb(uint32_t argb) {
    return argb & 0xFFFFFF;
}

// A style as a hash key: a workbook has thousands of cells and a few dozen styles.
struct StyleKey {
    // -1 stands for no fill, a value no 32-bit colour can take, so "no fill" never matches black
    // or white.
    qint64 fill;
    uint32_t fontColor;
    int flags;
    // Held as bytes so that keys compare by content and not by the address of the literal.
    QByteArray numberFormat;
    bool operator==(const StyleKey&) const = default;
};

size_t qHash(const StyleKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.fill, k.fontColor, k.flags, k.numberFormat);
}

// Formats are shared by every cell of the same look; the writer keeps one per distinct style.
class Formats {
public:
    // The formats belong to the workbook and are freed with it, so this object must not be used
    // after workbook_close.
    explicit Formats(lxw_workbook* wb) : m_wb(wb) {}

    // Each flag has its own bit, so bold and left give 1 | 4 = 5 and no two combinations share a
    // value. A field added to CellStyle must also go into the key, or cells that differ only in it
    // would get the same format.
    lxw_format* get(const CellStyle& s) {
        const StyleKey key{s.fill ? qint64(*s.fill) : -1, s.fontColor,
                           (s.bold ? 1 : 0) | (s.italic ? 2 : 0) | (s.left ? 4 : 0) | (s.wrap ? 8 : 0),
                           QByteArray(s.numberFormat ? s.numberFormat : "")};
        if (auto it = m_cache.constFind(key); it != m_cache.cend())
            return *it;
        lxw_format* f = workbook_add_format(m_wb);
        if (s.fill) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgb(*s.fill));
        }
        format_set_font_color(f, rgb(s.fontColor));
        if (s.bold)
            format_set_bold(f);
        if (s.italic)
            format_set_italic(f);
        format_set_align(f, s.left ? LXW_ALIGN_LEFT : LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (s.wrap)
            format_set_text_wrap(f);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_border_color(f, rgb(sheet_colors::border));
        if (s.numberFormat)
            format_set_num_format(f, s.numberFormat);
        m_cache.insert(key, f);
        return f;
    }

    // Kept apart from the cache because its font size, and its lack of border and centring, cannot
    // be expressed in CellStyle.
    lxw_format* title() {
        if (!m_title) {
            m_title = workbook_add_format(m_wb);
            format_set_bold(m_title);
            format_set_font_size(m_title, 14);
            format_set_font_color(m_title, rgb(sheet_colors::ink));
        }
        return m_title;
    }

private:
    lxw_workbook* m_wb;
    QHash<StyleKey, lxw_format*> m_cache;
    lxw_format* m_title = nullptr;
};

// A text as the writer takes it. XML forbids U+FFFE and U+FFFF and the writer escapes only
// control characters: one of them in a name from a class list made Excel call the whole workbook
// damaged.
QByteArray xmlText(QString text) {
    // Swapped one for one with U+FFFD, so the rest of the text stays in place.
    for (QChar& c : text)
        if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            c = QChar(QChar::ReplacementCharacter);
    return text.toUtf8();
}

void writeCell(lxw_worksheet* ws, int row, int col, const std::optional<ExportCell>& cell, lxw_format* f) {
    if (!cell) {
        // An absent cell is still written, because its border and fill exist only through the
        // format.
        worksheet_write_blank(ws, row, col, f);
    } else if (const auto* n = std::get_if<NumberCell>(&*cell)) {
        worksheet_write_number(ws, row, col, n->value, f);
    } else {
        // Held in a variable so that the bytes outlive the call that takes their pointer.
        const QByteArray text = xmlText(std::get<TextCell>(*cell).text);
        worksheet_write_string(ws, row, col, text.constData(), f);
    }
}

void writeTitle(lxw_worksheet* ws, Formats& formats, const QString& text) {
    worksheet_write_string(ws, 0, 0, xmlText(text).constData(), formats.title());
    worksheet_set_row(ws, 0, 24, nullptr);
}

bool isText(const std::optional<ExportCell>& cell) {
    return cell && std::holds_alternative<TextCell>(*cell);
}

QString textOf(const std::optional<ExportCell>& cell) {
    return isText(cell) ? std::get<TextCell>(*cell).text : QString();
}

void writeGrades(lxw_worksheet* ws, Formats& formats, const GroupWorkbook& book) {
    using namespace sheet_colors;
    constexpr int kFirstRow = 2; // table row r goes to sheet row r + 2 (row 2 stays empty)
    writeTitle(ws, formats, book.gradesTitle);
    const auto& rows = book.grades.rows;
    // Columns run in a fixed order: two for the student, n activities, m block scores, the final
    // mark and the level. With n = 3 and m = 2 the activities are 2 to 4, the blocks 5 and 6, the
    // final mark 7 and the level 8. The table's rows must follow the same order.
    const int n = int(book.layout.activityBlocks.size());
    const int m = book.layout.blockCount;
    const int finalCol = 2 + n + m;
    const int levelCol = finalCol + 1;
    // An activity takes the colour of the block it belongs to, a block score that of its own
    // position, so both match on the sheet. The other columns have none.
    auto paletteOf = [&](int col) -> std::optional<uint32_t> {
        if (col >= 2 && col < 2 + n)
            return workbookBlockColor(book.layout.activityBlocks[col - 2]);
        if (col >= 2 + n && col < 2 + n + m)
            return workbookBlockColor(col - 2 - n);
        return std::nullopt;
    };
    auto isBlockCol = [&](int col) { return col >= 2 + n && col < 2 + n + m; };

    for (int r = 0; r < rows.size(); ++r) {
        const ExportRow& row = rows[r];
        const int student = r - book.grades.headerRows; // 0-based student row, negative in headers
        // Shades every second student, starting with the second; header rows are negative and
        // never shaded.
        const bool band = student >= 0 && student % 2 == 1;
        for (int c = 0; c < row.size(); ++c) {
            CellStyle s;
            const auto palette = paletteOf(c);
            if (r == 0) {
                s.bold = true;
                if (palette) {
                    s.fill = palette;
                    s.fontColor = white;
                } else {
                    s.fill = greyFill;
                    s.fontColor = muted;
                }
            } else if (r == 1) {
                s.fill = greyFill;
                s.fontColor = muted;
                s.bold = c < 2;
                if (isBlockCol(c))
                    s.numberFormat = kPercent;
            } else if (r == 2) {
                s.bold = true;
                s.wrap = true;
                // A light tint of the block's colour ties the heading to the strong band above it
                // while dark text stays readable.
                s.fill = palette ? tintColor(*palette, 0.82) : headerFill;
                s.left = c < 2;
            } else {
                if (band)
                    s.fill = bandFill;
                if (c < 2) {
                    s.left = true;
                    s.bold = c == 0;
                } else if (palette && !isBlockCol(c)) {
                    // A text where a mark would stand is set in muted italics, so it is not taken
                    // for a number.
                    if (isText(row[c])) {
                        s.fontColor = muted;
                        s.italic = true;
                    }
                } else if (isBlockCol(c)) {
                    // Set after the banding, so block scores keep their tint on shaded rows too.
                    // isBlockCol implies that palette has a value.
                    s.fill = tintColor(*palette, 0.88);
                    s.numberFormat = kOneDecimal;
                } else if (c == finalCol) {
                    s.bold = true;
                    s.numberFormat = kOneDecimal;
                } else if (c == levelCol) {
                    s.bold = true;
                    // A recognised level brings its own colours; other content falls back to the
                    // row's banding.
                    if (const auto level = levelOfText(textOf(row[c]))) {
                        const LevelColors lc = levelColors(*level);
                        s.fill = lc.fill;
                        s.fontColor = lc.font;
                    } else {
                        s.fill = band ? bandFill : white;
                    }
                }
            }
            writeCell(ws, kFirstRow + r, c, row[c], formats.get(s));
        }
    }

    // Row 3: a block's name once across the adjacent activity columns it spans.
    const int blockRow = kFirstRow;
    // Finds runs of neighbouring activities with the same block. Blocks {0, 0, 1} merge columns 2
    // and 3 and leave column 4 as written above. A block that returns after another one starts a
    // new run.
    for (int start = 0; start < n;) {
        int end = start;
        while (end + 1 < n && book.layout.activityBlocks[end + 1] == book.layout.activityBlocks[start])
            ++end;
        // The library refuses to merge a single cell, and a run of one already has its name from
        // the cell loop.
        if (end > start) {
            CellStyle s{.fill = workbookBlockColor(book.layout.activityBlocks[start]),
                        .fontColor = white,
                        .bold = true};
            // Taken from the table's first row at the start of the run. value() yields an empty
            // text when the row or column is missing, where [] would not be allowed.
            const QByteArray name = xmlText(textOf(rows.value(0).value(2 + start)));
            worksheet_merge_range(ws, blockRow, 2 + start, blockRow, 2 + end, name.constData(),
                                  formats.get(s));
        }
        start = end + 1;
    }
    // Written after the cell loop so that the label replaces the block names in this row; a single
    // column again needs a plain write instead of a merge.
    if (m > 0) {
        CellStyle s{.fill = ink, .fontColor = white, .bold = true};
        const QByteArray label = xmlText(book.blockScoresLabel);
        if (m == 1)
            worksheet_write_string(ws, blockRow, 2 + n, label.constData(), formats.get(s));
        else
            worksheet_merge_range(ws, blockRow, 2 + n, blockRow, 2 + n + m - 1, label.constData(),
                                  formats.get(s));
    }

    worksheet_set_row(ws, kFirstRow, 20, nullptr);
    // The heading row with wrapped activity names needs the extra height.
    worksheet_set_row(ws, kFirstRow + 2, 48, nullptr);
    worksheet_set_column(ws, 0, 0, 24, nullptr);
    worksheet_set_column(ws, 1, 1, 14, nullptr);
    // Without activities the last column would lie before the first, hence the guard; the blocks
    // need the same.
    if (n > 0)
        worksheet_set_column(ws, 2, 2 + n - 1, 15, nullptr);
    if (m > 0)
        worksheet_set_column(ws, 2 + n, 2 + n + m - 1, 13, nullptr);
    worksheet_set_column(ws, finalCol, finalCol, 11, nullptr);
    worksheet_set_column(ws, levelCol, levelCol, 9, nullptr);
}

void writeAttendance(lxw_worksheet* ws, Formats& formats, const GroupWorkbook& book) {
    using namespace sheet_colors;
    constexpr int kFirstRow = 2;
    writeTitle(ws, formats, book.attendanceTitle);
    const auto& rows = book.attendance.rows;
    int width = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const ExportRow& row = rows[r];
        // Rows may differ in length, so the widest one decides how many columns get a width.
        width = std::max(width, int(row.size()));
        const int student = r - book.attendance.headerRows;
        for (int c = 0; c < row.size(); ++c) {
            CellStyle s;
            s.left = c < 2;
            if (student < 0) {
                s.fill = headerFill;
                s.bold = true;
                s.wrap = true;
            } else {
                if (student % 2 == 1)
                    s.fill = bandFill;
                // The name and the last column of each row stand out; the last is found per row,
                // not from the overall width.
                s.bold = c == 0 || c == row.size() - 1;
            }
            writeCell(ws, kFirstRow + r, c, row[c], formats.get(s));
        }
    }
    worksheet_set_row(ws, kFirstRow, 36, nullptr);
    worksheet_set_column(ws, 0, 0, 24, nullptr);
    worksheet_set_column(ws, 1, 1, 14, nullptr);
    // Columns 0 and 1 have their own widths, so a range is set only when something follows them.
    if (width > 2)
        worksheet_set_column(ws, 2, width - 1, 12, nullptr);
}

[[noreturn]] void failWorkbook() {
    throw AppError(QStringLiteral("No s'ha pogut crear el fitxer d'Excel"));
}

} // namespace

uint32_t workbookBlockColor(int position) {
    // % keeps the sign in C++, so -1 % 8 is -1; adding 8 and reducing again gives 7. Position 9
    // wraps round to 1.
    return kPalette[((position % 8) + 8) % 8];
}

// Moves each channel towards 255 by the fraction: 0 keeps the colour and 1 gives white. Red 0x39
// is 57, and at 0.82 it becomes 57 + 198 * 0.82 = 219.36, so 219 or 0xDB. The result is always
// opaque.
uint32_t tintColor(uint32_t argb, double fraction) {
    auto channel = [&](int shift) {
        const double c = (argb >> shift) & 0xFF;
        return uint32_t(roundHalfAwayFromZero(c + (255 - c) * fraction)) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

QString colorHex(uint32_t argb) {
    // Alpha is forced to full, so the text has eight digits: 0x3949AB gives "FF3949AB".
    return QStringLiteral("%1").arg(argb | 0xFF000000u, 8, 16, QLatin1Char('0')).toUpper();
}

namespace {

// The workbook made in a temporary folder inside `parent`; empty when it could not be made there.
QByteArray encodeWorkbookIn(const QString& parent, const GroupWorkbook& book) {
    // The folder and all in it are removed when dir goes out of scope, which is after the bytes
    // have been read.
    QTemporaryDir dir(parent + QStringLiteral("/brevalo-xlsx-XXXXXX"));
    if (!dir.isValid())
        return {};
    const QString path = dir.filePath(QStringLiteral("llibre.xlsx"));
    // options holds only a pointer into these bytes, so they need a variable that lives past the
    // call below.
    const QByteArray tmp = dir.path().toUtf8();
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* wb = workbook_new_opt(path.toUtf8().constData(), &options);
    if (!wb)
        return {};
    Formats formats(wb);
    lxw_worksheet* grades = workbook_add_worksheet(wb, "Notes");
    lxw_worksheet* attendance = workbook_add_worksheet(wb, "Assistència");
    if (!grades || !attendance) {
        // Closing also releases the workbook, so it is needed on this failing path as well.
        workbook_close(wb);
        return {};
    }
    writeGrades(grades, formats, book);
    writeAttendance(attendance, formats, book);
    worksheet_activate(grades);
    // The file comes into being here. Neither wb nor the pointers in formats may be used
    // afterwards, and reading earlier would find no finished file.
    if (workbook_close(wb) != LXW_NO_ERROR)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QByteArray encodeGroupWorkbook(const GroupWorkbook& book) {
    // The library writes every part to a file of its own before zipping them: in memory where
    // the system allows, and in the temporary folder when that is full or missing.
    const QString scratch = scratchDirectory();
    QByteArray bytes = encodeWorkbookIn(scratch, book);
    // A second try makes sense only in a different folder. The workbook is built again from the
    // start, as nothing of the first attempt is kept.
    if (bytes.isEmpty() && QDir(scratch) != QDir(QDir::tempPath()))
        bytes = encodeWorkbookIn(QDir::tempPath(), book);
    if (bytes.isEmpty())
        failWorkbook();
    return bytes;
}

} // namespace brevalo
