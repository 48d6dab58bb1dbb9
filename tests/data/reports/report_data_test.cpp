/*
 * Checks how stored results become the report of one student and the summary of a group, with the
 * label and point rules behind them. The fixture loads the results of the first term and all point
 * events once, and report() joins them for the student asked for. Expected scores are unrounded
 * and compared within a small tolerance, while labels are compared as the exact text shown. The
 * plain tests build their input in memory to reach cases that the seeded term lacks.
 */
#include "data/reports/report_data.h"

#include "data/reports/report_fixture.h"
#include "data/repositories/term_results_service.h"
#include "data/schema_test_support.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

struct ReportDataTest : ::testing::Test {
    schema_test::SchemaDb file;
    test::ReportTerm t = test::ReportTerm::build(*file);
    // Read once after seeding: rows added later in a test would not show up in results or events.
    GroupTermResults results = TermResultsService::load(*file, t.group, t.term).value();
    QList<PointEvent> events = selectRows<PointEvent>(*file, QStringLiteral("ORDER BY id"));

    std::optional<StudentReportData> report(qint64 student) {
        // Passes the events of all students and of the whole year, so choosing those of one
        // student and term is left to the function. The spaces around the comment are there to be
        // trimmed.
        return assembleStudentReport(QStringLiteral("  Molt bona feina.  "), QStringLiteral("2025-03-10"),
                                     catalan(), std::nullopt, events, results, student);
    }
};

// Leaves the id and the group unset. The default day lies inside the first term, so only the tests
// about term limits need to pass one.
PointEvent event(qint64 student, const QString& label, qint64 value,
                 const QString& day = QStringLiteral("2024-10-01")) {
    PointEvent e;
    e.studentId = student;
    e.label = label;
    e.value = value;
    e.day = day;
    return e;
}

} // namespace

TEST_F(ReportDataTest, AssemblesOneStudentsTerm) {
    const auto r = report(t.abad);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->fullName(), QStringLiteral("Àlex Abad"));
    EXPECT_EQ(r->groupName, QStringLiteral("1r A"));
    EXPECT_EQ(r->groupSubject, QStringLiteral("Matemàtiques"));
    EXPECT_EQ(r->termName, QStringLiteral("1r trimestre"));
    EXPECT_EQ(r->generatedDay, QStringLiteral("2025-03-10"));
    EXPECT_EQ(r->comment, QStringLiteral("Molt bona feina."));
    EXPECT_FALSE(r->photo.has_value());
    EXPECT_NEAR(*r->finalScore, 7.6, 1e-9);
    EXPECT_FALSE(r->isPartial);

    ASSERT_EQ(r->blocks.size(), 3);
    EXPECT_EQ(r->blocks[0].name, QStringLiteral("Proves"));
    // The block averages marks brought to a scale of 10: (7.25 + 7.5) / 2 = 7.375, not yet rounded
    // to the 7.4 of a table.
    EXPECT_NEAR(*r->blocks[0].score, 7.375, 1e-9);
    EXPECT_EQ(r->blocks[2].kind, CategoryKind::dailyPoints);
    EXPECT_NEAR(*r->blocks[2].score, 5.5, 1e-9);

    QStringList labels;
    // Joins block, name and label into one text, so that a single comparison covers order,
    // grouping and format. Mural comes from a rubric, and its 8.75 is shown with one decimal as
    // 8,8.
    for (const ReportActivityRow& a : r->activities)
        labels << a.blockName + QLatin1Char(':') + a.name + QLatin1Char('=') + a.scoreLabel;
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Proves:Examen=7,25/10"), QStringLiteral("Proves:Projecte=15/20"),
                           QStringLiteral("Treballs:Mural=8,8/10")}));
    EXPECT_NEAR(*r->activities[1].score, 7.5, 1e-9); // normalised, while the label shows the raw mark

    // Only this student's events inside the term, both boundary days included, grouped by label.
    EXPECT_EQ(r->pointRows,
              (QList<ReportPointRow>{{QStringLiteral("Participa"), 2, 2}, {QStringLiteral("Xerra"), 1, -1}}));
    // The totals stop at the end of the term too: the event of 2 in January would have made this
    // 4.
    EXPECT_EQ(r->positivePoints, 2);
    EXPECT_EQ(r->negativePoints, 1);
    EXPECT_EQ(r->netPoints, 1);

    ASSERT_EQ(r->competencies.size(), 1);
    EXPECT_EQ(r->competencies[0].code, QStringLiteral("C1"));
    // No mark is linked to a criterion, so the competency and its criterion are listed without a
    // score instead of being dropped.
    EXPECT_FALSE(r->competencies[0].score.has_value());
    ASSERT_EQ(r->competencies[0].criteria.size(), 1);
    EXPECT_EQ(r->competencies[0].criteria[0].code, QStringLiteral("1.1"));

    // One point for each activity the student is marked in, or submitted nothing for, with the
    // group's mean beside the own mark.
    ASSERT_EQ(r->evolution.size(), 3);
    EXPECT_NEAR(*r->evolution[0].groupMean, (7.25 + 0 + 4.95) / 3, 1e-9); // NP counts as 0
    EXPECT_NEAR(*r->evolution[1].groupMean, 7.5, 1e-9);                   // exempt is left out
    // Absent from the first list of the day and present in the second, which makes half a day.
    EXPECT_EQ(absenceSplitText(catalan(), r->attendance), QStringLiteral("1 de mig dia"));
}

TEST_F(ReportDataTest, StudentsWithoutEvidenceOrOutsideTheResults) {
    EXPECT_FALSE(report(999'999).has_value());
    const auto jan = report(t.puig);
    ASSERT_TRUE(jan.has_value());
    EXPECT_FALSE(jan->finalScore.has_value());
    // Partial describes a final that exists but lacks some block, so a student with no final at
    // all is not partial.
    EXPECT_FALSE(jan->isPartial);
    EXPECT_NEAR(*jan->blocks[2].score, 5.0, 1e-9); // the daily-points block still shows
    // The group does have means for these activities, but a student without any mark gets no
    // evolution.
    EXPECT_TRUE(jan->evolution.isEmpty());
    EXPECT_TRUE(jan->pointRows.isEmpty());
    EXPECT_EQ(absenceSplitText(catalan(), jan->attendance), std::nullopt);

    const auto carla = report(t.mas);
    EXPECT_EQ(carla->activities[0].scoreLabel, QStringLiteral("NP"));
    EXPECT_EQ(carla->activities[1].scoreLabel, QStringLiteral("Exempt"));
    EXPECT_EQ(carla->activities[2].scoreLabel, QStringLiteral("\u2014"));
    // Treballs has no score, so the final rests on blocks that weigh 70 of 100.
    EXPECT_TRUE(carla->isPartial);
    EXPECT_EQ(absenceSplitText(catalan(), carla->attendance), QStringLiteral("1 de tot el dia"));
}

TEST_F(ReportDataTest, GroupSummaryCountsLevelsAndAttendance) {
    const GroupSummary s = summarizeGroup(results);
    // The level follows the rounded final: 4.957 becomes 5.0 and passes.
    EXPECT_EQ(s.passed, 2); // 7.6 AN and 4.957 AS
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.ungraded, 1);
    // Jan has no final and is left out, so the sum is divided by 3 and not by 4. The fractions are
    // the unrounded finals: 50 / 70 for Mas and 347 / 70 for Zuloaga.
    EXPECT_NEAR(*s.mean, (7.6 + 5.0 / 7 + 34.7 / 7) / 3, 1e-9);
    // Here too Jan drops out, as he has no attendance marks; counting him as 0 would lower the
    // mean from 2/3 to 1/2.
    EXPECT_NEAR(*s.attendanceMean, (2.0 / 3 + 1.0 / 3 + 1.0) / 3, 1e-9);
    using L = QualitativeLevel;
    // Levels nobody reached are listed with 0, so the list keeps its length and order for any
    // group.
    EXPECT_EQ(s.levelCounts, (QList<std::pair<L, int>>{{L::na, 1}, {L::as, 1}, {L::an, 1}, {L::ae, 0}}));

    // Works on a copy with scores, points and grades removed, so that no student has anything left
    // to be graded on; attendance is untouched.
    GroupTermResults nobody = results;
    for (qint64 id : nobody.byStudent.keys()) {
        StudentTermData data = nobody.byStudent.at(id);
        data.scores = {};
        data.netPoints = data.positivePoints = data.negativePoints = 0;
        nobody.byStudent.insert(id, data);
    }
    nobody.grades.clear();
    const GroupSummary empty = summarizeGroup(nobody);
    EXPECT_FALSE(empty.mean.has_value());
    // All four students stay in the count although none has a final.
    EXPECT_EQ(empty.ungraded, 4);
    for (const auto& [level, count] : empty.levelCounts)
        EXPECT_EQ(count, 0);
}

TEST(ReportPoints, GroupByTrimmedLabelAndSignThenOrder) {
    // The first row expected gathers " Ajuda " with 1, "Ajuda" with 2 and "Ajuda" with 0: three
    // events with a sum of 3. The event of -2 has the same label but another sign, so it gets a
    // row of its own.
    const QList<PointEvent> events = {
        event(1, QStringLiteral("Xerra"), -1), event(1, QStringLiteral(" Ajuda "), 1),
        event(1, QStringLiteral("Ajuda"), 2),  event(1, QStringLiteral("ajuda"), 1),
        event(1, QStringLiteral("Àvid"), 1),   event(1, QStringLiteral("Ajuda"), 0),
        event(1, QStringLiteral("Ajuda"), -2), event(1, QStringLiteral("Xerra"), -1),
    };
    const QList<ReportPointRow> expected = {
        {QStringLiteral("Ajuda"), 3, 3}, // a value of 0 joins the positive ones
        {QStringLiteral("ajuda"), 1, 1}, // case and accents make other rows; folding only orders them
        {QStringLiteral("Àvid"), 1, 1},  {QStringLiteral("Xerra"), 2, -2}, {QStringLiteral("Ajuda"), 1, -2},
    };
    // Positive rows come first. Among the negative ones both sums are -2, and Xerra precedes Ajuda
    // because it has two events against one: the count goes before the alphabet.
    EXPECT_EQ(summarizePointEvents(events), expected);
}

TEST(ReportLabels, ActivityScoreLabels) {
    Activity numeric;
    numeric.type = ActivityType::numeric;
    numeric.maxScore = 10;
    Activity rubric = numeric;
    rubric.type = ActivityType::rubric;
    // A Grade may exist without a score, which differs from having no Grade at all; the cases
    // below cover both, and both end as a dash.
    auto grade = [](std::optional<double> score, GradeStatus status = GradeStatus::normal) {
        Grade g;
        g.score = score;
        g.status = status;
        return std::optional<Grade>(g);
    };
    auto result = [](std::optional<double> score) {
        return std::optional<RubricResult>(RubricResult{score, 1, 1});
    };
    Activity outOf20 = numeric;
    outOf20.maxScore = 20;
    struct Case {
        // A reference, so the activities above have to outlive the table of cases.
        const Activity& activity;
        std::optional<Grade> grade;
        std::optional<RubricResult> rubric;
        QString label;
    };
    // Numeric marks drop needless decimals (8 gives 8/10) while rubric results always show one
    // (8,0/10). A status such as exempt or not submitted replaces the number even when a score or
    // a rubric result is there.
    const Case cases[] = {
        {numeric, grade(7.25), std::nullopt, QStringLiteral("7,25/10")},
        {numeric, grade(8), std::nullopt, QStringLiteral("8/10")},
        {outOf20, grade(15), std::nullopt, QStringLiteral("15/20")},
        {numeric, grade(std::nullopt), std::nullopt, QStringLiteral("\u2014")},
        {numeric, std::nullopt, std::nullopt, QStringLiteral("\u2014")},
        {numeric, grade(6, GradeStatus::exempt), std::nullopt, QStringLiteral("Exempt")},
        {rubric, std::nullopt, result(7.5), QStringLiteral("7,5/10")},
        {rubric, std::nullopt, result(8), QStringLiteral("8,0/10")},
        {rubric, grade(std::nullopt, GradeStatus::notSubmitted), result(9), QStringLiteral("NP")},
        {rubric, std::nullopt, result(std::nullopt), QStringLiteral("\u2014")},
    };
    // The expected label is printed on failure, as the loop alone would not tell which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(activityScoreLabel(c.activity, c.grade, catalan(), c.rubric), c.label)
            << c.label.toStdString();
}

TEST(ReportHelpers, TermFinalsCourseScoresDaysAndIncidents) {
    GroupTermResults first, second;
    first.term.id = 1;
    second.term.id = 2;
    StudentTermData graded;
    graded.student.id = 7;
    first.byStudent.insert(7, graded);
    second.byStudent.insert(7, graded);
    // The outer key is the term and the inner one the student. A student without a final reads as
    // nullopt, not as 0.
    const TermFinals finals = termFinalsOf({first, second});
    EXPECT_EQ(finals.keys(), (QList<qint64>{1, 2}));
    EXPECT_EQ(finals.at(1).at(7), std::nullopt);

    TermFinals stored;
    ScoreMap t1, t2;
    t1.insert(7, 6.0);
    t2.insert(7, 2.0);
    stored.insert(1, t1);
    stored.insert(2, t2);
    // (6 + 8) / 2 = 7; with the stored 2 it would have been 4.
    EXPECT_EQ(courseScoreWithLive(stored, 8.0, 2, 7), 7.0); // the live 8 replaces the stored 2
    // Without a live score the stored one of that term is dropped as well, so only the 6 of term 1
    // remains; falling back on the stored 2 would give 4.
    EXPECT_EQ(courseScoreWithLive(stored, std::nullopt, 2, 7), 6.0);
    EXPECT_EQ(courseScoreWithLive(stored, std::nullopt, 3, 99), std::nullopt);

    EXPECT_EQ(shortDayLabel(QStringLiteral("2024-09-03")), QStringLiteral("3/9"));
    EXPECT_EQ(shortDayLabel(QStringLiteral("2024-12-25")), QStringLiteral("25/12"));

    Term term;
    term.startDay = QStringLiteral("2024-09-01");
    term.endDay = QStringLiteral("2024-12-23");
    auto record = [](AttendanceStatus status, const QString& day) {
        AttendanceRecord r;
        r.status = status;
        r.day = day;
        return r;
    };
    // The first and the third record fall on the limits of the term and count. The second is
    // inside but is no incident, and the last is one day too late.
    const QList<AttendanceRecord> records = {record(AttendanceStatus::absent, QStringLiteral("2024-09-01")),
                                             record(AttendanceStatus::present, QStringLiteral("2024-10-01")),
                                             record(AttendanceStatus::late, QStringLiteral("2024-12-23")),
                                             record(AttendanceStatus::late, QStringLiteral("2024-12-24"))};
    const auto incidents = termIncidents(records, term);
    ASSERT_EQ(incidents.size(), 2);
    EXPECT_EQ(incidents[1].day, QStringLiteral("2024-12-23"));
    // The day before the term is left out and its first day is kept, by the same rule as for the
    // incidents.
    EXPECT_EQ(termPointEvents({event(1, QStringLiteral("a"), 1, QStringLiteral("2024-08-31")),
                               event(1, QStringLiteral("b"), 1, QStringLiteral("2024-09-01"))},
                              term)
                  .size(),
              1);
}
