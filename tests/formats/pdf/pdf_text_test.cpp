/*
 * Covers the two decisions made before text reaches a PDF: which font family a document gets, and
 * how its text is adapted to that family. Without a glyph test, pdfText targets the built-in fonts
 * and returns WinAnsi codes; with one, it keeps whatever the font can draw. Replacements are tried
 * before a character is blanked. pdfFontsFor looks at all texts of a document, embeds Roboto when
 * one needs it, and falls back to the built-in family if Roboto can't be loaded.
 */
#include "formats/pdf/pdf_fonts.h"
#include "formats/pdf/pdf_text.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace brevalo;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Roboto's glyph test, as a document in Roboto gets it.
GlyphTest robotoTest() {
    const PdfFonts fonts = pdfFontsFor({u("Łukasz")});
    EXPECT_TRUE(fonts.glyphTest.has_value());
    // An ASSERT can't be used in a function that returns a value, so an absent test is reported
    // above and replaced by one that refuses every character, instead of throwing here.
    return fonts.glyphTest.value_or([](char32_t) { return false; });
}

struct Case {
    const char* name;
    QString in;
    QString builtIn;
};

TEST(PdfText, BuiltInFamilyKeepsMapsAndBlanks) {
    // An ideograph with neither a WinAnsi code nor a replacement, used as the unknown character in
    // the cases below.
    const QString marker = u("\u4E00");
    // Expected results hold WinAnsi bytes as character values: the euro sign is 0x80 and the em
    // dash 0x97, not their Unicode numbers. A blanked character leaves one space between letters,
    // but none before a full stop or at the ends of a line.
    const Case cases[] = {
        {"catalan letters stay", u("Àlex Puig i Mañé, col·legi, pingüí"),
         u("Àlex Puig i Mañé, col·legi, pingüí")},
        {"euro and em dash become their bytes", u("10 € — fet"),
         QStringLiteral("10 ") + QChar(0x80) + u(" ") + QChar(0x97) + u(" fet")},
        {"L with middle dot", u("\u013Figa \u0140"), u("L·iga l·")},
        {"transliterated letters", u("Łódź Şen ț"), u("Lódz Sen t")},
        {"dashes and primes", u("a\u2011b \u22123 5\u2032 6\u2033"), u("a-b -3 5' 6\"")},
        {"tab and other spaces", u("a\tb\u2003c\u202Fd"), u("a b c\u00A0d")},
        {"invisible characters vanish", u("a\u200Db\uFE0Fc\uFEFFd"), u("abcd")},
        {"lone combining mark vanishes", u("x\u0301y"), u("xy")},
        {"combining accent composes", u("e\u0301s"), u("és")},
        {"unknown between letters", u("a") + marker + u("b"), u("a b")},
        {"unknown before a full stop", u("fet ") + marker + u("."), u("fet.")},
        {"line of unknowns is emptied", u("x\n") + marker + u(" ") + marker + u("\ny"), u("x\n\ny")},
        {"unknown at the start and end", marker + u(" hola ") + marker, u("hola")},
        {"private use is blanked", u("a \uE000 b"), u("a b")},
        {"crlf becomes lf", u("a\r\nb"), u("a\nb")},
        {"lone carriage return is blanked", u("a\rb"), u("a b")},
        {"empty stays empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        const QString out = pdfText(c.in);
        EXPECT_EQ(out, c.builtIn) << c.name;
        // The built-in fonts are written with one byte per character, so a larger value could not
        // be encoded.
        for (QChar ch : out)
            EXPECT_LE(ch.unicode(), 0xFF) << c.name;
    }
}

TEST(PdfText, EmbeddedFamilyKeepsWhatItCanDraw) {
    const GlyphTest roboto = robotoTest();
    EXPECT_EQ(pdfText(u("Łódź Şen € — Ŀ"), roboto), u("Łódź Şen € — Ŀ"));
    EXPECT_EQ(pdfText(u("a\tb"), roboto), u("a b"));
    // Invisible characters the font has no glyph for vanish without a space.
    const GlyphTest latinOnly = [](char32_t c) { return c < 0x2000; };
    EXPECT_EQ(pdfText(u("a\u200Db\uFE0F"), latinOnly), u("ab"));
    // Roboto has no CJK ideographs: blanked the same way.
    EXPECT_EQ(pdfText(u("a\u4E00b"), roboto), u("a b"));
    // A transliteration is used only when the font can draw it.
    const GlyphTest noLetterL = [&](char32_t c) { return c != 0x013F && c != U'L' && roboto(c); };
    // Ŀ would become L and a middle dot, but this test refuses L as well, so the replacement is
    // dropped and a blank is left.
    EXPECT_EQ(pdfText(u("x\u013Fy"), noLetterL), u("x y"));
}

TEST(PdfFonts, ChoosesRobotoOnlyWhenNeeded) {
    EXPECT_FALSE(winAnsiLacks(U'é'));
    EXPECT_FALSE(winAnsiLacks(0x20AC));
    EXPECT_TRUE(winAnsiLacks(0x0142));
    // Private-use characters are not reported as lacking, so an icon character alone does not
    // cause Roboto to be embedded.
    EXPECT_FALSE(winAnsiLacks(0xE000));

    // Compared as a difference because other tests in the same process may already have loaded the
    // font.
    const int loadsBefore = robotoCmapLoads();
    EXPECT_TRUE(pdfFontsFor({u("Júlia Cañellas"), u("Col·legi Sant Ferran — 2n ESO €")}).isBuiltIn());
    EXPECT_EQ(robotoCmapLoads(), loadsBefore) << "nothing is loaded for WinAnsi texts";

    // A single text outside WinAnsi is enough to switch the whole document.
    const PdfFonts polish = pdfFontsFor({u("Anna"), u("Michał Şahin")});
    ASSERT_FALSE(polish.isBuiltIn());
    EXPECT_EQ(polish.theme.regular.name, u("Roboto-Regular"));
    EXPECT_EQ(polish.theme.boldItalic.name, u("Roboto-BoldItalic"));
    EXPECT_TRUE((*polish.glyphTest)(0x0142));
    EXPECT_FALSE((*polish.glyphTest)(0x4E00));

    // Only private-use or ideographs Roboto lacks: no reason to embed it.
    EXPECT_TRUE(pdfFontsFor({u("\uE000\uE001")}).isBuiltIn());
    EXPECT_TRUE(pdfFontsFor({u("\u4E00")}).isBuiltIn());
}

TEST(PdfFonts, MissingOrBrokenRobotoFallsBackToHelvetica) {
    // The directory is empty at first, which covers the missing font; the junk file written
    // afterwards covers one that exists but can't be parsed.
    test::TempDir dir;
    EXPECT_TRUE(pdfFontsFor({u("Michał")}, dir.path()).isBuiltIn());
    QFile broken(dir.file(QStringLiteral("Roboto-Regular.ttf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font at all");
    // Closing flushes the bytes to disk before the loader reads the file.
    broken.close();
    EXPECT_TRUE(pdfFontsFor({u("Michał")}, dir.path()).isBuiltIn());
}

} // namespace
