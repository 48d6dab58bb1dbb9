/*
 * Tests the repository's writes for blocks and activities: numbering, trimming, partial updates,
 * reordering, formula copies and the deletes that carry dependent rows along. Tests on the fixture
 * compare returned row counts, the connection's change counter and stored columns, so they also
 * notice a write that should not have happened. Order numbers depend on what was created earlier
 * in the same test, so inserting a block or activity in the middle shifts the expected values. The
 * watch test uses its own database file and checks that a committed delete reaches both watches.
 */
#include "data/repositories/gradebook_test_fixture.h"

#include "base/app_error.h"
#include "data/repositories/gradebook_repository.h"
#include "data/schema/schema.h"
#include "support/wait.h"

using namespace brevalo;
using test::integer;
using test::text;
using Repo = GradebookRepository;

namespace {

struct GradebookBlocksTest : test::GradebookTest {
    qint64 g = addGroup();
    qint64 t = addTerm();

    // Keeps the listing order, which is what the order tests compare.
    QList<qint64> blockIds(qint64 groupId, qint64 termId) {
        QList<qint64> ids;
        for (const auto& c : Repo::getCategories(s, groupId, termId))
            ids << c.id;
        return ids;
    }
};

} // namespace

// ---- blocks -------------------------------------------------------------------------------------

TEST_F(GradebookBlocksTest, NewBlocksGoAfterTheHighestOrderOfTheirTermAndGapsStay) {
    const qint64 a = Repo::addCategory(s, g, t, "  Exàmens ", 60, CategoryKind::standard);
    const qint64 b = block(g, t);
    const qint64 c = block(g, t);
    // Orders start at 0, so a, b and c get 0, 1 and 2.
    EXPECT_EQ(sortOrderOf("categories", a), 0);
    EXPECT_EQ(sortOrderOf("categories", c), 2);
    const auto first = Repo::getCategories(s, g, t).first();
    EXPECT_EQ(first.name, "Exàmens");
    EXPECT_EQ(first.weight, 60);
    // The call gave no point settings, so these are the defaults.
    EXPECT_EQ(first.pointsBase, 5.0);
    EXPECT_EQ(first.pointValue, 0.5);
    EXPECT_TRUE(first.uid.has_value()) << "the triggers give it a uid";

    // Another term and another group are numbered on their own.
    EXPECT_EQ(sortOrderOf("categories", block(g, addTerm("T2"))), 0);
    EXPECT_EQ(sortOrderOf("categories", block(addGroup("B"), t)), 0);

    // A gap in the middle stays; deleting the top ones lowers the next order.
    EXPECT_EQ(Repo::deleteCategory(s, b), 1);
    EXPECT_EQ(sortOrderOf("categories", block(g, t)), 3);
    // Removes the blocks at 2 and 3. Only a at 0 is left, so the next one gets 1.
    s.exec("DELETE FROM categories WHERE sort_order >= 2");
    EXPECT_EQ(sortOrderOf("categories", block(g, t)), 1);
    EXPECT_EQ(blockIds(g, t).first(), a);
}

TEST_F(GradebookBlocksTest, BlocksWithEqualOrdersComeByIdAndKeepTheirPointSettings) {
    const qint64 daily = Repo::addCategory(s, g, t, "Punts", 10, CategoryKind::dailyPoints, 8, 0.25);
    const qint64 other = block(g, t);
    // Gives both blocks the same order, so that only the id can decide; the daily block was
    // created first and has the lower one.
    s.exec(QStringLiteral("UPDATE categories SET sort_order = 7"));
    EXPECT_EQ(blockIds(g, t), (QList<qint64>{daily, other}));
    const auto row = Repo::getCategories(s, g, t).first();
    EXPECT_EQ(row.kind, CategoryKind::dailyPoints);
    EXPECT_EQ(row.pointsBase, 8);
    EXPECT_EQ(row.pointValue, 0.25);
}

TEST_F(GradebookBlocksTest, UpdateCategoryWritesOnlyWhatIsGiven) {
    const qint64 a = block(g, t);
    const qint64 before = totalChanges();
    // An empty change answers 0 without running a write. An unknown id also answers 0, so callers
    // cannot tell the two apart by the count.
    EXPECT_EQ(Repo::updateCategory(s, a, {}), 0);
    EXPECT_EQ(totalChanges(), before);

    // Fields not named in the braces stay unset and are not written, so the weight of 50 from the
    // fixture survives.
    EXPECT_EQ(Repo::updateCategory(s, a, {.name = "  Treballs  ", .pointValue = 1.5}), 1);
    const auto row = Repo::getCategories(s, g, t).first();
    EXPECT_EQ(row.name, "Treballs");
    EXPECT_EQ(row.pointValue, 1.5);
    EXPECT_EQ(row.weight, 50);
    EXPECT_EQ(row.kind, CategoryKind::standard);
    EXPECT_EQ(Repo::updateCategory(s, 9999, {.weight = 3}), 0);
    EXPECT_EQ(Repo::deleteCategory(s, 9999), 0);
}

TEST_F(GradebookBlocksTest, NamesOverTheLimitAndMissingParentsWriteNothing) {
    block(g, t);
    // The limit of 60 applies after trimming: 61 letters fail, while 60 with a space on either
    // side, 62 in all, pass.
    EXPECT_THROW(Repo::addCategory(s, g, t, QString(61, 'x'), 1, CategoryKind::standard), InvalidDataFailure);
    EXPECT_NO_THROW(Repo::addCategory(s, g, t, " " + QString(60, 'x') + " ", 1, CategoryKind::standard));
    // A missing term is caught by the database's foreign key and not by the name check, hence the
    // other exception type.
    EXPECT_THROW(Repo::addCategory(s, g, 9999, "x", 1, CategoryKind::standard), SqliteFailure);
    const qint64 a = block(g, t);
    EXPECT_THROW(Repo::updateCategory(s, a, {.name = QString(61, 'x')}), InvalidDataFailure);
    // The first block, the one with 60 letters and a; the failed calls left nothing.
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM categories"), 3);
}

TEST_F(GradebookBlocksTest, ReorderWritesOnlyTheBlocksThatMove) {
    const qint64 a = block(g, t), b = block(g, t), c = block(g, t);
    // Made after the blocks, so it records only what the reordering writes.
    test::WriteLog log(s, "categories", "sort_order");

    const qint64 before = totalChanges();
    Repo::reorderCategories(s, {a, b, c});
    EXPECT_EQ(totalChanges(), before) << "already in order: no row written";

    // The position in the list becomes the order. a stays at 0 and is not written, c goes from 2
    // to 1 and b from 1 to 2, and the unknown id is passed over without using the others' places.
    Repo::reorderCategories(s, {a, c, b, 9999});
    EXPECT_EQ(log.take(),
              (QStringList{QStringLiteral("update %1").arg(c), QStringLiteral("update %1").arg(b)}));
    EXPECT_EQ(blockIds(g, t), (QList<qint64>{a, c, b}));

    // Blocks left out of the list keep their order.
    Repo::reorderCategories(s, {b});
    EXPECT_EQ(sortOrderOf("categories", b), 0);
    EXPECT_EQ(sortOrderOf("categories", a), 0);
    EXPECT_EQ(sortOrderOf("categories", c), 1);
}

TEST_F(GradebookBlocksTest, CopyFormulaAppendsBlocksAndKeepsOneDailyPointsBlock) {
    const qint64 source = addTerm("Font");
    Repo::addCategory(s, g, source, "Exàmens", 70, CategoryKind::standard);
    const qint64 points = Repo::addCategory(s, g, source, "Punts", 30, CategoryKind::dailyPoints, 6, 0.75);
    activity(points);

    // Into a term that already has a daily-points block: only the standard block, after the others.
    const qint64 target = addTerm("Destí");
    const qint64 existing = Repo::addCategory(s, g, target, "Punts propis", 20, CategoryKind::dailyPoints);
    // The daily-points block is skipped because the target has one. The standard block lands at
    // order 1, after the existing block at 0.
    EXPECT_EQ(Repo::copyFormula(s, g, source, g, target), 1);
    auto rows = Repo::getCategories(s, g, target);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, existing);
    EXPECT_EQ(rows[1].name, "Exàmens");
    EXPECT_EQ(rows[1].weight, 70);
    EXPECT_EQ(rows[1].sortOrder, 1);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM activities"), 1) << "only blocks are copied";

    // Into another group's empty term, with uids chosen by the caller (or left to the triggers).
    const qint64 other = addGroup("B");
    // The callback is asked for each block and may leave the choice to the triggers by answering
    // nothing. The term is the same as before but the group is not, so its daily-points block does
    // not stand in the way and both blocks are copied.
    EXPECT_EQ(Repo::copyFormula(s, g, source, other, target,
                                [](const GradeCategory& c) -> std::optional<QString> {
                                    if (c.kind == CategoryKind::dailyPoints)
                                        return QStringLiteral("daily-copy");
                                    return std::nullopt;
                                }),
              2);
    rows = Repo::getCategories(s, other, target);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].sortOrder, 0);
    EXPECT_EQ(rows[1].uid, QString("daily-copy"));
    // The points settings come along with the block instead of falling back to 5 and 0.5.
    EXPECT_EQ(rows[1].pointsBase, 6);
    EXPECT_EQ(rows[1].pointValue, 0.75);
    EXPECT_TRUE(rows[0].uid.has_value());
    EXPECT_NE(rows[0].uid, QString("daily-copy"));

    // From a term without blocks.
    const qint64 empty = addTerm("Buit");
    const qint64 before = totalChanges();
    EXPECT_EQ(Repo::copyFormula(s, g, empty, g, target), 0);
    EXPECT_EQ(totalChanges(), before);
}

TEST_F(GradebookBlocksTest, CopyFormulaFailsAsAWhole) {
    const qint64 source = addTerm("Font");
    block(g, source);
    block(g, source);
    // The target group does not exist, so the copy breaks a foreign key. Only the two source
    // blocks may remain.
    EXPECT_THROW(Repo::copyFormula(s, g, source, 9999, t), SqliteFailure);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM categories"), 2);
}

// ---- activities ---------------------------------------------------------------------------------

TEST_F(GradebookBlocksTest, ActivityOrdersRunAcrossTheBlocksOfOneGroupAndTerm) {
    const qint64 a = block(g, t), b = block(g, t);
    for (int i = 0; i < 3; ++i)
        activity(a);
    // Activities of another term and another group do not count.
    activity(block(g, addTerm("T2")));
    activity(block(addGroup("B"), t));
    const qint64 first = activity(b);
    // Three activities in block a took 0, 1 and 2, so the first one in b gets 3: blocks of one
    // group and term share one sequence.
    EXPECT_EQ(sortOrderOf("activities", first), 3);
    EXPECT_EQ(sortOrderOf("activities", activity(block(g, addTerm("T3")))), 0);

    // Moving keeps the sort order.
    EXPECT_EQ(Repo::updateActivity(s, first, {.categoryId = a}), 1);
    const auto moved = Repo::getActivity(s, first);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->categoryId, a);
    EXPECT_EQ(moved->sortOrder, 3);
}

TEST_F(GradebookBlocksTest, AddActivityByType) {
    const qint64 a = block(g, t);
    const qint64 rubric = addRubric();
    struct Case {
        ActivityType type;
        double maxScore;
        std::optional<qint64> rubricId;
        double storedMax;
        std::optional<qint64> storedRubric;
    };
    // A rubric activity stores 10 as its maximum whatever is passed, here 7, and keeps its rubric.
    // A numeric one stores the maximum as given and drops the rubric id.
    const QList<Case> cases = {
        {ActivityType::rubric, 7, rubric, 10, rubric},
        {ActivityType::numeric, 7, rubric, 7, std::nullopt},
        {ActivityType::numeric, 20, std::nullopt, 20, std::nullopt},
    };
    for (const auto& c : cases) {
        const qint64 id = Repo::addActivity(s, a, "  Projecte ", "2030-10-02", c.maxScore, 2, c.type,
                                            c.rubricId, "  Descripció  ");
        const auto row = Repo::getActivity(s, id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->maxScore, c.storedMax);
        EXPECT_EQ(row->rubricId, c.storedRubric);
        EXPECT_EQ(row->type, c.type);
        EXPECT_EQ(row->name, "Projecte");
        EXPECT_EQ(row->description, "Descripció");
        EXPECT_EQ(row->day, "2030-10-02");
        EXPECT_EQ(row->weight, 2);
    }
}

TEST_F(GradebookBlocksTest, ActivityFailuresWriteNothing) {
    const qint64 a = block(g, t);
    // An activity name fails at 81 characters, where a block name already fails at 61.
    EXPECT_THROW(activity(a, QString(81, 'x')), InvalidDataFailure);
    EXPECT_THROW(activity(9999), SqliteFailure);
    // A rubric activity really stores its rubric id, so one that does not exist breaks the foreign
    // key.
    EXPECT_THROW(Repo::addActivity(s, a, "R", "2030-10-01", 10, 1, ActivityType::rubric, 9999, ""),
                 SqliteFailure);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM activities"), 0);
    EXPECT_FALSE(Repo::getActivity(s, 9999));
}

TEST_F(GradebookBlocksTest, UpdateActivityWritesOnlyWhatIsGivenAndNeverTypeOrRubric) {
    const qint64 rubric = addRubric();
    const qint64 id =
        Repo::addActivity(s, block(g, t), "Rúbrica", "2030-10-01", 10, 1, ActivityType::rubric, rubric, "");
    const qint64 before = totalChanges();
    EXPECT_EQ(Repo::updateActivity(s, id, {}), 0);
    EXPECT_EQ(totalChanges(), before);
    // Name and description are trimmed here as on creation. The maximum is stored as given,
    // although creating a rubric activity would have set 10.
    EXPECT_EQ(Repo::updateActivity(
                  s, id,
                  {.name = " Nova ", .day = "2030-11-11", .maxScore = 4, .weight = 3, .description = "  d "}),
              1);
    const auto row = Repo::getActivity(s, id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, "Nova");
    EXPECT_EQ(row->day, "2030-11-11");
    EXPECT_EQ(row->maxScore, 4);
    EXPECT_EQ(row->weight, 3);
    EXPECT_EQ(row->description, "d");
    // Type and rubric come out as they were created, after an update of every other field checked
    // here.
    EXPECT_EQ(row->type, ActivityType::rubric);
    EXPECT_EQ(row->rubricId, rubric);
    EXPECT_EQ(Repo::updateActivity(s, 9999, {.name = "x"}), 0);
    EXPECT_EQ(Repo::deleteActivity(s, 9999), 0);
}

TEST_F(GradebookBlocksTest, DeletingAnActivityTakesEverythingHangingFromIt) {
    const qint64 student = addStudent(g);
    const qint64 rubric = addRubric();
    const qint64 rubricCriterion = addRubricCriterion(rubric);
    const qint64 id =
        Repo::addActivity(s, block(g, t), "R", "2030-10-01", 10, 1, ActivityType::rubric, rubric, "");
    // The calls from here on address each of the five tables checked below. The personal
    // competency is there because adaptations belong to one student.
    const qint64 shared = Repo::addCompetency(s, "CE1", "", g);
    const qint64 personal = Repo::addCompetency(s, "CP1", "", g, student);
    const qint64 criterion = Repo::addCriterion(s, "1.1", shared, "");
    Repo::setGrade(s, id, student, 5);
    Repo::setActivityCompetencies(s, id, {shared});
    Repo::setActivityCriteria(s, id, {criterion});
    Repo::setRubricCriterionLinks(s, id, {{rubricCriterion, criterion}});
    Repo::setAdaptedCompetencies(s, id, {personal}, student);

    EXPECT_EQ(Repo::deleteActivity(s, id), 1);
    for (const char* table : {"grades", "activity_competencies", "activity_evaluation_criteria",
                              "rubric_criterion_links", "activity_student_competencies"})
        EXPECT_EQ(integer(s, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 0) << table;
    // Only the links go with the activity; the competencies themselves stay.
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM competencies"), 2);
}

// ---- watches ------------------------------------------------------------------------------------

TEST(GradebookWatchTest, BlocksAndActivityFollowCommittedWrites) {
    test::TempDir dir;
    AppDatabase database(dir.file("g.sqlite"), schemaOpener());
    GradebookRepository repo(database);
    struct Ids {
        qint64 group, term, block, activity, student;
    };
    // All rows are committed in one transaction before either watch starts, so the first values
    // already show the full state.
    const Ids ids = test::await(database.transaction([](Db& d) {
        const qint64 group = test::seed::group(d, "A");
        const qint64 term = test::seed::term(d, "T", "2030-09-01", "2030-12-23");
        const qint64 student = test::seed::student(d, group, "Pau");
        const qint64 block = Repo::addCategory(d, group, term, "Exàmens", 100, CategoryKind::standard);
        const qint64 activity = Repo::addActivity(d, block, "Prova", "2030-10-01", 10, 1,
                                                  ActivityType::numeric, std::nullopt, "");
        Repo::setGrade(d, activity, student, 8);
        return Ids{group, term, block, activity, student};
    }));

    // Every value received is appended, so the sizes tell how many times each watch has reported.
    // Both lists are declared before the subscriptions whose callbacks refer to them.
    QList<QList<GradeCategory>> blocks;
    QList<std::optional<Activity>> activities;
    auto subBlocks =
        repo.watchCategories(ids.group, ids.term).listen([&](const auto& v) { blocks.append(v); });
    auto subActivity = repo.watchActivity(ids.activity).listen([&](const auto& v) { activities.append(v); });
    // Each watch reports the current state once without waiting for a change.
    ASSERT_TRUE(test::pumpUntil([&] { return blocks.size() == 1 && activities.size() == 1; }));
    EXPECT_EQ(blocks.first().size(), 1);
    ASSERT_TRUE(activities.first());
    EXPECT_EQ(activities.first()->name, "Prova");

    // Deleting the block removes its activity and the activity's grades.
    test::await(database.transaction([&](Db& d) { return Repo::deleteCategory(d, ids.block); }));
    // Only the block is deleted by name, yet the activity's watch must report as well, because the
    // activity goes with it. The sizes are compared exactly: one commit, one more value from each.
    ASSERT_TRUE(test::pumpUntil([&] { return blocks.size() == 2 && activities.size() == 2; }));
    EXPECT_TRUE(blocks.last().isEmpty());
    // A watched activity that no longer exists is reported as an empty value, not as silence.
    EXPECT_FALSE(activities.last());
    EXPECT_EQ(test::await(database.run([](Db& d) { return integer(d, "SELECT COUNT(*) FROM grades"); })), 0);
}
