#pragma once

#include <QStringView>

#include <optional>
#include <span>

namespace brevalo {

struct SymbolCodepoint {
    const char* name;
    char32_t codepoint;
};

// The code point of a symbol's name in the bundled symbol font, when the program knows it:
// looking it up spares shaping the name as a ligature. None for any other name.
std::optional<char32_t> symbolCodepoint(QStringView name);
// Every name known, in byte order.
std::span<const SymbolCodepoint> symbolCodepoints();

} // namespace brevalo
