/*
 * Pins down how a score becomes a qualitative level on the Catalan and the numeric scale. The
 * score is first rounded to one decimal, then matched against the lowest score of each band. The
 * levels are checked from several directions: score to level, level to its code, label, lowest
 * score and scale, and scale to its ordered levels.
 */
#include "domain/qualitative_level.h"

#include <gtest/gtest.h>

using namespace brevalo;

TEST(QualitativeLevelTest, ScoresAreRoundedToOneDecimalBeforeBanding) {
    using L = QualitativeLevel;
    struct Case {
        double score;
        L catalan;
        L numeric;
    };
    // 4.94 rounds to 4.9 and fails, while 4.95 rounds to 5.0 and passes on both scales. At 5.95
    // the numeric scale moves to its 6 band, but the Catalan one stays at AS until 6.95. The
    // slightly negative -0.04 rounds to zero and lands in the lowest level.
    const Case cases[] = {
        {0.0, L::na, L::ins},
        {4.94, L::na, L::ins},
        {4.95, L::as, L::suf},
        {4.96, L::as, L::suf},
        {5.0, L::as, L::suf},
        {5.94, L::as, L::suf},
        {5.95, L::as, L::be},
        {6.0, L::as, L::be},
        {6.95, L::an, L::nt},
        {7.0, L::an, L::nt},
        {8.94, L::an, L::nt},
        {8.95, L::ae, L::ex},
        {9.0, L::ae, L::ex},
        {10.0, L::ae, L::ex},
        {-0.04, L::na, L::ins},
        // 6.05 × 10 is 60.4999… in binary; the nudge still reaches 6.1.
        {6.05, L::as, L::be},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(qualitativeLevel(GradeScale::catalan, c.score), c.catalan);
        EXPECT_EQ(qualitativeLevel(GradeScale::numeric, c.score), c.numeric);
    }
}

TEST(QualitativeLevelTest, EachLevelHasCodeLabelAndLowestScore) {
    using L = QualitativeLevel;
    struct Row {
        L level;
        const char* code;
        const char* label;
        double minScore;
    };
    // The lowest scores here and the edges in the score table above describe the same bands, so a
    // changed band needs both tables.
    const Row rows[] = {
        {L::na, "NA", "No assoliment", 0},
        {L::as, "AS", "Assoliment satisfactori", 5},
        {L::an, "AN", "Assoliment notable", 7},
        {L::ae, "AE", "Assoliment excel·lent", 9},
        {L::ins, "IN", "Insuficient", 0},
        {L::suf, "SU", "Suficient", 5},
        {L::be, "BÉ", "Bé", 6},
        {L::nt, "NT", "Notable", 7},
        {L::ex, "EX", "Excel·lent", 9},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(levelCode(r.level), QString::fromUtf8(r.code));
        EXPECT_EQ(levelLabel(r.level), QString::fromUtf8(r.label));
        EXPECT_EQ(levelMinScore(r.level), r.minScore);
        // The lowest score really reaches the level on its own scale.
        EXPECT_EQ(qualitativeLevel(levelScale(r.level), r.minScore), r.level);
    }
}

TEST(QualitativeLevelTest, ScalesListTheirLevelsLowestFirst) {
    using L = QualitativeLevel;
    EXPECT_EQ(scaleLevels(GradeScale::catalan), (QList<L>{L::na, L::as, L::an, L::ae}));
    EXPECT_EQ(scaleLevels(GradeScale::numeric), (QList<L>{L::ins, L::suf, L::be, L::nt, L::ex}));
    for (GradeScale scale : enumValues<GradeScale>()) {
        // scaleLevels and levelScale must agree: a level listed under one scale has to name that
        // scale as its own.
        for (L level : scaleLevels(scale))
            EXPECT_EQ(levelScale(level), scale);
    }
}
