/*
 * Takes class list files from raw bytes to students and checks the result at each stage: text
 * decoding, refusal of files that can't be read, workbook reading with its limits, the text made
 * of one cell, and reading on a worker. Workbooks are written with libxlsxwriter to a temporary
 * folder and read back as bytes, so they reach parseStudentFile as file content together with a
 * name. Students are compared as "first|last" strings, whatever order the columns had.
 */
#include "formats/class_list/class_list_file.h"
#include "formats/class_list/xlsx_workbook.h"
#include "formats/class_list_test_support.h"

#include "support/qstring_printer.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <QFile>
#include <QStringEncoder>

#include <functional>

using namespace brevalo;
using brevalo::test::names;
using brevalo::test::u;
using namespace brevalo::class_list_detail;

namespace {

// A file that can't be opened is recorded as a failure and gives empty bytes. EXPECT is used
// because ASSERT returns without a value, which a function returning bytes can't do.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// An xlsx file written by the spreadsheet writer, read back as bytes.
QByteArray workbook(const std::function<void(lxw_workbook*)>& build) {
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("llista.xlsx"));
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    build(wb);
    // libxlsxwriter writes the file only on closing, and the close also frees the workbook, so the
    // bytes are read afterwards and wb must not be used again.
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return readAll(path);
}

// A zip holding one entry that is no workbook part.
QByteArray plainZip(const QByteArray& content) {
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("a.zip"));
    int error = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The last argument, 0, leaves the buffer with the caller. libzip reads it when the archive is
    // closed, so content has to live until zip_close.
    zip_source_t* src = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
    zip_file_add(z, "hola.txt", src, ZIP_FL_ENC_UTF_8);
    // The entry is only written to disk here; reading the path any earlier would find no archive.
    zip_close(z);
    return readAll(path);
}

// Writes the cells from column 0 on. A null leaves its cell unwritten but still takes up a column:
// {nullptr, "Pérez, Juan"} puts the name in column 1 and keeps column 0 free for a number written
// separately.
void writeStrings(lxw_worksheet* ws, int row, std::initializer_list<const char*> cells) {
    int col = 0;
    for (const char* c : cells) {
        if (c)
            worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), c, nullptr);
        ++col;
    }
}

ImportError refusal(const QByteArray& bytes, const QString& name) {
    try {
        parseStudentFile(bytes, name);
    } catch (const ImportParseException& e) {
        return e.kind();
    }
    // Reached only when parsing succeeded. The value returned below may equal the one the caller
    // expects, so it is this recorded failure that makes the test fail.
    ADD_FAILURE() << "no refusal for " << name.toStdString();
    return ImportError::unreadable;
}

} // namespace

TEST(ClassListFileTest, TextFilesInEveryEncoding) {
    const QString csv = u("Cognoms;Nom\r\nMartí Puig;Mª Àngels\r\nD’Andreu;Pau\r\n");
    const QStringList expected = {u("Mª Àngels|Martí Puig"), u("Pau|D’Andreu")};
    QStringEncoder le(QStringConverter::Utf16LE);
    QStringEncoder be(QStringConverter::Utf16BE);
    // The replacement works on a copy, so the other cases keep their semicolons. The encoders
    // write no byte order mark by default; the cases below put it in front themselves.
    const QByteArray tabbed = QByteArray(le.encode(QString(csv).replace(u';', u'\t')));
    const struct {
        const char* what;
        QByteArray bytes;
        const char* delimiter;
    } cases[] = {
        {"UTF-8 without mark", csv.toUtf8(), ";"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + csv.toUtf8(), ";"},
        {"UTF-16 LE with mark, tabs", "\xFF\xFE" + tabbed, "\t"},
        {"UTF-16 BE with mark", "\xFE\xFF" + QByteArray(be.encode(csv)), ";"},
        // Windows-1252: ª, À and í as single bytes; the curly apostrophe as 0x92.
        {"Windows-1252",
         "Cognoms;Nom\r\nMart\xED Puig;M\xAA \xC0ngels\r\nD\x92"
         "Andreu;Pau\r\n",
         ";"},
    };
    for (const auto& c : cases) {
        // The name is the same for each case, so the encoding has to be found from the bytes
        // alone.
        const ImportResult r = parseStudentFile(c.bytes, QStringLiteral("llista.csv"));
        EXPECT_EQ(names(r), expected) << c.what;
        EXPECT_EQ(r.delimiter, std::optional<QString>(u(c.delimiter))) << c.what;
        EXPECT_EQ(r.source, ImportSource::csv) << c.what;
    }
    // A .txt file takes the same route, and the comma is a candidate for files.
    EXPECT_EQ(names(parseStudentFile("Cognoms,Nom\nPuig,Anna\n", QStringLiteral("llista.TXT"))),
              QStringList{u("Anna|Puig")});
}

TEST(ClassListFileTest, Decoding) {
    // The mark settles the encoding as UTF-8, so the stray 0xFF turns into the replacement
    // character instead of sending the whole text to Windows-1252. The literal is split because
    // the "A" of "Anna" would otherwise be read as one more hex digit of the escape.
    EXPECT_EQ(decodeTextBytes("\xEF\xBB\xBF"
                              "Anna \xFF Puig"),
              u("Anna \xEF\xBF\xBD Puig"));
    EXPECT_EQ(decodeTextBytes("Anna \xC3\xA0"), u("Anna à"));
    EXPECT_EQ(decodeTextBytes("Anna \xE0"), u("Anna à")); // not UTF-8: Windows-1252
    EXPECT_EQ(decodeTextBytes(""), QString());
    // 0x81 and 0x8D have no character in Windows-1252 and come out as the control characters of
    // the same number, U+0081 and U+008D; no byte is lost.
    EXPECT_EQ(decodeWindows1252("\x80\x81\x8D\x9F\xA0\xFF"), u("€\xC2\x81\xC2\x8DŸ\xC2\xA0ÿ"));
    // An odd last byte is ignored; a surrogate pair makes one character.
    EXPECT_EQ(decodeUtf16(QByteArray("\x3D\xD8\x00\xDE\x41\x00\x42", 7), true), u("\xF0\x9F\x98\x80"
                                                                                  "A"));
    // The flag selects little-endian; with false, 00 41 reads as 0x0041, "A". The length is passed
    // because the constructor would otherwise stop at the leading NUL.
    EXPECT_EQ(decodeUtf16(QByteArray("\x00\x41", 2), false), u("A"));
}

TEST(ClassListFileTest, RefusedFilesGiveTheirMessages) {
    const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest", 12);
    // The extension is enough for this refusal, in either case, even though the content is a
    // readable list.
    EXPECT_EQ(refusal("Cognoms;Nom\nPuig;Anna\n", QStringLiteral("llista.XLS")), ImportError::oldExcel);
    // Here the content decides: the signature of the old format is recognised under a .csv name.
    EXPECT_EQ(refusal(ole2, QStringLiteral("llista.csv")), ImportError::oldExcel);
    // Plain text under an .xlsx name is refused, not read as a text list.
    EXPECT_EQ(refusal("Cognoms;Nom\nPuig;Anna\n", QStringLiteral("llista.xlsx")), ImportError::unreadable);
    // UTF-16 without a mark: the NUL bytes get the file refused instead of read as names with
    // gaps.
    EXPECT_EQ(refusal(QByteArray("A\0n\0n\0a\0", 8), QStringLiteral("llista.csv")), ImportError::unreadable);
    // A sound zip that holds no workbook, unlike the next case, which has only the first four
    // bytes of a zip.
    EXPECT_EQ(refusal(plainZip("Anna Puig"), QStringLiteral("llista.xlsx")), ImportError::unreadable);
    EXPECT_EQ(refusal(QByteArray("PK\x03\x04garbage", 11), QStringLiteral("llista.csv")),
              ImportError::unreadable);
    // One byte over the limit; the content would otherwise be ordinary text.
    EXPECT_EQ(refusal(QByteArray(kMaxClassListFileBytes + 1, 'a'), QStringLiteral("llista.csv")),
              ImportError::unreadable);

    const ImportParseException old(ImportError::oldExcel);
    EXPECT_EQ(old.message(),
              u("Aquest Excel té un format antic (.xls). Obre'l i desa'l com a .xlsx o .csv."));
    EXPECT_EQ(old.toString(), QStringLiteral("ImportParseException(oldExcel)"));
    const ImportParseException unreadable(ImportError::unreadable);
    EXPECT_EQ(unreadable.message(),
              u("No s'ha pogut llegir el fitxer. Desa'l com a .xlsx o .csv i torna-ho a provar."));
    EXPECT_EQ(unreadable.toString(), QStringLiteral("ImportParseException(unreadable)"));

    // An empty file is no failure.
    const ImportResult empty = parseStudentFile({}, QStringLiteral("buit.csv"));
    EXPECT_TRUE(empty.students.isEmpty());
}

TEST(ClassListFileTest, WorkbookReadFromTheFirstSheetWithData) {
    const QByteArray bytes = workbook([](lxw_workbook* wb) {
        workbook_add_worksheet(wb, "Buit");
        lxw_worksheet* ws = workbook_add_worksheet(wb, "2n B");
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "dd/mm/yyyy");
        writeStrings(ws, 0, {"Llista de 2n B"});
        for (int r = 0; r < 3; ++r) {
            static const char* firsts[] = {"ANNA", "Marc", "Pau"};
            static const char* lasts[] = {"PUIG I SOLER", "Vidal", "Roca"};
            // The title is in row 0 and the students are in rows 2 to 4, so row 1 stays blank.
            writeStrings(ws, r + 2, {firsts[r], lasts[r]});
            lxw_datetime born = {2012, 3, 7 + r, 0, 0, 0};
            worksheet_write_datetime(ws, lxw_row_t(r + 2), 2, &born, date);
            // Formulas count rows from 1 while the writer counts from 0: r = 0 is written to row 2
            // and refers to A3 and B3.
            const std::string formula = "=A" + std::to_string(r + 3) + "&\" \"&B" + std::to_string(r + 3);
            worksheet_write_formula(ws, lxw_row_t(r + 2), 3, formula.c_str(), nullptr);
            worksheet_write_number(ws, lxw_row_t(r + 2), 4, 12 + r * 0.5, nullptr);
        }
    });
    // Its name says csv: the content decides.
    const ImportResult r = parseStudentFile(bytes, QStringLiteral("llista.csv"));
    // Names written in capitals are recased, with the linking "i" kept small, while "Marc" and
    // "Vidal" stay as they are.
    EXPECT_EQ(names(r), (QStringList{u("Anna|Puig i Soler"), u("Marc|Vidal"), u("Pau|Roca")}));
    EXPECT_EQ(r.source, ImportSource::xlsx);
    EXPECT_EQ(r.sheetName, std::optional<QString>(u("2n B")));
    EXPECT_EQ(r.delimiter, std::nullopt);
    EXPECT_EQ(r.titleRows, QStringList{u("Llista de 2n B")});

    const QList<WorkbookSheet> sheets = readWorkbook(bytes);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_TRUE(sheets[0].rows.isEmpty());
    // Four rows, not five: the blank row 1 leaves no entry, so index 1 is the row of ANNA.
    ASSERT_EQ(sheets[1].rows.size(), 4);
    EXPECT_EQ(sheets[1].rows[1],
              (QStringList{u("ANNA"), u("PUIG I SOLER"), u("2012-03-07"), u(""), u("12")}));
    // For r = 1 the number is 12 + 0.5. A whole number such as the 12 above has no decimals, and
    // the formula's cell is empty in both rows, so a joined name can't pass for another name
    // column.
    EXPECT_EQ(sheets[1].rows[2].mid(2), (QStringList{u("2012-03-08"), u(""), u("12.5")}));
}

TEST(ClassListFileTest, WorkbookWithHeaderAndWithoutData) {
    const QByteArray listed = workbook([](lxw_workbook* wb) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Alumnes");
        writeStrings(ws, 0, {"Núm.", "Alumno/a", "Teléfono"});
        worksheet_write_number(ws, 1, 0, 1, nullptr);
        writeStrings(ws, 1, {nullptr, "GARCÍA LÓPEZ, MARÍA", "612345678"});
        worksheet_write_number(ws, 2, 0, 2, nullptr);
        writeStrings(ws, 2, {nullptr, "Pérez, Juan"});
        // A boolean gives an empty cell text, so this row adds no student to the two expected
        // below.
        worksheet_write_boolean(ws, 3, 1, 1, nullptr);
    });
    const ImportResult r = parseStudentFile(listed, QStringLiteral("llista.xlsx"));
    EXPECT_EQ(names(r), (QStringList{u("María|García López"), u("Juan|Pérez")}));
    EXPECT_TRUE(r.hasHeader);
    // The single name column is split at its comma, which makes the layout lastFirst although
    // there is a header.
    EXPECT_EQ(r.layout, NameLayout::lastFirst);

    const QByteArray blank = workbook([](lxw_workbook* wb) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Full1");
        // A cell of spaces counts as no data, just like the second sheet without cells. The
        // outcome is a result of its own, not an exception.
        writeStrings(ws, 0, {"   "});
        workbook_add_worksheet(wb, "Full2");
    });
    EXPECT_EQ(parseStudentFile(blank, QStringLiteral("llista.xlsx")), ImportResult::emptyWorkbook());
}

TEST(ClassListFileTest, WorkbookLimits) {
    const QByteArray bytes = workbook([](lxw_workbook* wb) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Full1");
        for (int r = 0; r < 50; ++r)
            writeStrings(ws, r, {"Anna", "Puig"});
    });
    // 50 rows of two cells make exactly 100, which is still accepted; 99 is refused.
    EXPECT_NO_THROW(readWorkbook(bytes, {64 * 1024 * 1024, 100}));
    EXPECT_ANY_THROW(readWorkbook(bytes, {64 * 1024 * 1024, 99}));
    EXPECT_ANY_THROW(readWorkbook(bytes, {1000, 1'000'000}));

    // A cell far to the right would make every row that wide.
    const QByteArray wide = workbook([](lxw_workbook* wb) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Full1");
        for (int r = 0; r < 100; ++r)
            worksheet_write_string(ws, lxw_row_t(r), 16000, "x", nullptr);
    });
    // Only 100 cells are written, but 100 rows of 16,001 columns make 1,600,100, over the limit of
    // 1,000,000.
    EXPECT_ANY_THROW(readWorkbook(wide, {64 * 1024 * 1024, 1'000'000}));
}

TEST(ClassListFileTest, CellTexts) {
    using K = WorkbookCell::Kind;
    // The numbers go in as year, month, day, hour and minute, so a time alone needs three zeros
    // first.
    const auto cell = [](K kind, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0) {
        WorkbookCell out;
        out.kind = kind;
        out.year = a;
        out.month = b;
        out.day = c;
        out.hour = d;
        out.minute = e;
        return cellText(out);
    };
    const auto valued = [](K kind, const QString& text, double number = 0, qint64 integer = 0) {
        WorkbookCell out;
        out.kind = kind;
        out.text = text;
        out.number = number;
        out.integer = integer;
        return cellText(out);
    };
    EXPECT_EQ(cell(K::empty), QString());
    EXPECT_EQ(cell(K::boolean), QString());
    EXPECT_EQ(valued(K::text, u("Anna")), u("Anna"));
    EXPECT_EQ(valued(K::integer, {}, 0, 42), u("42"));
    EXPECT_EQ(valued(K::number, {}, 12.0), u("12"));
    EXPECT_EQ(valued(K::number, {}, -3.25), u("-3.25"));
    EXPECT_EQ(cell(K::date, 2012, 3, 7), u("2012-03-07"));
    // The time of day is dropped from a date with time. A time alone keeps an unpadded hour and a
    // two-digit minute.
    EXPECT_EQ(cell(K::dateTime, 2012, 3, 7, 18, 30), u("2012-03-07"));
    EXPECT_EQ(cell(K::time, 0, 0, 0, 9, 5), u("9:05"));
    EXPECT_EQ(valued(K::formula, u(" Anna ")), u("Anna"));

    // Text that looks like an expression, a range, an absolute reference, an error or a quoted
    // string gives nothing, so it can't end up as a name. A bare "B2" is kept as it stands.
    for (const char* computed :
         {"A2&\" \"&B2", "CONCATENAT(A2;B2)", "#REF!", "$A$1", "B2:B4", "=A1", "\"Anna\""})
        EXPECT_EQ(formulaText(u(computed)), QString()) << computed;
    EXPECT_EQ(formulaText(u("B2")), u("B2"));
}

TEST(ClassListFileTest, ReadingRunsOnAWorker) {
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("llista.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Cognoms;Nom\nPuig;Anna\n");
    // Closing flushes what QFile still buffers; without it the worker could read an empty file.
    f.close();
    EXPECT_EQ(names(test::await(readStudentFileAsync(path))), QStringList{u("Anna|Puig")});

    // The call itself must not throw: the refusal travels in the future and comes out when it is
    // awaited, with its type and kind intact.
    QFuture<ImportResult> refused = parseStudentFileAsync("text", QStringLiteral("vell.xls"));
    try {
        test::await(refused);
        ADD_FAILURE() << "no failure";
    } catch (const ImportParseException& e) {
        EXPECT_EQ(e.kind(), ImportError::oldExcel);
    }
    try {
        // A missing file is reported with the same exception as unreadable content, so callers
        // need to handle only one type.
        readStudentFile(dir.file(QStringLiteral("no-hi-es.csv")));
        ADD_FAILURE() << "no failure";
    } catch (const ImportParseException& e) {
        EXPECT_EQ(e.kind(), ImportError::unreadable);
    }
}
