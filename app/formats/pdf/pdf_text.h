#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace brevalo {

// True when the embedded font has a glyph for the code point.
using GlyphTest = std::function<bool(char32_t)>;

// Whether the built-in Helvetica faces (WinAnsiEncoding) can show the code point, directly or
// through their Windows-1252 byte or as a plain space.
bool winAnsiCanShow(char32_t codePoint);

// Whether the code point needs another font: false for what WinAnsi shows, for invisible
// characters, the byte-order mark, dashes it has a stand-in for, private use and the specials block.
bool winAnsiLacks(char32_t codePoint);

// Whether some text holds a character that WinAnsi lacks and `test` accepts.
bool needsUnicodeFont(const QStringList& texts, const GlyphTest& test);

// The text made safe for the document's font: characters the font shows stay, close equivalents
// replace others, invisible ones go, and whatever is left is blanked out. Without a glyph test
// the result is for the built-in faces: one character per WinAnsi byte, nothing above U+00FF.
QString pdfText(const QString& text, const std::optional<GlyphTest>& glyphTest = std::nullopt);

} // namespace brevalo
