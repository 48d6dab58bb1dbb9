/*
 * Checks how a group's competencies and criteria are stored, linked to activities, and merged with
 * a curriculum import. Most tests share a fixture whose fields seed one group, term, student and
 * activity; they call the repository's static methods on the handle `s` and check the outcome
 * through getters, raw SQL or the number of changed rows. The import tests build their input with
 * item() and items() and plant earlier rows with imported(). The watch test at the end stands
 * apart: it opens a database file of its own and compares what two listeners receive after each
 * committed change.
 */
#include "data/repositories/gradebook_test_fixture.h"

#include "base/app_error.h"
#include "data/curriculum/curriculum_rules.h"
#include "data/repositories/gradebook_repository.h"
#include "data/schema/schema.h"
#include "support/wait.h"

using namespace brevalo;
using test::column;
using test::integer;
using Repo = GradebookRepository;

namespace {

// The maths and social sciences origins built from this cycle differ in subject alone, which the
// first import case relies on.
const QString kEsoCycle = QStringLiteral("1r i 2n d'ESO");

// The origin most imports below use. The import cases expect the prefix MAT from it wherever a
// plain code cannot be used.
QString mathsEso() {
    return curriculumOrigin(QStringLiteral("Matemàtiques"), kEsoCycle);
}

// Leaving the statement out gives one that depends on n alone, so a test can plant a row that
// matches it or differs on purpose. item(2) yields CE2, "Enunciat 2" and the criteria 2.1 and 2.2.
// An explicitly empty statement gets the same default, so a blank one cannot be built here.
CurriculumCompetencyItem item(int n, const QString& statement = {}) {
    CurriculumCompetencyItem i;
    i.code = QStringLiteral("CE%1").arg(n);
    i.statement = statement.isEmpty() ? QStringLiteral("Enunciat %1").arg(n) : statement;
    i.criteria = {{QStringLiteral("%1.1").arg(n), QStringLiteral("Primer")},
                  {QStringLiteral("%1.2").arg(n), QStringLiteral("Segon")}};
    return i;
}

// Counts from 1: items(3) holds CE1 to CE3, and items(0) is empty.
QList<CurriculumCompetencyItem> items(int count) {
    QList<CurriculumCompetencyItem> out;
    for (int n = 1; n <= count; ++n)
        out << item(n);
    return out;
}

// The fields are initialised in the order they stand, and later ones use earlier ones: the student
// needs the group, the activity needs both group and term. Moving g or t below their users would
// pass ids that are not set yet.
struct GradebookCompetenciesTest : test::GradebookTest {
    qint64 g = addGroup();
    qint64 t = addTerm();
    qint64 st = addStudent(g);
    qint64 a = activity(block(g, t));

    // The NULL test keeps personal competencies out. The id breaks ties, so rows with equal
    // sort_order still come in a fixed order.
    QStringList codes(qint64 groupId) {
        return column(
            s, QStringLiteral("SELECT code FROM competencies WHERE group_id = %1 AND student_id IS NULL "
                              "ORDER BY sort_order, id")
                   .arg(groupId));
    }
    // An existing competency with an origin, as an earlier import would have left it.
    qint64 imported(const QString& code, const QString& statement, const QString& origin) {
        // Inserts directly because addCompetency takes no origin and trims its texts, while the
        // import cases need a chosen origin and a statement with spaces around it. An empty origin
        // stands for a competency typed by hand.
        CompetenciesCompanion c;
        c.groupId = g;
        c.code = code;
        c.description = statement;
        c.origin = origin;
        return insertInto(s, c);
    }
};

} // namespace

// ---- competencies and criteria ------------------------------------------------------------------

TEST_F(GradebookCompetenciesTest, SharedAndPersonalCompetenciesAreNumberedApart) {
    // Numbering starts at 0 and runs separately for the shared competencies and for each student.
    // The padded arguments here are checked further down for trimming.
    const qint64 shared1 = Repo::addCompetency(s, " CE1 ", "  Resol problemes ", g);
    const qint64 shared2 = Repo::addCompetency(s, "CE2", "", g);
    const qint64 personal = Repo::addCompetency(s, "CP1", "Llegeix", g, st);
    // The code CP1 is already taken by the first student; a second student of the same group may
    // use it too.
    const qint64 otherStudent = Repo::addCompetency(s, "CP1", "", g, addStudent(g, "Pau"));
    EXPECT_EQ(sortOrderOf("competencies", shared2), 1);
    EXPECT_EQ(sortOrderOf("competencies", personal), 0);
    EXPECT_EQ(sortOrderOf("competencies", otherStudent), 0);
    // Added after two personal rows, yet it gets 2, the next number after the shared 0 and 1.
    // Numbering over the whole group would have given 4.
    EXPECT_EQ(sortOrderOf("competencies", Repo::addCompetency(s, "CE3", "", g)), 2);

    // Five competencies exist in the group by now; the two personal ones must be missing here.
    const auto shared = Repo::getCompetencies(s, g);
    ASSERT_EQ(shared.size(), 3);
    EXPECT_EQ(shared[0].id, shared1);
    EXPECT_EQ(shared[0].code, "CE1");
    EXPECT_EQ(shared[0].description, "Resol problemes");
    EXPECT_EQ(shared[0].origin, "");
    EXPECT_FALSE(shared[0].studentId);
    const auto own = Repo::getStudentCompetencies(s, st);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].id, personal);
    EXPECT_EQ(own[0].studentId, st);
}

TEST_F(GradebookCompetenciesTest, CompetenciesWithEqualOrdersComeByCode) {
    // CE2 goes in first, so insertion order and code order disagree and the result can tell them
    // apart.
    const qint64 b = Repo::addCompetency(s, "CE2", "", g);
    const qint64 c = Repo::addCompetency(s, "CE1", "", g);
    // Adding gave the rows 0 and 1. Setting both to 0 creates the tie that the code has to settle.
    s.exec("UPDATE competencies SET sort_order = 0");
    const auto rows = Repo::getCompetencies(s, g);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, c);
    EXPECT_EQ(rows[1].id, b);
}

TEST_F(GradebookCompetenciesTest, UpdatesTrimAndWriteOnlyWhatIsGiven) {
    const qint64 c = Repo::addCompetency(s, "CE1", "Vell", g);
    const qint64 e = Repo::addCriterion(s, "1.1", c, "Vell");
    // Comparing the change count shows that an update with nothing to set writes no row, not even
    // one with the same values.
    const qint64 before = totalChanges();
    EXPECT_EQ(Repo::updateCompetency(s, c, std::nullopt, std::nullopt), 0);
    EXPECT_EQ(Repo::updateCriterion(s, e, std::nullopt, std::nullopt), 0);
    EXPECT_EQ(totalChanges(), before);
    // A missing optional leaves its column alone: the competency gets a new description and keeps
    // CE1, while the criterion below gets a new code and keeps "Vell".
    EXPECT_EQ(Repo::updateCompetency(s, c, std::nullopt, QString("  Nou ")), 1);
    EXPECT_EQ(Repo::updateCriterion(s, e, QString(" 1.2 "), std::nullopt), 1);
    EXPECT_EQ(Repo::getCompetencies(s, g)[0].code, "CE1");
    EXPECT_EQ(Repo::getCompetencies(s, g)[0].description, "Nou");
    EXPECT_EQ(Repo::getCriteria(s, g)[0].code, "1.2");
    EXPECT_EQ(Repo::getCriteria(s, g)[0].description, "Vell");
    // The failures differ in type. A code of 21 characters is refused as invalid data, whereas a
    // group id without a row comes back as a database error.
    EXPECT_THROW(Repo::updateCompetency(s, c, QString(21, 'x'), std::nullopt), InvalidDataFailure);
    EXPECT_THROW(Repo::addCriterion(s, QString(21, 'x'), c, ""), InvalidDataFailure);
    EXPECT_THROW(Repo::addCompetency(s, "CE9", "", 9999), SqliteFailure);
}

TEST_F(GradebookCompetenciesTest, CriteriaOfTheGroupComeInCompetencyOrderThenTheirOwn) {
    const qint64 second = Repo::addCompetency(s, "CE2", "", g);
    const qint64 first = Repo::addCompetency(s, "CE1", "", g);
    // CE2 was added first and holds the lower number. Moving it to 5 puts it behind CE1, which
    // holds 1, so the expected order goes against the ids.
    s.exec(QStringLiteral("UPDATE competencies SET sort_order = 5 WHERE id = %1").arg(second));
    const qint64 b1 = Repo::addCriterion(s, "2.1", second, "");
    const qint64 a1 = Repo::addCriterion(s, "1.1", first, "");
    const qint64 a2 = Repo::addCriterion(s, " 1.2 ", first, " text ");
    // Criteria are numbered within their competency: this is the third criterion of the group but
    // the second of CE1, hence 1.
    EXPECT_EQ(sortOrderOf("evaluation_criteria", a2), 1);
    // Criteria of personal competencies and of other groups stay out.
    Repo::addCriterion(s, "P.1", Repo::addCompetency(s, "CP1", "", g, st), "");
    Repo::addCriterion(s, "X.1", Repo::addCompetency(s, "CE1", "", addGroup("B")), "");

    QList<qint64> ids;
    for (const auto& e : Repo::getCriteria(s, g))
        ids << e.id;
    // b1 has the lowest id but comes last, because its competency's order 5 outranks its own 0.
    // Within CE1 the criteria's own orders 0 and 1 decide.
    EXPECT_EQ(ids, (QList<qint64>{a1, a2, b1}));
    EXPECT_EQ(Repo::getCriteria(s, g)[1].code, "1.2");
    EXPECT_EQ(Repo::getCriteria(s, g)[1].description, "text");
}

TEST_F(GradebookCompetenciesTest, DeletingACompetencyTakesItsCriteriaAndLinks) {
    const qint64 c = Repo::addCompetency(s, "CE1", "", g);
    const qint64 e = Repo::addCriterion(s, "1.1", c, "");
    const qint64 rubricCriterion = addRubricCriterion(addRubric());
    Repo::setActivityCompetencies(s, a, {c});
    Repo::setActivityCriteria(s, a, {e});
    // The map goes from a rubric criterion to the evaluation criterion it feeds, and it is kept
    // per activity.
    Repo::setRubricCriterionLinks(s, a, {{rubricCriterion, e}});

    // One deletion has to clear two kinds of link, from the activity and from the rubric
    // criterion. Both were set above, so the empty results mean something.
    EXPECT_EQ(Repo::deleteCriterion(s, e), 1);
    EXPECT_TRUE(Repo::getActivityCriterionIds(s, a).isEmpty());
    EXPECT_TRUE(Repo::getRubricCriterionLinks(s, a).isEmpty());
    // The first criterion is gone, so a new one is needed to show that deleting the competency
    // takes its criteria along.
    Repo::addCriterion(s, "1.1", c, "");
    EXPECT_EQ(Repo::deleteCompetency(s, c), 1);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM evaluation_criteria"), 0);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM activity_competencies"), 0);
    // Deleting an id that no longer exists reports 0 rows and does not throw.
    EXPECT_EQ(Repo::deleteCompetency(s, c), 0);
}

// ---- links --------------------------------------------------------------------------------------

TEST_F(GradebookCompetenciesTest, ActivityCompetenciesAreReplacedByDifference) {
    const qint64 c1 = Repo::addCompetency(s, "CE1", "", g);
    const qint64 c2 = Repo::addCompetency(s, "CE2", "", g);
    const qint64 c3 = Repo::addCompetency(s, "CE3", "", g);
    Repo::setActivityCompetencies(s, a, {c1, c2});
    // Created after the first set is stored, so the log holds just the writes of the calls that
    // follow.
    test::WriteLog log(s, "activity_competencies");

    const qint64 before = totalChanges();
    Repo::setActivityCompetencies(s, a, {c1, c2});
    EXPECT_EQ(totalChanges(), before) << "the stored set: nothing written";

    // Going from {c1, c2} to {c1, c3} takes one delete for c2 and one insert for c3. Clearing and
    // refilling would log four writes, two of each kind. The delete is expected first.
    Repo::setActivityCompetencies(s, a, {c1, c3});
    const QStringList writes = log.take();
    ASSERT_EQ(writes.size(), 2);
    EXPECT_TRUE(writes[0].startsWith("delete"));
    EXPECT_TRUE(writes[1].startsWith("insert"));
    EXPECT_EQ(column(s, "SELECT competency_id FROM activity_competencies ORDER BY competency_id"),
              (QStringList{QString::number(c1), QString::number(c3)}));

    Repo::setActivityCompetencies(s, a, {});
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM activity_competencies"), 0);
    // The table is empty at this point and c1 alone would be valid, so a count of 0 afterwards
    // shows that no part of the call was kept.
    EXPECT_THROW(Repo::setActivityCompetencies(s, a, {c1, 9999}), SqliteFailure);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM activity_competencies"), 0) << "a failure undoes the call";
}

TEST_F(GradebookCompetenciesTest, ActivityCriteriaAreReplacedByDifference) {
    const qint64 c = Repo::addCompetency(s, "CE1", "", g);
    const qint64 e1 = Repo::addCriterion(s, "1.1", c, ""), e2 = Repo::addCriterion(s, "1.2", c, ""),
                 e3 = Repo::addCriterion(s, "1.3", c, "");
    Repo::setActivityCriteria(s, a, {e1, e2});
    test::WriteLog log(s, "activity_evaluation_criteria");
    // e2 is in both sets and stays, so the two writes are the removal of e1 and the addition of
    // e3.
    Repo::setActivityCriteria(s, a, {e2, e3});
    EXPECT_EQ(log.take().size(), 2);
    EXPECT_EQ(Repo::getActivityCriterionIds(s, a), (QSet<qint64>{e2, e3}));
    const qint64 before = totalChanges();
    // The same ids in another order count as the stored set, so nothing may be written.
    Repo::setActivityCriteria(s, a, {e3, e2});
    EXPECT_EQ(totalChanges(), before);
}

TEST_F(GradebookCompetenciesTest, RubricCriterionLinksChangeOnlyTheKeysThatMove) {
    const qint64 c = Repo::addCompetency(s, "CE1", "", g);
    const qint64 e1 = Repo::addCriterion(s, "1.1", c, ""), e2 = Repo::addCriterion(s, "1.2", c, "");
    const qint64 rubric = addRubric();
    const qint64 r1 = addRubricCriterion(rubric), r2 = addRubricCriterion(rubric),
                 r3 = addRubricCriterion(rubric);
    // Two rubric criteria may point to the same evaluation criterion; the rubric criterion is the
    // key, so it has one target at a time.
    Repo::setRubricCriterionLinks(s, a, {{r1, e1}, {r2, e1}});
    test::WriteLog log(s, "rubric_criterion_links");

    const qint64 before = totalChanges();
    Repo::setRubricCriterionLinks(s, a, {{r1, e1}, {r2, e1}});
    EXPECT_EQ(totalChanges(), before);

    // r2 changes target, r3 is new, r1 stays untouched.
    Repo::setRubricCriterionLinks(s, a, {{r1, e1}, {r2, e2}, {r3, e2}});
    const QStringList writes = log.take();
    // Moving r2 from e1 to e2 costs a delete and an insert, and r3 adds one insert, which makes
    // three. A single delete in the log means that r1 was not rewritten.
    EXPECT_EQ(writes.size(), 3);
    EXPECT_EQ(writes.filter("delete").size(), 1);
    EXPECT_EQ(Repo::getRubricCriterionLinks(s, a), (QMap<qint64, qint64>{{r1, e1}, {r2, e2}, {r3, e2}}));

    Repo::setRubricCriterionLinks(s, a, {});
    EXPECT_TRUE(Repo::getRubricCriterionLinks(s, a).isEmpty());
}

TEST_F(GradebookCompetenciesTest, AdaptedCompetenciesKeepOnlyTheStudentsOwn) {
    const qint64 other = addStudent(g, "Pau");
    const qint64 own1 = Repo::addCompetency(s, "CP1", "", g, st);
    const qint64 own2 = Repo::addCompetency(s, "CP2", "", g, st);
    const qint64 shared = Repo::addCompetency(s, "CE1", "", g);
    const qint64 theirs = Repo::addCompetency(s, "CP1", "", g, other);

    // Ids that are not the student's own are dropped silently, including 9999, which has no row.
    // This differs from setActivityCompetencies, which throws on such an id.
    Repo::setAdaptedCompetencies(s, a, {own1, shared, theirs, 9999}, st);
    EXPECT_EQ(column(s, "SELECT competency_id FROM activity_student_competencies"),
              (QStringList{QString::number(own1)}));

    // A stored id that is no longer the student's own is removed.
    s.exec(
        QStringLiteral("INSERT INTO activity_student_competencies (activity_id, student_id, competency_id) "
                       "VALUES (%1, %2, %3)")
            .arg(a)
            .arg(st)
            .arg(shared));
    // The shared id is both stored and passed again, and still it has to go: the filter comes
    // before the comparison with what is stored. own1 stays and own2 is added.
    Repo::setAdaptedCompetencies(s, a, {own1, own2, shared}, st);
    EXPECT_EQ(column(s, "SELECT competency_id FROM activity_student_competencies ORDER BY competency_id"),
              (QStringList{QString::number(own1), QString::number(own2)}));

    // A second activity separates counting activities from counting rows. The student ends up with
    // three rows, own1 and own2 on the first activity and own2 on the second, but with two adapted
    // activities.
    const qint64 second = activity(block(g, t));
    Repo::setAdaptedCompetencies(s, second, {own2}, st);
    Repo::setAdaptedCompetencies(s, second, {theirs}, other);
    EXPECT_EQ(Repo::countAdaptedActivities(s, st), 2);
    EXPECT_EQ(Repo::countAdaptedActivities(s, other), 1);
    EXPECT_EQ(Repo::countAdaptedActivities(s, 9999), 0);
    // own2 is used in both activities, which gives one adaptation for each.
    EXPECT_EQ(Repo::getCompetencyAdaptations(s, own2).size(), 2);

    // Emptying the set for one activity must leave the student's set for the other in place, so
    // the count falls from 2 to 1.
    Repo::setAdaptedCompetencies(s, a, {}, st);
    EXPECT_EQ(Repo::countAdaptedActivities(s, st), 1);
}

TEST_F(GradebookCompetenciesTest, ExistingCriterionIdsAreThoseOfTheGroupsSharedCompetencies) {
    const qint64 shared = Repo::addCriterion(s, "1.1", Repo::addCompetency(s, "CE1", "", g), "");
    const qint64 personal = Repo::addCriterion(s, "P.1", Repo::addCompetency(s, "CP1", "", g, st), "");
    const qint64 elsewhere =
        Repo::addCriterion(s, "1.1", Repo::addCompetency(s, "CE1", "", addGroup("B")), "");
    // Of the four ids, the personal one, the one from group B and the one without a row are
    // filtered out without an error. Sharing the code 1.1 does not make the criterion of group B
    // count.
    EXPECT_EQ(Repo::existingCriterionIds(s, g, {shared, personal, elsewhere, 9999}), (QSet<qint64>{shared}));
    EXPECT_TRUE(Repo::existingCriterionIds(s, g, {}).isEmpty());
}

// ---- the curriculum import ----------------------------------------------------------------------

TEST_F(GradebookCompetenciesTest, ImportIntoAnEmptyGroupThenAgainSkipsEverything) {
    // The counts hold, in this order, the number of competencies added, the codes that had to be
    // altered, and the number of items skipped.
    const auto first = Repo::addCurriculumCompetencies(s, items(3), g, mathsEso());
    EXPECT_EQ(first, (CurriculumMergeCounts{3, {}, 0}));
    EXPECT_EQ(codes(g), (QStringList{"CE1", "CE2", "CE3"}));
    EXPECT_EQ(column(s, "SELECT sort_order FROM competencies ORDER BY id"), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(column(s, "SELECT DISTINCT origin FROM competencies"), (QStringList{mathsEso()}));
    EXPECT_EQ(column(s, "SELECT code || ':' || description || ':' || sort_order FROM evaluation_criteria "
                        "WHERE competency_id = (SELECT id FROM competencies WHERE code = 'CE2')"),
              (QStringList{"2.1:Primer:0", "2.2:Segon:1"}));

    const qint64 before = totalChanges();
    // The same origin and codes are found again, so all three items are skipped and their criteria
    // are not added a second time.
    EXPECT_EQ(Repo::addCurriculumCompetencies(s, items(3), g, mathsEso()), (CurriculumMergeCounts{0, {}, 3}));
    EXPECT_EQ(totalChanges(), before);
}

// An item is skipped when the group already has its code under the same origin, with or without
// the prefix, or has a matching statement under the same code. Otherwise the code depends on the
// group. If another origin is present and this one is not, or if this one is already stored with
// prefixes, new items get the prefix. In the remaining cases the plain code is kept unless it is
// taken.
TEST_F(GradebookCompetenciesTest, ImportChoosesCodesByWhatTheGroupHolds) {
    struct Existing {
        QString code, statement, origin;
    };
    // Each case starts from a group that holds `existing`, imports `items` under `origin`, and
    // then compares the returned counts as well as the stored codes.
    struct Case {
        const char* what;
        QList<Existing> existing;
        QString origin;
        QList<CurriculumCompetencyItem> items;
        QStringList stored; // the codes of the group afterwards, in order
        CurriculumMergeCounts counts;
    };
    const QString socials = curriculumOrigin("Ciències socials", kEsoCycle);
    // Same subject, different cycle: the origin is compared as a whole, so this counts as a
    // foreign one.
    const QString mathsPrimary = curriculumOrigin("Matemàtiques", "Cicle mitjà (3r i 4t)");
    // Not built from a subject and a cycle, so it yields no prefix. A taken code then gets a
    // number, starting at (2).
    const QString noSubject = QStringLiteral("Sense cicle");
    // Codes are compared without regard to case: with CE1 and "ce1 (2)" taken, CE1 moves on to
    // "CE1 (3)". Statements are compared trimmed and case-folded, so "  ENUNCIAT 1 " equals
    // "Enunciat 1". A clash with a hand-typed code alters that one item: CE1 becomes MAT CE1 while
    // CE2 stays plain. The last case shows that items are also checked against those added earlier
    // in the same import.
    const QList<Case> cases = {
        {"another subject present: all prefixed",
         {{"CE1", "Geografia", socials}},
         mathsEso(),
         items(3),
         {"CE1", "MAT CE1", "MAT CE2", "MAT CE3"},
         {3, {"MAT CE1", "MAT CE2", "MAT CE3"}, 0}},
        {"the same subject of another stage counts as another",
         {{"CE1", "Nombres", mathsPrimary}},
         mathsEso(),
         items(1),
         {"CE1", "MAT CE1"},
         {1, {"MAT CE1"}, 0}},
        {"hand-typed CE1 with another statement",
         {{"CE1", "La meva", ""}},
         mathsEso(),
         items(2),
         {"CE1", "MAT CE1", "CE2"},
         {2, {"MAT CE1"}, 0}},
        {"hand-typed CE1 without a prefix to use",
         {{"CE1", "La meva", ""}},
         noSubject,
         items(2),
         {"CE1", "CE1 (2)", "CE2"},
         {2, {"CE1 (2)"}, 0}},
        {"numbers count up past taken codes",
         {{"CE1", "a", ""}, {"ce1 (2)", "b", ""}},
         noSubject,
         items(1),
         {"CE1", "ce1 (2)", "CE1 (3)"},
         {1, {"CE1 (3)"}, 0}},
        {"hand-typed CE1 with the same statement after folding",
         {{"ce1", "  ENUNCIAT 1 ", ""}},
         mathsEso(),
         items(2),
         {"ce1", "CE2"},
         {1, {}, 1}},
        {"this subject already prefixed keeps prefixing",
         {{"MAT CE1", "Enunciat 1", mathsEso()}},
         mathsEso(),
         items(2),
         {"MAT CE1", "MAT CE2"},
         {1, {"MAT CE2"}, 1}},
        {"a prefixed code of this subject matches the plain item",
         {{"MAT CE3", "Un altre", mathsEso()}},
         mathsEso(),
         {item(3, "Diferent")},
         {"MAT CE3"},
         {0, {}, 1}},
        {"this subject unprefixed next to another: plain codes",
         {{"CE1", "Enunciat 1", mathsEso()}, {"CE5", "Geo", socials}},
         mathsEso(),
         items(2),
         {"CE1", "CE5", "CE2"},
         {1, {}, 1}},
        {"two items with one statement: the second is skipped",
         {},
         mathsEso(),
         {item(1, "Igual"), item(2, "igual ")},
         {"CE1"},
         {1, {}, 1}},
    };
    for (const auto& c : cases) {
        // The cases share one database, so a competency left by the previous case would change
        // which codes are free in the next.
        s.exec("DELETE FROM competencies");
        for (const auto& e : c.existing)
            imported(e.code, e.statement, e.origin);
        EXPECT_EQ(Repo::addCurriculumCompetencies(s, c.items, g, c.origin), c.counts) << c.what;
        EXPECT_EQ(codes(g), c.stored) << c.what;
    }
}

TEST_F(GradebookCompetenciesTest, ImportedCompetenciesFollowTheSharedOnesAndStoreTextsAsGiven) {
    Repo::addCompetency(s, "CP1", "", g, st);
    // Only the personal competency exists yet. At 9 it lies above the shared one, so an import
    // that numbered after it would start at 10.
    s.exec(QStringLiteral("UPDATE competencies SET sort_order = 9"));
    imported("X", "Propi", "");
    s.exec(QStringLiteral("UPDATE competencies SET sort_order = 4 WHERE student_id IS NULL"));
    // Unlike addCompetency, the import must keep these outer spaces.
    auto spaced = item(1, " Amb espais ");
    Repo::addCurriculumCompetencies(s, {spaced, item(2)}, g, mathsEso());
    // The shared row sits at 4, so the two imported ones continue with 5 and 6.
    EXPECT_EQ(column(s, "SELECT sort_order FROM competencies WHERE student_id IS NULL ORDER BY id"),
              (QStringList{"4", "5", "6"}));
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM competencies WHERE description = ' Amb espais '"), 1);
}

TEST_F(GradebookCompetenciesTest, AFailedImportLeavesNothing) {
    auto tooLong = item(2);
    tooLong.code = QString(21, 'C');
    // The valid item comes before the one that fails, so the zero counts below cover its
    // competency and its criteria too.
    EXPECT_THROW(Repo::addCurriculumCompetencies(s, {item(1), tooLong}, g, mathsEso()), InvalidDataFailure);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM competencies"), 0);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM evaluation_criteria"), 0);
}

// ---- watches ------------------------------------------------------------------------------------

TEST(GradebookCompetencyWatchTest, CriteriaFollowBothTables) {
    // Locals are destroyed in reverse order, so the database is closed before its directory goes.
    // The directory has to stay declared first.
    test::TempDir dir;
    AppDatabase database(dir.file("k.sqlite"), schemaOpener());
    GradebookRepository repo(database);
    // Seeding is finished before anyone listens, so the first value sent already contains the
    // criterion.
    const auto [group, competency] = test::await(database.transaction([](Db& d) {
        const qint64 group = test::seed::group(d, "A");
        const qint64 competency = Repo::addCompetency(d, "CE1", "", group);
        Repo::addCriterion(d, "1.1", competency, "");
        return std::pair<qint64, qint64>(group, competency);
    }));
    // The listeners append to these lists by reference, so the lists are declared before the
    // subscriptions and outlive them.
    QList<QList<EvaluationCriterion>> criteria;
    QList<QList<Competency>> competencies;
    auto subCriteria = repo.watchCriteria(group).listen([&](const auto& v) { criteria.append(v); });
    auto subCompetencies =
        repo.watchCompetencies(group).listen([&](const auto& v) { competencies.append(v); });
    // Both first values must have arrived before the data changes; otherwise the counts below
    // could not be tied to a particular change.
    ASSERT_TRUE(test::pumpUntil([&] { return criteria.size() == 1 && competencies.size() == 1; }));
    EXPECT_EQ(criteria.first().size(), 1);

    // A change of the competencies alone leaves equal criteria unsent; a deletion empties them.
    test::await(database.run([&](Db& d) {
        d.exec(QStringLiteral("UPDATE competencies SET code = 'CE0' WHERE id = %1").arg(competency));
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return competencies.size() == 2; }));
    EXPECT_EQ(competencies.last().first().code, "CE0");
    test::await(database.run([&](Db& d) { Repo::deleteCompetency(d, competency); }));
    // The second list of criteria must be the empty one. Had the code change sent the unchanged
    // criteria again, that list would be the second and the check for emptiness would fail.
    ASSERT_TRUE(test::pumpUntil([&] { return criteria.size() == 2; }));
    EXPECT_TRUE(criteria.last().isEmpty());
}
