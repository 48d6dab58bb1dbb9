/*
 * Chooses the font family for one document from the texts it will hold. pdfFontsFor goes from the
 * cheapest check to the dearest: the texts alone, then the glyph table of the regular face, then
 * the three other faces. A check that finds no need for Roboto, or trouble with its files, ends in
 * the built-in Helvetica family. Theme and glyph test leave together in one PdfFonts, where the
 * lack of a test marks the built-in family.
 */
#include "formats/pdf/pdf_fonts.h"

#include "base/assets.h"
#include "formats/pdf/true_type_cmap.h"

#include <QFile>

#include <atomic>
#include <memory>

namespace brevalo {

namespace {

// Atomic, so that documents built on several threads can share the count.
std::atomic<int> g_cmapLoads{0};

QString facePath(const QString& folder, const QString& face) {
    return folder + QLatin1Char('/') + face + QStringLiteral(".ttf");
}

QByteArray readAsset(const QString& assetPath) {
    QFile file(resolveAssetPath(assetPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A face file that exists and parses as a TrueType font.
std::optional<PdfFace> loadFace(const QString& folder, const QString& face) {
    const QByteArray bytes = readAsset(facePath(folder, face));
    if (bytes.isEmpty())
        return std::nullopt;
    // Parsed only as a check, the result is dropped; an exception from here ends in the catch of
    // pdfFontsFor.
    TrueTypeCmap::parse(bytes);
    return PdfFace{face, resolveAssetPath(facePath(folder, face))};
}

} // namespace

PdfFonts PdfFonts::builtIn() {
    return PdfFonts{
        PdfTheme{
            PdfFace{QStringLiteral("Helvetica"), {}},
            PdfFace{QStringLiteral("Helvetica-Bold"), {}},
            PdfFace{QStringLiteral("Helvetica-Oblique"), {}},
            PdfFace{QStringLiteral("Helvetica-BoldOblique"), {}},
        },
        std::nullopt,
    };
}

PdfFonts pdfFontsFor(const QStringList& texts, const QString& folder) {
    // This test claims every glyph, so when the answer is already no, no font file is read.
    if (!needsUnicodeFont(texts, [](char32_t) { return true; }))
        return PdfFonts::builtIn();
    try {
        // Counted before the read, so a missing file counts too.
        ++g_cmapLoads;
        const QByteArray regularBytes = readAsset(facePath(folder, QStringLiteral("Roboto-Regular")));
        if (regularBytes.isEmpty())
            return PdfFonts::builtIn();
        // Shared, because the test is handed out inside PdfFonts and outlives this call.
        auto cmap = std::make_shared<const TrueTypeCmap>(TrueTypeCmap::parse(regularBytes));
        GlyphTest test = [cmap](char32_t c) { return cmap->hasGlyph(c); };
        if (!needsUnicodeFont(texts, test))
            return PdfFonts::builtIn();
        const auto bold = loadFace(folder, QStringLiteral("Roboto-Bold"));
        const auto italic = loadFace(folder, QStringLiteral("Roboto-Italic"));
        const auto boldItalic = loadFace(folder, QStringLiteral("Roboto-BoldItalic"));
        // One missing face rejects the whole family, so a theme never mixes Roboto with Helvetica.
        if (!bold || !italic || !boldItalic)
            return PdfFonts::builtIn();
        const PdfFace regular{QStringLiteral("Roboto-Regular"),
                              resolveAssetPath(facePath(folder, QStringLiteral("Roboto-Regular")))};
        return PdfFonts{PdfTheme{regular, *bold, *italic, *boldItalic}, std::move(test)};
    } catch (...) {
        // A missing or broken font never stops a document: it is written in Helvetica.
        return PdfFonts::builtIn();
    }
}

int robotoCmapLoads() {
    return g_cmapLoads.load();
}

} // namespace brevalo
