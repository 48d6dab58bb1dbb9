/*
 * Runs safeFileName over a table of inputs: reserved and control characters turn into hyphens,
 * runs of spaces shrink to one, outer spaces go, and a name with nothing left becomes a single
 * hyphen.
 */
#include "formats/export/safe_file_name.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;

TEST(SafeFileName, ReplacesReservedAndControlCharactersAndTidiesSpaces) {
    // A no-break space is trimmed and collapsed like a plain space, whereas a tab counts as a
    // control character.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("1r ESO A/B"), QStringLiteral("1r ESO A-B")},
        {QStringLiteral("   "), QStringLiteral("-")},
        {QString(), QStringLiteral("-")},
        {QStringLiteral("Notes\nfinals"), QStringLiteral("Notes-finals")}, // a line feed is not a space
        {QStringLiteral("Notes  -  1r"), QStringLiteral("Notes - 1r")},
        {QStringLiteral("a\\b:c*d?e\"f<g>h|i"), QStringLiteral("a-b-c-d-e-f-g-h-i")},
        {QStringLiteral("\u00A0Informe\u00A0\u00A0d'Àlex "), QStringLiteral("Informe d'Àlex")},
        {QStringLiteral("tab\there"), QStringLiteral("tab-here")},
        {QString(300, QChar(0xE9)), QString(300, QChar(0xE9))}, // no length limit, accents stay
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(safeFileName(in), out) << in.toStdString();
}
