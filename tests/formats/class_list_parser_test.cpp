/*
 * Feeds pasted text and worksheet rows to the class list parser and checks the students found
 * together with what the parser reports about them: layout, header, duplicates, skipped rows,
 * title rows and whether a name split was guessed. Most of it is one table of pasted lists run
 * through parseStudentText. The remaining tests take single steps, the role of a header cell and
 * the choice of name columns, or call parseRows with rows as a workbook gives them.
 */
#include "formats/class_list/class_list_parser.h"
#include "formats/class_list/delimited_text.h"
#include "formats/class_list_test_support.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;
using brevalo::test::names;
using brevalo::test::u;
using namespace brevalo::class_list_detail;

namespace {

QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* i : items)
        out << u(i);
    return out;
}

// The cases fill this by position and stop at the last field they need; the defaults describe a
// list without a header where nothing was dropped or guessed. A case ending in "true, 2" thus has
// a header and two duplicates. Keep the order of the fields and add new ones at the end.
struct ListCase {
    const char* what;
    const char* text; // pasted text
    QStringList students;
    NameLayout layout;
    bool hasHeader = false;
    int duplicates = 0;
    int skipped = 0;
    QStringList titleRows = {};
    bool splitGuessed = false;
};

} // namespace

// A split counts as guessed when the words alone don't settle it: "Anna Maria Puig Soler" becomes
// "Anna" and "Maria Puig Soler" with the flag set, while "Marc Vidal" can be divided in only one
// way. Name columns without a header are a guess too, since nothing tells which one holds the
// first names.
TEST(ClassListParserTest, RealLookingPastedLists) {
    using L = NameLayout;
    // Counts worth tracing: in the list pasted twice, "PUIG;ANNA" and the D’Andreu with a curly
    // apostrophe repeat earlier students, which gives 2 duplicates; the first spelling is kept and
    // the second header is not counted. Among the totals, the two words, the e-mail and the two
    // rows of numbers make 5 skipped. With the bullets, only "1.5" and "12345" are skipped,
    // because the other numbers are stripped as numbering. "2n ESO B" is reported as a title row,
    // but "Llista d'alumnes" is not.
    const QList<ListCase> cases = {
        {"one column of Cognoms, Nom", "Puig i Soler, Anna\nVidal Roca, Marc\n",
         list({"Anna|Puig i Soler", "Marc|Vidal Roca"}), L::lastFirst},
        {"long first-last name is guessed",
         "Anna Maria Puig Soler\nMarc Vidal\n",
         list({"Anna|Maria Puig Soler", "Marc|Vidal"}),
         L::firstLast,
         false,
         0,
         0,
         {},
         true},
        {"two words are no guess", "Marc Vidal", list({"Marc|Vidal"}), L::firstLast},
        {"Catalan header", "Cognoms;Nom\nPuig i Soler;Anna Maria\n", list({"Anna Maria|Puig i Soler"}),
         L::columns, true},
        {"Catalan title lines above the header are dropped uncounted",
         "Llista de classe 2n ESO B\nCurs 2025-2026\nCognoms;Nom\nPUIG I SOLER;ANNA\nVidal Roca;Marc\n",
         list({"Anna|Puig i Soler", "Marc|Vidal Roca"}), L::columns, true},
        {"Spanish header, numbered, capitals last-first",
         "Nº;Alumno/a\n1;GARCÍA LÓPEZ, MARÍA\n2;PÉREZ, JUAN\n", list({"María|García López", "Juan|Pérez"}),
         L::lastFirst, true},
        {"Spanish surname columns",
         "Nombre;Primer apellido;Segundo apellido\nMaría;García;López\nJuan;Pérez;\n",
         list({"María|García López", "Juan|Pérez"}), L::columns, true},
        {"Catalan surname columns", "Nom;Cognom 1;Cognom 2\nAnna;Puig;Soler\nMarc;;Vidal\n",
         list({"Anna|Puig Soler", "Marc|Vidal"}), L::columns, true},
        {"English header pasted with commas", "First name,Last name\nJohn,Smith\nMary,O'Brien\n",
         list({"John|Smith", "Mary|O'Brien"}), L::columns, true},
        {"English header with an e-mail column", "Student Name\tEmail\nSmith, John\tjohn@school.org\n",
         list({"John|Smith"}), L::lastFirst, true},
        {"header pasted twice: repeats are duplicates",
         "Cognoms;Nom\nPuig;Anna\nD'Andreu;Pau\nCognoms;Nom\nPUIG;ANNA\nD’Andreu;Pau\nVidal;Marc\n",
         list({"Anna|Puig", "Pau|D'Andreu", "Marc|Vidal"}), L::columns, true, 2},
        {"totals, e-mails and numbers are skipped",
         "Anna Puig\nMarc Vidal\nTotal\nMitjana\nanna@escola.cat\n612 345 678\n12 15 18\n",
         list({"Anna|Puig", "Marc|Vidal"}), L::firstLast, false, 0, 5},
        {"one-cell title row above two name columns", "2n ESO B\nAnna;Puig\nMarc;Vidal\nPau;Soler\n",
         list({"Anna|Puig", "Marc|Vidal", "Pau|Soler"}), L::columns, false, 0, 0, list({"2n ESO B"}), true},
        {"sheet title is neither header nor reported",
         "Llista d'alumnes\nAnna;Puig\nMarc;Vidal\n",
         list({"Anna|Puig", "Marc|Vidal"}),
         L::columns,
         false,
         0,
         0,
         {},
         true},
        {"three unlabelled name columns",
         "Anna;Puig;Soler\nMarc;Vidal;Roca\n",
         list({"Anna|Puig Soler", "Marc|Vidal Roca"}),
         L::columns,
         false,
         0,
         0,
         {},
         true},
        {"full-name column holding the surnames", "Alumne/a;Cognoms\nAnna Puig;Puig\n", list({"Anna|Puig"}),
         L::firstLast, true},
        {"full-name column as first name", "Alumne/a;Cognoms\nAnna;Puig\n", list({"Anna|Puig"}), L::columns,
         true},
        {"single Alumne/a header, both kinds",
         "Alumne/a\nAnna Puig i Soler\nVidal Roca, Marc\n",
         list({"Anna|Puig i Soler", "Marc|Vidal Roca"}),
         L::mixed,
         true,
         0,
         0,
         {},
         true},
        {"telephone column has no role", "Telèfon;Nom complet\n612345678;Anna Puig\n600111222;Marc Vidal\n",
         list({"Anna|Puig", "Marc|Vidal"}), L::firstLast, true},
        {"numbering and bullets", "1. Anna Puig\n2) Marc Vidal\n3. - Pau Soler\n• Laia Roca\n1.5\n12345\n",
         list({"Anna|Puig", "Marc|Vidal", "Pau|Soler", "Laia|Roca"}), L::firstLast, false, 0, 2},
        {"only blanks", "\n  \n\t\n", {}, L::columns},
    };
    for (const ListCase& c : cases) {
        const ImportResult r = parseStudentText(u(c.text));
        // Names the case in the message of each check below, none of which prints it.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(r), c.students);
        EXPECT_EQ(r.layout, c.layout);
        EXPECT_EQ(r.hasHeader, c.hasHeader);
        EXPECT_EQ(r.duplicates, c.duplicates);
        EXPECT_EQ(r.skipped, c.skipped);
        EXPECT_EQ(r.titleRows, c.titleRows);
        EXPECT_EQ(r.splitGuessed, c.splitGuessed);
        EXPECT_EQ(r.source, ImportSource::text);
        EXPECT_EQ(r.sheetName, std::nullopt);
    }
}

TEST(ClassListParserTest, HeaderRoles) {
    using R = HeaderRole;
    // Both parts of the match are compared. The flag is true for "Nom de l'alumne" but false for
    // "Cognoms de l'alumne", though each yields a role. A known word is not enough by itself: "Nom
    // del pare" and "Correu de l'alumne" get no role, and neither does a student's own name, which
    // would otherwise turn a data row into a header.
    const struct {
        const char* cell;
        std::optional<HeaderMatch> expected;
    } cases[] = {
        {"Nom", HeaderMatch{R::first, true}},
        {"Cognom(s)", HeaderMatch{R::last, true}},
        {"Alumnos/as", HeaderMatch{R::full, true}},
        {"Nom de l'alumne", HeaderMatch{R::full, true}},
        {"COGNOMS I NOM", HeaderMatch{R::fullLastFirst, true}},
        {"1r cognom", HeaderMatch{R::last1, true}},
        {"Cognoms de l'alumne", HeaderMatch{R::last, false}},
        {"Segon cognom alumne", HeaderMatch{R::last2, false}},
        {"Apellidos, nombre", HeaderMatch{R::fullLastFirst, true}},
        {"Nombre del estudiante", HeaderMatch{R::full, false}},
        {"Family name of pupil", HeaderMatch{R::last, false}},
        {"Pupil first name", HeaderMatch{R::first, false}},
        {"Nom del pare", std::nullopt},
        {"Correu de l'alumne", std::nullopt},
        {"Data de naixement", std::nullopt},
        {"un dos tres quatre cinc sis alumne", std::nullopt}, // seven words
        {"Anna", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(headerMatch(u(c.cell)), c.expected) << c.cell;
}

TEST(ClassListParserTest, WorkbookRowsWithShortRowsAndOtherColumns) {
    // Rows as a worksheet gives them: short rows, a date and an e-mail column, blank rows.
    const QList<QStringList> rows = {
        list({"Grup 2n B"}),
        {},
        list({"Núm.", "Cognoms", "Nom", "Data de naixement", "Correu"}),
        list({"1", "Puig i Soler", "Anna", "2012-03-07", "anna@escola.cat"}),
        list({"2", "Vidal Roca", "Marc"}),
        list({"3", "", "Laia Roca, Pau"}),
        list({"", "", ""}),
    };
    const ImportResult r = parseRows(rows, ImportSource::xlsx, std::nullopt, u("2n B"));
    // The third student has an empty surname cell, so "Laia Roca, Pau" is split at its comma into
    // Pau and Laia Roca. The layout checked below is still that of the columns.
    EXPECT_EQ(names(r), list({"Anna|Puig i Soler", "Marc|Vidal Roca", "Pau|Laia Roca"}));
    EXPECT_TRUE(r.hasHeader);
    EXPECT_EQ(r.layout, NameLayout::columns);
    EXPECT_EQ(r.sheetName, u("2n B"));
    // The title, the blank rows and the row of empty cells are passed over without being counted.
    EXPECT_EQ(r.skipped, 0);
}

TEST(ClassListParserTest, NameColumnsNeedSixtyPercentNames) {
    // Blank cells are left out of the share: column 3 has 3 names in 4 filled cells, 75 percent,
    // and column 2 has 1 in 2, 50 percent, which is too few.
    const QList<QStringList> rows = {
        list({"Anna", "1", "x@y", "Puig"}), list({"Marc", "2", "Bo", "Vidal"}), list({"Pau", "3", "", "12"}),
        list({"Laia", "4", "", ""}),        list({"Joan", "5", "", "Roca"}),
    };
    // Column 2 has one name-like cell out of two; column 3 three out of four.
    EXPECT_EQ(nameColumns(rows), (QList<int>{0, 3}));
    // With columns 0 and 3 ruled out, no other reaches 60 percent, yet column 2 is returned for
    // its one name-like cell. Column 1 holds only numbers and is not.
    EXPECT_EQ(nameColumns(rows, {0, 3}), (QList<int>{2}));
    // Without a single name-like cell the list stays empty.
    EXPECT_EQ(nameColumns({list({"1", "2"})}), QList<int>());
}
