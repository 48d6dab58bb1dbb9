/*
 * Exercises the grid's calculations with hand-made values, without a database or a widget on
 * screen. Blocks and activities become a list of columns, that list becomes the spans of the
 * header band, and one grade with its rubric result becomes the text and colour of a cell. The
 * layout tests at the end pin the width limits and the arithmetic that keeps a band's label
 * readable while the grid scrolls.
 */
#include "features/grades/grid_columns.h"
#include "features/grades/grid_header.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

GradeCategory block(qint64 id, CategoryKind kind = CategoryKind::standard) {
    GradeCategory c;
    c.id = id;
    c.name = QStringLiteral("B%1").arg(id);
    c.kind = kind;
    return c;
}

Activity activity(qint64 id, qint64 categoryId) {
    Activity a;
    a.id = id;
    a.categoryId = categoryId;
    a.name = QStringLiteral("A%1").arg(id);
    return a;
}

// With no score, a row still exists and can carry a status or a comment; that differs from the
// empty optional used below for "no row".
Grade grade(std::optional<double> score, GradeStatus status = GradeStatus::normal, QString comment = {}) {
    Grade g;
    g.score = score;
    g.status = status;
    g.comment = comment;
    return g;
}

// "a3@0" for activity 3 of the block at index 0, "c2@1", "p5@2".
QStringList describe(const QList<GradebookColumn>& columns) {
    // Kind, id, block index and order all end up in one string list, so a single comparison checks
    // them together. Only an activity column reads c.activity; the other two kinds are identified
    // by their block's id.
    QStringList out;
    for (const auto& c : columns) {
        switch (c.kind) {
        case GradebookColumnKind::activity:
            out << QStringLiteral("a%1@%2").arg(c.activity->id).arg(c.categoryIndex);
            break;
        case GradebookColumnKind::category:
            out << QStringLiteral("c%1@%2").arg(c.category.id).arg(c.categoryIndex);
            break;
        case GradebookColumnKind::points:
            out << QStringLiteral("p%1@%2").arg(c.category.id).arg(c.categoryIndex);
            break;
        }
    }
    return out;
}

} // namespace

TEST(GridColumnsTest, ColumnsAndSpansFollowTheFormula) {
    // Without blocks there is nothing to close with a block column, so the result is empty even
    // with the flag on.
    EXPECT_TRUE(buildColumns({}, {}, true).isEmpty());
    EXPECT_TRUE(categorySpans({}).isEmpty());

    // Ids start at 1 and indexes at 0, so block 3 is described as "p3@2". Block 2 has no activity,
    // and the activity of block 4 comes first in the list below, which shows that the columns
    // follow the order of the blocks.
    const QList<GradeCategory> blocks{block(1), block(2), block(3, CategoryKind::dailyPoints), block(4)};
    // Activity 9 belongs to no block of the term.
    const QList<Activity> activities{activity(10, 4), activity(11, 1), activity(12, 1), activity(9, 77)};

    const auto off = buildColumns(activities, blocks, false);
    // Block 2 gets no column here, but the later blocks keep their place in the full list: block 4
    // stays at index 3 and does not move up to 2.
    EXPECT_EQ(describe(off), (QStringList{"a11@0", "a12@0", "p3@2", "a10@3"}));
    const auto spansOff = categorySpans(off);
    // Four columns make three spans because a11 and a12 share block 0. The indexes run 0, 2, 3, so
    // a span's position in the list is not its block index.
    ASSERT_EQ(spansOff.size(), 3);
    EXPECT_EQ(spansOff[0].count, 2);
    EXPECT_EQ(spansOff[1].categoryIndex, 2);
    EXPECT_EQ(spansOff[2].categoryIndex, 3);

    const auto on = buildColumns(activities, blocks, true);
    // The flag closes each standard block with a "c" column, also block 2, which has no activity.
    // The daily points block keeps its single "p" column. All four blocks now have a column, hence
    // four spans.
    EXPECT_EQ(describe(on), (QStringList{"a11@0", "a12@0", "c1@0", "c2@1", "p3@2", "a10@3", "c4@3"}));
    EXPECT_EQ(categorySpans(on).size(), 4);
}

TEST(GridColumnsTest, BlockColoursWrapAround) {
    EXPECT_EQ(blockColor(0), QColor::fromRgba(0xFF3949AB));
    // The colours repeat after eight. Index -1 has to land on 7, which a bare % does not do in
    // C++, where -1 % 8 is -1.
    EXPECT_EQ(blockColor(8), blockColor(0));
    EXPECT_EQ(blockColor(7), QColor::fromRgba(0xFF6D4C41));
    EXPECT_EQ(blockColor(-1), blockColor(7));
}

TEST(GridColumnsTest, WeightsSumHundred) {
    EXPECT_TRUE(weightsSumHundred(100));
    // The tolerance lies between 0.005, which passes here, and 0.01, which fails on both sides of
    // 100.
    EXPECT_TRUE(weightsSumHundred(99.995));
    EXPECT_FALSE(weightsSumHundred(99.99));
    EXPECT_FALSE(weightsSumHundred(100.01));
    // Comparisons with NaN are false, so a check of the form "difference below a limit" rejects
    // it, while "not above a limit" would accept it.
    EXPECT_FALSE(weightsSumHundred(std::nan("")));
}

TEST(GridColumnsTest, CellViews) {
    using T = ActivityType;
    using S = GradeStatus;
    const std::optional<Grade> none;
    const std::optional<RubricResult> noRubric;
    const struct {
        const char* what;
        std::optional<Grade> grade;
        // Gives the colour of a plain mark, while the text keeps the mark as entered: 7.5 with a
        // normalised 3.75 reads "7,5" and is coloured as 3.75.
        std::optional<double> normalized;
        // For a rubric activity the text comes from here, not from the stored grade: a stored 7
        // with no rubric score leaves the cell empty. Rubric scores show one decimal, so 7.96
        // reads "8,0", whereas a plain 6 reads "6".
        std::optional<RubricResult> rubric;
        T type;
        // In the order text, colour score, partial, has comment. Fields left out keep their
        // defaults, so {"Ex"} also demands no colour, no partial mark and no comment.
        GradeCellView expected;
    } cases[] = {
        {"no row", none, std::nullopt, noRubric, T::numeric, {}},
        {"NP without a score is coloured as 0",
         grade(std::nullopt, S::notSubmitted),
         std::nullopt,
         noRubric,
         T::numeric,
         {"NP", 0.0, false, false}},
        {"exempt is neutral", grade(std::nullopt, S::exempt), std::nullopt, noRubric, T::numeric, {"Ex"}},
        {"status wins over a rubric",
         grade(std::nullopt, S::exempt),
         std::nullopt,
         RubricResult{8.0, 2, 2},
         T::rubric,
         {"Ex"}},
        {"a mark on its own scale, coloured by the normalised score",
         grade(7.5),
         3.75,
         noRubric,
         T::numeric,
         {"7,5", 3.75}},
        {"comment only",
         grade(std::nullopt, S::normal, QStringLiteral("llegir")),
         std::nullopt,
         noRubric,
         T::numeric,
         {"", std::nullopt, false, true}},
        {"white-space comment is no comment",
         grade(6, S::normal, QStringLiteral("  ")),
         6.0,
         noRubric,
         T::numeric,
         {"6", 6.0}},
        {"rubric without criteria is partial",
         none,
         std::nullopt,
         RubricResult{6.0, 0, 0},
         T::rubric,
         {"6,0", 6.0, true}},
        {"complete rubric", none, 8.0, RubricResult{7.96, 3, 3}, T::rubric, {"8,0", 8.0, false}},
        {"rubric with a stored score but no rubric score",
         grade(7),
         7.0,
         RubricResult{std::nullopt, 0, 3},
         T::rubric,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GradeCellView v = gradeCellView(c.grade, c.normalized, c.rubric, c.type);
        EXPECT_EQ(v.text, c.expected.text);
        EXPECT_EQ(v.colorScore, c.expected.colorScore);
        EXPECT_EQ(v.partial, c.expected.partial);
        EXPECT_EQ(v.hasComment, c.expected.hasComment);
    }
}

TEST(GridColumnsTest, ScoreTextColours) {
    EXPECT_EQ(scoreTextColor(lightTheme(), std::nullopt), lightTheme().scheme.onSurfaceVariant);
    const QColor band = AppColors::score(3.0);
    // The same band colour is adapted to the background: an ink made from it on the light theme, a
    // mix towards white on the dark one.
    EXPECT_EQ(scoreTextColor(lightTheme(), 3.0), AppColors::lightInk(band));
    EXPECT_EQ(scoreTextColor(darkTheme(), 3.0), AppColors::lerp(band, Qt::white, 0.35));
}

TEST(GridLayoutTest, DimsFollowTheWidthAndTheTextScale) {
    // 419 and 420 sit on either side of a limit, so the level disappears exactly below 420.
    const GradebookDims narrow = GradebookDims::forWidth(419);
    EXPECT_EQ(narrow.nameWidth, 124);
    EXPECT_FALSE(narrow.showLevel);
    const GradebookDims medium = GradebookDims::forWidth(420);
    EXPECT_EQ(medium.columnWidth, 68);
    EXPECT_TRUE(medium.showLevel);
    EXPECT_EQ(GradebookDims::forWidth(720).finalWidth, 112);
    // Larger text raises the header, but less than in proportion: scale 2.0 gives 98.8 instead of
    // 76. A scale below 1 does not shrink it.
    EXPECT_DOUBLE_EQ(GradebookDims::forWidth(720, 2.0).headerHeight, 76 * 1.3);
    EXPECT_DOUBLE_EQ(GradebookDims::forWidth(720, 0.8).headerHeight, 76);
}

TEST(GridLayoutTest, BandLabelsStayInViewWithRoomToRead) {
    // The arguments are the band's left edge, its width and the scroll position. The shift is
    // scroll minus left edge, at least 0 and at most the width minus 96. For the last line, 400 -
    // 100 = 300 is capped at 228 - 96 = 132; a single column of 76 is narrower than 96 and gets 0.
    EXPECT_EQ(bandLabelShift(0, 76, 50), 0);       // one column never shifts
    EXPECT_EQ(bandLabelShift(100, 228, 50), 0);    // not reached yet
    EXPECT_EQ(bandLabelShift(100, 228, 160), 60);  // scrolled half out of view
    EXPECT_EQ(bandLabelShift(100, 228, 400), 132); // only 96 of it remains
}
