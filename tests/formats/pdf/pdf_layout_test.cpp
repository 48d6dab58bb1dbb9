/*
 * Exercises the PDF layout engine on small documents built from labels, tables, columns and rows.
 * A node can be measured alone by laying it out on the writer's canvas at a given width, which is
 * how wrapping is checked without printing. For whole documents, nodes are added as a flow,
 * finish() produces the bytes, and a reader extracts the text page by page. The recurring concern
 * is that nothing is lost: rows, words and letters are counted after page breaks, wrapping and
 * shrinking.
 */
#include "formats/pdf/pdf_document.h"
#include "formats/pdf/pdf_fonts.h"
#include "formats/pdf/pdf_text.h"

#include "support/pdf_readers.h"

#include <gtest/gtest.h>

using namespace brevalo;
using brevalo::test::PdfFile;

namespace {

// Plain 10 point text. The height checks below take a line as 1.2 times the size, so 12 points.
const PdfTextStyle kBody{10, false, false, Qt::black};

// pageIndex counts from zero, hence the added one. The footer also prints the total, so it can be
// built only when the number of pages is known.
PdfNodePtr footerOf(const PdfPageInfo& page) {
    return pdfLabel(QStringLiteral("peu %1/%2").arg(page.pageIndex + 1).arg(page.pageCount), kBody,
                    {.align = PdfAlign::center});
}

// The text goes through pdfText first, so it holds characters the built-in font can encode.
PdfNodePtr cell(const QString& text) {
    return pdfPadding(pdfLabel(pdfText(text), kBody), PdfInsets::symmetric(4, 3));
}

TEST(PdfLayout, TableAcrossPagesRepeatsItsHeader) {
    std::vector<std::vector<PdfNodePtr>> rows;
    // Numbers are padded to three digits, "fila001" to "fila090", so the reading loop can take a
    // fixed three characters after each "fila".
    for (int i = 1; i <= 90; ++i)
        rows.push_back(
            {cell(QStringLiteral("fila%1").arg(i, 3, 10, QLatin1Char('0'))), cell(QStringLiteral("x"))});
    PdfDocumentWriter doc(PdfFonts::builtIn().theme);
    doc.addFlow(PdfPageTheme{},
                pdfColumn({pdfLabel(QStringLiteral("Títol"), kBody), pdfGap(20),
                           pdfTable({PdfColumnWidth::share(3), PdfColumnWidth::fixed(60)},
                                    {cell(QStringLiteral("Capçalera")), cell(QStringLiteral("Nota"))}, rows,
                                    PdfTableStyle{Qt::lightGray, PdfStroke{0.5, Qt::gray}})}),
                {}, &footerOf);
    const PdfFile pdf(doc.finish());
    ASSERT_TRUE(pdf.passesCheck()) << pdf.check().out.toStdString();
    const int pages = pdf.pages();
    ASSERT_GE(pages, 2);
    // Carried over from page to page and not reset, so a row dropped or printed twice at a page
    // break shows up as a mismatch.
    int next = 1;
    for (int p = 1; p <= pages; ++p) {
        const QString text = pdf.text(p);
        EXPECT_EQ(text.count(QStringLiteral("Capçalera")), 1) << "page " << p;
        // The header comes before the page's first row.
        const qsizetype header = text.indexOf(QStringLiteral("Capçalera"));
        const qsizetype firstRow = text.indexOf(QStringLiteral("fila"));
        EXPECT_LT(header, firstRow) << "page " << p;
        EXPECT_TRUE(text.contains(QStringLiteral("peu %1/%2").arg(p).arg(pages))) << "page " << p;
        // Rows continue in order, none lost or repeated.
        qsizetype at = 0;
        // Stepping past the four letters of "fila" keeps the search from finding the same row
        // again; the loop ends when indexOf returns -1.
        while ((at = text.indexOf(QStringLiteral("fila"), at)) >= 0) {
            EXPECT_EQ(text.mid(at + 4, 3).toInt(), next);
            ++next;
            at += 4;
        }
    }
    // One past the last row: all 90 were seen, in order.
    EXPECT_EQ(next, 91);
}

TEST(PdfLayout, LongWordWrapsInsideItsWidth) {
    PdfDocumentWriter doc(PdfFonts::builtIn().theme);
    const QString word = QString(120, QLatin1Char('m'));
    const PdfLaid laid = pdfLabel(word, kBody)->layout(doc.canvas(), 100);
    EXPECT_LE(laid.width, 100.0 + 1e-6);
    // More than five lines of 12 points, so a height above 60. A word that was clipped instead of
    // wrapped would stay at one line and fail here.
    EXPECT_GT(laid.height, kBody.size * 1.2 * 5) << "120 wide letters need several lines of 100 points";

    // Spaces opening a paragraph indent it; spaces at a wrap are dropped.
    const double plain = pdfLabel(QStringLiteral("1.1 Criteri"), kBody)->layout(doc.canvas(), 300).width;
    const double indented =
        pdfLabel(QStringLiteral("      1.1 Criteri"), kBody)->layout(doc.canvas(), 300).width;
    // Both labels fit on one line of 300 points, so the difference in width is exactly that of the
    // six leading spaces.
    EXPECT_NEAR(indented - plain, doc.canvas().textWidth(QStringLiteral("      "), kBody), 1e-6);

    // Words move whole to the next line; only a word wider than the line is cut.
    const PdfLaid words =
        pdfLabel(QStringLiteral("una paraula llarguíssima"), kBody)->layout(doc.canvas(), 80);
    EXPECT_NEAR(words.height, kBody.size * 1.2 * 2, 1e-6);

    // The fixed item gets 100 points and the flexible one what the row has left after the gap of
    // 10, so the wrapped word must not disturb its neighbour.
    doc.addFlow(PdfPageTheme{}, pdfRow({PdfRowItem::fixed(pdfLabel(word, kBody), 100), PdfRowItem::space(10),
                                        PdfRowItem::flex(pdfLabel(QStringLiteral("al costat"), kBody))}));
    const PdfFile pdf(doc.finish());
    ASSERT_TRUE(pdf.passesCheck());
    QString text = pdf.text();
    // The reader returns the wrapped word with line breaks in it. Removing all whitespace lets the
    // letters be counted as one word, and turns "al costat" into "alcostat" for the next check.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_EQ(text.count(QLatin1Char('m')), 120);
    EXPECT_TRUE(text.contains(QStringLiteral("alcostat")));
}

// A paragraph that opens with an indent keeps a long word inside the width too: a comment line
// "   https://…" once ran off the page and lost the rest of the word.
TEST(PdfLayout, IndentedLongWordWrapsInsideItsWidth) {
    PdfDocumentWriter doc(PdfFonts::builtIn().theme);
    const QString indent = QStringLiteral("   ");
    // A Helvetica m is 8.33 points wide at size 10, so twelve fill a line of 100 and 120 of them
    // need ten lines. The second width is measured with the same canvas: eight letters fit with
    // one point to spare, but three spaces before them use more than that, so a second line is
    // needed.
    const struct {
        QString word;
        double width;
        int lines;
    } cases[] = {
        {QString(120, QLatin1Char('m')), 100, 10}, // wider than the whole line
        // As wide as the line, but not as what the indent leaves of it.
        {QStringLiteral("mmmmmmmm"), doc.canvas().textWidth(QStringLiteral("mmmmmmmm"), kBody) + 1, 2},
    };
    for (const auto& c : cases) {
        const PdfLaid laid = pdfLabel(indent + c.word, kBody)->layout(doc.canvas(), c.width);
        // The small tolerance absorbs floating-point rounding when the height is exactly the
        // expected number of lines.
        EXPECT_GE(laid.height, kBody.size * 1.2 * c.lines - 1e-6) << c.word.size();
    }

    const QString word = QString(300, QLatin1Char('m'));
    doc.addFlow(PdfPageTheme{}, pdfLabel(indent + word, kBody, {.breakable = true}));
    const PdfFile pdf(doc.finish());
    ASSERT_TRUE(pdf.passesCheck());
    // Nothing else in the document contains an m, so 300 means that no part of the word ran off
    // the page.
    EXPECT_EQ(pdf.text().count(QLatin1Char('m')), 300);
}

// A table row taller than a page (a competency whose description runs to pages) once ran off the
// foot of its page, and what lay below it was never printed.
TEST(PdfLayout, RowTallerThanAPageIsShrunkOntoOne) {
    QStringList words;
    for (int i = 0; i < 900; ++i)
        words << QStringLiteral("paraula%1").arg(i);
    PdfDocumentWriter doc(PdfFonts::builtIn().theme);
    // Page 1 holds "abans", page 2 the oversized row and page 3 the short row after it, which
    // gives the three pages asserted below.
    doc.addFlow(PdfPageTheme{},
                pdfColumn({pdfLabel(QStringLiteral("abans"), kBody),
                           pdfTable({PdfColumnWidth::share(1), PdfColumnWidth::fixed(60)},
                                    {cell(QStringLiteral("Competència")), cell(QStringLiteral("Nota"))},
                                    {{cell(words.join(QLatin1Char(' '))), cell(QStringLiteral("6,2"))},
                                     {cell(QStringLiteral("CE2")), cell(QStringLiteral("7,0"))}},
                                    PdfTableStyle{})}),
                {}, &footerOf);
    const PdfFile pdf(doc.finish());
    ASSERT_TRUE(pdf.passesCheck());
    ASSERT_EQ(pdf.pages(), 3);
    const QString text = pdf.text();
    // Each word is looked for with the space or line break that follows it; otherwise "paraula1"
    // would be satisfied by "paraula10".
    for (const QString& word : words)
        ASSERT_TRUE(text.contains(word + QLatin1Char('\n')) || text.contains(word + QLatin1Char(' ')))
            << word.toStdString();
    // The shrunk row has its page to itself, the header repeated over it and the footer under it.
    EXPECT_TRUE(pdf.text(2).contains(QStringLiteral("paraula0")));
    // The first and last words on the same page show that the row was scaled down as a whole, not
    // divided.
    EXPECT_TRUE(pdf.text(2).contains(QStringLiteral("paraula899")));
    EXPECT_TRUE(pdf.text(2).contains(QStringLiteral("Competència")));
    EXPECT_TRUE(pdf.text(2).contains(QStringLiteral("peu 2/3")));
    EXPECT_TRUE(pdf.text(3).contains(QStringLiteral("CE2")));
}

TEST(PdfLayout, BreakableParagraphContinuesAndTitleStaysWithItsTable) {
    QStringList lines;
    // At 12 points each, 70 lines come to 840 points, enough for the paragraph to run on to a
    // second page and leave the title and table after it.
    for (int i = 0; i < 70; ++i)
        lines << QStringLiteral("línia %1").arg(i);
    PdfDocumentWriter doc(PdfFonts::builtIn().theme);
    doc.addFlow(PdfPageTheme{},
                pdfColumn({pdfLabel(pdfText(lines.join(QLatin1Char('\n'))), kBody, {.breakable = true}),
                           pdfKeepWithNext(pdfLabel(QStringLiteral("TITOL"), kBody)),
                           pdfTable({PdfColumnWidth::share(1)}, {cell(QStringLiteral("CAP"))},
                                    {{cell(QStringLiteral("primera"))}}, PdfTableStyle{})}),
                {}, &footerOf);
    const PdfFile pdf(doc.finish());
    ASSERT_TRUE(pdf.passesCheck());
    // The search for the title below knows just pages 1 and 2, so this must hold before it is
    // used.
    ASSERT_EQ(pdf.pages(), 2);
    EXPECT_TRUE(pdf.text(1).contains(QStringLiteral("línia 0")));
    EXPECT_TRUE(pdf.text(2).contains(QStringLiteral("línia 69")));
    // The title never stays alone at the foot of a page.
    const int titlePage = pdf.text(1).contains(QStringLiteral("TITOL")) ? 1 : 2;
    // The first table row has to be on the title's page too; the column heading alone would not be
    // enough.
    EXPECT_TRUE(pdf.text(titlePage).contains(QStringLiteral("primera")));
}

TEST(PdfLayout, TextOfBothFamiliesExtractsAsWritten) {
    // The single character Ŀ is here on purpose: the built-in family has no such letter and writes
    // it as L followed by a middle dot, so the extracted text differs from the input at that
    // place.
    const QString catalan = QString::fromUtf8("Àlex Ŀlull, col·legi: 12 € — «òptim»");
    {
        PdfDocumentWriter doc(PdfFonts::builtIn().theme);
        doc.setTitle(QString::fromUtf8("Informe d'avaluació · Àlex"));
        doc.addFlow(PdfPageTheme{}, pdfLabel(pdfText(catalan), kBody));
        const PdfFile pdf(doc.finish());
        ASSERT_TRUE(pdf.passesCheck());
        EXPECT_TRUE(pdf.text().contains(QString::fromUtf8("Àlex L·lull, col·legi: 12 € — «òptim»")))
            << pdf.text().toStdString();
        EXPECT_EQ(pdf.infoField(QStringLiteral("Title")), QString::fromUtf8("Informe d'avaluació · Àlex"));
    }
    {
        // Letters such as ł, ę and Ş are not in the built-in encoding, so the font choice must
        // turn to the embedded family.
        const QString polish = QString::fromUtf8("Michał Łęcki, Şahin");
        const PdfFonts fonts = pdfFontsFor({polish});
        ASSERT_FALSE(fonts.isBuiltIn());
        PdfDocumentWriter doc(fonts.theme);
        // The glyph test has to be passed along with the theme. Without it pdfText would prepare
        // the text for the built-in family and reduce ł to a plain l. The second label uses bold
        // and italic together, so another face of the family is embedded as well.
        doc.addFlow(PdfPageTheme{}, pdfColumn({pdfLabel(pdfText(polish, fonts.glyphTest), kBody),
                                               pdfLabel(pdfText(catalan, fonts.glyphTest),
                                                        PdfTextStyle{10, true, true, Qt::black})}));
        const PdfFile pdf(doc.finish());
        ASSERT_TRUE(pdf.passesCheck());
        const QString text = pdf.text();
        EXPECT_TRUE(text.contains(polish)) << text.toStdString();
        // The embedded faces carry a Unicode map readers accept without complaint.
        EXPECT_EQ(test::runTool(QStringLiteral("pdftotext"), {pdf.path(), QStringLiteral("-")}).err,
                  QString());
        EXPECT_TRUE(text.contains(QString::fromUtf8("col·legi: 12 € — «òptim»"))) << text.toStdString();
    }
}

TEST(PdfLayout, CentredPageAndEmptyFlowGiveOnePage) {
    PdfDocumentWriter doc(PdfFonts::builtIn().theme);
    doc.addCenteredPage(PdfPageTheme{}, pdfLabel(QStringLiteral("Res a mostrar"), kBody));
    const PdfFile pdf(doc.finish());
    ASSERT_TRUE(pdf.passesCheck());
    EXPECT_EQ(pdf.pages(), 1);
    // Comparing the whole trimmed text, not a part of it, also shows that the page carries nothing
    // besides the label.
    EXPECT_EQ(pdf.text().trimmed(), QStringLiteral("Res a mostrar"));
}

} // namespace
