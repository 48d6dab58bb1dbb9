/*
 * Checks the queries behind a term's grading formula: how much a block is used, which formulas can
 * be copied, and how blocks are removed and restored. Tests based on the fixture write rows
 * directly or through the repository and compare the answers with counts worked out by hand.
 * Restores take a GradeCategory read before the delete and answer whether the row really came
 * back, so a refusal is tested along with the absence of writes. The last test opens a database
 * file of its own to follow a live watch through committed transactions.
 */
#include "data/repositories/formula_queries.h"

#include "data/repositories/gradebook_test_fixture.h"
#include "data/schema/schema.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

using namespace brevalo;
using test::integer;
using Q = FormulaQueries;
using Repo = GradebookRepository;

namespace {

// What a block is, without the change stamps that every insert renews.
auto dataOf(const GradeCategory& c) {
    // One tuple lets a single comparison cover the whole row, uid included, since a restored block
    // must keep its identity. A new column has to be added here as well, or a restore that loses
    // it would go unnoticed.
    return std::tuple(c.id, c.groupId, c.termId, c.name, c.weight, c.kind, c.pointsBase, c.pointValue,
                      c.sortOrder, c.uid);
}

struct FormulaQueriesTest : test::GradebookTest {
    qint64 g = addGroup();
    qint64 t = addTerm();

    void grade(qint64 activity, qint64 student, std::optional<double> score,
               GradeStatus status = GradeStatus::normal, const QString& comment = {}) {
        GradesCompanion row;
        row.activityId = activity;
        row.studentId = student;
        // Without a score the field is left unset, which is how a status or a comment alone is
        // stored.
        if (score)
            row.score = *score;
        row.status = status;
        row.comment = comment;
        insertInto(s, row);
    }
    // One row per rubric criterion assessed (0 or 1).
    void assess(qint64 activity, qint64 student, int criterion = 0) {
        // The first call builds one rubric with two criteria and a level, and later calls reuse
        // them. Two calls for one student with criteria 0 and 1 therefore give two rows of the
        // same rubric, the case that must count once.
        if (!m_rubric) {
            m_rubric = addRubric();
            m_criteria = {addRubricCriterion(*m_rubric), addRubricCriterion(*m_rubric)};
            RubricLevelsCompanion l;
            l.rubricId = *m_rubric;
            l.name = QStringLiteral("Assolit");
            l.score = 7;
            m_level = insertInto(s, l);
        }
        RubricAssessmentsCompanion a;
        a.activityId = activity;
        a.studentId = student;
        // The index has to be 0 or 1, as just two criteria are created.
        a.criterionId = m_criteria.at(criterion);
        a.levelId = m_level;
        insertInto(s, a);
    }
    qint64 count(const QString& table) { return integer(s, QStringLiteral("SELECT COUNT(*) FROM ") + table); }
    // Keeps the order in which the repository lists the blocks, so tests can compare sequences and
    // not only sets.
    QList<qint64> blockIds(qint64 groupId, qint64 termId) {
        QList<qint64> ids;
        for (const auto& c : Repo::getCategories(s, groupId, termId))
            ids << c.id;
        return ids;
    }
    int dailyPointsBlocks(qint64 groupId, qint64 termId) {
        // Counts by the stored text of the kind, independently of the queries under test.
        return int(
            integer(s, QStringLiteral("SELECT COUNT(*) FROM categories WHERE group_id = %1 AND term_id = %2 "
                                      "AND kind = 'dailyPoints'")
                           .arg(groupId)
                           .arg(termId)));
    }

private:
    // Empty until assess first runs; the criteria and the level hold usable ids only once this is
    // set.
    std::optional<qint64> m_rubric;
    QList<qint64> m_criteria;
    qint64 m_level = 0;
};

} // namespace

TEST_F(FormulaQueriesTest, UsageCountsMarksOncePerStudentAndCommentsWithoutMarks) {
    const QList<qint64> st = test::seed::students(s, g, 8);
    // The local variable hides the helper of the same name even in its own initialiser, so
    // `this->` is required.
    const qint64 block = this->block(g, t);
    const qint64 exam = activity(block, "Examen");
    grade(exam, st[0], 7);                                                // a score
    grade(exam, st[1], std::nullopt, GradeStatus::notSubmitted);          // NP
    grade(exam, st[2], std::nullopt, GradeStatus::exempt);                // exempt
    grade(exam, st[3], std::nullopt, GradeStatus::normal, "   ");         // blank comment: nowhere
    grade(exam, st[4], std::nullopt, GradeStatus::normal, "Ha millorat"); // comment only
    grade(exam, st[5], 6, GradeStatus::normal, "Bé");                     // a mark with a comment
    assess(exam, st[5]);                                                  // mark and rubric: once
    assess(exam, st[6]);                                                  // only a rubric
    assess(exam, st[6], 1);                                               // two criteria rows: once
    grade(exam, st[7], std::nullopt, GradeStatus::normal, "Comentari");   // comment, but assessed:
    assess(exam, st[7]);                                                  // counts as graded
    const qint64 empty = activity(block, "Sense notes");
    (void)empty;

    // The figures are activities, students with a mark, and students with only a comment. Both
    // activities count, giving 2. Students 0, 1, 2, 5, 6 and 7 are graded by score, status or
    // rubric, giving 6. Only student 4 has a comment and nothing else, giving 1, and the blank
    // comment of student 3 adds to neither.
    EXPECT_EQ(Q::getCategoryUsage(s, block), (CategoryUsage{2, 6, 1}));
    EXPECT_EQ(Q::activityGradedCount(s, exam), 6);
    EXPECT_EQ(Q::activityGradedCount(s, empty), 0);
    // An unknown activity answers 0 instead of failing.
    EXPECT_EQ(Q::activityGradedCount(s, 9999), 0);

    const qint64 emptyBlock = this->block(g, t, "Buit");
    EXPECT_EQ(Q::getCategoryUsage(s, emptyBlock), (CategoryUsage{0, 0, 0}));
    // This block has an activity, so only its term can keep it out of the map below.
    const qint64 otherTerm = this->block(g, addTerm("T2"));
    activity(otherTerm);
    const auto byBlock = Q::getCategoryUsageOfTerm(s, g, t);
    EXPECT_EQ(byBlock.keys(), (QList<qint64>{block})) << "no entry for an empty block or another term";
    EXPECT_EQ(byBlock.value(block), (CategoryUsage{2, 6, 1}));
}

TEST_F(FormulaQueriesTest, BlockCountsByTerm) {
    const qint64 t2 = addTerm("T2");
    // A term without blocks gets no entry, rather than an entry of 0.
    addTerm("T3");
    block(g, t);
    block(g, t);
    block(g, t2);
    block(addGroup("B"), t2);
    // t2 holds two blocks in all, but one belongs to group B, so it counts 1 here.
    EXPECT_EQ(Q::getCategoryCountByTerm(s, g), (QHash<qint64, int>{{t, 2}, {t2, 1}}));
    EXPECT_TRUE(Q::getCategoryCountByTerm(s, addGroup("C")).isEmpty());
}

TEST_F(FormulaQueriesTest, CopySourcesComeFromTheCurrentYearFirstThenTheLaterYears) {
    // The edited term is in 2024-25.
    const qint64 edited = addTerm("1r 24", "2024-09-10", "2024-12-20");
    // Begins in January 2025 yet belongs to the course that started in 2024, which is why it
    // shares a year with the edited term.
    const qint64 second24 = addTerm("2n 24", "2025-01-08", "2025-03-28");
    const qint64 first23 = addTerm("1r 23", "2023-09-10", "2023-12-20");
    const qint64 first25 = addTerm("1r 25", "2025-09-10", "2025-12-20");
    const qint64 other = addGroup("Alfa"); // sort order after g
    // Archived groups are offered as sources too.
    const qint64 archived = test::seed::group(s, "Beta", {.archived = true});
    // Terms exist but no blocks do, and a group and term without blocks make no source.
    EXPECT_TRUE(Q::getFormulaSources(s, g, edited).isEmpty());

    block(g, edited, "Mateix terme: mai");
    block(archived, second24, "B1");
    block(other, first23, "A23");
    block(g, first25, "G25");
    block(other, second24, "A24");
    block(g, second24, "G24a");
    block(g, second24, "G24b");
    block(other, first25, "A25");
    block(g, first23, "G23");
    // A group that is gone takes its blocks with it; a term that is gone too.
    const qint64 gone = addTerm("Fora", "2024-10-01", "2024-10-02");
    block(other, gone);
    s.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    s.exec(QStringLiteral("DELETE FROM terms WHERE id = %1").arg(gone));
    s.exec(QStringLiteral("PRAGMA foreign_keys = ON"));

    QStringList seen;
    for (const FormulaSource& src : Q::getFormulaSources(s, g, edited)) {
        QStringList names;
        for (const GradeCategory& c : src.categories)
            names << c.name;
        seen << src.group.name + "/" + src.term.name + "/" + names.join(",") + "/" +
                    QString::number(src.course());
    }
    // Course 2024 leads because the edited term is in it, then 2025, then 2023. Within a term the
    // groups follow their own order: 1r A, Alfa, Beta. Blocks of one group and term form a single
    // source, as G24a and G24b show. The edited term's own block and the orphan do not appear.
    EXPECT_EQ(seen, (QStringList{"1r A/2n 24/G24a,G24b/2024", "Alfa/2n 24/A24/2024", "Beta/2n 24/B1/2024",
                                 "1r A/1r 25/G25/2025", "Alfa/1r 25/A25/2025", "1r A/1r 23/G23/2023",
                                 "Alfa/1r 23/A23/2023"}));

    // With the edited term unknown, no year ranks first: the latest year leads.
    EXPECT_EQ(Q::getFormulaSources(s, g, 9999).first().term.name, "1r 25");
}

TEST_F(FormulaQueriesTest, DeleteUnusedCategoriesKeepsBlocksThatReceivedActivities) {
    const qint64 a = block(g, t);
    const qint64 b = block(g, t);
    const qint64 c = block(g, t);
    activity(b);
    const qint64 before = totalChanges();
    EXPECT_EQ(Q::deleteUnusedCategories(s, {}), 0);
    // An empty list must not touch the database at all.
    EXPECT_EQ(totalChanges(), before);
    // Again the answer counts what was kept: a and c are deleted, b stays because of its activity,
    // so 1. Naming a twice changes nothing.
    EXPECT_EQ(Q::deleteUnusedCategories(s, {a, b, c, a}), 1);
    EXPECT_EQ(blockIds(g, t), (QList<qint64>{b}));
    EXPECT_EQ(count("activities"), 1);
}

TEST_F(FormulaQueriesTest, RestoreCategoryBringsTheRowBackOrSaysItCannot) {
    // Points base and point value differ from the defaults of 5 and 0.5, here and in the next
    // block, so a restore that fell back on defaults would fail the comparison.
    const qint64 standardId = Repo::addCategory(s, g, t, "Exàmens", 33.3333333, CategoryKind::standard, 7, 2);
    const qint64 dailyId = Repo::addCategory(s, g, t, "Actitud", 20, CategoryKind::dailyPoints, 6, 0.25);
    const GradeCategory standard = *Q::getCategory(s, standardId);
    const GradeCategory daily = *Q::getCategory(s, dailyId);
    EXPECT_FALSE(Q::getCategory(s, 9999));

    // Deleted and restored: every column as it was.
    Repo::deleteCategory(s, standardId);
    Repo::deleteCategory(s, dailyId);
    EXPECT_TRUE(Q::restoreCategory(s, standard));
    EXPECT_TRUE(Q::restoreCategory(s, daily));
    EXPECT_EQ(dataOf(*Q::getCategory(s, standardId)), dataOf(standard));
    EXPECT_EQ(dataOf(*Q::getCategory(s, dailyId)), dataOf(daily));

    // A second attitude-from-points block meanwhile: refused, nothing written.
    Repo::deleteCategory(s, dailyId);
    const qint64 newer = Repo::addCategory(s, g, t, "Punts", 10, CategoryKind::dailyPoints);
    const qint64 before = totalChanges();
    // A group and term may not get a second daily-points block through a restore. The check comes
    // before the insert, so the change counter stays put.
    EXPECT_FALSE(Q::restoreCategory(s, daily));
    EXPECT_EQ(totalChanges(), before);
    EXPECT_EQ(dailyPointsBlocks(g, t), 1);
    EXPECT_TRUE(Q::getCategory(s, newer));
    // Another term's attitude block does not count.
    Repo::deleteCategory(s, newer);
    // Removing the newer block frees this term, and the one added in T2 is there to show that the
    // rule looks at group and term together.
    Repo::addCategory(s, g, addTerm("T2"), "Punts", 10, CategoryKind::dailyPoints);
    EXPECT_TRUE(Q::restoreCategory(s, daily));

    // Its uid taken by another row (the block came back through a sync, say): not restored, and
    // the answer says so rather than claiming the block is back.
    Repo::deleteCategory(s, standardId);
    // The id of the standard block is free but its uid now sits on another row, so the insert is
    // skipped. The lookup afterwards confirms that nothing was written.
    executeSql(s, QStringLiteral("UPDATE categories SET uid = ? WHERE id = ?"), {*standard.uid, dailyId});
    EXPECT_FALSE(Q::restoreCategory(s, standard));
    EXPECT_FALSE(Q::getCategory(s, standardId));
    // The row still there (restored twice): not written again.
    EXPECT_FALSE(Q::restoreCategory(s, daily));
}

TEST_F(FormulaQueriesTest, AnAttitudeBlockIsNeverDoubledByCopyOrRestore) {
    const qint64 source = addTerm("Font");
    Repo::addCategory(s, g, source, "Exàmens", 80, CategoryKind::standard);
    Repo::addCategory(s, g, source, "Actitud", 20, CategoryKind::dailyPoints);
    Repo::addCategory(s, g, t, "Punts", 10, CategoryKind::dailyPoints);
    // The source has two blocks, but t already has a daily-points one, so only the standard block
    // is copied. The second call copies it again: standard blocks may repeat, daily-points blocks
    // may not.
    EXPECT_EQ(Repo::copyFormula(s, g, source, g, t), 1);
    EXPECT_EQ(Repo::copyFormula(s, g, source, g, t), 1);
    EXPECT_EQ(dailyPointsBlocks(g, t), 1);

    // Undoing the delete of the first attitude block after the copy brought one: refused.
    const qint64 empty = addTerm("Buit");
    const qint64 first = Repo::addCategory(s, g, empty, "Actitud", 20, CategoryKind::dailyPoints);
    const GradeCategory row = *Q::getCategory(s, first);
    Repo::deleteCategory(s, first);
    // The delete left this term with no block, so both source blocks are copied and the
    // daily-points place is taken before the undo is tried.
    EXPECT_EQ(Repo::copyFormula(s, g, source, g, empty), 2);
    EXPECT_FALSE(Q::restoreCategory(s, row));
    EXPECT_EQ(dailyPointsBlocks(g, empty), 1);
}

TEST(FormulaQueriesWatchTest, UsageFollowsGradesAndRubricAssessments) {
    test::TempDir dir;
    AppDatabase database(dir.file("f.sqlite"), schemaOpener());
    FormulaQueries queries(database);
    struct Ids {
        qint64 group, term, block, activity, student;
    };
    // Seeding is awaited, so the rows are committed and their ids known before the watch begins.
    const Ids ids = test::await(database.transaction([](Db& d) {
        const qint64 group = test::seed::group(d, "A");
        const qint64 term = test::seed::term(d, "T", "2030-09-01", "2030-12-23");
        const qint64 student = test::seed::student(d, group, "Pau");
        const qint64 block = Repo::addCategory(d, group, term, "Exàmens", 100, CategoryKind::standard);
        const qint64 activity = Repo::addActivity(d, block, "Prova", "2030-10-01", 10, 1,
                                                  ActivityType::numeric, std::nullopt, "");
        return Ids{group, term, block, activity, student};
    }));
    // Empty until the first value arrives, which tells "nothing yet" from an empty map. It is
    // declared before the subscription so that it outlives the callback, which holds it by
    // reference.
    std::optional<QMap<qint64, CategoryUsage>> usage;
    auto sub = queries.watchCategoryUsage(ids.group, ids.term).listen([&](const auto& v) { usage = v; });
    ASSERT_TRUE(test::pumpUntil([&] { return usage.has_value(); }));
    EXPECT_EQ(usage->value(ids.block), (CategoryUsage{1, 0, 0}));

    test::await(database.transaction([ids](Db& d) { Repo::setGrade(d, ids.activity, ids.student, 9); }));
    // The new value arrives some time after the commit, so the test pumps until it shows up
    // instead of checking at once.
    EXPECT_TRUE(test::pumpUntil([&] { return usage->value(ids.block) == CategoryUsage{1, 1, 0}; }));
    EXPECT_EQ(test::await(queries.getCategoryUsage(ids.block)), (CategoryUsage{1, 1, 0}));

    test::await(database.transaction([ids](Db& d) { Repo::deleteActivity(d, ids.activity); }));
    // The block itself still exists; it leaves the map because it has no activities any more.
    EXPECT_TRUE(test::pumpUntil([&] { return usage->isEmpty(); }));
}
