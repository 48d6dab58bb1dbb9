/*
 * Folds text to one comparable form and builds names for display. Search and the student order
 * both go through foldText(), so spellings that fold alike match each other and tie in the order.
 * The display names and initials are made from trimmed but unfolded text, so accents stay visible
 * there.
 */
#include "base/text.h"

#include "base/accents.h"

namespace brevalo {

QString foldText(const QString& text) {
    const QString lower = text.toLower().trimmed();
    bool ascii = true;
    for (const QChar unit : lower) {
        if (unit.unicode() >= 128) {
            ascii = false;
            break;
        }
    }
    // Runs for every student on every search keystroke: plain ASCII needs no table.
    if (ascii)
        return lower;
    // Accents are composed first, so a letter and its mark are looked up as one code point. A
    // combining mark without a table entry is dropped.
    const auto& folds = foldingTable();
    QString out;
    out.reserve(lower.size());
    forEachCodePoint(composeAccents(lower), [&](char32_t codePoint) {
        const auto found = folds.constFind(codePoint);
        if (found != folds.constEnd())
            out += found.value();
        else if (!isCombiningMark(codePoint))
            appendCodePoint(out, codePoint);
    });
    return out;
}

bool matchesQuery(const QString& text, const QString& query) {
    const QString foldedQuery = foldText(query);
    // The empty query is settled first, which spares folding the text.
    return foldedQuery.isEmpty() || foldText(text).contains(foldedQuery);
}

int compareStudentNames(const QString& lastNameA, const QString& firstNameA, qint64 idA,
                        const QString& lastNameB, const QString& firstNameB, qint64 idB) {
    const int byLast = QString::compare(foldText(lastNameA), foldText(lastNameB));
    if (byLast != 0)
        return byLast < 0 ? -1 : 1;
    const int byFirst = QString::compare(foldText(firstNameA), foldText(firstNameB));
    if (byFirst != 0)
        return byFirst < 0 ? -1 : 1;
    // The id separates students whose names fold alike, so only equal ids give 0. Comparing
    // instead of subtracting avoids overflow.
    return idA < idB ? -1 : (idA > idB ? 1 : 0);
}

QString fullName(const QString& firstName, const QString& lastName) {
    const QString first = firstName.trimmed();
    const QString last = lastName.trimmed();
    return last.isEmpty() ? first : first + QLatin1Char(' ') + last;
}

QString listName(const QString& firstName, const QString& lastName) {
    const QString first = firstName.trimmed();
    const QString last = lastName.trimmed();
    return last.isEmpty() ? first : last + QStringLiteral(", ") + first;
}

namespace {

// First code point (not grapheme) of the trimmed name, upper-cased; ß gives "SS".
QString initialOf(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A surrogate pair counts as two units and is taken whole; one unit alone would be half a
    // character.
    const qsizetype length =
        trimmed.size() > 1 && trimmed[0].isHighSurrogate() && trimmed[1].isLowSurrogate() ? 2 : 1;
    return trimmed.left(length).toUpper();
}

} // namespace

QString initials(const QString& firstName, const QString& lastName) {
    const QString result = initialOf(firstName) + initialOf(lastName);
    return result.isEmpty() ? QStringLiteral("?") : result;
}

} // namespace brevalo
