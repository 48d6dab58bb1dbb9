#pragma once

#include "formats/pdf/pdf_text.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace brevalo {

// One face of a document's text theme: a built-in base-14 face (no file) or a TrueType file
// embedded into the document.
struct PdfFace {
    QString name;
    QString fontFile; // path on disk; empty for a built-in face

    bool isBuiltIn() const { return fontFile.isEmpty(); }
    bool operator==(const PdfFace&) const = default;
};

struct PdfTheme {
    PdfFace regular;
    PdfFace bold;
    PdfFace italic;
    PdfFace boldItalic;

    bool operator==(const PdfTheme&) const = default;
};

// The fonts chosen for one document, and the glyph test its texts are sanitised with.
struct PdfFonts {
    PdfTheme theme;
    std::optional<GlyphTest> glyphTest; // none for the built-in family

    // Helvetica and its bold, oblique and bold-oblique faces.
    static PdfFonts builtIn();
    bool isBuiltIn() const { return !glyphTest.has_value(); }
};

inline const QString kRobotoFolder = QStringLiteral("assets/fonts/roboto");

// The family for a document holding `texts`: Helvetica unless some text needs a character that
// only Roboto can draw. Never fails: any trouble with the Roboto files gives Helvetica. `folder`
// is where the Roboto faces are looked for.
PdfFonts pdfFontsFor(const QStringList& texts, const QString& folder = kRobotoFolder);

// How many times the Roboto regular face was read for a glyph test; for tests.
int robotoCmapLoads();

} // namespace brevalo
