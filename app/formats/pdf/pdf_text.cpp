/*
 * Turns arbitrary text into text that the document's font can show, and decides whether a text
 * calls for a font beyond the built-in faces. Accents are composed first; then each code point is
 * kept, replaced by a Windows-1252 byte, a space or a transliteration, dropped, or turned into a
 * marker. A last pass replaces the markers with at most one space per run. The font decision
 * composes accents in the same way, so both judge the same characters.
 */
#include "formats/pdf/pdf_text.h"

#include "base/accents.h"

#include <QHash>

#include <array>

namespace brevalo {

namespace {

// Input cannot smuggle this value in as text: a U+0000 in the source fails the tests for shown
// characters and becomes a marker like any other.
constexpr char32_t kMarker = 0;

// Unicode of the bytes 0x80–0x9F in Windows-1252 (0 where the byte is unused).
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code points whose Windows-1252 byte equals their own value, plus the line feed. 0x7F and
// 0x80–0x9F are left out, since that block holds other characters in Windows-1252.
bool isWinAnsiDirect(char32_t c) {
    return c == 0x0A || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF);
}

// The Windows-1252 byte of a character of the 0x80–0x9F block, or 0.
char32_t cp1252Byte(char32_t c) {
    // Built on the first call and shared afterwards; initialising a local static is thread-safe,
    // which matters because reports are built on worker threads. The index gives the byte: U+2026
    // stands at index 5, so it maps to 0x85.
    static const QHash<char32_t, char32_t> table = [] {
        QHash<char32_t, char32_t> t;
        for (size_t i = 0; i < kCp1252High.size(); ++i)
            if (kCp1252High[i] != 0)
                t.insert(kCp1252High[i], 0x80 + char32_t(i));
        return t;
    }();
    return table.value(c, 0);
}

// The space a space-like character becomes, or 0.
char32_t spaceFor(char32_t c) {
    // These two forbid a line break, so they become the no-break space and not the ordinary one.
    if (c == 0x2007 || c == 0x202F)
        return 0xA0;
    if (c == 0x09 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x205F || c == 0x3000)
        return 0x20;
    return 0;
}

const QHash<char32_t, QString>& transliterations() {
    static const QHash<char32_t, QString> table = [] {
        QHash<char32_t, QString> t;
        const auto add = [&t](const char* to, std::initializer_list<char32_t> from) {
            for (char32_t c : from)
                t.insert(c, QString::fromUtf8(to));
        };
        add("a", {0x0101, 0x0103, 0x0105});
        add("A", {0x0100, 0x0102, 0x0104});
        add("c", {0x0107, 0x010D, 0x0109, 0x010B});
        add("C", {0x0106, 0x010C});
        add("d", {0x010F, 0x0111});
        add("D", {0x010E, 0x0110});
        add("e", {0x0113, 0x0117, 0x0119, 0x011B});
        add("E", {0x0112, 0x0116, 0x0118, 0x011A});
        add("g", {0x011F, 0x0123});
        add("G", {0x011E, 0x0122});
        add("i", {0x012B, 0x012F, 0x0131});
        add("I", {0x012A, 0x012E, 0x0130});
        add("k", {0x0137});
        add("K", {0x0136});
        add("l", {0x013A, 0x013C, 0x013E, 0x0142});
        add("L", {0x0139, 0x013B, 0x013D, 0x0141});
        add("l\u00B7", {0x0140});
        add("L\u00B7", {0x013F});
        add("n", {0x0144, 0x0146, 0x0148});
        add("N", {0x0143, 0x0145, 0x0147});
        add("o", {0x014D, 0x0151});
        add("O", {0x014C, 0x0150});
        add("r", {0x0155, 0x0159});
        add("R", {0x0154, 0x0158});
        add("s", {0x015B, 0x015F, 0x0219});
        add("S", {0x015A, 0x015E, 0x0218});
        add("t", {0x0163, 0x021B, 0x0165});
        add("T", {0x0162, 0x021A, 0x0164});
        add("u", {0x016B, 0x016F, 0x0171, 0x0173});
        add("U", {0x016A, 0x016E, 0x0170, 0x0172});
        add("z", {0x017A, 0x017C});
        add("Z", {0x0179, 0x017B});
        // Dashes and primes.
        add("-", {0x2010, 0x2011, 0x2212});
        add("'", {0x2032});
        add("\"", {0x2033});
        return t;
    }();
    return table;
}

bool isDashKey(char32_t c) {
    return c == 0x2010 || c == 0x2011 || c == 0x2212 || c == 0x2032 || c == 0x2033;
}

bool isInvisible(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x2064) || (c >= 0xFE00 && c <= 0xFE0F);
}

bool isDropped(char32_t c) {
    return isInvisible(c) || isCombiningMark(c) || c == 0xFEFF;
}

bool isLineEnd(const QString& s, qsizetype i) {
    return i >= s.size() || s[i] == QChar(0x0A);
}

// The four cleaning passes over a result that holds markers. A marker run is one or more markers,
// each with the spaces before it, plus the spaces after the last one.
QString cleanMarkers(const QString& text) {
    struct Run {
        qsizetype start;
        qsizetype end; // one past
    };
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Find the next marker; a run starts at the spaces right before it.
        qsizetype m = text.indexOf(QChar(kMarker), i);
        if (m < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        qsizetype start = m;
        // Stops at i so that text already handled by the previous run is not taken back.
        while (start > i && text[start - 1] == QChar(0x20))
            --start;
        qsizetype end = m + 1;
        for (;;) {
            qsizetype j = end;
            while (j < n && text[j] == QChar(0x20))
                ++j;
            // Another marker after nothing but spaces extends the run, so "a", marker, space,
            // marker, "b" yields one space: "a b".
            if (j < n && text[j] == QChar(kMarker)) {
                end = j + 1;
                continue;
            }
            end = j;
            break;
        }
        out += QStringView(text).mid(i, start - i);
        const bool atLineStart = start == 0 || text[start - 1] == QChar(0x0A);
        const bool atLineEnd = isLineEnd(text, end);
        static const QString closers = QStringLiteral(".,;:!?)]\u00BB");
        const bool beforeCloser = end < n && closers.contains(text[end]);
        // No space is left at the edge of a line or before closing punctuation: "a", space,
        // marker, ", b" becomes "a, b".
        if (!atLineStart && !atLineEnd && !beforeCloser)
            out += QChar(0x20);
        i = end;
    }
    return out;
}

bool allShown(const QString& text, const GlyphTest& test) {
    bool ok = true;
    // The visit cannot be cut short, so ok remembers a failure and the test is skipped from then
    // on. Empty text passes.
    forEachCodePoint(text, [&](char32_t c) { ok = ok && test(c); });
    return ok;
}

} // namespace

bool winAnsiCanShow(char32_t c) {
    return isWinAnsiDirect(c) || cp1252Byte(c) != 0 || spaceFor(c) != 0;
}

bool winAnsiLacks(char32_t c) {
    if (winAnsiCanShow(c) || isInvisible(c) || c == 0xFEFF || isDashKey(c))
        return false;
    if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFFF0 && c <= 0xFFFF))
        return false;
    return true;
}

bool needsUnicodeFont(const QStringList& texts, const GlyphTest& test) {
    for (const QString& text : texts) {
        bool found = false;
        forEachCodePoint(composeAccents(text), [&](char32_t c) {
            // Both conditions count: a character that the other font cannot show either is no
            // reason to switch to it.
            if (!found && winAnsiLacks(c) && test(c))
                found = true;
        });
        if (found)
            return true;
    }
    return false;
}

QString pdfText(const QString& text, const std::optional<GlyphTest>& glyphTest) {
    if (text.isEmpty())
        return text;
    QString source = text;
    // A carriage return left on its own is not showable and becomes a marker below.
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    source = composeAccents(source);

    QString out;
    out.reserve(source.size());
    bool marked = false;
    const auto& table = transliterations();
    forEachCodePoint(source, [&](char32_t c) {
        if (!glyphTest) {
            if (isWinAnsiDirect(c)) {
                appendCodePoint(out, c);
            } else if (const char32_t byte = cp1252Byte(c)) {
                // The output holds the byte value, not the Unicode character: the euro sign
                // becomes U+0080. Such text must not pass through here again, as U+0080 would then
                // be marked as not showable.
                out += QChar(char16_t(byte));
            } else if (const char32_t space = spaceFor(c)) {
                out += QChar(char16_t(space));
            } else if (auto it = table.constFind(c); it != table.constEnd()) {
                out += *it;
            } else if (!isDropped(c)) {
                out += QChar(kMarker);
                marked = true;
            }
            return;
        }
        const GlyphTest& test = *glyphTest;
        if (c == 0x0A || (c >= 0x20 && c != 0x7F && test(c))) {
            appendCodePoint(out, c);
        } else if (const char32_t space = spaceFor(c)) {
            // The replacement is appended without asking the glyph test.
            out += QChar(char16_t(space));
        } else if (auto it = table.constFind(c); it != table.constEnd() && allShown(*it, test)) {
            out += *it;
        } else if (!isDropped(c)) {
            out += QChar(kMarker);
            marked = true;
        }
    });
    // Text without markers skips the cleaning, so its own spacing stays untouched.
    return marked ? cleanMarkers(out) : out;
}

} // namespace brevalo
