/*
 * Turns text into rows of cells and rows into an import result. parseText carries the whole route:
 * it takes a leading "sep=" line off, asks detectDelimiter when that line named no usable
 * delimiter, splits the rest with splitDelimited and hands the rows to parseRows. Detection runs
 * the same splitter over a sample, so quotes and line breaks count there as they do in the real
 * split. The optional limits reach only the real split and the final student count.
 */
#include "formats/class_list/delimited_text.h"

#include "formats/class_list/class_list_parser.h"

#include <QRegularExpression>

#include <algorithm>

namespace brevalo {

namespace {

// Detection splits the sample once per candidate, so this bound keeps its cost flat however long
// the text is.
constexpr qsizetype kDetectionSample = 20000;

bool isBlank(const QString& cell) {
    return cell.trimmed().isEmpty();
}

int nonBlankCells(const QStringList& row) {
    return int(std::count_if(row.begin(), row.end(), [](const QString& c) { return !isBlank(c); }));
}

QString detectionSample(const QString& text) {
    if (text.size() <= kDetectionSample)
        return text;
    return class_list_detail::leftUnits(text, kDetectionSample);
}

} // namespace

// A single pass with two flags: inQuotes makes delimiters and line breaks plain text, and
// atFieldStart tells whether a quote may still open the cell. Without a delimiter each line
// becomes one cell, with quotes still honoured.
QList<QStringList> splitDelimited(const QString& text, std::optional<QChar> delimiter,
                                  const class_list_detail::ListLimits* limits) {
    using class_list_detail::ListTooLarge;
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool inQuotes = false;
    bool atFieldStart = true;
    // Tells filled rows from blank ones: only filled rows count towards limits->rows.
    bool rowHasText = false;
    qsizetype filledRows = 0;
    qsizetype cells = 0;
    // Even an empty line ends one cell, so the cell limit also bounds a text made of nothing but
    // line breaks.
    const auto endCell = [&] {
        row.append(cell);
        cell.clear();
        if (limits && ++cells > limits->cells)
            throw ListTooLarge();
    };
    const auto endRow = [&] {
        endCell();
        rows.append(row);
        row.clear();
        if (rowHasText && limits && ++filledRows > limits->rows)
            throw ListTooLarge();
        rowHasText = false;
    };
    // Checked at each character, so an unclosed quote that swallows the rest of the text stops one
    // unit past the limit instead of growing to the end.
    const auto add = [&](QChar c) {
        cell += c;
        if (limits && cell.size() > limits->cellChars)
            throw ListTooLarge();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Asks at the very start and then about once every 65536 units, which keeps the callback
        // out of the per-character cost.
        if ((i & 0xFFFF) == 0)
            class_list_detail::throwIfCanceled();
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                // A doubled quote stands for one quote: "a ""b""" gives a "b". The second one is
                // stepped over so that it does not close the cell.
                if (i + 1 < n && text[i + 1] == u'"') {
                    add(u'"');
                    ++i;
                } else {
                    // atFieldStart stays false, so text after the closing quote joins the cell:
                    // "ab"cd gives abcd.
                    inQuotes = false;
                }
            } else {
                add(c);
                rowHasText = rowHasText || !c.isSpace();
            }
            continue;
        }
        // A quote in the middle of a cell, as in Anna "Nina" Puig, is an ordinary character.
        if (c == u'"' && atFieldStart) {
            // Blanks before the opening quote are not part of the cell.
            cell.clear();
            inQuotes = true;
            atFieldStart = false;
        } else if (delimiter && c == *delimiter) {
            endCell();
            atFieldStart = true;
        } else if (c == u'\r' || c == u'\n') {
            // CR LF is one line break; taking only the CR would add an empty row after each line.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRow();
            atFieldStart = true;
        } else {
            add(c);
            // Spaces and tabs keep the field start open, so a quote that follows them still opens
            // the cell.
            if (c != u' ' && c != u'\t') {
                atFieldStart = false;
                rowHasText = true;
            }
        }
    }
    // Ends a last row that has no line break. With "a;" the cell is empty but the row is not, so
    // the result is "a" and an empty cell.
    if (!cell.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

namespace class_list_detail {

// Decides by the blank after the comma: "Puig, Anna" splits into "Puig" and " Anna", while a true
// comma file usually has no blank there. One row of three or more cells is enough to say no.
bool looksLikeLastFirstList(const QString& sample) {
    QList<QStringList> rows;
    for (const QStringList& row : splitDelimited(sample, QChar(u','))) {
        if (nonBlankCells(row) > 0)
            rows.append(row);
    }
    if (rows.isEmpty())
        return false;
    QStringList firstCells;
    for (const QString& c : rows.first())
        firstCells.append(clean(c));
    const bool headerCell = std::any_of(firstCells.begin(), firstCells.end(), [](const QString& c) {
        return !c.isEmpty() && headerMatch(c).has_value();
    });
    if (headerCell) {
        // A real header with several columns makes this a comma file.
        if (std::count_if(firstCells.begin(), firstCells.end(),
                          [](const QString& c) { return !c.isEmpty(); }) > 1)
            return false;
        // A lone header cell is no name entry, so it must not count against the share measured
        // below.
        rows.removeFirst();
        if (rows.isEmpty())
            return false;
    }
    int lastFirst = 0;
    for (const QStringList& row : rows) {
        if (row.size() > 2)
            return false;
        if (row.size() == 2 && row[1].startsWith(QLatin1Char(' ')))
            ++lastFirst;
    }
    // At least 80 % of the filled rows must have the form, in whole numbers: 8 of 10 gives 80 >=
    // 80 and passes, 7 of 10 gives 70 and fails. Rows of one cell count against it.
    return lastFirst * 10 >= rows.size() * 8;
}

ImportResult parseText(const QString& text, bool fromFile, ImportSource source, const ListLimits* limits) {
    // The blanks before it are the whitespace of a script's regular expressions, no-break space and
    // byte-order mark included: a list pasted from a web page or a document often starts with them.
    static const QRegularExpression sepLine(
        QStringLiteral("^[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
                       "\\x{205F}\\x{3000}\\x{FEFF}]*\"?sep=(.)\"?[ \\t]*(\\r\\n|\\n|\\r|$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString rest = text;
    std::optional<QChar> delimiter;
    bool detect = true;
    const auto m = sepLine.match(text);
    if (m.hasMatch()) {
        // The line is dropped even when it names another character, such as "sep=|"; detection
        // then runs on the text after it.
        rest = text.mid(m.capturedEnd());
        const QString named = m.captured(1);
        if (named == QLatin1String(";") || named == QLatin1String(",") || named == QLatin1String("\t")) {
            delimiter = named.at(0);
            detect = false;
        }
    }
    if (detect)
        delimiter = detectDelimiter(rest, fromFile);
    ImportResult result = parseRows(splitDelimited(rest, delimiter, limits), source,
                                    delimiter ? std::optional<QString>(QString(*delimiter)) : std::nullopt);
    // The row limit leaves room for title and header rows, so a list can pass it and still hold
    // too many students.
    if (limits && result.students.size() > limits->students)
        throw ListTooLarge();
    return result;
}

} // namespace class_list_detail

// For each candidate, counts the filled rows and those with more than one filled cell. A candidate
// needs at least half of the filled rows split, and the one that splits the most rows wins.
std::optional<QChar> detectDelimiter(const QString& text, bool fromFile) {
    const QString sample = detectionSample(text);
    QList<QChar> candidates = {QChar(u';'), QChar(u'\t')};
    if (fromFile)
        candidates.append(QChar(u','));
    std::optional<QChar> winner;
    int bestMulti = 0;
    for (const QChar candidate : candidates) {
        int filled = 0;
        int multi = 0;
        for (const QStringList& row : splitDelimited(sample, candidate)) {
            const int cells = nonBlankCells(row);
            if (cells > 0)
                ++filled;
            if (cells > 1)
                ++multi;
        }
        if (filled == 0)
            continue;
        // With 10 filled rows, 5 split ones pass (10 >= 10) and 4 do not. The strict comparison
        // lets the earlier candidate keep a tie, so ";" goes before TAB and TAB before ",".
        if (multi * 2 >= filled && multi > bestMulti) {
            winner = candidate;
            bestMulti = multi;
        }
    }
    // Giving no delimiter keeps "Puig, Anna" whole in one cell instead of making two columns of
    // it.
    if (winner == QChar(u',') && class_list_detail::looksLikeLastFirstList(sample))
        return std::nullopt;
    if (!winner && !fromFile) {
        // A pasted CSV whose first line is a header such as "Cognoms,Nom".
        static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n|\\r"));
        QString firstLine;
        for (const QString& line : sample.split(lineBreak)) {
            if (!isBlank(line)) {
                firstLine = line;
                break;
            }
        }
        // Every part must be a header word, so a pasted "Puig, Anna" is not taken for a comma file
        // merely because of its comma.
        const QStringList parts = firstLine.split(QLatin1Char(','));
        if (parts.size() > 1 && std::all_of(parts.begin(), parts.end(), [](const QString& p) {
                return class_list_detail::headerMatch(p).has_value();
            }))
            return QChar(u',');
    }
    return winner;
}

// No limits are passed, so neither the splitting nor the student count throws ListTooLarge here.
ImportResult parseStudentText(const QString& text) {
    return class_list_detail::parseText(text, false, ImportSource::text);
}

} // namespace brevalo
