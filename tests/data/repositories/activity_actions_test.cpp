/*
 * Creates and edits activities while the stored data changes behind the form. The edit tests take
 * a snapshot with readActivityInitial, mostly alter the database afterwards, then pass the
 * snapshot, the draft and the chosen links to updateActivityChecked. The outcome is either a save
 * or a refusal, and the tests then read the database again to see what was merged, dropped or left
 * alone.
 */
#include "data/repositories/activity_actions.h"

#include "data/repositories/gradebook_test_fixture.h"
#include "data/repositories/rubrics_repository.h"
#include "support/qstring_printer.h"

using namespace brevalo;
using Repo = GradebookRepository;

namespace {

// Initialisers run from top to bottom, and later ones use earlier ids: cat needs g and t, and the
// student and the competencies need g. Keep that order when adding members.
struct ActivityActionsTest : test::GradebookTest {
    qint64 g = addGroup();
    qint64 t = addTerm();
    qint64 cat = block(g, t);
    qint64 anna = addStudent(g);
    qint64 A = competency(QStringLiteral("A"));
    qint64 B = competency(QStringLiteral("B"));
    qint64 C = competency(QStringLiteral("C"));
    qint64 D = competency(QStringLiteral("D"));

    qint64 competency(const QString& code) { return Repo::addCompetency(s, code, {}, g); }
    qint64 criterion(qint64 competencyId, const QString& code) {
        return Repo::addCriterion(s, code, competencyId, QStringLiteral("Text"));
    }
    // Defaults to a numeric activity without a rubric and with a maximum of 10. Tests that need
    // another maximum or weight change the returned copy.
    ActivityDraft draft(ActivityType type = ActivityType::numeric, std::optional<qint64> rubric = {}) {
        return {cat, QStringLiteral("Examen"), QStringLiteral("2030-10-01"), {}, type, rubric, 10, 1};
    }
    // Dereferences without a check, so id must belong to an existing activity.
    ActivityInitial initial(qint64 id) { return *readActivityInitial(s, id); }
    void grade(qint64 activityId, std::optional<double> score, GradeStatus status = GradeStatus::normal) {
        Repo::setGrade(s, activityId, anna, score, status);
    }
};

} // namespace

TEST_F(ActivityActionsTest, LinksMergeWithWhatChangedMeanwhile) {
    // The three link groups are, in order, competencies, criteria and the map from rubric
    // criterion to criterion.
    const qint64 id = createActivity(s, g, draft(), {{A, B}, {}, {}});
    const ActivityInitial start = initial(id);
    EXPECT_EQ(start.links.competencyIds, (QSet<qint64>{A, B}));
    // Another screen links C; the teacher unticks B and ticks D.
    Repo::setActivityCompetencies(s, id, {A, B, C});
    // The merge applies the teacher's own changes to what is stored now. From the snapshot {A, B}
    // to the form's {A, D} the teacher removed B and added D; doing the same to the stored {A, B,
    // C} gives {A, C, D}. Saving the form's set as it stands would lose C.
    EXPECT_EQ(updateActivityChecked(s, g, start, draft(), {{A, D}, {}, {}}),
              ActivityEditOutcome(ActivitySaved{}));
    EXPECT_EQ(readActivityInitial(s, id)->links.competencyIds, (QSet<qint64>{A, C, D}));
}

TEST_F(ActivityActionsTest, DeletedOrForeignTargetsAreDroppedSilently) {
    // Two targets that exist but do not qualify: one is shared in another group, the other belongs
    // to a single student of this group.
    const qint64 other = Repo::addCompetency(s, QStringLiteral("X"), {}, addGroup(QStringLiteral("Altre")));
    const qint64 personal = Repo::addCompetency(s, QStringLiteral("P"), {}, g, anna);
    const qint64 kB = criterion(B, QStringLiteral("2.1"));
    const qint64 kC = criterion(C, QStringLiteral("3.1"));
    const qint64 rubric = addRubric();
    const qint64 rc1 = addRubricCriterion(rubric);
    const qint64 rc2 = addRubricCriterion(rubric);
    Repo::deleteCompetency(s, B); // on another device, before the save
    const qint64 id = createActivity(s, g, draft(ActivityType::rubric, rubric),
                                     {{A, B, other, personal}, {kB, kC}, {{rc1, kB}, {rc2, kC}}});
    const ActivityInitial saved = initial(id);
    // Of the four requested ids only A is left: B is deleted, other is foreign and personal
    // belongs to anna.
    EXPECT_EQ(saved.links.competencyIds, QSet<qint64>{A});
    // kB goes along with its competency B. kC stays although C was not among the chosen
    // competencies, so a criterion link does not depend on a link to its competency.
    EXPECT_EQ(saved.links.criterionIds, QSet<qint64>{kC});
    EXPECT_EQ(saved.links.rubricLinks, (QMap<qint64, qint64>{{rc2, kC}}));
    EXPECT_EQ(saved.activity.maxScore, 10.0);
}

TEST_F(ActivityActionsTest, RubricLinksTheTeacherLeftKeepTheirCurrentValue) {
    const qint64 kA = criterion(A, QStringLiteral("1.1"));
    const qint64 kC = criterion(C, QStringLiteral("3.1"));
    const qint64 kD = criterion(D, QStringLiteral("4.1"));
    const qint64 rubric = addRubric();
    const qint64 rc1 = addRubricCriterion(rubric);
    const qint64 rc2 = addRubricCriterion(rubric);
    const qint64 id =
        createActivity(s, g, draft(ActivityType::rubric, rubric), {{}, {}, {{rc1, kA}, {rc2, kA}}});
    const ActivityInitial start = initial(id);
    // Another device changes both links.
    Repo::setRubricCriterionLinks(s, id, {{rc1, kC}, {rc2, kC}});
    // The teacher leaves rc1 alone and clears rc2.
    ASSERT_EQ(updateActivityChecked(s, g, start, draft(ActivityType::rubric, rubric), {{}, {}, {{rc1, kA}}}),
              ActivityEditOutcome(ActivitySaved{}));
    // For rc1 the form still holds the snapshot's kA, which counts as no change, so the stored kC
    // wins. For rc2 the form dropped kA, which counts as a removal, so the link goes even though
    // its value had become kC.
    EXPECT_EQ(Repo::getRubricCriterionLinks(s, id), (QMap<qint64, qint64>{{rc1, kC}}));

    // Another rubric drops the old criteria's links; numeric drops them all.
    const qint64 other = addRubric();
    const qint64 rcOther = addRubricCriterion(other);
    // The snapshot is read again here, so nothing differs from the stored state except the form's
    // choices. rc1 belongs to the previous rubric and is left out although the form still sends
    // it.
    ASSERT_EQ(updateActivityChecked(s, g, initial(id), draft(ActivityType::rubric, other),
                                    {{}, {}, {{rc1, kC}, {rcOther, kD}}}),
              ActivityEditOutcome(ActivitySaved{}));
    EXPECT_EQ(Repo::getRubricCriterionLinks(s, id), (QMap<qint64, qint64>{{rcOther, kD}}));
    // The draft carries no rubric, so the link sent with it has nothing to belong to and is not
    // stored.
    ASSERT_EQ(updateActivityChecked(s, g, initial(id), draft(), {{}, {}, {{rcOther, kD}}}),
              ActivityEditOutcome(ActivitySaved{}));
    EXPECT_TRUE(Repo::getRubricCriterionLinks(s, id).isEmpty());
    const Activity now = initial(id).activity;
    EXPECT_EQ(now.type, ActivityType::numeric);
    EXPECT_EQ(now.rubricId, std::nullopt);
}

TEST_F(ActivityActionsTest, MarksLockTheTypeAndBoundTheMaximum) {
    const qint64 id = createActivity(s, g, draft(), {});
    // Taken before the mark exists, so the refusals below can only come from looking at the
    // current grades.
    const ActivityInitial start = initial(id);
    grade(id, 9); // given after the form opened
    const qint64 rubric = addRubric();
    // Read after addRubric, so that only writes made by the two refused edits could move the
    // counter.
    const qint64 changes = totalChanges();
    EXPECT_EQ(updateActivityChecked(s, g, start, draft(ActivityType::rubric, rubric), {}),
              ActivityEditOutcome(ActivityTypeLocked{}));
    auto lower = draft();
    // One below the highest mark. The refusal carries that mark, 9, and a maximum of exactly 9 is
    // accepted further down.
    lower.maxScore = 8;
    EXPECT_EQ(updateActivityChecked(s, g, start, lower, {}), ActivityEditOutcome(ActivityMaxBelowGrades{9}));
    EXPECT_EQ(totalChanges(), changes);
    lower.maxScore = 9;
    EXPECT_EQ(updateActivityChecked(s, g, start, lower, {}), ActivityEditOutcome(ActivitySaved{}));
    EXPECT_EQ(initial(id).activity.maxScore, 9.0);

    // Only special marks: any valid maximum.
    const qint64 other = createActivity(s, g, draft(), {});
    // An exempt mark has no score, so it sets no lower limit and even 0.5 is accepted.
    grade(other, std::nullopt, GradeStatus::exempt);
    lower.maxScore = 0.5;
    EXPECT_EQ(updateActivityChecked(s, g, initial(other), lower, {}), ActivityEditOutcome(ActivitySaved{}));
}

TEST_F(ActivityActionsTest, AnUnchangedEditWritesNoActivityColumn) {
    auto d = draft();
    d.weight = 1.23456789012; // more decimals than the field shows; the form passes the stored value
    const qint64 id = createActivity(s, g, d, {{A}, {}, {}});
    // Opened after createActivity, so the insert is not in the log and an empty result speaks for
    // the edit alone.
    test::WriteLog log(
        s, QStringLiteral("activities"),
        QStringLiteral("category_id, name, day, max_score, weight, type, rubric_id, description"));
    EXPECT_EQ(updateActivityChecked(s, g, initial(id), d, {{A}, {}, {}}),
              ActivityEditOutcome(ActivitySaved{}));
    EXPECT_TRUE(log.take().isEmpty());
    // Compared exactly, without a tolerance: a rounded weight would fail here.
    EXPECT_EQ(initial(id).activity.weight, 1.23456789012);
}
