/*
 * Checks CSV export from the single cell up to the exact bytes of a table. A cell is first turned
 * into text, where risky beginnings get an apostrophe, and quoting comes later, when the rows are
 * encoded.
 */
#include "formats/export/group_csv.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;

TEST(GroupCsv, GuardsFormulasBeforeQuoting) {
    // Spreadsheets may run a cell with such a beginning as a formula. Only the first character
    // counts, so the hyphen in Anna-Maria changes nothing.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("=SUM(A1)"), QStringLiteral("'=SUM(A1)")},
        {QStringLiteral("-Anna"), QStringLiteral("'-Anna")},
        {QStringLiteral("+1"), QStringLiteral("'+1")},
        {QStringLiteral("@x"), QStringLiteral("'@x")},
        {QStringLiteral("\tx"), QStringLiteral("'\tx")},
        {QStringLiteral("Anna-Maria"), QStringLiteral("Anna-Maria")},
    };
    for (const auto& [text, cell] : cases)
        EXPECT_EQ(csvCell(textCell(text)), cell) << text.toStdString();
    EXPECT_EQ(csvCell(numberCell(-2.5)), QStringLiteral("-2,5")); // numbers are never prefixed
    // Rounded to two decimals, with a decimal comma.
    EXPECT_EQ(csvCell(numberCell(7.456)), QStringLiteral("7,46"));
    EXPECT_EQ(csvCell(std::nullopt), QString());

    // The apostrophe comes first, then the whole field is quoted.
    EXPECT_EQ(csvEncode({{csvCell(textCell(QStringLiteral("=a;b")))}}), QStringLiteral("\"'=a;b\"\r\n"));
}

TEST(GroupCsv, EncodesTheDialectByteForByte) {
    ExportTable table;
    table.headerRows = 1;
    table.rows = {
        {textCell(QStringLiteral("Cognoms")), textCell(QStringLiteral("Nom")),
         textCell(QStringLiteral("Nota"))},
        {textCell(QStringLiteral("Puig; Vila")), textCell(QStringLiteral("Jo \"Jan\"")), numberCell(7.5)},
        {textCell(QStringLiteral("Martí")), textCell(QStringLiteral("Line\nbreak")), std::nullopt}};
    // The three leading bytes are the UTF-8 byte order mark. Fields are quoted only for a
    // semicolon, quote or line break, and the missing grade leaves an empty field after the last
    // semicolon.
    const QByteArray expected =
        QByteArray("\xEF\xBB\xBF") + QStringLiteral("Cognoms;Nom;Nota\r\n"
                                                    "\"Puig; Vila\";\"Jo \"\"Jan\"\"\";7,5\r\n"
                                                    "Martí;\"Line\nbreak\";\r\n")
                                         .toUtf8();
    EXPECT_EQ(encodeCsvTable(table), expected);
}
