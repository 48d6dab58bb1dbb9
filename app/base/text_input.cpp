/*
 * Limits a text field to a stored length, counted after accents are composed. An edit is first
 * composed, with its selection moved to match, then accepted if it fits, refused if the field was
 * already full, or cut at a grapheme boundary.
 */
#include "base/text_input.h"

#include "base/accents.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace brevalo {

namespace {

bool isComposing(const TextEditingValue& value) {
    return value.composing.isValid() && !value.composing.isCollapsed();
}

// The composed length of the text before `offset`, so that the caret stays after the same letter.
int composedOffset(const QString& text, int offset) {
    if (offset < 0)
        return offset;
    // With "e" plus a combining acute composed to one unit, a caret at 2 moves to 1.
    const int capped = std::min(offset, static_cast<int>(text.size()));
    return static_cast<int>(composeAccents(text.left(capped)).size());
}

// Whole grapheme clusters from the start whose UTF-16 length stays within maxLength.
TextEditingValue truncate(const TextEditingValue& value, int maxLength) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, value.text);
    int cut = 0;
    // Stops at the first boundary past the limit, so a first cluster longer than maxLength leaves
    // the text empty.
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (next > maxLength)
            break;
        cut = static_cast<int>(next);
    }
    TextEditingValue result;
    result.text = value.text.left(cut);
    result.selection = value.selection;
    result.selection.baseOffset = std::min(value.selection.start(), cut);
    result.selection.extentOffset = std::min(value.selection.end(), cut);
    if (isComposing(value) && value.composing.start < cut)
        result.composing = {value.composing.start, std::min(value.composing.end, cut)};
    return result;
}

} // namespace

StoredLengthLimitingFormatter::StoredLengthLimitingFormatter(int maxLength)
    : m_maxLength(std::max(maxLength, 0)) {}

TextEditingValue StoredLengthLimitingFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                                 const TextEditingValue& newValue) const {
    TextEditingValue value = newValue;
    // While the input method is composing, its range counts units of the text as typed, so that
    // text is not rewritten yet.
    if (!isComposing(newValue)) {
        const QString composed = composeAccents(newValue.text);
        if (composed != newValue.text) {
            value.selection.baseOffset = composedOffset(newValue.text, newValue.selection.baseOffset);
            value.selection.extentOffset = composedOffset(newValue.text, newValue.selection.extentOffset);
            value.text = composed;
            value.composing = {};
        }
    }
    if (value.text.size() <= m_maxLength)
        return value;
    // A full field with a caret keeps its old value: at limit 5, typing x into "abcde" must not
    // push out the "e". With a selection the edit may be a replacement, so it is cut instead.
    if (oldValue.text.size() == m_maxLength && oldValue.selection.isCollapsed())
        return oldValue;
    return truncate(value, m_maxLength);
}

} // namespace brevalo
