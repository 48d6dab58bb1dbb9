// The workbook's colours in a process that holds every floor, as the program does: a name the
// workbook writer uses must not be taken by another floor's function of the same name.
#include "formats/export/group_workbook.h"

#include "support/zip_entries.h"

#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// The foreground colours of every fill in the workbook's styles, as the file states them.
QSet<QString> fillColours(const QByteArray& xlsx) {
    QSet<QString> colours;
    for (const test::ZipEntryRead& entry : test::readZipEntries(xlsx)) {
        if (entry.name != QStringLiteral("xl/styles.xml"))
            continue;
        QXmlStreamReader xml(entry.bytes);
        bool inFills = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QStringLiteral("fills"))
                inFills = true;
            else if (xml.isEndElement() && xml.name() == QStringLiteral("fills"))
                inFills = false;
            else if (inFills && xml.isStartElement() && xml.name() == QStringLiteral("fgColor"))
                colours.insert(xml.attributes().value(QStringLiteral("rgb")).toString().toUpper());
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    }
    return colours;
}

} // namespace

TEST(GroupWorkbookInTheProgram, BlockHeadersAndTintsTakeTheBlockPalette) {
    GroupWorkbook book;
    book.gradesTitle = QStringLiteral("1r A · Notes · 1r trimestre");
    book.attendanceTitle = QStringLiteral("1r A · Assistència · 1r trimestre");
    book.blockScoresLabel = QStringLiteral("Nota de cada bloc");
    const auto t = [](const char* s) { return textCell(QString::fromUtf8(s)); };
    book.grades.headerRows = 3;
    book.grades.rows = {
        {t("Bloc"), std::nullopt, t("Proves"), t("Proves"), t("Deures"), t("Deures"), t("Proves"),
         t("Deures"), std::nullopt, std::nullopt},
        {t("Pes"), std::nullopt, numberCell(1), numberCell(1), numberCell(1), numberCell(1), numberCell(60),
         numberCell(40), std::nullopt, std::nullopt},
        {t("Cognoms"), t("Nom"), t("Examen"), t("Projecte"), t("Dictat"), t("Lectura"), t("Proves (60 %)"),
         t("Deures (40 %)"), t("Nota final"), t("Nivell")},
        {t("Abad"), t("Àlex"), numberCell(7.5), numberCell(8), numberCell(6), numberCell(9), numberCell(7.8),
         numberCell(7.5), numberCell(7.7), t("AN")},
    };
    book.layout.activityBlocks = {0, 0, 1, 1};
    book.layout.blockCount = 2;
    book.attendance.headerRows = 1;
    book.attendance.rows = {{t("Cognoms"), t("Nom"), t("Presències")},
                            {t("Abad"), t("Àlex"), numberCell(10)}};

    const QSet<QString> colours = fillColours(encodeGroupWorkbook(book));
    // Both blocks' headers are filled with their palette colours, never with a colour the
    // widgets' palette would give.
    EXPECT_TRUE(colours.contains(QStringLiteral("FF3949AB"))) << colours.values().join(u' ').toStdString();
    EXPECT_TRUE(colours.contains(QStringLiteral("FF00897B"))) << colours.values().join(u' ').toStdString();
    EXPECT_FALSE(colours.contains(QStringLiteral("FF000001")));
}
