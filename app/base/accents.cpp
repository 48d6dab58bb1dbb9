/*
 * Derives two lookup tables from Qt's Unicode data, one from accented lowercase letters to plain
 * text and one from a base plus a mark to the joined letter, and composes text with the second.
 * The folding table needs letters taken apart completely, while the composition table keeps single
 * decomposition steps, so that `composeAccents` can join several marks one after the other. Both
 * tables are built on first use behind function-local statics, which the language initialises once
 * even when threads race for them.
 */
#include "base/accents.h"

#include <QChar>
#include <utility>

namespace brevalo {

namespace {

// Full canonical decomposition of one code point.
QList<char32_t> canonicalDecomposition(char32_t codePoint) {
    if (QChar::decompositionTag(codePoint) != QChar::Canonical)
        return {codePoint};
    QList<char32_t> result;
    const QString step = QChar::decomposition(codePoint);
    // Each part is decomposed again, since one step can leave a composed letter: ấ gives â +
    // U+0301, and â then gives a + U+0302, so the result is a, U+0302, U+0301.
    forEachCodePoint(step, [&result](char32_t part) { result += canonicalDecomposition(part); });
    return result;
}

QHash<char32_t, QString> buildFoldingTable() {
    QHash<char32_t, QString> table;
    for (char32_t c = 0x00C0; c <= 0x1EFF; ++c) {
        // Capitals get no entry, so À folds only if the text is lower-cased before the lookup.
        if (QChar::category(c) != QChar::Letter_Lowercase)
            continue;
        const QList<char32_t> parts = canonicalDecomposition(c);
        if (parts.size() < 2 || parts[0] < U'a' || parts[0] > U'z')
            continue;
        bool marksOnly = true;
        for (qsizetype i = 1; i < parts.size(); ++i)
            marksOnly = marksOnly && isCombiningMark(parts[i]);
        if (marksOnly)
            table.insert(c, QString(QChar(static_cast<char16_t>(parts[0]))));
    }
    // Letters whose base is itself a letter without a decomposition (ø, ſ).
    table.insert(0x01FF, QStringLiteral("o"));
    table.insert(0x1E9B, QStringLiteral("s"));
    const std::pair<char32_t, const char*> extra[] = {
        {0x0142, "l"},  {0x00F8, "o"},  {0x0111, "d"},  {0x00F0, "d"},  {0x0127, "h"},  {0x0131, "i"},
        {0x0167, "t"},  {0x017F, "s"},  {0x00DF, "ss"}, {0x00E6, "ae"}, {0x01E3, "ae"}, {0x01FD, "ae"},
        {0x0153, "oe"}, {0x00FE, "th"}, {0x0140, "l"},  {0x00B7, ""},   {0x2027, ""}};
    for (const auto& [codePoint, replacement] : extra)
        table.insert(codePoint, QString::fromLatin1(replacement));
    return table;
}

QHash<quint64, char32_t> buildCompositionTable() {
    QHash<quint64, char32_t> table;
    auto consider = [&table](char32_t c) {
        if (QChar::decompositionTag(c) != QChar::Canonical)
            return;
        QList<char32_t> pair;
        forEachCodePoint(QChar::decomposition(c), [&pair](char32_t part) { pair.append(part); });
        if (pair.size() != 2 || !isCombiningMark(pair[1]) || pair[1] == 0x0338)
            return;
        // Composition exclusions and marks that decompose to marks do not compose back.
        QString decomposed;
        appendCodePoint(decomposed, pair[0]);
        appendCodePoint(decomposed, pair[1]);
        QString expected;
        appendCodePoint(expected, c);
        if (decomposed.normalized(QString::NormalizationForm_C) != expected)
            return;
        // A mark is below 65536, so no two pairs share a key: u with U+0308 gives 0x00750308. The
        // 64 bits leave room for bases above U+FFFF, which `composeAccents` also looks up.
        table.insert(static_cast<quint64>(pair[0]) * 65536 + pair[1], c);
    };
    for (char32_t c = 0x00C0; c <= 0x04FF; ++c)
        consider(c);
    for (char32_t c = 0x1E00; c <= 0x1EFF; ++c)
        consider(c);
    return table;
}

} // namespace

void appendCodePoint(QString& out, char32_t codePoint) {
    if (QChar::requiresSurrogates(codePoint)) {
        out.append(QChar(QChar::highSurrogate(codePoint)));
        out.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        out.append(QChar(static_cast<char16_t>(codePoint)));
    }
}

const QHash<char32_t, QString>& foldingTable() {
    static const QHash<char32_t, QString> table = buildFoldingTable();
    return table;
}

const QHash<quint64, char32_t>& compositionTable() {
    static const QHash<quint64, char32_t> table = buildCompositionTable();
    return table;
}

QString composeAccents(const QString& text) {
    bool hasMark = false;
    for (const QChar unit : text) {
        if (isCombiningMark(unit.unicode())) {
            hasMark = true;
            break;
        }
    }
    if (!hasMark)
        return text;
    const auto& table = compositionTable();
    QString out;
    out.reserve(text.size());
    char32_t last = 0;
    qsizetype lastStart = -1; // where the last output code point starts in `out`
    forEachCodePoint(text, [&](char32_t codePoint) {
        // A mark at the very start has no base and is copied. One that finds no entry is copied
        // too and becomes `last`, so a mark after it is tried against it and not against the base.
        if (isCombiningMark(codePoint) && lastStart >= 0) {
            const auto found = table.constFind(static_cast<quint64>(last) * 65536 + codePoint);
            if (found != table.constEnd()) {
                // The joined letter replaces the base and stays open to the next mark: u + U+0308
                // becomes ü, then ü + U+0301 becomes ǘ.
                out.truncate(lastStart);
                last = found.value();
                appendCodePoint(out, last);
                return;
            }
        }
        lastStart = out.size();
        last = codePoint;
        appendCodePoint(out, codePoint);
    });
    return out;
}

} // namespace brevalo
