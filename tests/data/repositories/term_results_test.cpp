/*
 * Checks how the term results of a group are worked out from database rows, read in four ways that
 * must agree: one load per pair, a bulk read of many pairs, a refresh of the tables just written,
 * and a live stream. A fixture inserts rows through a database handle, a test then reads the
 * results back and compares them with worked numbers or with another way of reading. The first
 * tests fix the numbers themselves, the later ones rely on equality with a plain load. Most write
 * straight to a schema database; the live ones go through queued transactions and must wait for
 * values to arrive.
 */
#include "data/repositories/term_results_service.h"

#include "data/live_query.h"
#include "data/repositories/term_results_input.h"
#include "data/repositories/term_results_rows.h"
#include "data/schema/schema.h"
#include "data/schema_test_support.h"
#include "data/tables/table_ops.h"
#include "support/seed.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace brevalo;
using schema_test::SchemaDb;

namespace {

// A group with three students and a term, and helpers to hang data from them.
struct Fixture {
    // Held by reference, so a fixture built inside a transaction callback must not be kept after
    // that callback; the ids are plain numbers and can be copied out.
    Db& s;
    qint64 group = 0, term = 0;
    qint64 abad = 0, mas = 0, zuloaga = 0; // student order: Abad, Mas, Zuloaga

    // Zuloaga is inserted before Abad and Mas on purpose of order: results that came back in
    // insertion order would not match the surname order the tests expect. Only Mas gets a support
    // plan, which is what lets personal competencies apply to her.
    explicit Fixture(Db& db, std::optional<CurriculumStage> stage = std::nullopt) : s(db) {
        group = test::seed::group(s, QStringLiteral("1r A"), {.stage = stage});
        term = addTerm();
        zuloaga = student(QStringLiteral("Bea"), QStringLiteral("Zuloaga"));
        abad = student(QStringLiteral("Àlex"), QStringLiteral("Abad"));
        mas = student(QStringLiteral("Carla"), QStringLiteral("Mas"), true);
    }
    // Returns the new id and leaves the term field alone, so blocks added afterwards still go to
    // the first term. A second call gives another term with the same days, which has no blocks but
    // covers the same points and attendance.
    qint64 addTerm() {
        return test::seed::term(s, QStringLiteral("1r trimestre"), QStringLiteral("2030-09-10"),
                                QStringLiteral("2030-12-20"));
    }
    qint64 student(const QString& first, const QString& last, bool supportPlan = false) {
        return test::seed::student(s, group, first, last, {.supportPlan = supportPlan});
    }
    // Ties the block to both the fixture's group and its term. Activities reach their term through
    // this row, not through their own day.
    qint64 block(double weight, CategoryKind kind = CategoryKind::standard) {
        CategoriesCompanion c;
        c.groupId = group;
        c.termId = term;
        c.name = QStringLiteral("Bloc");
        c.weight = weight;
        c.kind = kind;
        return insertInto(s, c);
    }
    qint64 activity(qint64 block, double maxScore, std::optional<qint64> rubric = std::nullopt) {
        return test::insertActivity(s, block, maxScore, rubric);
    }
    // Inserts a new row each time, so a test that alters an existing mark uses an UPDATE statement
    // instead. With no score the field stays unset, as for work not submitted or exempt.
    void grade(qint64 activity, qint64 student, std::optional<double> score,
               GradeStatus status = GradeStatus::normal) {
        GradesCompanion g;
        g.activityId = activity;
        g.studentId = student;
        if (score)
            g.score = *score;
        g.status = status;
        insertInto(s, g);
    }
    // Carries a name and no group, so activities of different groups can share one rubric.
    qint64 rubric() {
        RubricsCompanion r;
        r.name = QStringLiteral("Rúbrica");
        return insertInto(s, r);
    }
    qint64 level(qint64 rubric, double score) {
        RubricLevelsCompanion l;
        l.rubricId = rubric;
        l.name = QStringLiteral("Nivell");
        l.score = score;
        return insertInto(s, l);
    }
    qint64 criterion(qint64 rubric, double weight) {
        RubricCriteriaCompanion c;
        c.rubricId = rubric;
        c.name = QStringLiteral("Criteri");
        c.weight = weight;
        return insertInto(s, c);
    }
    // One row picks one level for one criterion. The score comes from the level and the weight
    // from the criterion, so a full assessment takes one call per criterion.
    void assess(qint64 activity, qint64 student, qint64 criterion, qint64 level) {
        RubricAssessmentsCompanion a;
        a.activityId = activity;
        a.studentId = student;
        a.criterionId = criterion;
        a.levelId = level;
        insertInto(s, a);
    }
    // No term is stored with the event: whether it counts depends on its day falling between the
    // term's first and last days.
    void points(qint64 student, qint64 value, const QString& day) {
        PointEventsCompanion p;
        p.studentId = student;
        p.groupId = group;
        p.label = QStringLiteral("Motiu");
        p.value = value;
        p.day = day;
        insertInto(s, p);
    }
    // Leaves the session and the justification unset; tests that need several marks a day fill in
    // the record themselves.
    void attendance(qint64 student, AttendanceStatus status, const QString& day) {
        AttendanceRecordsCompanion a;
        a.studentId = student;
        a.groupId = group;
        a.day = day;
        a.status = status;
        insertInto(s, a);
    }
    // With a student the competency is personal to that student; without one it belongs to the
    // whole group.
    qint64 competency(const QString& code, std::optional<qint64> student = std::nullopt) {
        CompetenciesCompanion c;
        c.groupId = group;
        c.code = code;
        if (student)
            c.studentId = *student;
        return insertInto(s, c);
    }
    void setting(const QString& key, const QString& value) { writeSetting(s, key, value); }
    // Static so the live tests can write a setting through their own handle without building a
    // fixture, which would insert another group, term and students.
    static void writeSetting(Db& s, const QString& key, const QString& value) {
        SettingsRepository::setValue(s, key, value);
    }
    // The pair's results, checked against the bulk read the archive makes.
    GroupTermResults load() {
        // Non-fatal checks are used because the fatal ones need a function that returns void. The
        // test therefore goes on after a failure, which is why the comparison below is guarded
        // against a missing result or an empty list.
        auto r = TermResultsService::load(s, group, term);
        EXPECT_TRUE(r.has_value());
        const auto bulk = TermResultsService::readInputs(s, {{group, term}});
        EXPECT_EQ(bulk.size(), 1);
        if (r && bulk.size() == 1) {
            EXPECT_TRUE(computeTermResults(bulk.first()) == *r);
        }
        // A failed load gives an empty result here, with the failure already recorded above.
        return r.value_or(GroupTermResults{});
    }
};

// The database is declared before the fixture because members are built in that order and the
// fixture writes its rows while being built.
struct TermResultsTest : ::testing::Test {
    SchemaDb file;
    Fixture f{*file};
};

} // namespace

// Follows three students through one term: Abad has a mark in both blocks, Zuloaga in one, and Mas
// in none. The values are picked so that each step of the sum gives a different number.
TEST_F(TermResultsTest, ComputesMarksRubricsBlocksPointsAndAttendance) {
    const qint64 exams = f.block(60);
    const qint64 rubrics = f.block(40);
    // The maximum of 20 makes the scaling visible: 16 becomes 16 / 20 · 10 = 8 and 12 becomes 6.
    const qint64 exam = f.activity(exams, 20);
    const qint64 r = f.rubric();
    const qint64 low = f.level(r, 2.5), high = f.level(r, 10);
    const qint64 c1 = f.criterion(r, 1), c2 = f.criterion(r, 3);
    // A maximum of 4 would change the mark if rubric activities were scaled like numeric ones.
    const qint64 task = f.activity(rubrics, 4, r);
    f.grade(exam, f.abad, 16);
    f.grade(exam, f.zuloaga, 12);
    f.assess(task, f.abad, c1, high);
    f.assess(task, f.abad, c2, low);
    // First and last days of the term count; a day outside does not.
    f.points(f.abad, 1, QStringLiteral("2030-09-10"));
    f.points(f.abad, -1, QStringLiteral("2030-12-20"));
    f.points(f.abad, 2, QStringLiteral("2030-12-21"));
    // The day before the term starts, so these 3 points must leave Mas with a net of 0 and no
    // evidence.
    f.points(f.mas, 3, QStringLiteral("2030-09-09"));
    f.attendance(f.zuloaga, AttendanceStatus::absent, QStringLiteral("2030-09-10"));
    f.attendance(f.zuloaga, AttendanceStatus::late, QStringLiteral("2030-12-20"));
    f.attendance(f.zuloaga, AttendanceStatus::present, QStringLiteral("2030-12-21"));

    const GroupTermResults res = f.load();
    ASSERT_EQ(res.students.size(), 3);
    // Surname order, although Zuloaga's row was inserted first.
    EXPECT_EQ(res.byStudent.keys(), (QList<qint64>{f.abad, f.mas, f.zuloaga}));
    ASSERT_EQ(res.activities.size(), 2);
    EXPECT_EQ(res.totalWeight(), 100);

    const StudentTermData& abad = res.byStudent.at(f.abad);
    EXPECT_DOUBLE_EQ(*abad.score(exam), 8);
    // Rubric: (10·1 + 2.5·3) / 4, on a maximum of 10 whatever the activity says.
    EXPECT_DOUBLE_EQ(*abad.score(task), 4.375);
    // After the mark come the criteria assessed and the criteria the rubric has, here 2 of 2;
    // Zuloaga gets 0 of 2 below.
    EXPECT_EQ(*abad.rubricResults.find(task), (RubricResult{4.375, 2, 2}));
    // 480 from the exam plus 175 from the rubric, over 100, gives 6.55.
    EXPECT_DOUBLE_EQ(*abad.finalScore(), (8 * 60 + 4.375 * 40) / 100);
    EXPECT_FALSE(abad.isPartial());
    // The events of 1 and −1 cancel out in the net, so the two totals below are what show that
    // both boundary days were read.
    EXPECT_EQ(abad.netPoints, 0);
    EXPECT_EQ(abad.positivePoints, 1);
    EXPECT_EQ(abad.negativePoints, 1);

    const StudentTermData& zuloaga = res.byStudent.at(f.zuloaga);
    EXPECT_EQ(zuloaga.score(task), std::nullopt);
    EXPECT_EQ(*zuloaga.rubricResults.find(task), (RubricResult{std::nullopt, 0, 2}));
    EXPECT_DOUBLE_EQ(*zuloaga.finalScore(), 6); // only the scored block counts
    // The rubric block has weight but no mark for her, so the 6 rests on part of the term.
    EXPECT_TRUE(zuloaga.isPartial());
    EXPECT_EQ(zuloaga.attendance.absentDays, 1);
    EXPECT_EQ(zuloaga.attendance.late, 1);
    EXPECT_EQ(zuloaga.attendance.present, 0);

    const StudentTermData& mas = res.byStudent.at(f.mas);
    EXPECT_FALSE(mas.hasEvidence());
    EXPECT_EQ(mas.finalScore(), std::nullopt);
    EXPECT_EQ(mas.netPoints, 0);
    EXPECT_EQ(mas.scores.size(), 2); // every activity has an entry, none included

    EXPECT_DOUBLE_EQ(*res.activityAverage(exam), 7);
    // Mas has no final score and is left out of the divisor: (6.55 + 6) / 2 = 6.275.
    EXPECT_DOUBLE_EQ(*res.groupAverage(), ((8 * 60 + 4.375 * 40) / 100 + 6) / 2);
    // A rubric assessment is no grade row.
    EXPECT_EQ(res.grade(task, f.abad), std::nullopt);
    // The stored row keeps the raw 16; the scaled 8 exists only in the computed scores.
    EXPECT_DOUBLE_EQ(res.grade(exam, f.abad)->score.value(), 16);
}

// One exam is linked to a group competency, a group criterion and two personal competencies. Abad
// must follow the group links, Mas her personal one, and Zuloaga's personal link must have no
// effect because she has no support plan.
TEST_F(TermResultsTest, PersonalCompetenciesReplaceGroupLinksOnlyForTheirStudent) {
    const qint64 b = f.block(100);
    const qint64 exam = f.activity(b, 10);
    f.grade(exam, f.abad, 6);
    f.grade(exam, f.mas, 8);
    const qint64 group = f.competency(QStringLiteral("CE1"));
    const qint64 personal = f.competency(QStringLiteral("P1"), f.mas);  // Mas has a support plan
    const qint64 stray = f.competency(QStringLiteral("P2"), f.zuloaga); // Zuloaga has none
    EvaluationCriteriaCompanion ec;
    ec.competencyId = group;
    ec.code = QStringLiteral("1.1");
    const qint64 criterion = insertInto(f.s, ec);
    // Both link tables have the same shape, so one statement serves them. Table and column names
    // cannot be bound as parameters and are put into the text; the ids are bound.
    for (auto [table, column, id] : {std::tuple{"activity_competencies", "competency_id", group},
                                     std::tuple{"activity_evaluation_criteria", "criterion_id", criterion}}) {
        auto st =
            f.s.prepare(QStringLiteral("INSERT INTO %1 (activity_id, %2) VALUES (?, ?)").arg(table, column));
        st.bind(1, static_cast<int64_t>(exam));
        st.bind(2, static_cast<int64_t>(id));
        st.exec();
    }
    for (auto [student, competency] : {std::pair{f.mas, personal}, std::pair{f.zuloaga, stray}}) {
        ActivityStudentCompetenciesCompanion m;
        m.activityId = exam;
        m.studentId = student;
        m.competencyId = competency;
        insertInto(f.s, m);
    }

    const GroupTermResults res = f.load();
    // The group list holds CE1 alone: personal competencies are kept with their student.
    ASSERT_EQ(res.competencies.size(), 1);
    ASSERT_EQ(res.criteria.size(), 1);
    const StudentTermData& abad = res.byStudent.at(f.abad);
    EXPECT_DOUBLE_EQ(abad.competencyAverages.at(group).value(), 6);
    EXPECT_DOUBLE_EQ(abad.criterionAverages.at(criterion).value(), 6);
    EXPECT_TRUE(abad.personalMarks.isEmpty());

    const StudentTermData& mas = res.byStudent.at(f.mas);
    // The group entry is still there for Mas, but without a value, since her 8 counts towards P1
    // instead.
    EXPECT_EQ(mas.competencyAverages.at(group), std::nullopt);
    EXPECT_EQ(mas.criterionAverages.at(criterion), std::nullopt);
    ASSERT_EQ(mas.personalCompetencies.size(), 1);
    EXPECT_DOUBLE_EQ(mas.personalAverages.at(personal).value(), 8);
    // The mark is recorded under the activity with the personal competencies it counted for.
    EXPECT_EQ(mas.personalMarks.value(exam), (QSet<qint64>{personal}));

    const StudentTermData& zuloaga = res.byStudent.at(f.zuloaga);
    EXPECT_TRUE(zuloaga.personalCompetencies.isEmpty());
    EXPECT_TRUE(zuloaga.personalMarks.isEmpty());
    // Mas (8) is assessed on personal competencies and leaves the activity's mean.
    EXPECT_DOUBLE_EQ(*res.activityAverage(exam), 6);
}

// Without the setting an unassessed rubric gives no mark and no final score. With it Zuloaga gets
// a real 0 in both, while Abad's assessed 8 stays as it is.
TEST_F(TermResultsTest, MissingAsZeroCountsAnUnassessedRubricAsZero) {
    f.setting(QStringLiteral("missingAsZero"), QStringLiteral("true"));
    const qint64 r = f.rubric();
    const qint64 lv = f.level(r, 8), c = f.criterion(r, 1);
    const qint64 task = f.activity(f.block(100), 10, r);
    f.assess(task, f.abad, c, lv);
    const GroupTermResults res = f.load();
    EXPECT_TRUE(res.settings.missingAsZero);
    EXPECT_DOUBLE_EQ(*res.byStudent.at(f.abad).score(task), 8);
    EXPECT_DOUBLE_EQ(*res.byStudent.at(f.zuloaga).score(task), 0);
    EXPECT_DOUBLE_EQ(*res.byStudent.at(f.zuloaga).finalScore(), 0);
}

// Separates cases that look alike: a term that exists but has no blocks gives results with empty
// contents, while an unknown group or term gives no result at all.
TEST_F(TermResultsTest, EdgeCases) {
    // No blocks: no activities, no final score.
    f.grade(f.activity(f.block(0), 10), f.abad, 5); // a block of another term below
    {
        const qint64 other = f.addTerm();
        // Called directly because the fixture's own load reads the first term. The students are
        // present even so, each without scores.
        const auto res = TermResultsService::load(f.s, f.group, other);
        ASSERT_TRUE(res);
        EXPECT_TRUE(res->activities.isEmpty());
        EXPECT_TRUE(res->byStudent.at(f.abad).scores.isEmpty());
        EXPECT_EQ(res->byStudent.at(f.abad).result.finalScore, std::nullopt);
        EXPECT_EQ(res->groupAverage(), std::nullopt);
    }
    // An id 100 above the existing one matches no row, and one unknown half of the pair is enough
    // to get nothing.
    EXPECT_EQ(TermResultsService::load(f.s, f.group + 100, f.term), std::nullopt);
    EXPECT_EQ(TermResultsService::load(f.s, f.group, f.term + 100), std::nullopt);

    // A rubric activity whose rubric is gone (a merge can leave one) gives an empty result.
    const qint64 r = f.rubric();
    const qint64 task = f.activity(f.block(50), 10, r);
    // With enforcement on, SQLite would act on the activity that refers to the rubric or refuse
    // the delete. Turned off, the activity keeps an id that leads nowhere. Turning it on again
    // does not recheck rows already stored.
    f.s.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    f.s.exec(QStringLiteral("DELETE FROM rubrics"));
    f.s.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    const GroupTermResults res = f.load();
    // No mark, and 0 criteria assessed out of 0.
    EXPECT_EQ(*res.byStudent.at(f.abad).rubricResults.find(task), (RubricResult{std::nullopt, 0, 0}));
    // Weights 0 + 50 (+ the first block's 0).
    EXPECT_EQ(res.totalWeight(), 50);
}

// Many groups and terms read at once give each pair the results of its own load: nothing of one
// group or term leaks into another, and missing pairs are left out.
TEST(TermResultsBulk, EveryPairEqualsItsOwnLoad) {
    SchemaDb file;
    // Both fixtures share one database, so their rows lie in the same tables and a read that
    // forgot to filter by group or term would mix them.
    Fixture a(*file);
    Fixture b(*file); // another group, with a second term of the same days
    // Terms belong to no group, so any group can be paired with any term. This one has no blocks
    // but does cover the February points and attendance below.
    const qint64 secondTerm = test::seed::term(a.s, QStringLiteral("2n trimestre"),
                                               QStringLiteral("2031-01-08"), QStringLiteral("2031-03-27"));
    const qint64 r = a.rubric();
    const qint64 lv = a.level(r, 8), c = a.criterion(r, 1);
    for (Fixture* f : {&a, &b}) {
        const qint64 exams = f->block(70), tasks = f->block(30);
        const qint64 exam = f->activity(exams, 10), task = f->activity(tasks, 10, r);
        // The two groups get different marks, 4 and 9, so swapped or merged groups could not pass
        // as equal.
        f->grade(exam, f->abad, f == &a ? 4 : 9);
        f->grade(exam, f->mas, std::nullopt, GradeStatus::notSubmitted);
        f->assess(task, f->zuloaga, c, lv);
        f->points(f->abad, 2, QStringLiteral("2030-10-01"));
        f->points(f->mas, -1, QStringLiteral("2031-02-01"));
        f->attendance(f->zuloaga, AttendanceStatus::absent, QStringLiteral("2030-11-02"));
        f->attendance(f->abad, AttendanceStatus::late, QStringLiteral("2031-02-03"));
        f->competency(QStringLiteral("CE1"));
        f->competency(QStringLiteral("P1"), f->mas);
    }
    QList<std::pair<qint64, qint64>> pairs;
    // Three groups by three terms make 9 pairs. The last group does not exist, which drops 3 of
    // them and leaves the 6 inputs expected.
    for (qint64 g : {a.group, b.group, b.group + 100})
        for (qint64 t : {a.term, b.term, secondTerm})
            pairs.append({g, t});
    const QList<TermResultsInput> inputs = TermResultsService::readInputs(a.s, pairs);
    ASSERT_EQ(inputs.size(), 6);
    int i = 0;
    for (const auto& [g, t] : pairs) {
        const auto own = TermResultsService::load(a.s, g, t);
        // The index moves on only for pairs that load, so the inputs must come in the order of the
        // pairs with the missing ones skipped, not replaced by blanks.
        if (!own)
            continue;
        const GroupTermResults bulk = computeTermResults(inputs.at(i++));
        EXPECT_TRUE(bulk == *own) << "group " << g << ", term " << t;
    }
    // Makes sure every input was compared; if the single loads found nothing the loop would pass
    // without checking anything.
    EXPECT_EQ(i, 6);
}

// The bulk read sums attendance per student and day instead of keeping the marks: every kind of
// mark, day and list gives the summaries the marks give, beside NP, exempt and rubric grades, a
// student who moved to another group and a group without students.
TEST(TermResultsBulk, SummedAttendanceEqualsTheMarks) {
    SchemaDb file;
    Fixture a(*file);
    Fixture b(*file);
    const qint64 empty = test::seed::group(a.s, QStringLiteral("Buit"));
    const qint64 secondTerm = test::seed::term(a.s, QStringLiteral("2n trimestre"),
                                               QStringLiteral("2031-01-08"), QStringLiteral("2031-03-27"));
    // Unlike the fixture's helper this sets the justification and the session, the number that
    // tells two lists of the same day apart.
    auto mark = [&](Fixture& f, qint64 student, AttendanceStatus status, const char* day,
                    bool justified = false, int session = 0) {
        AttendanceRecordsCompanion r;
        r.studentId = student;
        r.groupId = f.group;
        r.day = QString::fromLatin1(day);
        r.status = status;
        r.justified = justified;
        r.session = session;
        insertInto(f.s, r);
    };
    using S = AttendanceStatus;
    // Abad: a whole day away, justified in both lists; a day away unjustified in one list of two;
    // a half day (absent, then present); a justified and an unjustified late; first and last days.
    mark(a, a.abad, S::absent, "2030-09-10", true);
    mark(a, a.abad, S::absent, "2030-09-10", true, 1);
    mark(a, a.abad, S::absent, "2030-10-02", true);
    mark(a, a.abad, S::absent, "2030-10-02", false, 1);
    mark(a, a.abad, S::absent, "2030-10-03");
    mark(a, a.abad, S::present, "2030-10-03", false, 1);
    mark(a, a.abad, S::late, "2030-10-04", true);
    mark(a, a.abad, S::late, "2030-12-20");
    mark(a, a.abad, S::present, "2030-12-21"); // the day after the term
    mark(a, a.abad, S::absent, "2031-01-08");  // the second term
    // Mas: present only, one day written unlike the others (it sorts after "2030-10-0…").
    mark(a, a.mas, S::present, "2030-10-05");
    // Days are compared as text, and "2030-10-5" still falls between the term's first and last
    // days, so both marks count.
    mark(a, a.mas, S::present, "2030-10-5");
    // Zuloaga's marks stay with group a after she moves to group b.
    mark(a, a.zuloaga, S::absent, "2030-11-02", true);
    mark(a, a.zuloaga, S::late, "2030-11-03");
    // Changes the student's group but not the group stored in her marks, so the bulk read must not
    // assume that the two agree.
    a.s.exec(QStringLiteral("UPDATE students SET group_id = %1 WHERE id = %2").arg(b.group).arg(a.zuloaga));
    // A mark in the second list with none in the first, on the same day as the other Zuloaga's
    // absence in group a.
    mark(b, b.zuloaga, S::late, "2030-11-02", false, 1);

    const qint64 r = a.rubric();
    const qint64 lv = a.level(r, 6), c = a.criterion(r, 1);
    for (Fixture* f : {&a, &b}) {
        const qint64 exam = f->activity(f->block(60), 10), task = f->activity(f->block(40), 10, r);
        f->grade(exam, f->abad, std::nullopt, GradeStatus::notSubmitted);
        f->grade(exam, f->mas, std::nullopt, GradeStatus::exempt);
        // For group a this grade belongs to a student who is by now in group b.
        f->grade(exam, f->zuloaga, 7);
        f->assess(task, f->abad, c, lv);
    }

    QList<std::pair<qint64, qint64>> pairs;
    for (qint64 g : {a.group, b.group, empty})
        for (qint64 t : {a.term, secondTerm})
            pairs.append({g, t});
    const QList<TermResultsInput> inputs = TermResultsService::readInputs(a.s, pairs);
    // All the groups and terms exist here, even the group without students, so no pair is dropped
    // and the same index serves both lists.
    ASSERT_EQ(inputs.size(), pairs.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const auto own = TermResultsService::load(a.s, pairs[i].first, pairs[i].second);
        ASSERT_TRUE(own);
        EXPECT_TRUE(computeTermResults(inputs[i]) == *own) << "pair " << i;
    }

    const GroupTermResults first = computeTermResults(inputs[0]);
    AttendanceSummary abad;
    abad.present = 1;
    // Two marks on 10 September, two on 2 October and one on 3 October make 5, spread over 3 days
    // away. The half day counts among the 3. Just the first is justified, as one unjustified list
    // is enough to spoil a day. The presence after the term and the absence in January are not
    // counted.
    abad.absentMarks = 5;
    abad.absentDays = 3;
    abad.justifiedAbsentDays = 1;
    abad.halfDays = 1;
    abad.late = 2;
    abad.justifiedLate = 1;
    // Set because some of her marks are in a second list.
    abad.usesSessions = true;
    EXPECT_EQ(first.byStudent.at(a.abad).attendance, abad);
    EXPECT_EQ(first.byStudent.at(a.mas).attendance.present, 2);
    EXPECT_FALSE(first.byStudent.contains(a.zuloaga));
    // Pairs run group by group with two terms each, so index 4 is the empty group in the first
    // term.
    EXPECT_TRUE(computeTermResults(inputs[4]).byStudent.isEmpty());
}

// After a write, re-reading only the tables written gives what a full load gives, for each kind of
// change a teacher makes; a write elsewhere changes nothing, and a reshaping write asks for a full
// read.
TEST(TermResultsRefresh, ReReadingTheWrittenTablesEqualsAFullLoad) {
    // One input is kept through the whole list and patched after each change, so an error left by
    // one step would also show in later ones. The order of the list matters: several changes act
    // on rows an earlier one wrote.
    SchemaDb file;
    Fixture f(*file);
    Fixture elsewhere(*file); // another group, with its own term
    // Missing work then counts as zero, so clearing or deleting a mark can move the results
    // instead of just emptying them.
    f.setting(QStringLiteral("missingAsZero"), QStringLiteral("true"));
    const qint64 exams = f.block(60), tasks = f.block(40);
    const qint64 exam = f.activity(exams, 10), quiz = f.activity(exams, 5);
    const qint64 r = f.rubric();
    const qint64 low = f.level(r, 2.5), high = f.level(r, 10);
    const qint64 c1 = f.criterion(r, 1), c2 = f.criterion(r, 2);
    const qint64 task = f.activity(tasks, 10, r);
    const qint64 ce = f.competency(QStringLiteral("CE1"));
    f.grade(exam, f.abad, 7);
    f.grade(quiz, f.mas, 3);
    f.assess(task, f.abad, c1, high);
    const qint64 otherExam = elsewhere.activity(elsewhere.block(100), 10);

    auto sql = [&](const QString& text) { f.s.exec(text); };
    // Starts with a space because it is appended directly to a statement.
    auto gradeWhere = [](qint64 a, qint64 s) {
        return QStringLiteral(" WHERE activity_id = %1 AND student_id = %2").arg(a).arg(s);
    };
    struct Change {
        const char* what;
        // The tables the change writes, passed on to the refresh. One left out here would not be
        // re-read and the input would stay stale.
        QSet<QString> tables;
        std::function<void()> apply;
        // True when the change alters which activities exist, which a refresh cannot patch in.
        bool reshapes = false;
    };
    const QString grades = QStringLiteral("grades");
    // The actions hold references to the locals above and do nothing until the loop below calls
    // them.
    const QList<Change> changes{
        {"a mark set", {grades}, [&] { f.grade(exam, f.mas, 9); }},
        {"a mark changed", {grades}, [&] { sql("UPDATE grades SET score = 4" + gradeWhere(exam, f.abad)); }},
        {"a mark cleared",
         {grades},
         [&] { sql("UPDATE grades SET score = NULL" + gradeWhere(exam, f.abad)); }},
        {"the only mark of an activity gone",
         {grades},
         [&] { sql("DELETE FROM grades" + gradeWhere(quiz, f.mas)); }},
        {"not submitted",
         {grades},
         [&] { f.grade(quiz, f.zuloaga, std::nullopt, GradeStatus::notSubmitted); }},
        {"exempt", {grades}, [&] { sql("UPDATE grades SET status = 'exempt'" + gradeWhere(exam, f.mas)); }},
        {"a comment alone",
         {grades},
         [&] { sql("UPDATE grades SET comment = 'Molt bé'" + gradeWhere(exam, f.mas)); }},
        {"a rubric level chosen",
         {QStringLiteral("rubric_assessments")},
         [&] { f.assess(task, f.abad, c2, low); }},
        {"a rubric level changed",
         {QStringLiteral("rubric_assessments")},
         [&] {
             // By now both of Abad's criteria have a level; this moves the one at the high level
             // down, so the next change to the low level's score reaches both.
             sql(QStringLiteral("UPDATE rubric_assessments SET level_id = %1 WHERE level_id = %2")
                     .arg(low)
                     .arg(high));
         }},
        {"a rubric level's score",
         {QStringLiteral("rubric_levels")},
         [&] { sql(QStringLiteral("UPDATE rubric_levels SET score = 7 WHERE id = %1").arg(low)); }},
        {"an activity linked to a competency",
         {QStringLiteral("activity_competencies")},
         [&] {
             sql(QStringLiteral(
                     "INSERT INTO activity_competencies (activity_id, competency_id) VALUES (%1, %2)")
                     .arg(exam)
                     .arg(ce));
         }},
        {"points",
         {QStringLiteral("point_events")},
         [&] { f.points(f.zuloaga, 2, QStringLiteral("2030-10-02")); }},
        {"attendance",
         {QStringLiteral("attendance_records")},
         [&] { f.attendance(f.abad, AttendanceStatus::absent, QStringLiteral("2030-10-02")); }},
        {"a student's support plan",
         {QStringLiteral("students")},
         [&] { sql(QStringLiteral("UPDATE students SET support_plan = 1 WHERE id = %1").arg(f.zuloaga)); }},
        {"the grade scale",
         {QStringLiteral("settings")},
         [&] { f.setting(QStringLiteral("gradeScale"), QStringLiteral("numeric")); }},
        {"a mark in another group", {grades}, [&] { elsewhere.grade(otherExam, elsewhere.abad, 2); }},
        {"a new activity", {QStringLiteral("activities"), grades}, [&] { f.activity(tasks, 10); }, true},
    };
    auto input = readTermResultsInput(f.s, f.group, f.term);
    ASSERT_TRUE(input);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const GroupTermResults before = computeTermResults(*input);
        change.apply();
        // Patches the input in place when it returns true. When it returns false the input no
        // longer matches the database and has to be read again in full.
        const bool refreshed = refreshTermResultsInput(f.s, *input, change.tables);
        EXPECT_EQ(refreshed, !change.reshapes);
        if (!refreshed)
            input = readTermResultsInput(f.s, f.group, f.term);
        const GroupTermResults after = computeTermResults(*input);
        // The reference is a full load made after the change, so no expected numbers need to be
        // kept per step.
        EXPECT_TRUE(after == *TermResultsService::load(f.s, f.group, f.term));
        // The description is a plain character pointer, so it is wrapped to compare the text and
        // not the address.
        if (QByteArray(change.what) == "a mark in another group") {
            // The grades table was written and is re-read, but the row belongs to another group,
            // so nothing may differ.
            EXPECT_TRUE(after == before);
        }
    }
}

// The stage decides the scale in use, while the stored setting keeps the value the user chose. The
// block of −10 is left out of the total, which is 100 and not 90.
TEST(TermResultsScale, UpperSecondaryGroupsUseTheNumericScaleAndNegativeWeightsDoNotCount) {
    SchemaDb file;
    Fixture f(*file, CurriculumStage::batxillerat);
    f.setting(QStringLiteral("gradeScale"), QStringLiteral("catalan"));
    f.block(50);
    f.block(50);
    f.block(-10);
    const GroupTermResults res = f.load();
    EXPECT_EQ(res.stage, CurriculumStage::batxillerat);
    EXPECT_EQ(res.scale(), GradeScale::numeric);
    EXPECT_EQ(res.totalWeight(), 100);
    EXPECT_EQ(res.settings.gradeScale, GradeScale::catalan);
}

// ---- live results ----

namespace {

// The service is declared after the database and the database after the folder, so they are
// destroyed in the reverse order and nothing outlives what it uses.
struct LiveTermResultsTest : ::testing::Test {
    test::TempDir dir;
    AppDatabase db{dir.file("t.sqlite"), schemaOpener()};
    TermResultsService service{db};
    qint64 group = 0, term = 0, otherTerm = 0, exam = 0, student = 0;

    void SetUp() override {
        // Waits for the commit so that the ids are set before the test body runs. The fixture
        // lives inside the callback because its handle belongs to the transaction; what the tests
        // need is copied into members.
        test::await(db.transaction([this](Db& s) {
            Fixture f(s);
            group = f.group;
            term = f.term;
            otherTerm = f.addTerm();
            exam = f.activity(f.block(100), 10);
            student = f.abad;
            f.grade(exam, student, 1);
        }));
    }
    // Returns without waiting, so that a test can queue many writes in a row. The score is
    // captured by value because the callback may run after this function has returned.
    QFuture<void> writeScore(double score) {
        return db.transaction([this, score](Db& s) {
            auto st = s.prepare(QStringLiteral("UPDATE grades SET score = ? WHERE activity_id = ?"));
            st.bind(1, score);
            st.bind(2, static_cast<int64_t>(exam));
            st.exec();
        });
    }
};

// Keeps each value a stream gives, in order. The callback holds this object's address, so it must
// not be moved or copied while subscribed. The subscription is declared last and so is released
// before the list it appends to.
struct Recorder {
    QList<std::optional<GroupTermResults>> values;
    SubscriptionPtr sub;
    void listen(const Stream<std::optional<GroupTermResults>>& s) {
        sub = s.listen([this](const std::optional<GroupTermResults>& v) { values.append(v); });
    }
    // Gives nothing both before the first value and when the newest value says the pair does not
    // exist, so it can be polled while waiting. The student must be in the results.
    std::optional<double> lastScore(qint64 student, qint64 activity) const {
        if (values.isEmpty() || !values.last())
            return std::nullopt;
        return values.last()->byStudent.at(student).score(activity);
    }
};

} // namespace

TEST_F(LiveTermResultsTest, BurstOfWritesRecomputesOnceAndOnlyWatchedPairsStayLive) {
    Recorder a, b, other;
    a.listen(service.watch(group, term));
    // The temporary service is gone after this statement, yet the stream must go on delivering.
    b.listen(TermResultsService(db).watch(group, term)); // same pair, another service: one query
    other.listen(service.watch(group, otherTerm));
    ASSERT_TRUE(test::pumpUntil(
        [&] { return a.values.size() == 1 && b.values.size() == 1 && other.values.size() == 1; }));
    // Three listeners but two different pairs.
    EXPECT_EQ(db.liveQueryCount(), 2);
    EXPECT_DOUBLE_EQ(*a.lastScore(student, exam), 1);

    // Twenty commits queued at once: at most one extra run, and the last write is what is shown.
    QFuture<void> last;
    // Scores rise by halves from 1 to 10. Only the last future is kept, which is enough because
    // the commits run in the order they were queued.
    for (int i = 2; i <= 20; ++i)
        last = writeScore(i / 2.0);
    test::await(last);
    ASSERT_TRUE(test::pumpUntil([&] { return a.lastScore(student, exam) == 10.0; }));
    // Lets runs still under way deliver, so that the counts below are final.
    test::drain(db);
    // The first value, at most one from the middle of the burst, and the final one.
    EXPECT_LE(a.values.size(), 3);
    EXPECT_EQ(a.values, b.values);

    // A setting the results do not carry gives nothing new; the school's name does.
    test::await(db.transaction([](Db& s) { Fixture::writeSetting(s, "themePreference", "dark"); }));
    test::drain(db);
    // Taken after the theme write has settled, so the one extra value awaited below can be put
    // down to the school's name.
    const auto before = a.values.size();
    EXPECT_EQ(before, b.values.size());
    test::await(db.transaction([](Db& s) { Fixture::writeSetting(s, "schoolName", "Institut"); }));
    ASSERT_TRUE(test::pumpUntil([&] { return a.values.size() == before + 1; }));
    EXPECT_EQ(a.values.last()->settings.schoolName, QStringLiteral("Institut"));

    // Once the last watcher of a pair goes, it is no longer recomputed.
    a.sub.reset();
    // Still 2, because the other listener of the same pair keeps the shared query alive.
    EXPECT_EQ(db.liveQueryCount(), 2);
    b.sub.reset();
    EXPECT_EQ(db.liveQueryCount(), 1);
    other.sub.reset();
    EXPECT_EQ(db.liveQueryCount(), 0);

    // Watching again starts from the current data.
    Recorder again;
    again.listen(service.watch(group, term));
    ASSERT_TRUE(test::pumpUntil([&] { return !again.values.isEmpty(); }));
    EXPECT_DOUBLE_EQ(*again.lastScore(student, exam), 10);
}

// Live results after writes of every kind equal a fresh load, whatever the runs re-read.
TEST_F(LiveTermResultsTest, LiveResultsFollowEveryKindOfWrite) {
    // The writes run one after another on the same data, and each builds on the state the previous
    // one left.
    Recorder r;
    r.listen(service.watch(group, term));
    ASSERT_TRUE(test::pumpUntil([&] { return r.values.size() == 1; }));
    const QList<std::function<void(Db&)>> writes{
        [](Db& s) { Fixture::writeSetting(s, "missingAsZero", "true"); },
        [](Db& s) { s.exec(QStringLiteral("UPDATE grades SET status = 'notSubmitted'")); },
        [](Db& s) {
            s.exec(QStringLiteral("UPDATE grades SET status = 'normal', score = 3, comment = 'x'"));
        },
        [](Db& s) { s.exec(QStringLiteral("DELETE FROM grades")); },
        [](Db& s) {
            // Copies the block from an existing activity, so the new one belongs to the watched
            // term. The next step but one line relies on it having the highest id.
            s.exec(QStringLiteral("INSERT INTO activities (category_id, name, day) SELECT category_id, 'B', "
                                  "'2030-10-02' FROM activities LIMIT 1"));
        },
        [this](Db& s) {
            s.exec(QStringLiteral("INSERT INTO grades (activity_id, student_id, score) SELECT MAX(id), %1, 6 "
                                  "FROM activities")
                       .arg(student));
        },
        [this](Db& s) { s.exec(QStringLiteral("DELETE FROM students WHERE id = %1").arg(student)); },
    };
    for (int i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(i);
        // Copied so that the callback owns its function instead of referring to the list.
        auto write = writes[i];
        test::await(db.transaction([write](Db& s) { write(s); }));
        // Loaded after the commit, so it shows the write. The stream is then given time to catch
        // up, and values in between are allowed as long as the newest one ends up equal.
        const auto expected = test::await(service.load(group, term));
        ASSERT_TRUE(test::pumpUntil([&] { return !r.values.isEmpty() && r.values.last() == expected; }));
    }
}

// Watching an unknown group must deliver one value that says there is no result, rather than stay
// silent, so a listener can tell it from still loading. A one-off load agrees, and the same
// service still loads the pair that exists.
TEST_F(LiveTermResultsTest, AMissingPairGivesNoneUntilItExists) {
    Recorder r;
    r.listen(service.watch(group + 100, term));
    ASSERT_TRUE(test::pumpUntil([&] { return r.values.size() == 1; }));
    EXPECT_EQ(r.values.first(), std::nullopt);
    EXPECT_FALSE(test::await(service.load(group + 100, term)).has_value());
    EXPECT_TRUE(test::await(service.load(group, term)).has_value());
}
