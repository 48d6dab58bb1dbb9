/*
 * Pins down the small markup the legal texts are written in, one stage at a time. A text first
 * loses its internal notes, then is cut into headings, paragraphs, lists, quotes and tables, and
 * the text of those is split into spans by a separate inline parser. Filling in the support
 * address is a step on plain text, tested apart from the parsing. Most tests are tables of cases
 * whose name is printed on failure, so a new rule is added as a row.
 */
#include "formats/legal/legal_text.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

QList<LegalBlock> blocks(const char* text) {
    return parseLegalText(QString::fromUtf8(text));
}

// Only the text is set; the other fields keep their defaults, so a comparison also demands that
// the parser found no bold, code or link.
LegalSpan plain(const char* text) {
    return LegalSpan{QString::fromUtf8(text)};
}

} // namespace

TEST(LegalTextTest, BlocksOfEachKind) {
    struct Case {
        const char* what;
        const char* text;
        QList<LegalBlock> expected;
    };
    // Block rules that are easy to break: separator rows vanish from a table wherever they stand,
    // so one made of nothing else yields no block, and a short row such as "| 3 |" keeps its
    // single cell without padding. Nested list items are flattened into the one list, and a
    // continuation line needs two spaces of indent; with one space it starts a paragraph.
    const QList<Case> cases = {
        {"heading", "# Títol", {LegalHeading{1, "Títol"}}},
        {"level six and trimmed", "###### Sis  ", {LegalHeading{6, "Sis"}}},
        {"indented heading is a paragraph", " # Títol", {LegalParagraph{"# Títol"}}},
        {"seven marks is a paragraph", "####### Set", {LegalParagraph{"####### Set"}}},
        {"no space after the mark", "#Títol", {LegalParagraph{"#Títol"}}},
        {"lines of a paragraph join", "una\ndues", {LegalParagraph{"una dues"}}},
        {"empty line splits paragraphs", "una\n\ndues", {LegalParagraph{"una"}, LegalParagraph{"dues"}}},
        {"a bullet stops a paragraph", "text\n- a", {LegalParagraph{"text"}, LegalList{{"a"}}}},
        {"an indented quote mark does not", "text\n > no", {LegalParagraph{"text > no"}}},
        {"quote lines join", "> una\n>> dues\nfora", {LegalQuote{"una dues"}, LegalParagraph{"fora"}}},
        {"table with separator",
         "| A | B |\n|---|:-:|\n| 1 | 2 |\n| 3 |",
         {LegalTable{{"A", "B"}, {{"1", "2"}, {"3"}}}}},
        {"table of separators only", "|---|\n| :-- |", {}},
        {"table of one row", "| A |", {LegalTable{{"A"}, {}}}},
        {"list with continuation",
         "- u\n  segueix\n* dos\n    - tres",
         {LegalList{{"u segueix", "dos", "tres"}}}},
        {"one space ends the list", "- u\n segueix", {LegalList{{"u"}}, LegalParagraph{"segueix"}}},
        {"bold at line start is no bullet", "**Nota** final", {LegalParagraph{"**Nota** final"}}},
        {"note removed with its line break",
         "a\n<!-- una\ndues\ntres -->\n\nb",
         {LegalParagraph{"a"}, LegalParagraph{"b"}}},
        {"Windows line ends", "# T\r\nuna\r\ndues\r\n", {LegalHeading{1, "T"}, LegalParagraph{"una dues"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blocks(c.text), c.expected) << c.what;
}

TEST(LegalTextTest, NotesGoBeforeParsingEvenInsideParagraphs) {
    // The note within a line takes out just itself, leaving "a b". The one alone on its line takes
    // its line break along, so no empty line appears that would split a paragraph. The CRLF comes
    // out as a plain line feed.
    EXPECT_EQ(withoutInternalNotes(QStringLiteral("a <!-- x -->b\r\n<!--y-->\nc")), QStringLiteral("a b\nc"));
}

TEST(LegalTextTest, InlineMarks) {
    struct Case {
        const char* what;
        const char* text;
        QList<LegalSpan> expected;
    };
    // Expected spans give text, bold, code and link in that order. Text between marks becomes a
    // span of its own, and a link with an ftp address is not recognised, so its brackets stay as
    // text.
    const QList<Case> cases = {
        {"empty", "", {}},
        {"plain", "res", {plain("res")}},
        {"five spans",
         "Mira [el web](https://exemple.cat/a) i **ara**.",
         {plain("Mira "), LegalSpan{"el web", false, false, QStringLiteral("https://exemple.cat/a")},
          plain(" i "), LegalSpan{"ara", true, false, std::nullopt}, plain(".")}},
        {"code", "fitxer `a.sqlite`", {plain("fitxer "), LegalSpan{"a.sqlite", false, true, std::nullopt}}},
        {"marks do not nest", "`**x**`", {LegalSpan{"**x**", false, true, std::nullopt}}},
        {"unmatched marks stay", "** sol i [x](ftp://a)", {plain("** sol i [x](ftp://a)")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLegalInline(QString::fromUtf8(c.text)), c.expected) << c.what;
}

// The support address goes where the text marks it; without one, the sentence holding the mark is
// left out, and a line left empty with it.
TEST(LegalTextTest, TheSupportAddressOrItsSentenceLeftOut) {
    struct Case {
        const char* what;
        const char* text;
        const char* address;
        const char* expected;
    };
    // A sentence ends at a full stop followed by a space or the line's end, which is why the dots
    // of "apdcat.gencat.cat" do not cut it. Removing a sentence also removes one joining space,
    // and an emptied line goes together with its line break and its list mark.
    const QList<Case> cases = {
        {"named", "Si tens cap dubte, escriu-nos a {adreça-suport}.", "a@b.cat",
         "Si tens cap dubte, escriu-nos a a@b.cat."},
        {"last sentence", "Primera frase. Si tens dubtes: escriu-nos a {adreça-suport}.", "",
         "Primera frase."},
        {"middle sentence", "Una. Escriu a {adreça-suport} si cal. Tres.", "", "Una. Tres."},
        {"a stop inside an address is no end", "Vés a apdcat.gencat.cat o a {adreça-suport}. Fi.", "", "Fi."},
        {"the only sentence of its line", "Abans.\nEscriu a {adreça-suport}.\nDesprés.", "",
         "Abans.\nDesprés."},
        {"a list item keeps nothing", "- u\n- Escriu a {adreça-suport}.\n- dos", "", "- u\n- dos"},
        {"no mark", "Res a canviar. Res.", "", "Res a canviar. Res."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withSupportAddress(QString::fromUtf8(c.text), QString::fromUtf8(c.address)),
                  QString::fromUtf8(c.expected))
            << c.what;
}
