/*
 * Exercises the rubric repository on a real schema database: creating a rubric with its parts in
 * one go, patching and deleting them, storing the level each student got per criterion, and
 * watching for changes. Most tests make static calls on one connection and read the result back
 * through getDetail, which sorts levels by score and criteria by their order. Patch calls return
 * how many rows they wrote, so 0 stands for both an empty patch and an unknown id. The last test
 * goes through an AppDatabase instead, since the watchers follow its transactions.
 */
#include "data/repositories/rubrics_repository.h"

#include "base/app_error.h"
#include "data/repositories/rubric_test_support.h"
#include "data/schema_test_support.h"
#include "support/seed.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

using schema_test::integer;
using schema_test::SchemaFile;

using Repo = RubricsRepository;
namespace seed = test::seed;

struct RubricsRepositoryTest : test::RubricBlockFixture {
    qint64 a = seed::student(s, g, QStringLiteral("Anna"));
    qint64 b = seed::student(s, g, QStringLiteral("Biel"));
    // In the detail, levels[0] is "Baix" with score 0 and levels[1] is "Alt" with 10. In a
    // criterion's braces the description comes before the name.
    qint64 rubric(const QString& name = QStringLiteral("R")) {
        return Repo::createRubric(s, name, "", {{"Baix", 0}, {"Alt", 10}}, {{"", "C1", 1}, {"", "C2", 2}});
    }
    // The default condition 1 is true for each row, so the whole table is counted. Passing both
    // strings to one arg() call fills the markers in a single pass, so a percent sign in the
    // condition is left alone.
    qint64 count(const QString& table, const QString& where = QStringLiteral("1")) {
        return integer(s, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where));
    }
};

QStringList levelNames(const RubricDetail& d) {
    QStringList out;
    for (const auto& l : d.levels)
        out << l.name;
    return out;
}

} // namespace

TEST_F(RubricsRepositoryTest, CreateStoresTrimmedPartsInListOrder) {
    const qint64 id = Repo::createRubric(s, "  Expressió oral ", "  Presentacions  ",
                                         {{" Excel·lent ", 10}, {"Inicial", 0}, {"Bé", 5}},
                                         {{" Veu ", " Volum ", 2}, {"", "Ordre", 1}});
    const auto d = Repo::getDetail(s, id);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->rubric.name, "Expressió oral");
    EXPECT_EQ(d->rubric.description, "Presentacions");
    EXPECT_TRUE(d->rubric.uid.has_value());
    // Read by score, though stored in list order.
    EXPECT_EQ(levelNames(*d), QStringList({"Inicial", "Bé", "Excel·lent"}));
    // The order is the place in the list given: Excel·lent 0, Inicial 1, Bé 2. Sorted by score,
    // Inicial comes first with order 1 and Excel·lent last with order 0.
    EXPECT_EQ(d->levels[0].sortOrder, 1);
    EXPECT_EQ(d->levels[2].sortOrder, 0);
    ASSERT_EQ(d->criteria.size(), 2);
    // The first text in the braces is the description and the second the name; swapping them would
    // still compile.
    EXPECT_EQ(d->criteria[0].name, "Volum");
    EXPECT_EQ(d->criteria[0].description, "Veu");
    EXPECT_EQ(d->criteria[1].sortOrder, 1);

    EXPECT_EQ(d->criterionWeights(),
              QList<CriterionWeight>({{int(d->criteria[0].id), 2.0}, {int(d->criteria[1].id), 1.0}}));
    const auto scores = d->levelScores();
    ASSERT_EQ(scores.size(), 3);
    EXPECT_EQ(scores[0], std::make_pair(d->levels[0].id, 0.0));
    EXPECT_EQ(scores[2], std::make_pair(d->levels[2].id, 10.0));
}

TEST_F(RubricsRepositoryTest, CreateIsAllOrNothing) {
    // Rubric and level are valid here and only the criterion's name, at 81 characters, is refused.
    // Both tables must still be empty afterwards, so one bad part keeps out the others.
    EXPECT_THROW(Repo::createRubric(s, "R", "", {{"Baix", 0}}, {{"", QString(81, 'x'), 1}}),
                 InvalidDataFailure);
    EXPECT_EQ(count("rubrics"), 0);
    EXPECT_EQ(count("rubric_levels"), 0);
    EXPECT_THROW(Repo::createRubric(s, QString(81, 'x'), "", {}, {}), InvalidDataFailure);
    EXPECT_EQ(count("rubrics"), 0);
}

TEST_F(RubricsRepositoryTest, EmptyRubricHasNoWeightsOrScores) {
    const auto d = Repo::getDetail(s, Repo::createRubric(s, "Buida", "", {}, {}));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->levelScores().isEmpty());
    EXPECT_TRUE(d->criterionWeights().isEmpty());
    EXPECT_FALSE(Repo::getDetail(s, d->rubric.id + 100));
}

TEST_F(RubricsRepositoryTest, LevelsGoByScoreThenSortOrderThenId) {
    // Stored orders are Deu 0, Zero 1, Cinc 2, which differ from the order of the scores.
    const qint64 r = Repo::createRubric(s, "R", "", {{"Deu", 10}, {"Zero", 0}, {"Cinc", 5}}, {});
    EXPECT_EQ(levelNames(*Repo::getDetail(s, r)), QStringList({"Zero", "Cinc", "Deu"}));
    // A second 5 at sort order 3; then one at 1 after moving, which comes first among the fives.
    const qint64 later = Repo::addLevel(s, r, " Cinc bis ", 5);
    // The new 5 takes order 3, after the three levels present, so it follows Cinc (order 2) but
    // precedes Deu on score.
    EXPECT_EQ(Repo::getDetail(s, r)->levels[2].id, later);
    EXPECT_EQ(Repo::getDetail(s, r)->levels[2].sortOrder, 3);
    // Both fives now have score 5 and order 2, so the id decides and the older Cinc stays first.
    s.exec(QStringLiteral("UPDATE rubric_levels SET sort_order = 2 WHERE id = %1").arg(later));
    EXPECT_EQ(levelNames(*Repo::getDetail(s, r)), QStringList({"Zero", "Cinc", "Cinc bis", "Deu"}));
    EXPECT_EQ(Repo::updateLevel(s, later, {.score = 1}), 1);
    EXPECT_EQ(levelNames(*Repo::getDetail(s, r)), QStringList({"Zero", "Cinc bis", "Cinc", "Deu"}));
    EXPECT_EQ(Repo::updateLevel(s, later, {}), 0);
    EXPECT_EQ(Repo::updateLevel(s, later, {.name = QStringLiteral("  Un ")}), 1);
    EXPECT_EQ(Repo::getDetail(s, r)->levels[1].name, "Un");
    // A level name is refused at 41 characters; the rubric and criterion names above are tried at
    // 81.
    EXPECT_THROW(Repo::updateLevel(s, later, {.name = QString(41, 'x')}), InvalidDataFailure);
}

TEST_F(RubricsRepositoryTest, NewCriterionTakesTheCountAfterADeletion) {
    const qint64 r = Repo::createRubric(s, "R", "", {}, {{"", "A", 1}, {"", "B", 1}, {"", "C", 1}});
    const auto before = Repo::getDetail(s, r)->criteria;
    EXPECT_EQ(Repo::deleteCriterion(s, before[0].id), 1);
    // Two criteria are left after the deletion, so D gets order 2 and stands last.
    const qint64 d = Repo::addCriterion(s, r, "  desc ", " D ", 3);
    const auto after = Repo::getDetail(s, r)->criteria;
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[1].name, "C");
    EXPECT_EQ(after[2].id, d);
    EXPECT_EQ(after[2].sortOrder, 2);
    EXPECT_EQ(after[2].description, "desc");
    EXPECT_EQ(after[2].weight, 3.0);

    EXPECT_EQ(Repo::updateCriterion(s, d, {.weight = 0.5}), 1);
    // C++ requires designated fields in the order the struct declares them, so description has to
    // come before name.
    EXPECT_EQ(
        Repo::updateCriterion(s, d, {.description = QStringLiteral(" x "), .name = QStringLiteral(" E ")}),
        1);
    const auto c = Repo::getDetail(s, r)->criteria[2];
    EXPECT_EQ(c.weight, 0.5);
    EXPECT_EQ(c.name, "E");
    EXPECT_EQ(c.description, "x");
    EXPECT_EQ(Repo::updateCriterion(s, d, {}), 0);

    // The texts are valid and only the rubric is unknown, which surfaces as SqliteFailure rather
    // than the InvalidDataFailure given for bad text.
    EXPECT_THROW(Repo::addCriterion(s, r + 100, "", "X", 1), SqliteFailure);
    EXPECT_THROW(Repo::addLevel(s, r + 100, "X", 1), SqliteFailure);
}

TEST_F(RubricsRepositoryTest, RubricInUseIsNotDeleted) {
    const qint64 used = rubric();
    const qint64 act = activity(used);
    activity(std::nullopt);
    EXPECT_EQ(Repo::countUses(s, used), 1);
    // Refusal is a false, not an exception, and the parts are kept: a deletion that removed levels
    // before looking at the uses would fail the checks below.
    EXPECT_FALSE(Repo::deleteRubric(s, used));
    ASSERT_TRUE(Repo::getDetail(s, used));
    EXPECT_EQ(Repo::getDetail(s, used)->levels.size(), 2);
    EXPECT_EQ(Repo::getDetail(s, used)->criteria.size(), 2);

    s.exec(QStringLiteral("UPDATE activities SET rubric_id = NULL WHERE id = %1").arg(act));
    const auto d = *Repo::getDetail(s, used);
    // A choice can be stored for an activity that no longer uses the rubric, and it does not count
    // as a use. It gives the deletion an assessment to take along.
    Repo::setAssessment(s, act, d.criteria[0].id, d.levels[0].id, a);
    EXPECT_EQ(Repo::countUses(s, used), 0);
    EXPECT_TRUE(Repo::deleteRubric(s, used));
    EXPECT_FALSE(Repo::getDetail(s, used));
    EXPECT_EQ(count("rubric_levels"), 0);
    EXPECT_EQ(count("rubric_criteria"), 0);
    EXPECT_EQ(count("rubric_assessments"), 0);
    EXPECT_TRUE(Repo::deleteRubric(s, used)); // nothing left to delete, and nothing uses it
}

TEST_F(RubricsRepositoryTest, UpdateRubricWritesOnlyWhatIsGiven) {
    const qint64 r = rubric(QStringLiteral("Nom"));
    EXPECT_EQ(Repo::updateRubric(s, r, {}), 0);
    EXPECT_EQ(Repo::updateRubric(s, r, {.description = QStringLiteral("  nova  ")}), 1);
    const auto d = *Repo::getDetail(s, r);
    EXPECT_EQ(d.rubric.name, "Nom");
    EXPECT_EQ(d.rubric.description, "nova");
    EXPECT_EQ(Repo::updateRubric(s, r + 100, {.name = QStringLiteral("x")}), 0);
}

TEST_F(RubricsRepositoryTest, NamesSortByFoldedFormThenId) {
    const qint64 first = rubric(QStringLiteral("Àlgebra"));
    rubric(QStringLiteral("bàsic"));
    const qint64 second = rubric(QStringLiteral("algebra"));
    rubric(QStringLiteral("Zeta"));
    rubric(QStringLiteral("Basic"));
    QStringList names;
    QList<qint64> ids;
    for (const auto& r : Repo::getRubrics(s)) {
        names << r.name;
        ids << r.id;
    }
    // Folding drops case and accents, so each pair ties and goes by id, that is by creation: bàsic
    // before Basic. Plain character order would put Basic first and Àlgebra last.
    EXPECT_EQ(names, QStringList({"Àlgebra", "algebra", "bàsic", "Basic", "Zeta"}));
    EXPECT_EQ(ids[0], first);
    EXPECT_EQ(ids[1], second);
}

TEST_F(RubricsRepositoryTest, AssessmentsUpsertRemoveAndClearPerActivity) {
    const qint64 r = rubric();
    const auto d = *Repo::getDetail(s, r);
    const qint64 act = activity(r);
    const qint64 otherAct = activity(r);
    const qint64 c1 = d.criteria[0].id, c2 = d.criteria[1].id;
    const qint64 low = d.levels[0].id, high = d.levels[1].id;

    Repo::setAssessment(s, act, c1, low, a);
    Repo::setAssessment(s, act, c1, high, a);
    EXPECT_EQ(count("rubric_assessments"), 1);
    Repo::setAssessment(s, act, c2, low, a);
    Repo::setAssessment(s, otherAct, c1, low, a);
    Repo::setAssessment(s, act, c1, low, b);
    EXPECT_EQ(Repo::getStudentAssessment(s, act, a), (QMap<qint64, qint64>{{c1, high}, {c2, low}}));

    // Passing no level removes the choice: of four rows, three are left.
    Repo::setAssessment(s, act, c2, std::nullopt, a);
    EXPECT_EQ(Repo::getStudentAssessment(s, act, a), (QMap<qint64, qint64>{{c1, high}}));
    EXPECT_EQ(count("rubric_assessments"), 3);

    Repo::setAssessment(s, act, c2, low, a);
    // Counts the choices removed, c1 and c2, for this activity and student only; the checks below
    // find the other rows untouched.
    EXPECT_EQ(Repo::clearStudentAssessment(s, act, a), 2);
    EXPECT_TRUE(Repo::getStudentAssessment(s, act, a).isEmpty());
    EXPECT_EQ(Repo::getStudentAssessment(s, otherAct, a).size(), 1);
    EXPECT_EQ(Repo::getStudentAssessment(s, act, b).size(), 1);

    // A deleted level takes the assessments that chose it.
    EXPECT_EQ(Repo::deleteLevel(s, low), 1);
    // The two rows left both chose low. The 1 returned above counts the level, not the assessments
    // that went with it.
    EXPECT_EQ(count("rubric_assessments"), 0);
    // A choice of a deleted level throws here, where RubricsQueries::restoreAssessment skips it.
    EXPECT_THROW(Repo::setAssessment(s, act, c1, low, a), SqliteFailure);
}

TEST(RubricsRepositoryWatchTest, DetailFollowsPartsAndEndsAsNone) {
    // Declared first so it is destroyed last, after the database whose file lives in it. In the
    // same way the lists below outlive the subscriptions that append to them by reference.
    test::TempDir dir;
    AppDatabase database{dir.file(QStringLiteral("live.sqlite")), schemaOpener()};
    Repo repo{database};
    const qint64 r = test::await(database.transaction([](Db& db) {
        return Repo::createRubric(db, "R", "", {{"Baix", 0}}, {{"", "C", 1}});
    }));
    QList<std::optional<RubricDetail>> details;
    QList<QList<Rubric>> lists;
    auto s1 = repo.watchDetail(r).listen([&](const auto& v) { details.append(v); });
    auto s2 = repo.watchRubrics().listen([&](const auto& v) { lists.append(v); });
    ASSERT_TRUE(test::pumpUntil([&] { return details.size() == 1 && lists.size() == 1; }));
    ASSERT_TRUE(details.first());
    EXPECT_EQ(details.first()->levels.size(), 1);

    test::await(database.transaction([&](Db& db) { Repo::addLevel(db, r, "Alt", 10); }));
    ASSERT_TRUE(test::pumpUntil([&] { return details.size() == 2; }));
    EXPECT_EQ(details.last()->levels.size(), 2);

    // A write to another rubric is an event too.
    test::await(database.transaction([&](Db& db) { Repo::createRubric(db, "Altra", "", {}, {}); }));
    // lists only now reaches 2, as adding a level gave the list of rubrics no emission.
    ASSERT_TRUE(test::pumpUntil([&] { return details.size() == 3 && lists.size() == 2; }));
    EXPECT_EQ(lists.last().size(), 2);

    test::await(database.transaction([&](Db& db) { Repo::deleteRubric(db, r); }));
    // The count is a lower bound, since a deletion that touches several tables may emit more than
    // once; what matters is that the last detail is none.
    ASSERT_TRUE(test::pumpUntil([&] { return details.size() >= 4 && !details.last(); }));
}
