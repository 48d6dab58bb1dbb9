/*
 * Turns Markdown-like legal text into blocks, and the text of a block into inline spans.
 * parseLegalText drops the HTML comments itself, then walks the lines with one index that every
 * branch moves forward. Blocks keep their inline marks raw, so parseLegalInline is a separate pass
 * over one block's text. withSupportAddress takes and returns raw text, so it belongs before
 * parsing. The regular expressions are built on first use and reused by later calls; no other
 * state is kept.
 */
#include "formats/legal/legal_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace brevalo {

namespace {

// The Unicode option lets \s also match white space outside ASCII, such as the no-break space.
QRegularExpression pattern(const QString& text,
                           QRegularExpression::PatternOptions extra = QRegularExpression::NoPatternOption) {
    return QRegularExpression(text, QRegularExpression::UseUnicodePropertiesOption | extra);
}

const QRegularExpression& headingPattern() {
    static const QRegularExpression re = pattern(QStringLiteral("^(#{1,6})\\s+(.*)$"));
    return re;
}
// Tells a paragraph where to stop. Each alternative mirrors a branch that parseLegalText tries
// before the paragraph; a new kind of block needs its mark here too, or a paragraph directly above
// would swallow its first line.
const QRegularExpression& blockStartPattern() {
    static const QRegularExpression re = pattern(QStringLiteral("^(#{1,6}\\s|>|\\||\\s*[-*]\\s)"));
    return re;
}
const QRegularExpression& listItemPattern() {
    static const QRegularExpression re = pattern(QStringLiteral("^\\s*[-*]\\s+"));
    return re;
}
const QRegularExpression& separatorCellPattern() {
    static const QRegularExpression re = pattern(QStringLiteral("^:?-+:?$"));
    return re;
}
const QRegularExpression& tableEdgesPattern() {
    static const QRegularExpression re = pattern(QStringLiteral("^\\|+|\\|+$"));
    return re;
}
// Group 1 is code, 2 bold, 3 and 4 a link's text and address; parseLegalInline relies on these
// numbers. Bold text cannot hold an asterisk, and a link to anything but http or https stays plain
// text.
const QRegularExpression& inlinePattern() {
    static const QRegularExpression re =
        pattern(QStringLiteral("`([^`]+)`|\\*\\*([^*]+)\\*\\*|\\[([^\\]]+)\\]\\((https?://[^)\\s]+)\\)"));
    return re;
}
// The lazy match ends at the first "-->", so text between two notes survives. The dot option lets
// a note span lines; an unclosed "<!--" is left in the text.
const QRegularExpression& notePattern() {
    static const QRegularExpression re =
        pattern(QStringLiteral("<!--.*?-->\\n?"), QRegularExpression::DotMatchesEverythingOption);
    return re;
}

bool matches(const QRegularExpression& re, const QString& line) {
    return re.match(line).hasMatch();
}

QString stripLeading(QString line, QChar mark) {
    int i = 0;
    while (i < line.size() && line.at(i) == mark)
        ++i;
    return line.mid(i).trimmed();
}

} // namespace

QString withoutInternalNotes(const QString& text) {
    QString out = text;
    // Must come before the removal: notePattern takes only a "\n" after a note, so a "\r\n" there
    // would stay behind.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.remove(notePattern());
    return out;
}

QString withSupportAddress(const QString& text, const QString& address) {
    static const QString marker = QStringLiteral("{adreça-suport}");
    if (!address.isEmpty()) {
        QString out = text;
        return out.replace(marker, address);
    }
    if (!text.contains(marker))
        return text;
    // A stop counts only before white space or the end, so the dot in "3.5" does not close a
    // sentence.
    static const QRegularExpression sentenceEnd(QStringLiteral("[.!?…](\\s+|$)"));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        bool touched = false;
        // Each pass removes at least the marker, so the loop ends. In "Hola. Escriu a
        // {adreça-suport}. Gràcies." the marker is at 15, the sentence starts at 6 and stops at
        // 32, which leaves "Hola. Gràcies."
        for (qsizetype at = line.indexOf(marker); at >= 0; at = line.indexOf(marker)) {
            // The sentence starts after the last stop before the marker, or where the text starts.
            qsizetype start = 0;
            // The last match wins. An empty group 1 means the stop touches the marker and matched
            // only because the text was cut there, so no sentence starts after it.
            for (auto it = sentenceEnd.globalMatch(line.left(at)); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                if (m.capturedLength(1) > 0)
                    start = m.capturedEnd(0);
            }
            if (start == 0) {
                // Keep the marks of a heading, a list item or a quote.
                static const QRegularExpression lead(QStringLiteral("^\\s*(#+\\s+|[-*]\\s+|>+\\s*)?"));
                start = lead.match(line).capturedEnd(0);
            }
            const QRegularExpressionMatch end = sentenceEnd.match(line, at + marker.size());
            const qsizetype stop = end.hasMatch() ? end.capturedEnd(0) : line.size();
            line.remove(start, stop - start);
            touched = true;
        }
        if (touched) {
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            lines[n] = line;
            static const QRegularExpression onlyMarks(QStringLiteral("^\\s*(#+|[-*]|>+)?\\s*$"));
            // The next line moves into the removed index, so n steps back before the loop adds
            // one. "- Escriu a {adreça-suport}." shrinks to "-" and goes this way.
            if (onlyMarks.match(line).hasMatch())
                lines.removeAt(n--);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QList<LegalBlock> parseLegalText(const QString& text) {
    const QStringList lines = withoutInternalNotes(text).split(QLatin1Char('\n'));
    QList<LegalBlock> blocks;
    int i = 0;
    const int count = int(lines.size());
    while (i < count) {
        const QString& line = lines.at(i);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            ++i;
            continue;
        }
        if (const auto heading = headingPattern().match(line); heading.hasMatch()) {
            blocks.append(LegalHeading{int(heading.capturedLength(1)), heading.captured(2).trimmed()});
            ++i;
            continue;
        }
        if (line.startsWith(QLatin1Char('>'))) {
            QStringList parts;
            while (i < count && lines.at(i).startsWith(QLatin1Char('>')))
                parts.append(stripLeading(lines.at(i++), QLatin1Char('>')));
            blocks.append(LegalQuote{parts.join(QLatin1Char(' '))});
            continue;
        }
        if (line.startsWith(QLatin1Char('|'))) {
            QList<QStringList> rows;
            while (i < count && lines.at(i).startsWith(QLatin1Char('|'))) {
                QString inner = lines.at(i++).trimmed();
                inner.remove(tableEdgesPattern());
                QStringList cells = inner.split(QLatin1Char('|'));
                for (QString& cell : cells)
                    cell = cell.trimmed();
                // "|---|:-:|" gives the cells "---" and ":-:" and is dropped wherever it stands.
                // The first row left becomes the header; a table of separators alone gives no
                // block.
                const bool separator = std::all_of(cells.begin(), cells.end(), [](const QString& cell) {
                    return matches(separatorCellPattern(), cell);
                });
                if (!separator)
                    rows.append(cells);
            }
            if (!rows.isEmpty())
                blocks.append(LegalTable{rows.first(), rows.mid(1)});
            continue;
        }
        if (matches(listItemPattern(), line)) {
            QStringList items;
            while (i < count) {
                const QString& current = lines.at(i);
                // The bullet test comes first, so an indented "  - x" starts a new item of the
                // same flat list. Otherwise two leading spaces continue the item above: "- one"
                // and "  two" give "one two".
                if (const auto bullet = listItemPattern().match(current); bullet.hasMatch()) {
                    items.append(current.mid(bullet.capturedEnd()).trimmed());
                } else if (current.startsWith(QStringLiteral("  ")) && !current.trimmed().isEmpty() &&
                           !items.isEmpty()) {
                    items.last() += QLatin1Char(' ') + current.trimmed();
                } else {
                    break;
                }
                ++i;
            }
            blocks.append(LegalList{items});
            continue;
        }
        // The first line is taken untested, so a line no branch accepts, such as "#tag", still
        // moves the index on.
        QStringList parts{trimmed};
        ++i;
        while (i < count && !lines.at(i).trimmed().isEmpty() && !matches(blockStartPattern(), lines.at(i)))
            parts.append(lines.at(i++).trimmed());
        blocks.append(LegalParagraph{parts.join(QLatin1Char(' '))});
    }
    return blocks;
}

QList<LegalSpan> parseLegalInline(const QString& text) {
    QList<LegalSpan> spans;
    qsizetype at = 0;
    auto it = inlinePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > at)
            spans.append(LegalSpan{text.mid(at, match.capturedStart() - at)});
        // capturedStart is -1 for a group that took no part in the match, which tells the three
        // alternatives apart.
        if (match.capturedStart(1) >= 0)
            spans.append(LegalSpan{match.captured(1), false, true, std::nullopt});
        else if (match.capturedStart(2) >= 0)
            spans.append(LegalSpan{match.captured(2), true, false, std::nullopt});
        else
            spans.append(LegalSpan{match.captured(3), false, false, match.captured(4)});
        at = match.capturedEnd();
    }
    // Text without any marks becomes one plain span here; empty text gives no spans.
    if (at < text.size())
        spans.append(LegalSpan{text.mid(at)});
    return spans;
}

} // namespace brevalo
