/*
 * Passes values from before and after an edit to StoredLengthLimitingFormatter and checks the
 * text, selection and composing range it returns. The limit counts UTF-16 units after letters and
 * marks are composed, so composing comes before the cut. A cut falls between whole clusters, and
 * the offsets are then moved to fit the shorter text.
 */
#include "base/text_input.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// size() counts UTF-16 units, as the offsets do, so an emoji moves the caret by two.
TextEditingValue caretAtEnd(const QString& text) {
    return {text, TextSelection::collapsed(static_cast<int>(text.size())), {}};
}

} // namespace

TEST(StoredLengthLimitingFormatterTest, PastingTooMuchKeepsTheFirstUnits) {
    const StoredLengthLimitingFormatter formatter(80);
    const QString pasted = QString(100, QLatin1Char('x'));
    const auto result = formatter.formatEditUpdate(caretAtEnd(QString()), caretAtEnd(pasted));
    EXPECT_EQ(result.text, QString(80, QLatin1Char('x')));
    EXPECT_EQ(result.selection.baseOffset, 80);
    EXPECT_EQ(result.selection.extentOffset, 80);
}

TEST(StoredLengthLimitingFormatterTest, CombiningMarkAtTheLimitIsComposed) {
    const StoredLengthLimitingFormatter formatter(80);
    const QString start = QString(79, QLatin1Char('a'));
    const auto withE = formatter.formatEditUpdate(caretAtEnd(start), caretAtEnd(start + QLatin1Char('e')));
    ASSERT_EQ(withE.text.size(), 80);
    // The mark makes 81 units, but e and the mark compose into one, which brings the text back to
    // 80. Cutting first would lose the accent.
    const auto withMark = formatter.formatEditUpdate(withE, caretAtEnd(withE.text + QChar(0x0301)));
    EXPECT_EQ(withMark.text, start + QStringLiteral("é"));
    EXPECT_EQ(withMark.selection, TextSelection::collapsed(80));
    EXPECT_FALSE(withMark.composing.isValid());
}

TEST(StoredLengthLimitingFormatterTest, EmojiThatDoesNotFitIsNotInsertedHalfway) {
    const StoredLengthLimitingFormatter formatter(80);
    const QString start = QString(79, QLatin1Char('a'));
    // The emoji needs two units and only one is left, so none of it goes in and the caret stays at
    // 79.
    const auto result =
        formatter.formatEditUpdate(caretAtEnd(start), caretAtEnd(start + QStringLiteral("😀")));
    EXPECT_EQ(result.text, start);
    EXPECT_EQ(result.selection, TextSelection::collapsed(79));
}

TEST(StoredLengthLimitingFormatterTest, TypingAtTheLimitKeepsTheValueBefore) {
    const StoredLengthLimitingFormatter formatter(5);
    const TextEditingValue before{QStringLiteral("abcde"), TextSelection::collapsed(2), {}};
    const TextEditingValue after{QStringLiteral("abXcde"), TextSelection::collapsed(3), {}};
    // Cutting "abXcde" to five would silently drop the "e" at the far end, so with a plain caret
    // in a full text the edit is refused.
    EXPECT_EQ(formatter.formatEditUpdate(before, after), before);

    // Replacing a range at the limit is a cut instead.
    const TextEditingValue ranged{QStringLiteral("abcde"), {0, 2}, {}};
    const TextEditingValue pasted{QStringLiteral("WXYZcde"), TextSelection::collapsed(4), {}};
    // The paste gives seven units, of which the first five stay: "d" and "e" are lost and the
    // caret remains after the pasted part.
    const auto cut = formatter.formatEditUpdate(ranged, pasted);
    EXPECT_EQ(cut.text, QStringLiteral("WXYZc"));
    EXPECT_EQ(cut.selection, TextSelection::collapsed(4));
}

TEST(StoredLengthLimitingFormatterTest, SelectionFollowsComposition) {
    const StoredLengthLimitingFormatter formatter(80);
    // Caret after "cafe´" moves back by the one unit the composition saves.
    const TextEditingValue after{QStringLiteral("cafe\u0301 i te\u0301"), {5, 11}, {}};
    const auto result = formatter.formatEditUpdate(caretAtEnd(QString()), after);
    EXPECT_EQ(result.text, QStringLiteral("café i té"));
    // One composition lies before offset 5, which becomes 4; two lie before offset 11, which
    // becomes 9.
    EXPECT_EQ(result.selection.baseOffset, 4);
    EXPECT_EQ(result.selection.extentOffset, 9);
}

TEST(StoredLengthLimitingFormatterTest, InputMethodCompositionIsLeftAlone) {
    const StoredLengthLimitingFormatter formatter(80);
    // The range 0 to 2 is still being composed by the input method, so the pair is not merged into
    // one letter yet.
    const TextEditingValue composing{QStringLiteral("e\u0301"), TextSelection::collapsed(2), {0, 2}};
    EXPECT_EQ(formatter.formatEditUpdate(caretAtEnd(QString()), composing), composing);
}

TEST(StoredLengthLimitingFormatterTest, CutClampsSelectionAndComposingRegion) {
    const StoredLengthLimitingFormatter formatter(4);
    // Base after extent: the cut gives start and end as the new base and extent.
    const TextEditingValue after{QStringLiteral("abcdefg"), {7, 2}, {3, 6}};
    const auto result = formatter.formatEditUpdate(caretAtEnd(QStringLiteral("ab")), after);
    EXPECT_EQ(result.text, QStringLiteral("abcd"));
    // The selection runs from 2 to 7 and its end is pulled back to the new length, 4. The
    // composing range 3 to 6 shrinks to 3 to 4 in the same way.
    EXPECT_EQ(result.selection.baseOffset, 2);
    EXPECT_EQ(result.selection.extentOffset, 4);
    EXPECT_EQ(result.composing, (TextRange{3, 4}));

    // This composing range starts at 5, past the four units kept, so nothing of it is left.
    const TextEditingValue lateComposing{QStringLiteral("abcdefg"), TextSelection::collapsed(7), {5, 7}};
    EXPECT_FALSE(formatter.formatEditUpdate(caretAtEnd(QString()), lateComposing).composing.isValid());
}

TEST(StoredLengthLimitingFormatterTest, NeverSplitsAGraphemeCluster) {
    const StoredLengthLimitingFormatter formatter(4);
    // A family emoji joined by zero-width joiners is one cluster of 8 units: none of it fits.
    const QString family = QStringLiteral("a👨\u200D👩\u200D👧");
    const auto result = formatter.formatEditUpdate(caretAtEnd(QString()), caretAtEnd(family));
    EXPECT_EQ(result.text, QStringLiteral("a"));
    // A mark that cannot compose stays with its letter.
    const auto marked =
        formatter.formatEditUpdate(caretAtEnd(QString()), caretAtEnd(QStringLiteral("abcq\u0301")));
    // The q and its mark fill units 4 and 5 as one cluster, so the cut at four falls back to
    // three.
    EXPECT_EQ(marked.text, QStringLiteral("abc"));
}
