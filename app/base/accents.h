#pragma once

#include <QString>

#include <QHash>

namespace brevalo {

// A combining mark, for folding and composing: U+0300 to U+036F.
inline bool isCombiningMark(char32_t codePoint) {
    return codePoint >= 0x0300 && codePoint <= 0x036F;
}

// Calls fn(char32_t) for each code point; surrogate pairs are joined, a lone surrogate is passed
// on as its own unit.
template <typename Fn> void forEachCodePoint(const QString& text, Fn&& fn) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            fn(QChar::surrogateToUcs4(unit, text[i + 1]));
            ++i;
        } else {
            fn(static_cast<char32_t>(unit.unicode()));
        }
    }
}

// Appends one code point (a lone surrogate as its own unit).
void appendCodePoint(QString& out, char32_t codePoint);

// Code point -> replacement used to fold accents away (à -> "a", ß -> "ss", · -> "").
// Built once, on first use.
const QHash<char32_t, QString>& foldingTable();

// (base × 65536 + mark) -> precomposed code point, for a base and one combining mark that
// compose into Latin, Greek or Cyrillic letters. Built once, on first use.
const QHash<quint64, char32_t>& compositionTable();

// Composes each base letter with the combining marks that follow it ("u" U+0308 U+0301 -> "ǘ");
// a mark that cannot compose stays. A text without combining marks comes back unchanged.
QString composeAccents(const QString& text);

} // namespace brevalo
