/*
 * Turns the bytes of an xlsx package into rows of plain strings, one list per sheet. readWorkbook
 * follows the relations from the package to the workbook part and loads shared strings and styles
 * before any sheet, since cells refer to both by index. readSheet then places the cells, readCell
 * settles what each one holds, and cellText renders them at the end. One cell counter runs across
 * all sheets through SheetContext, and failPackage stops the read when a limit is passed or a
 * position is malformed.
 */
#include "formats/class_list/xlsx_workbook.h"

#include "base/app_error.h"
#include "formats/class_list/xlsx_parts.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <map>
#include <optional>

namespace brevalo::class_list_detail {

namespace {

bool isElement(const QXmlStreamReader& xml, QLatin1StringView name) {
    return xml.isStartElement() && xml.name() == name;
}

// The text of every <t> inside the current element (a string item or an inline string), runs
// joined; phonetic runs (<rPh>) are hints, not text.
QString stringItemText(PartXml& xml) {
    QString text;
    int phonetic = 0;
    // Starts at 1 because the reader already stands inside the element. With
    // <si><r><t>Jo</t></r><r><t>an</t></r></si> it climbs to 3 at each <t>, falls back to 1 after
    // each </r> and reaches 0 at </si>, giving "Joan".
    int depth = 1;
    while (depth > 0 && xml.next()) {
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1StringView("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1StringView("t") && phonetic == 0) {
                // Reads up to and with </t>.
                text += xml.elementText();
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.name() == QLatin1StringView("rPh"))
                --phonetic;
        }
    }
    return text;
}

// No sheet within the cell limit can use more strings than it has cells; a part listing more is
// refused before a few bytes per empty item become tens of bytes held each.
std::vector<QString> readSharedStrings(const QByteArray& part, qint64 limit) {
    std::vector<QString> strings;
    if (part.isEmpty())
        return strings;
    PartXml xml(part);
    while (xml.next()) {
        if (isElement(xml, QLatin1StringView("si"))) {
            // Tested before the push, so the list never grows past the limit.
            if (qint64(strings.size()) >= limit)
                failPackage("too many shared strings");
            // An item without text is still added as "", because cells name strings by position
            // and a gap would shift all later ones.
            strings.push_back(stringItemText(xml));
        }
    }
    return strings;
}

// `number` also stands for "not a date", so such cells keep their numeric value.
enum class FormatKind { number, date, time, dateTime };

// What a number format code shows: text in quotes, escaped characters and bracketed parts other
// than elapsed time ([h], [mm], [ss]) say nothing about dates.
FormatKind formatKindOfCode(const QString& code) {
    // The letters are only collected here and judged after the loop, since what an "m" means
    // depends on the others. Examples: "dd/mm/yyyy" is a date, "h:mm" a time, "yyyy-mm-dd hh:mm"
    // both, and "0.00" a number.
    bool date = false;
    bool hours = false;
    bool seconds = false;
    bool minutesOrMonths = false;
    const QString lower = code.toLower();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower[i];
        if (c == u'"') {
            const qsizetype end = lower.indexOf(u'"', i + 1);
            // Stops on the closing quote and lets the loop's ++i step past it; an unclosed quote
            // swallows the rest of the code.
            i = end < 0 ? lower.size() : end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // The character after any of these is a literal, a width or a filler, so a "d" there
            // must not count as a day.
            ++i;
        } else if (c == u'[') {
            const qsizetype end = lower.indexOf(u']', i + 1);
            // For "[hh]" at i = 0 the bracket closes at 3, so the length is 3 - 0 - 1 = 2 and
            // inner is "hh".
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
    // An "m" means minutes beside hours or seconds and months otherwise: "mm:ss" is a time, "mmm"
    // alone a date.
    const bool time = hours || seconds;
    if (date || (minutesOrMonths && !time))
        return time ? FormatKind::dateTime : FormatKind::date;
    return time ? FormatKind::time : FormatKind::number;
}

// Consulted only for an id without a code of its own in the styles part, so a custom code wins
// even for an id inside these ranges. Id 14 without a code is a date, id 9 a plain number.
FormatKind builtInFormatKind(int id) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return FormatKind::date;
    if (id == 22)
        return FormatKind::dateTime;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47))
        return FormatKind::time;
    return FormatKind::number;
}

// The kind of number each cell style (index into cellXfs) shows.
std::vector<FormatKind> readStyles(const QByteArray& part) {
    std::vector<FormatKind> kinds;
    if (part.isEmpty())
        return kinds;
    // Codes are looked up as soon as an <xf> is met, which relies on the <numFmt> elements
    // standing before <cellXfs>.
    QHash<int, QString> codes;
    bool inCellXfs = false;
    PartXml xml(part);
    while (xml.next()) {
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1StringView("numFmt")) {
                codes.insert(xml.attributes().value(QLatin1StringView("numFmtId")).toInt(),
                             xml.attributes().value(QLatin1StringView("formatCode")).toString());
            } else if (name == QLatin1StringView("cellXfs")) {
                // Other lists in the part hold <xf> elements too; counting those would shift the
                // indexes that cells use in their "s" attribute.
                inCellXfs = true;
            } else if (name == QLatin1StringView("xf") && inCellXfs) {
                // A missing or unreadable id becomes 0, which reads as a plain number unless the
                // part gives id 0 a code.
                const int id = xml.attributes().value(QLatin1StringView("numFmtId")).toInt();
                const auto custom = codes.constFind(id);
                kinds.push_back(custom != codes.cend() && !custom->isEmpty() ? formatKindOfCode(*custom)
                                                                             : builtInFormatKind(id));
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1StringView("cellXfs")) {
            inCellXfs = false;
        }
    }
    return kinds;
}

// A serial day number to a cell value of the given kind.
WorkbookCell serialCell(double serial, FormatKind kind, const QDate& origin) {
    // The whole part counts days from the origin and the fraction is the time of day: 44927.5 from
    // 1899-12-30 is 2023-01-01 at 12:00. A negative, infinite or too large serial comes back as an
    // empty cell.
    WorkbookCell c;
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return c; // no date a sheet can show
    double days = std::floor(serial);
    // Rounded to the second, so that 9:04:59.9999 reads as 9:05.
    qint64 secondsOfDay = std::llround((serial - days) * 86400.0);
    // Rounding can reach a full day: 44927.999999 gives 86400 seconds, which must become 0:00 of
    // day 44928 instead of hour 24.
    if (secondsOfDay >= 86400) {
        secondsOfDay -= 86400;
        days += 1;
    }
    QDate date = origin.addDays(qint64(days));
    // The 1900 system counts a 29 February 1900 that never was; serials before it are one day off.
    if (origin == QDate(1899, 12, 30) && days < 61)
        date = date.addDays(1);
    // The date fields are filled for a time as well, but cellText ignores them for that kind.
    c.kind = kind == FormatKind::time       ? WorkbookCell::Kind::time
             : kind == FormatKind::dateTime ? WorkbookCell::Kind::dateTime
                                            : WorkbookCell::Kind::date;
    c.year = date.year();
    c.month = date.month();
    c.day = date.day();
    c.hour = int(secondsOfDay / 3600);
    // Leftover seconds are dropped, so 9:05:40 reads as 9:05.
    c.minute = int((secondsOfDay / 60) % 60);
    return c;
}

// "B12" to zero-based (row, column); letters alone keep the row.
bool parseReference(QStringView ref, int& row, int& col) {
    // Column letters count in base 26 with A as 1 and no zero: "AB12" gives 1 * 26 + 2 = 28, so
    // column 27 and row 11. Lower-case letters are accepted. On failure row and col are left as
    // they were.
    qint64 c = 0;
    qint64 r = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        const char16_t ch = ref[i].toUpper().unicode();
        if (ch < u'A' || ch > u'Z')
            return false;
        c = c * 26 + (ch - u'A' + 1);
        // Checked at each letter, so a very long reference is refused before the sum can overflow;
        // the digits below are bounded in the same way.
        if (c > 16384)
            return false;
    }
    if (i == 0)
        return false;
    for (; i < ref.size(); ++i) {
        if (!ref[i].isDigit())
            return false;
        r = r * 10 + ref[i].digitValue();
        if (r > 1048576)
            return false;
    }
    col = int(c - 1);
    if (r > 0)
        row = int(r - 1);
    return true;
}

// Holds references, so the strings, the styles and the counter must outlive it. The counter is a
// reference so that readSheet can raise it through a const context and the total carries over from
// sheet to sheet.
struct SheetContext {
    const std::vector<QString>& strings;
    const std::vector<FormatKind>& styles;
    QDate origin;
    qint64 cellLimit;
    qint64& cellCount;
};

// One <c> element: its value (formulas keep their own text, see cellText).
WorkbookCell readCell(PartXml& xml, const SheetContext& context, QHash<QString, QString>& sharedFormulas,
                      std::optional<int>& style) {
    // Taken before the loop moves the reader on to the child elements, after which the attributes
    // of <c> are no longer current.
    const QXmlStreamAttributes attributes = xml.attributes();
    const QString type = attributes.value(QLatin1StringView("t")).toString();
    if (attributes.hasAttribute(QLatin1StringView("s")))
        style = attributes.value(QLatin1StringView("s")).toInt();
    QString value;
    bool hasValue = false;
    std::optional<QString> formula;
    QString inlineText;
    bool hasInline = false;
    // The children are gathered first and interpreted after </c>, so their order within the cell
    // does not matter.
    while (xml.next()) {
        if (xml.isEndElement() && xml.name() == QLatin1StringView("c"))
            break;
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1StringView("v")) {
            value = xml.elementText();
            hasValue = true;
        } else if (name == QLatin1StringView("f")) {
            const QString shared = xml.attributes().value(QLatin1StringView("si")).toString();
            QString text = xml.elementText();
            // The first cell of a shared formula carries text and index, later ones only the
            // index. Text stored under "0" is thus repeated for each following cell with index
            // "0", with no shift of its references. An index not seen before gives an empty
            // formula.
            if (!shared.isEmpty()) {
                if (text.isEmpty())
                    text = sharedFormulas.value(shared);
                else
                    sharedFormulas.insert(shared, text);
            }
            formula = text;
        } else if (name == QLatin1StringView("is")) {
            inlineText = stringItemText(xml);
            hasInline = true;
        }
    }
    WorkbookCell cell;
    // A formula outranks the declared type and the cached result: a cell with both <f> and <v> is
    // a formula, and its <v> is ignored.
    if (formula) {
        cell.kind = WorkbookCell::Kind::formula;
        cell.text = *formula;
    } else if (type == QLatin1StringView("inlineStr") || hasInline) {
        cell.kind = WorkbookCell::Kind::text;
        cell.text = inlineText;
    } else if (!hasValue) {
        return cell;
    } else if (type == QLatin1StringView("s")) {
        bool ok = false;
        const qint64 index = value.trimmed().toLongLong(&ok);
        cell.kind = WorkbookCell::Kind::text;
        // An index that is unreadable or out of range leaves a text cell holding "", which still
        // counts against the cell limit.
        if (ok && index >= 0 && size_t(index) < context.strings.size())
            cell.text = context.strings[size_t(index)];
    } else if (type == QLatin1StringView("str")) {
        cell.kind = WorkbookCell::Kind::text;
        cell.text = value;
    } else if (type == QLatin1StringView("b")) {
        // The value itself is not kept, since cellText shows booleans as "".
        cell.kind = WorkbookCell::Kind::boolean;
    } else if (type == QLatin1StringView("e")) {
        // Error values such as #N/A are treated as if the cell were not there.
        return cell;
    } else if (type == QLatin1StringView("d")) {
        // Ten characters cover the date and cut off a time: "2012-03-07T00:00:00" is read as
        // "2012-03-07". An invalid date leaves the cell empty.
        const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
        if (date.isValid()) {
            cell.kind = WorkbookCell::Kind::date;
            cell.year = date.year();
            cell.month = date.month();
            cell.day = date.day();
        }
    } else {
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok)
            return cell;
        cell.kind = WorkbookCell::Kind::number;
        cell.number = number;
        // Only the style tells a date from a number: 44927 with a date style becomes 2023-01-01.
        // Without a style, or with an index past the list, it stays 44927.
        if (style && *style >= 0 && size_t(*style) < context.styles.size()) {
            const FormatKind kind = context.styles[size_t(*style)];
            if (kind != FormatKind::number)
                cell = serialCell(number, kind, context.origin);
        }
    }
    return cell;
}

using SheetCells = std::map<int, std::map<int, WorkbookCell>>;

SheetCells readSheet(const QByteArray& part, const SheetContext& context) {
    // Sorted maps put rows and columns in order even when the part lists them out of order, and
    // readWorkbook relies on that for a row's width.
    SheetCells cells;
    // Local to one sheet, because the indexes of shared formulas start afresh in each.
    QHash<QString, QString> sharedFormulas;
    PartXml xml(part);
    int row = -1;
    int col = -1;
    while (xml.next()) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1StringView("row")) {
            const QStringView r = xml.attributes().value(QLatin1StringView("r"));
            bool ok = false;
            const int number = r.toInt(&ok);
            if (ok && (number < 1 || number > 1048576))
                failPackage("row number");
            // A row without a usable number follows the one before. Setting col to -1 makes its
            // first cell without a reference land in column 0.
            row = ok ? number - 1 : row + 1;
            col = -1;
        } else if (xml.name() == QLatin1StringView("c")) {
            const QStringView ref = xml.attributes().value(QLatin1StringView("r"));
            if (row < 0)
                row = 0;
            // A cell without a reference sits right of the previous one: after "C5" comes column
            // 3. A full reference may also move the row, and later cells without one stay on that
            // row.
            if (ref.isEmpty())
                ++col;
            else if (!parseReference(ref, row, col))
                failPackage("cell reference");
            // parseReference bounds its own result, so this catches a col that ++col has pushed
            // past the last column.
            if (col < 0 || col >= 16384)
                failPackage("cell reference");
            std::optional<int> style;
            WorkbookCell cell = readCell(xml, context, sharedFormulas, style);
            // Skipped before cells[row] is touched, so a row of nothing but empty cells never gets
            // an entry.
            if (cell.kind == WorkbookCell::Kind::empty)
                continue;
            auto& line = cells[row];
            // The lookup must come before line[col], which would create the entry. A position
            // given twice counts once, and the later cell replaces the earlier.
            if (!line.count(col) && ++context.cellCount > context.cellLimit)
                failPackage("too many cells");
            line[col] = std::move(cell);
        }
    }
    return cells;
}

// relationId is no path; readWorkbook looks it up among the workbook's relations.
struct SheetEntry {
    QString name;
    QString relationId;
};

} // namespace

// Operators, quotes, brackets or a letter directly before "(" mark a computation. "SUM(A1:A3)" and
// "#REF!" give "", while "Anna-Maria" and "Grup (A)" come back whole, as neither a hyphen nor a
// spaced parenthesis is in the pattern.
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
        // The bound keeps the cast well within qint64. Other values get 15 significant digits,
        // which hides binary rounding: 0.30000000000000004 prints as 0.3.
        if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
            return QString::number(qint64(v));
        return QString::number(v, 'g', 15);
    }
    // The time of a dateTime is left out on purpose of the format: only the day is shown.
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
    XlsxParts parts(bytes, limits.inflatedBytes);

    // The package names its main part; the workbook names its sheets and the parts they live in.
    QString workbookPath = QStringLiteral("xl/workbook.xml");
    // The usual path above stands unless a relation names another main part; if several do, the
    // last one wins.
    for (const XlsxRelation& r : parts.relations(QString()))
        if (r.type.endsWith(QLatin1StringView("/officeDocument")))
            workbookPath = r.target;
    const QByteArray workbookXml = parts.read(workbookPath);
    if (workbookXml.isEmpty())
        failPackage("no workbook");

    std::vector<SheetEntry> entries;
    QDate origin(1899, 12, 30);
    {
        PartXml xml(workbookXml);
        while (xml.next()) {
            if (isElement(xml, QLatin1StringView("sheet"))) {
                QString id;
                // The relation id carries a namespace prefix, so it is matched by local name.
                // "sheetId" has a different local name and is not picked up.
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1StringView("id"))
                        id = a.value().toString();
                entries.push_back({xml.attributes().value(QLatin1StringView("name")).toString(), id});
            } else if (isElement(xml, QLatin1StringView("workbookPr"))) {
                const QStringView d1904 = xml.attributes().value(QLatin1StringView("date1904"));
                // Moves the origin for the whole workbook: serial 0 then means 1904-01-01. It has
                // to be known before any sheet is read.
                if (d1904 == QLatin1StringView("1") || d1904 == QLatin1StringView("true"))
                    origin = QDate(1904, 1, 1);
            }
        }
    }
    if (entries.empty())
        failPackage("no sheet");

    QHash<QString, QString> targets;
    QString stringsPath;
    QString stylesPath;
    for (const XlsxRelation& r : parts.relations(workbookPath)) {
        targets.insert(r.id, r.target);
        if (r.type.endsWith(QLatin1StringView("/sharedStrings")))
            stringsPath = r.target;
        else if (r.type.endsWith(QLatin1StringView("/styles")))
            stylesPath = r.target;
    }
    const std::vector<QString> strings =
        readSharedStrings(stringsPath.isEmpty() ? QByteArray() : parts.read(stringsPath), limits.cells);
    const std::vector<FormatKind> styles =
        readStyles(stylesPath.isEmpty() ? QByteArray() : parts.read(stylesPath));

    // Two budgets share one limit: cellCount is for cells stored while parsing, materialised for
    // the full width of output rows. A lone cell in column 16383 costs 1 in the first and 16384 in
    // the second.
    qint64 cellCount = 0;
    qint64 materialised = 0;
    const SheetContext context{strings, styles, origin, limits.cells, cellCount};
    QList<WorkbookSheet> out;
    for (const SheetEntry& entry : entries) {
        WorkbookSheet result{entry.name, {}};
        const QString path = targets.value(entry.relationId);
        const QByteArray xml = path.isEmpty() ? QByteArray() : parts.read(path);
        // Rows without cells are not filled in, so a position in the result is not a sheet row
        // number: cells in rows 1 and 5 give two entries.
        for (const auto& [row, line] : readSheet(xml, context)) {
            if (line.empty())
                continue;
            // The last key of the sorted map is the highest column, and the budget is checked
            // before the list of that width is allocated. Rows may differ in length.
            const int width = line.rbegin()->first + 1;
            materialised += width;
            if (materialised > limits.cells)
                failPackage("too many cells");
            QStringList texts(width);
            for (const auto& [col, value] : line)
                texts[col] = cellText(value);
            result.rows.append(texts);
        }
        out.append(result);
    }
    return out;
}

} // namespace brevalo::class_list_detail
