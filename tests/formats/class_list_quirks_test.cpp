// Class lists as other writers make them, and files no class list looks like.
#include "formats/class_list/class_list_file.h"
#include "formats/class_list/class_list_parser.h"
#include "formats/class_list/delimited_text.h"
#include "formats/class_list/parse_guard.h"
#include "formats/class_list/xlsx_parts.h"
#include "formats/class_list/xlsx_workbook.h"
#include "formats/class_list_test_support.h"

#include "support/qstring_printer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>

#include <functional>
#include <map>
#include <string>

using namespace brevalo;
using brevalo::test::names;
using brevalo::test::u;
using namespace brevalo::class_list_detail;

namespace {

using Parts = std::map<std::string, QByteArray>;

// A zip of the given parts, written by libzip (deflated), read back as bytes.
QByteArray package(const Parts& parts) {
    // Closing the archive writes it to a path, so it passes through a temporary directory. `dir`
    // must outlive the read at the end.
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("p.xlsx"));
    int error = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, content] : parts) {
        // The last argument, 0, leaves the buffer with the caller. libzip reads it only at
        // zip_close, so `parts` has to stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
        zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    // Nothing is written to disk before this call, so the file can be read back only after it
    // succeeds.
    EXPECT_EQ(zip_close(z), 0);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The type list is empty on purpose of the format check: it names no part, and the imports
// expected to succeed below have to work without it.
const QByteArray kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
// The leading slash makes the target absolute from the package root. A relative target would start
// at the folder of the part that owns the relationships.
const QByteArray kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/xl/workbook.xml"/></Relationships>)";
// r:id="rId1" is looked up in the workbook's own relationships, which schoolExport builds. The two
// ids must match or the sheet leads nowhere.
const QByteArray kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Alumnes" sheetId="1" r:id="rId1"/></sheets></workbook>)";

// What a school-management export looks like: absolute part names in the relationships and the
// names as inline strings next to a shared one.
Parts schoolExport(const QByteArray& sheetTarget = "/xl/worksheets/sheet1.xml") {
    const QByteArray workbookRels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target=")" +
        sheetTarget +
        R"("/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/sharedStrings.xml"/></Relationships>)";
    // String 1 is cut into the runs "No" and "m", which must join to "Nom". The x in rPh is a
    // phonetic hint and must stay out of the text.
    const QByteArray strings =
        R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Cognoms</t></si><si><r><t>No</t></r><r><t>m</t></r><rPh><t>x</t></rPh></si></sst>)";
    // The third row and its cells carry no references, so their place follows from their order.
    // Its empty styled cell still takes a column, which puts the 7 in column 3, counted from 0. B2
    // mixes a plain text and a run: "Anna " and "Maria" give "Anna Maria", blank included.
    const QByteArray sheet =
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
        R"(<row r="2"><c r="A2" t="inlineStr"><is><t>Puig i Soler</t></is></c><c r="B2" t="inlineStr"><is><t xml:space="preserve">Anna </t><r><t>Maria</t></r></is></c></row>)"
        R"(<row><c t="inlineStr"><is><t>Vidal</t></is></c><c t="inlineStr"><is><t>Marc</t></is></c><c s="0"/><c t="n"><v>7</v></c></row>)"
        R"(</sheetData></worksheet>)";
    return {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRootRels},
            {"xl/workbook.xml", kWorkbook},         {"xl/_rels/workbook.xml.rels", workbookRels},
            {"xl/sharedStrings.xml", strings},      {"xl/worksheets/sheet1.xml", sheet}};
}

// Rewrites the uncompressed size of `entry` in its local header and in the central directory.
void forgeSize(QByteArray& zip, const QByteArray& entry, quint32 size) {
    // ZIP stores numbers with the low byte first: 40 becomes 28 00 00 00 in hex. The bytes are
    // overwritten in place, so the archive keeps its length and the offsets found by the searches
    // stay valid.
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    // In a local header the uncompressed size is at offset 22, the name length at 26 and the name
    // at 30.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4)) {
        // The casts to uchar matter: a plain char of 0x80 or more may be negative, and its sign
        // bits would spoil the combined length.
        const int nameLength = uchar(zip[at + 26]) | uchar(zip[at + 27]) << 8;
        if (zip.mid(at + 30, nameLength) == entry)
            put(at + 22);
    }
    // The central directory repeats these fields at other offsets: size at 24, name length at 28,
    // name at 46. Both copies get the same false size, so comparing them with each other reveals
    // nothing.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        const int nameLength = uchar(zip[at + 28]) | uchar(zip[at + 29]) << 8;
        if (zip.mid(at + 46, nameLength) == entry)
            put(at + 24);
    }
}

// Returns the kind of refusal so that a test can compare it. When nothing is thrown, ADD_FAILURE
// already fails the test and the value returned only satisfies the signature. Exceptions of other
// types pass through and fail the test as well.
ImportError refusal(const QByteArray& bytes, const QString& name) {
    try {
        parseStudentFile(bytes, name);
    } catch (const ImportParseException& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no refusal for " << name.toStdString();
    return ImportError::unreadable;
}

} // namespace

TEST(ClassListQuirksTest, WorkbookWithAbsolutePartNamesAndInlineStrings) {
    // One part spelled three ways: from the package root, from the workbook's folder xl, and with
    // ".." and "." steps to be folded away.
    for (const QByteArray& target :
         {QByteArray("/xl/worksheets/sheet1.xml"), QByteArray("worksheets/sheet1.xml"),
          QByteArray("../xl/worksheets/./sheet1.xml")}) {
        const QByteArray bytes = package(schoolExport(target));
        const QList<WorkbookSheet> sheets = readWorkbook(bytes);
        ASSERT_EQ(sheets.size(), 1) << target.constData();
        EXPECT_EQ(sheets[0].name, u("Alumnes"));
        // An assertion rather than an expectation, because the next lines index into the rows.
        ASSERT_EQ(sheets[0].rows.size(), 3);
        EXPECT_EQ(sheets[0].rows[0], (QStringList{u("Cognoms"), u("Nom")}));
        EXPECT_EQ(sheets[0].rows[2], (QStringList{u("Vidal"), u("Marc"), u(""), u("7")}));
        const ImportResult r = parseStudentFile(bytes, QStringLiteral("export.xlsx"));
        // The header puts surnames in the first column, while names() prints the first name first,
        // so the order is swapped. The header gives no student, and the stray 7 does not reach
        // Marc's name.
        EXPECT_EQ(names(r), (QStringList{u("Anna Maria|Puig i Soler"), u("Marc|Vidal")}))
            << target.constData();
        EXPECT_TRUE(r.hasHeader);
    }
}

TEST(ClassListQuirksTest, BrokenOrHostileWorkbooksAreUnreadable) {
    QByteArray lying = package(schoolExport());
    // The real sheet is much longer than 40 bytes, so unpacking it yields more than its headers
    // announce.
    forgeSize(lying, "xl/worksheets/sheet1.xml", 40);
    EXPECT_EQ(refusal(lying, u("llista.xlsx")), ImportError::unreadable);

    Parts withDtd = schoolExport();
    // The entity stands for a plain four-letter name, so the refusal cannot come from how far it
    // expands: the declaration itself has to be enough.
    withDtd["xl/worksheets/sheet1.xml"] =
        R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "Anna">]><worksheet><sheetData><row><c t="inlineStr"><is><t>&a;</t></is></c></row></sheetData></worksheet>)";
    EXPECT_EQ(refusal(package(withDtd), u("llista.xlsx")), ImportError::unreadable);

    // A sheet the workbook lists but the package lacks is a broken file, not an empty list.
    Parts noSheetPart = schoolExport();
    // The workbook and its relationships still point at the sheet; only the part is gone.
    noSheetPart.erase("xl/worksheets/sheet1.xml");
    EXPECT_EQ(refusal(package(noSheetPart), u("llista.xlsx")), ImportError::unreadable);

    // The target starts from the folder xl. The first ".." leaves it, the second has nothing left
    // to leave and stays at the root, and %20 is decoded to a blank.
    EXPECT_EQ(XlsxParts::resolveTarget(u("xl/workbook.xml"), u("../../a%20b.xml")), u("a b.xml"));
}

// Every shared string is held before any cell asks for one: a small package of empty items must
// not make the reader hold millions of them.
TEST(ClassListQuirksTest, SharedStringsPastTheCellLimitAreRefused) {
    // `count` includes the two header strings, hence the loop from 2: withStrings(100) holds them
    // and 98 empty items. They stay at indexes 0 and 1, where the sheet's first row looks them up.
    const auto withStrings = [](int count) {
        Parts parts = schoolExport();
        QByteArray strings = "<sst><si><t>Cognoms</t></si><si><t>Nom</t></si>";
        for (int i = 2; i < count; ++i)
            strings += "<si/>";
        parts["xl/sharedStrings.xml"] = strings + "</sst>";
        return package(parts);
    };
    // 100 strings are exactly at this limit and 101 are one past it. The small number keeps both
    // packages tiny.
    const WorkbookLimits limits{64 * 1024 * 1024, 100};
    EXPECT_EQ(readWorkbook(withStrings(100), limits).first().rows.first(),
              (QStringList{u("Cognoms"), u("Nom")}));
    EXPECT_ANY_THROW(readWorkbook(withStrings(101), limits));
    // No limits are passed here, so this covers the ones an import uses by default. The refusal is
    // `unreadable`, not `tooLarge`, which is kept for lists with too much in them.
    EXPECT_EQ(refusal(withStrings(1'000'001), u("llista.xlsx")), ImportError::unreadable);
}

// The reader keeps every open element: a few kilobytes of start tags nested a hundred thousand
// deep would make it hold gigabytes. Each place an element's content is read is tried.
TEST(ClassListQuirksTest, ElementsNestedPastAnyWorkbookAreRefused) {
    // nested(2, "Anna") gives <x><x>Anna</x></x>: well-formed XML at any depth, so depth is the
    // only thing to object to.
    const auto nested = [](int depth, const QByteArray& inner) {
        return QByteArray("<x>").repeated(depth) + inner + QByteArray("</x>").repeated(depth);
    };
    // The first row is always an ordinary one, so just the cells passed in differ between cases.
    const auto sheetWith = [](const QByteArray& cells) {
        return "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>Nom</t></is></c></row><row>" + cells +
               "</row></sheetData></worksheet>";
    };
    const std::string sheet = "xl/worksheets/sheet1.xml";
    struct Case {
        const char* where;
        std::string part;
        std::function<QByteArray(int)> xml;
    };
    // The lambdas hold references to `nested` and `sheetWith`, so the cases must not outlive this
    // test body.
    const Case cases[] = {
        {"around an inline string's text", sheet,
         [&](int depth) {
             return sheetWith("<c t=\"inlineStr\"><is>" + nested(depth, "<t>Anna</t>") + "</is></c>");
         }},
        {"inside an inline string's text", sheet,
         [&](int depth) {
             return sheetWith("<c t=\"inlineStr\"><is><t>" + nested(depth, "Anna") + "</t></is></c>");
         }},
        {"inside a value", sheet,
         [&](int depth) { return sheetWith("<c t=\"str\"><v>" + nested(depth, "Anna") + "</v></c>"); }},
        {"in the package's relationships", "_rels/.rels",
         [&](int depth) { return "<Relationships>" + nested(depth, "") + "</Relationships>"; }},
    };
    for (const Case& c : cases) {
        const auto workbook = [&](int depth) {
            Parts parts = schoolExport();
            parts[c.part] = c.xml(depth);
            return package(parts);
        };
        // A depth of 100 must still be read, which ties the refusal below to the depth and not to
        // the unknown element. In the relationships case no entry points to the workbook any more,
        // so the reader also has to find it without one.
        EXPECT_NO_THROW(readWorkbook(workbook(100))) << c.where;
        EXPECT_EQ(refusal(workbook(100'000), u("llista.xlsx")), ImportError::unreadable) << c.where;
    }
}

// The reader's time for one start tag grows with the square of its attributes: a few megabytes of
// tags of tens of thousands each would keep the import busy for many minutes. Tags are counted
// before the reader sees them; quoted values, comments, CDATA and instructions hold none.
TEST(ClassListQuirksTest, StartTagsWithMoreAttributesThanAnyWorkbookAreRefused) {
    // attributes(2) gives a0="x" a1="x", each with a blank before it. The names differ because XML
    // forbids repeating one in a tag, and a repeat would be refused for that reason instead.
    const auto attributes = [](int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += " a" + QByteArray::number(i) + "=\"x\"";
        return out;
    };
    // The cell under test already has its t attribute, which counts too. That is why
    // kMaxAttributes - 1 extra ones fill a tag exactly and kMaxAttributes are one too many.
    const auto sheet = [](const QByteArray& cellAttributes, const QByteArray& beforeRows = {},
                          const QByteArray& text = "Anna") {
        return "<worksheet><sheetData>" + beforeRows +
               "<row><c t=\"inlineStr\"><is><t>Nom</t></is></c></row><row><c t=\"inlineStr\"" +
               cellAttributes + "><is><t>" + text + "</t></is></c></row></sheetData></worksheet>";
    };
    struct Case {
        const char* what;
        QByteArray xml;
        bool refused;
    };
    // The accepted cases each hold text that a count of "=" signs, or a search for the next ">",
    // would misread. The second quoted value also has a double quote inside single quotes, so the
    // closing quote must match the opening one.
    const Case cases[] = {
        {"as many as a tag may hold", sheet(attributes(PartXml::kMaxAttributes - 1)), false},
        {"one more", sheet(attributes(PartXml::kMaxAttributes)), true},
        {"tens of thousands", sheet(attributes(50'000)), true},
        {"quoted values holding = and >", sheet(" a=\"" + QByteArray("=>").repeated(1000) + "\" b='=\"='"),
         false},
        {"a comment and an instruction that look like tags",
         sheet({}, "<!-- <x" + attributes(1000) + "> --><?p <x" + attributes(1000) + "> ?>"), false},
        {"CDATA that looks like a tag", sheet({}, {}, "<![CDATA[<x" + attributes(1000) + ">]]>"), false},
    };
    for (const Case& c : cases) {
        Parts parts = schoolExport();
        parts["xl/worksheets/sheet1.xml"] = c.xml;
        if (c.refused)
            EXPECT_EQ(refusal(package(parts), u("llista.xlsx")), ImportError::unreadable) << c.what;
        else
            EXPECT_NO_THROW(readWorkbook(package(parts))) << c.what;
    }
}

// A distinct surname for each number, in letters: digits are no name and duplicates are merged.
QString surname(int i) {
    // Writes i in base 26 with the lowest digit first, a for 0: surname(27) is "Puigbbaa". Four
    // letters give 26^4 = 456 976 names before they repeat, far more than any list here needs.
    QString out = u("Puig");
    for (int k = 0; k < 4; ++k, i /= 26)
        out += QChar(u'a' + i % 26);
    return out;
}

TEST(ClassListQuirksTest, ListsPastTheirLimitsAreRefused) {
    // `n` counts students, not lines, as the header comes on top. Without `cell` each row gets its
    // own surname; with it the same row is repeated, which suits only the one-row cases, since
    // duplicates are merged.
    const auto rows = [](int n, const QString& cell = {}) {
        QString text = u("Nom;Cognoms\n");
        for (int i = 0; i < n; ++i)
            text += (cell.isEmpty() ? u("Anna;") + surname(i) : cell) + u'\n';
        return text.toUtf8();
    };
    // One past the longest cell allowed. Lengths are in UTF-16 units, as QString counts them.
    const QString longName(501, QChar(u'a'));
    struct Case {
        const char* what;
        QByteArray bytes;
        bool refused;
    };
    // Each limit is tried on both sides. The title case has 5004 lines yet passes, because only
    // students count. The wide row has 200 002 empty cells under a single student, so neither the
    // number of students nor the length of a cell can be what refuses it.
    const Case cases[] = {
        {"5000 students and their header", rows(5000), false},
        {"5000 students below a title, a blank line and a header",
         "Llista de 1r A\nCurs 2025-2026\n\n" + rows(5000), false},
        {"5001 students", rows(5001), true},
        {"blank lines do not count", rows(5000) + QByteArray(20000, '\n'), false},
        {"a 500-unit cell", rows(1, QString(500, QChar(u'a')) + u(";Puig")), false},
        {"a 501-unit cell", rows(1, longName + u(";Puig")), true},
        {"a 501-unit quoted cell", rows(1, u("\"") + longName + u("\";Puig")), true},
        {"a very wide row", "Anna;Puig\n" + QByteArray(200'001, ';'), true},
    };
    for (const Case& c : cases) {
        bool refused = false;
        try {
            parseStudentFile(c.bytes, u("llista.csv"));
        } catch (const ImportParseException& e) {
            // Only `tooLarge` counts: a refusal of another kind does not satisfy a case that
            // expects one.
            refused = e.kind() == ImportError::tooLarge;
        }
        EXPECT_EQ(refused, c.refused) << c.what;
    }
    // Pasted text goes through another entry point and has to keep the limit too.
    EXPECT_THROW(parsePastedStudents(QString::fromUtf8(rows(6000))), ImportParseException);
    EXPECT_EQ(names(parsePastedStudents(u("Anna Puig"))), QStringList{u("Anna|Puig")});
    // The message is in Catalan, with a point between thousands; "files" means rows.
    EXPECT_TRUE(importErrorMessage(ImportError::tooLarge).contains(u("5.000 files")));

    // A workbook is held to the same limits once read.
    Parts big = schoolExport();
    QByteArray sheet = "<worksheet><sheetData>";
    const auto sheetOf = [](int students) {
        QByteArray sheet = "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>Nom</t></is></c>"
                           "<c t=\"inlineStr\"><is><t>Cognoms</t></is></c></row>";
        for (int i = 0; i < students; ++i)
            sheet += "<row><c t=\"inlineStr\"><is><t>Anna</t></is></c><c t=\"inlineStr\"><is><t>" +
                     surname(i).toUtf8() + "</t></is></c></row>";
        return sheet + "</sheetData></worksheet>";
    };
    // The sheet has inline strings only, so the shared strings left in the package play no part.
    // The two sizes differ by one student, and the header is in neither.
    big["xl/worksheets/sheet1.xml"] = sheetOf(5001);
    EXPECT_EQ(refusal(package(big), u("llista.xlsx")), ImportError::tooLarge);
    big["xl/worksheets/sheet1.xml"] = sheetOf(5000);
    // The full count also shows that no two generated surnames were merged.
    EXPECT_EQ(parseStudentFile(package(big), u("llista.xlsx")).students.size(), 5000);
}

// One row as wide as the rest of the file together: the columns are looked at once per cell there
// is, not once per column and row (which would be 200 000 x 100 000 here).
TEST(ClassListQuirksTest, NamingColumnsIsLinearInTheCells) {
    QList<QStringList> rows;
    // This row has 200 000 cells and the others 3 each, about 500 000 in all. No time is measured:
    // work per column and row would show as a test that hardly ends.
    rows.append(QStringList(200'000, u("x")));
    rows.reserve(100'001);
    for (int i = 0; i < 100'000; ++i)
        rows.append(QStringList{u("Anna"), u("Puig"), u("12")});
    // The rows are of very different lengths, so a column index valid in the first is mostly out
    // of range in the rest. The third column holds numbers and is not taken for a name.
    EXPECT_EQ(nameColumns(rows), (QList<int>{0, 1}));
}

TEST(ClassListQuirksTest, AParseStopsWhenCancelled) {
    const QString text = u("Nom;Cognoms\nAnna;Puig\n");
    {
        // The callback says "cancelled" from the first time it is asked, so even these tiny inputs
        // must ask at least once, both when splitting and when parsing rows.
        const CancelScope scope([] { return true; });
        EXPECT_THROW(splitDelimited(text, QChar(u';')), ParseCanceled);
        EXPECT_THROW(parseRows({{u("Anna")}}, ImportSource::csv), ParseCanceled);
    }
    // The scope has ended with its block. The same call now has to succeed, so a cancellation must
    // not leak into the next parse.
    EXPECT_NO_THROW(parseRows({{u("Anna")}}, ImportSource::csv));
}
