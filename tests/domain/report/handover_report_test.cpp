/*
 * Checks the figures and short texts of the handover report: whole percentages, shortened
 * competency labels, signed points and the summary of a group. The summary tests fill a
 * HandoverReportData by hand, pass it to summarizeHandover and compare the resulting counts, means
 * and sums. The level percentages in that summary follow the same sharing rule that the first test
 * checks on its own.
 */
#include "domain/report/handover_report.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;

TEST(HandoverPercentages, LargestRemainderAddsUpToAHundred) {
    struct Case {
        QList<int> counts;
        QList<int> percents;
    };
    // Each share is rounded down and the missing points go to the largest remainders. For 1, 3 and
    // 4 out of 8 the shares are 12.5, 37.5 and 50; rounding down gives 99 in all, and the last
    // point goes to 3 because its count is larger than 1.
    const Case cases[] = {
        {{1, 1, 1}, {34, 33, 33}}, // equal remainders and counts: the first position wins
        {{2, 1}, {67, 33}},
        {{0, 3, 0, 0}, {0, 100, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},    // nothing to share
        {{1, 3, 4}, {12, 38, 50}}, // equal remainders: the larger count first
        {{1, 1, 1, 1, 1, 1, 1}, {15, 15, 14, 14, 14, 14, 14}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handoverPercentages(c.counts), c.percents) << ::testing::PrintToString(c.counts);
}

TEST(ShortCompetencyLabel, TidiesShortTextsAndCutsLongOnesAtAWord) {
    struct Case {
        QString in;
        QString out;
    };
    // A text that fits in 40 units after tidying is kept whole. A longer one is cut to at most 39,
    // since the ellipsis takes the last unit.
    const Case cases[] = {
        {QStringLiteral("  Comprendre   textos orals.;"), QStringLiteral("Comprendre textos orals")},
        {QStringLiteral("Exactament quaranta caràcters en total!!"),
         QStringLiteral("Exactament quaranta caràcters en total!!")},
        // Words up to 39 characters, then the link words at the end are dropped.
        {QStringLiteral("Interpretar i produir textos orals de la vida quotidiana"),
         QStringLiteral("Interpretar i produir textos orals…")},
        {QStringLiteral("Comprendre els textos escrits dels mitjans de comunicació"),
         QStringLiteral("Comprendre els textos escrits…")},
        // Neither a link word nor a word ending in an apostrophe is left before the ellipsis.
        {QStringLiteral("Identificar les característiques d’ una obra artística i cultural"),
         QStringLiteral("Identificar les característiques…")},
        // Punctuation before the cut goes.
        {QStringLiteral("Raonar, argumentar, justificar; i comunicar resultats"),
         QStringLiteral("Raonar, argumentar, justificar…")},
        // One word too long for the label.
        {QString(50, QLatin1Char('x')), QString(39, QLatin1Char('x')) + QChar(0x2026)},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        const QString label = shortCompetencyLabel(c.in);
        EXPECT_EQ(label, c.out) << c.in.toStdString();
        // Checked for every row, so a new case is held to the limit even if its expected text is
        // too long.
        EXPECT_LE(label.size(), 40);
    }
}

TEST(ShortCompetencyLabel, KeepsALinkWordWhenItIsTheOnlyOneLeft) {
    // The second word does not fit, so the cut leaves just the link word. Dropping it as well
    // would leave an ellipsis alone.
    const QString label = shortCompetencyLabel(QStringLiteral("de ") + QString(45, QLatin1Char('y')));
    EXPECT_EQ(label, QStringLiteral("de…"));
}

TEST(HandoverReport, PointsTextAndSchoolYear) {
    // Positive points carry a plus, negative ones the minus sign U+2212 and not a hyphen, and zero
    // has no sign.
    EXPECT_EQ(formatHandoverPoints(3), QStringLiteral("+3"));
    EXPECT_EQ(formatHandoverPoints(-2), QStringLiteral("\u22122"));
    EXPECT_EQ(formatHandoverPoints(0), QStringLiteral("0"));
    HandoverReportData report;
    // course holds the year in which the school year starts.
    report.course = 2024;
    EXPECT_EQ(report.schoolYear(), QStringLiteral("2024-25"));
}

TEST(HandoverSummary, CountsLevelsMeansAndSums) {
    HandoverReportData report;
    report.scale = GradeScale::catalan;
    report.terms = {QStringLiteral("1r"), QStringLiteral("2n")};
    // lates is fixed at 1 for each student, so four students give the 4 lates expected below.
    auto student = [](std::optional<double> t1, std::optional<double> t2, std::optional<double> final,
                      int absences, std::optional<double> rate, int plus, int minus) {
        HandoverStudent s;
        s.termFinals = {t1, t2};
        s.finalScore = final;
        s.absences = absences;
        s.lates = 1;
        s.attendanceRate = rate;
        s.positivePoints = plus;
        s.negativePoints = minus;
        return s;
    };
    // The four students cover a pass that depends on rounding, a fail with a missing term, a
    // student without grades and a plain top grade.
    report.students = {student(4.0, 5.9, 4.95, 2, 0.5, 3, 1),
                       student(3.0, std::nullopt, 3.0, 0, std::nullopt, 0, 0),
                       student(std::nullopt, std::nullopt, std::nullopt, 1, 1.0, 1, 2),
                       student(9.0, 9.0, 9.0, 0, 1.0, 0, 0)};
    const HandoverSummary s = summarizeHandover(report);
    EXPECT_EQ(s.studentCount, 4);
    EXPECT_EQ(s.failing, 1); // 4.95 reaches AS
    EXPECT_EQ(s.ungraded, 1);
    // The student without a final score is left out of the divisor, so the mean is over three
    // students rather than four.
    EXPECT_NEAR(*s.meanFinal, (4.95 + 3.0 + 9.0) / 3, 1e-9);
    ASSERT_EQ(s.termAverages.size(), 2);
    // Term averages also skip gaps: (4 + 3 + 9) / 3 for the first term and (5.9 + 9) / 2 = 7.45
    // for the second.
    EXPECT_NEAR(*s.termAverages[0], 16.0 / 3, 1e-9);
    EXPECT_NEAR(*s.termAverages[1], 7.45, 1e-9);
    EXPECT_EQ(s.absences, 3);
    EXPECT_EQ(s.lates, 4);
    // The missing attendance rate is not counted as zero: (0.5 + 1 + 1) / 3.
    EXPECT_NEAR(*s.meanAttendance, 2.5 / 3, 1e-9);
    EXPECT_EQ(s.positivePoints, 4);
    EXPECT_EQ(s.negativePoints, 3);
    EXPECT_EQ(s.levels, (QList<QualitativeLevel>{QualitativeLevel::na, QualitativeLevel::as,
                                                 QualitativeLevel::an, QualitativeLevel::ae}));
    EXPECT_EQ(s.levelCounts, (QList<int>{1, 1, 0, 1}));
    // Only the three graded students are shared out. Each of the three levels in use has 33.3
    // percent, and the spare point goes to the first.
    EXPECT_EQ(s.levelPercents, (QList<int>{34, 33, 0, 33}));
}

TEST(HandoverSummary, NoTermsMeansNobodyGraded) {
    HandoverReportData report;
    report.scale = GradeScale::numeric;
    // Default students have no final score, so both count as ungraded.
    report.students = {HandoverStudent{}, HandoverStudent{}};
    const HandoverSummary s = summarizeHandover(report);
    EXPECT_EQ(s.ungraded, 2);
    EXPECT_TRUE(s.termAverages.isEmpty());
    EXPECT_FALSE(s.meanFinal.has_value());
    // There is one zero per level of the numeric scale, so the lists keep their length even with
    // nothing to count.
    EXPECT_EQ(s.levelCounts, (QList<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(s.levelPercents, (QList<int>{0, 0, 0, 0, 0}));
}
