/*
 * Encodes a workbook and reads it back, so the expectations are about what a reader of the file
 * finds. Each sheet starts with its title and an empty row, so table row n is sheet row n + 2,
 * counting from 0. The layout says which activity columns belong to which block, and from it come
 * the merged headings. The tests share one sample book and change it where they need another
 * shape.
 */
#include "formats/export/group_workbook.h"

#include "support/qstring_printer.h"
#include "support/xlsx_readback.h"
#include "support/zip_entries.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

using namespace brevalo;
using test::XlsxMerge;

namespace {

// Two activities of block 0, one of block 1, then the two block columns.
GroupWorkbook sampleBook() {
    GroupWorkbook book;
    book.gradesTitle = QStringLiteral("1r A · Notes · 1r trimestre");
    book.attendanceTitle = QStringLiteral("1r A · Assistència · 1r trimestre");
    book.blockScoresLabel = QStringLiteral("Nota de cada bloc");
    const auto t = [](const char* s) { return textCell(QString::fromUtf8(s)); };
    book.grades.headerRows = 3;
    book.grades.rows = {
        {t("Bloc"), std::nullopt, t("Proves"), t("Proves"), t("Deures"), t("Proves"), t("Deures"),
         std::nullopt, std::nullopt},
        {t("Pes"), std::nullopt, numberCell(1), numberCell(2), numberCell(1), numberCell(60), numberCell(40),
         std::nullopt, std::nullopt},
        {t("Cognoms"), t("Nom"), t("Examen (/10)"), t("Projecte (/20)"), t("Dictat (/10)"),
         t("Proves (60 %)"), t("Deures (40 %)"), t("Nota final"), t("Nivell")},
        {t("Abad"), t("Àlex"), numberCell(7.5), t("NP"), numberCell(8), numberCell(6.3), numberCell(8),
         numberCell(7), t("AN")},
        {t("Mas"), t("=Carla"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt},
    };
    // One entry per activity column: columns 2 and 3 belong to block 0, column 4 to block 1. The
    // blockCount columns with the block scores follow, here 5 and 6, and then the final grade and
    // level.
    book.layout.activityBlocks = {0, 0, 1};
    book.layout.blockCount = 2;
    book.attendance.headerRows = 1;
    book.attendance.rows = {{t("Cognoms"), t("Nom"), t("Presències"), t("% assistència")},
                            {t("Abad"), t("Àlex"), numberCell(10), numberCell(91)}};
    return book;
}

} // namespace

TEST(GroupWorkbook, ReadsBackWithItsSheetsValuesAndMerges) {
    const auto sheets = test::readXlsx(encodeGroupWorkbook(sampleBook()));
    ASSERT_EQ(sheets.size(), 2);
    const test::XlsxSheet& notes = sheets[0];
    EXPECT_EQ(notes.name, QStringLiteral("Notes"));
    EXPECT_EQ(sheets[1].name, QStringLiteral("Assistència"));

    EXPECT_EQ(notes.text(0, 0), QStringLiteral("1r A · Notes · 1r trimestre"));
    EXPECT_TRUE(notes.isEmpty(1, 0)); // row 2 stays empty
    // Row 3: the block's name once across its two activities, then the block-scores heading.
    EXPECT_EQ(notes.text(2, 2), QStringLiteral("Proves"));
    EXPECT_EQ(notes.text(2, 4), QStringLiteral("Deures"));
    // The table has "Proves" in this cell, but above the block scores the common label takes its
    // place.
    EXPECT_EQ(notes.text(2, 5), QStringLiteral("Nota de cada bloc"));
    // Sorted by column because the order in which merges are stored does not matter.
    QList<XlsxMerge> merges = notes.merges;
    std::sort(merges.begin(), merges.end(),
              [](const XlsxMerge& a, const XlsxMerge& b) { return a.firstCol < b.firstCol; });
    // Each merge is first row, first column, last row, last column. Columns 2 to 3 are the two
    // activities of block 0 and 5 to 6 the block scores; block 1 has a single activity and so no
    // merge.
    EXPECT_EQ(merges, (QList<XlsxMerge>{{2, 2, 2, 3}, {2, 5, 2, 6}}));
    // Weights, headers and a student row: numbers stay numbers, texts stay texts.
    EXPECT_EQ(notes.number(3, 3), 2.0);
    EXPECT_EQ(notes.number(3, 5), 60.0);
    EXPECT_EQ(notes.text(4, 3), QStringLiteral("Projecte (/20)"));
    EXPECT_EQ(notes.text(5, 1), QStringLiteral("Àlex"));
    EXPECT_EQ(notes.number(5, 2), 7.5);
    EXPECT_EQ(notes.text(5, 3), QStringLiteral("NP"));
    EXPECT_EQ(notes.number(5, 5), 6.3);
    EXPECT_EQ(notes.text(5, 8), QStringLiteral("AN"));
    EXPECT_EQ(notes.text(6, 1), QStringLiteral("=Carla")); // a text, never a formula
    EXPECT_TRUE(notes.isEmpty(6, 7));

    const test::XlsxSheet& attendance = sheets[1];
    EXPECT_EQ(attendance.text(0, 0), QStringLiteral("1r A · Assistència · 1r trimestre"));
    EXPECT_EQ(attendance.text(2, 3), QStringLiteral("% assistència"));
    EXPECT_EQ(attendance.number(3, 3), 91.0);
}

TEST(GroupWorkbook, OneBlockIsHeadedWithoutAMerge) {
    GroupWorkbook book = sampleBook();
    // Dropping column 6 leaves one block-score column, and the layout below has to be changed to
    // match. The label then stands over a single cell, while the three activities, now all in
    // block 0, merge across columns 2 to 4.
    for (auto& row : book.grades.rows)
        row.removeAt(6);
    book.layout.blockCount = 1;
    book.layout.activityBlocks = {0, 0, 0};
    const auto sheets = test::readXlsx(encodeGroupWorkbook(book));
    EXPECT_EQ(sheets[0].text(2, 5), QStringLiteral("Nota de cada bloc"));
    EXPECT_EQ(sheets[0].merges, (QList<XlsxMerge>{{2, 2, 2, 4}}));
}

// XML forbids U+FFFE and U+FFFF: a name holding one, from a class list or another device, once
// made a workbook whose parts do not parse, which Excel reports as damaged. Every part parses with a
// strict reader, and the character reads back replaced, the rest of the text whole.
TEST(GroupWorkbook, CharactersXmlForbidsAreReplaced) {
    const QString bad[] = {QString(QChar(0xFFFE)), QString(QChar(0xFFFF))};
    GroupWorkbook book = sampleBook();
    // The bad characters are placed in a title, a block heading, a student's name and the second
    // sheet, at the end, middle and start of the text.
    book.gradesTitle = QStringLiteral("1r A") + bad[0];
    book.grades.rows[0][2] = textCell(QStringLiteral("Proves") + bad[1]);
    book.grades.rows[3][0] = textCell(QStringLiteral("Abad") + bad[1] + QStringLiteral(" Puig"));
    book.attendance.rows[1][1] = textCell(bad[0] + QStringLiteral("Àlex"));
    const QByteArray bytes = encodeGroupWorkbook(book);

    int parts = 0;
    for (const test::ZipEntryRead& part : test::readZipEntries(bytes)) {
        if (!part.name.endsWith(QStringLiteral(".xml")))
            continue;
        ++parts;
        QXmlStreamReader xml(part.bytes);
        // The parser reports errors only as it advances, so each part is read to its end before
        // asking.
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError()) << part.name.toStdString() << ": " << xml.errorString().toStdString();
    }
    // Without a minimum, an archive in which no .xml part was found would pass the loop unnoticed.
    EXPECT_GT(parts, 5);

    const QChar replaced(QChar::ReplacementCharacter);
    const auto sheets = test::readXlsx(bytes);
    EXPECT_EQ(sheets[0].text(0, 0), QStringLiteral("1r A") + replaced);
    EXPECT_EQ(sheets[0].text(2, 2), QStringLiteral("Proves") + replaced);
    EXPECT_EQ(sheets[0].text(5, 0), QStringLiteral("Abad") + replaced + QStringLiteral(" Puig"));
    EXPECT_EQ(sheets[1].text(3, 1), replaced + QStringLiteral("Àlex"));
}

TEST(GroupWorkbook, Colours) {
    // Each channel moves 82 % of the way to white: 0x39 is 57, and 57 + 0.82 × 198 rounds to 219,
    // or 0xDB. The alpha is kept.
    EXPECT_EQ(tintColor(0xFF3949AB, 0.82), 0xFFDBDEF0u);
    EXPECT_EQ(colorHex(sheet_colors::ink), QStringLiteral("FF1C1D22"));
    // An alpha of 00 still comes out as FF.
    EXPECT_EQ(colorHex(0x001C1D22), QStringLiteral("FF1C1D22"));
    // The block colours repeat after eight, so block 9 gets the second one again.
    EXPECT_EQ(workbookBlockColor(8), workbookBlockColor(0));
    EXPECT_EQ(workbookBlockColor(9), 0xFF00897Bu);
}
