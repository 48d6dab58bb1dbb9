/*
 * Checks how scores are turned into numbers and level codes for Esfera cells, and how a script is
 * packed into a javascript: URL. A missing score stays missing in both conversions.
 */
#include "domain/report/esfera_cells.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;

TEST(EsferaCells, NumberNeverTurnsAFailIntoAPass) {
    // Scores are rounded to one decimal and then half up, so 6.45 becomes 6.5 and then 7. If the
    // first step leaves less than 5, the fraction is cut: 4.7 gives 4, not 5. Zero and 0.3 are
    // lifted to 1.
    const std::pair<double, int> cases[] = {{6.5, 7},   {6.45, 7}, {6.44, 6}, {4.96, 5},
                                            {4.94, 4},  {4.7, 4},  {0, 1},    {0.3, 1},
                                            {9.96, 10}, {10, 10},  {5.0, 5},  {4.999, 5}};
    for (const auto& [score, expected] : cases)
        EXPECT_EQ(esferaNumber(score), expected) << score;
    EXPECT_FALSE(esferaNumber(std::nullopt).has_value());
}

TEST(EsferaCells, LevelIsAlwaysOnTheCatalanScale) {
    const std::pair<double, QString> cases[] = {{4.95, QStringLiteral("AS")}, {4.94, QStringLiteral("NA")},
                                                {8.96, QStringLiteral("AE")}, {7.0, QStringLiteral("AN")},
                                                {6.94, QStringLiteral("AS")}, {0, QStringLiteral("NA")}};
    for (const auto& [score, code] : cases)
        EXPECT_EQ(esferaCell(*esferaLevel(score)), code) << score;
    EXPECT_FALSE(esferaLevel(std::nullopt).has_value());
    // A level of the numeric scale has no cell text.
    EXPECT_EQ(esferaCell(QualitativeLevel::nt), QString());
}

TEST(EsferaCells, BookmarkletUrlEncodesLikeAUriComponent) {
    // Letters, digits and -_.!~*'() stay as they are; the other characters become percent-encoded
    // UTF-8 bytes, so « gives %C2%AB.
    const QString script = QStringLiteral("var a = «b»;\n-_.!~*'()Az09/?&é");
    EXPECT_EQ(esferaBookmarkletUrl(script),
              QStringLiteral("javascript:var%20a%20%3D%20%C2%ABb%C2%BB%3B%0A-_.!~*'()Az09%2F%3F%26%C3%A9"));
}
