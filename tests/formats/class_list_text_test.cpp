/*
 * Follows text on its way to students: a delimiter is detected or read from a leading sep= line,
 * the text is split into rows of cells, and the rows become names. Detection may find no
 * delimiter, and then each line stays one cell. Commas are the hard case, since they separate
 * columns in a file but also surname from first name in a typed list, so pasted text and files are
 * treated differently.
 */
#include "formats/class_list/delimited_text.h"
#include "formats/class_list_test_support.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;
using brevalo::test::names;
using brevalo::test::u;
using namespace brevalo::class_list_detail;

namespace {

// Turns a detection result into visible text, so that the table can state "none" and "TAB" and a
// failure prints something readable.
QString shown(std::optional<QChar> d) {
    if (!d)
        return QStringLiteral("none");
    return *d == u'\t' ? QStringLiteral("TAB") : QString(*d);
}

} // namespace

TEST(ClassListTextTest, DelimiterDetection) {
    // A comma needs evidence: pasted, it splits only below header words, and even in a file "Puig
    // Soler, Anna" stays whole unless the header itself has two cells. With "Anna;Puig" and three
    // single names, one line in four has several cells, less than half, so nothing is chosen.
    const struct {
        const char* what;
        const char* text;
        bool fromFile;
        const char* expected;
    } cases[] = {
        {"pasted last-first lines", "Puig i Soler, Anna\nVidal Roca, Marc\n", false, "none"},
        {"semicolon file", "Cognoms;Nom\nPuig i Soler;Anna Maria\n", true, ";"},
        {"comma file", "Cognoms,Nom\nPuig i Soler,Anna Maria\n", true, ","},
        {"comma pasted with a header line", "\n  \nCognoms,Nom\nPuig i Soler,Anna Maria\n", false, ","},
        {"comma pasted without header words", "Puig,Anna,3\nVidal,Marc,4\n", false, "none"},
        {"comma file of last-first names",
         "Puig Soler, Anna\nVidal Roca, Marc\nRoca, Pau\nSala, Laia\nPons,Joan\n", true, "none"},
        {"comma file with a two-cell header", "Cognoms, Nom\nPuig Soler, Anna\nVidal Roca, Marc\n", true,
         ","},
        {"comma file with a one-cell header", "Alumne\nPuig Soler, Anna\nVidal Roca, Marc\n", true, "none"},
        {"tab beats a single semicolon", "Anna\tPuig\nMarc\tVidal;Roca\n", true, "TAB"},
        {"fewer than half multi-cell", "Anna;Puig\nMarc\nPau\nLaia\n", true, "none"},
        {"semicolon wins a tie with tab", "a;b\tc\nd;e\tf\n", true, ";"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(detectDelimiter(u(c.text), c.fromFile)), u(c.expected)) << c.what;
}

TEST(ClassListTextTest, SeparatorLine) {
    const struct {
        const char* text;
        const char* delimiter; // as recorded in the result
        int students;
    } cases[] = {
        {"sep=,\nCognoms,Nom\nPuig,Anna\n", ",", 1},
        {"SEP=;\r\nCognoms;Nom\r\nPuig;Anna\r\n", ";", 1},
        {"\n\"sep=;\"\nCognoms;Nom\nPuig;Anna\n", ";", 1},
        {"sep=\t\nCognoms\tNom\nPuig\tAnna\n", "\t", 1},
        {"sep=|\nPuig;Anna\nVidal;Marc\n", ";", 2}, // an unknown one is removed, detection runs
        {"sep=,\nPuig Soler, Anna\nVidal, Marc\n", ",", 2},
        // Blanks a copy from a web page or a document brings along before the line.
        {"\u00A0sep=;\nCognoms;Nom\nPuig;Anna\n", ";", 1},
        {"\uFEFFsep=;\nCognoms;Nom\nPuig;Anna\n", ";", 1},
        {"\u3000\u2028 \u00A0\t\n\"sep=,\"\nCognoms,Nom\nPuig,Anna\n", ",", 1},
    };
    for (const auto& c : cases) {
        const ImportResult r = parseStudentText(u(c.text));
        EXPECT_EQ(r.delimiter, std::optional<QString>(u(c.delimiter))) << c.text;
        EXPECT_EQ(r.students.size(), c.students) << c.text;
        // The separator line must be consumed, not imported as a student.
        for (const ParsedStudent& s : r.students)
            EXPECT_FALSE(s.firstName.contains(u("sep"), Qt::CaseInsensitive)) << c.text;
    }
    // Not at the start: an ordinary line, no delimiter.
    EXPECT_EQ(parseStudentText(u("Anna Puig\nsep=;\n")).delimiter, std::nullopt);
}

TEST(ClassListTextTest, SplitDelimitedQuotesAndLineBreaks) {
    using Rows = QList<QStringList>;
    // Passing std::nullopt as the delimiter means no splitting into cells.
    const auto split = [](const char* text, std::optional<QChar> d = QChar(u';')) {
        return splitDelimited(u(text), d);
    };
    // CR LF is one line break, not two, or an empty row would appear between a;b and c;d.
    EXPECT_EQ(split("a;b\r\nc;d\re\nf"), (Rows{{"a", "b"}, {"c", "d"}, {"e"}, {"f"}}));
    EXPECT_EQ(split("a;b\n"), (Rows{{"a", "b"}}));
    // An empty line inside the text is a row with one empty cell, but the break that ends the last
    // line adds no row.
    EXPECT_EQ(split("a\n\nb\n"), (Rows{{"a"}, {""}, {"b"}}));
    EXPECT_EQ(split(""), Rows());
    EXPECT_EQ(split("a;"), (Rows{{"a", ""}}));
    EXPECT_EQ(split("\"Puig; Soler\";\"Anna\nMaria\"\nx"), (Rows{{"Puig; Soler", "Anna\nMaria"}, {"x"}}));
    EXPECT_EQ(split("\"Joan \"\"Xavi\"\"\";b"), (Rows{{"Joan \"Xavi\"", "b"}}));
    // A quote opens a quoted cell only at its start, where blanks before it are dropped. In An"na
    // it is an ordinary character.
    EXPECT_EQ(split("  \t\"Anna\";b"), (Rows{{"Anna", "b"}}));
    EXPECT_EQ(split("An\"na;b"), (Rows{{"An\"na", "b"}}));
    EXPECT_EQ(split("\"Puig\" Soler;b"), (Rows{{"Puig Soler", "b"}}));
    EXPECT_EQ(split(" a ; b ", std::nullopt), (Rows{{" a ; b "}}));
    // A quote that is never closed runs to the end of the text, taking delimiters and line breaks
    // with it.
    EXPECT_EQ(split("\"open\nstill;open"), (Rows{{"open\nstill;open"}}));
}

TEST(ClassListTextTest, PastedCommaListStaysOneColumnButAFileSplits) {
    const QString text = u("Cognoms,Nom\nPuig i Soler,Anna Maria\n");
    const ImportResult pasted = parseStudentText(text);
    ASSERT_EQ(pasted.students.size(), 1);
    EXPECT_EQ(pasted.students[0], (ParsedStudent{u("Anna Maria"), u("Puig i Soler")}));
    EXPECT_EQ(pasted.delimiter, std::optional<QString>(u(",")));

    const ImportResult file = parseText(text, true, ImportSource::csv);
    EXPECT_EQ(file.students, pasted.students);
    EXPECT_EQ(file.source, ImportSource::csv);

    // No delimiter is recorded, yet both lines still give a student each.
    const ImportResult lastFirst = parseStudentText(u("Puig i Soler, Anna\nVidal Roca, Marc"));
    EXPECT_EQ(lastFirst.delimiter, std::nullopt);
    EXPECT_EQ(lastFirst.students.size(), 2);
}
