/*
 * Turns the loaded rows of one group and term into its results, either from scratch or by
 * reworking earlier results after some grades changed. Both routes first settle the lists and
 * grades the whole group shares, then build one Marking over them and let its fill compute student
 * by student. Marking refers to the results still being built, so the lists it reads must be
 * complete before it is made, while per-student entries are added afterwards. A full run also
 * sorts students and criteria, splits group from personal competencies and sums points and
 * attendance; an update carries these over.
 */
#include "data/repositories/term_results_input.h"
#include "data/repositories/term_results_update.h"

#include "base/text.h"
#include "data/curriculum/curriculum_rules.h"

#include <algorithm>

namespace brevalo {

namespace {

// Rubric and link data keyed the way the per-student computation looks them up.
struct Links {
    QHash<int, QSet<int>> activityCompetencies;
    QHash<int, QSet<int>> activityCriteria;
    // Activity -> rubric criterion -> evaluation criterion. The inner map holds one evaluation
    // criterion for each rubric criterion of an activity.
    QHash<int, QMap<int, int>> rubricLinks;
    QHash<int, QMap<int, double>> rubricWeights;
    QList<std::pair<int, int>> criterionCompetency;
};

// What the marks of every student are computed against: the activities, blocks, rubrics and
// links of the term, read from the input and from the results' lists (the grades included).
struct Marking {
    const TermResultsInput& input;
    const GroupTermResults& r;
    bool missingAsZero = false;
    // Lets fill tell a student's blank in an activity that has marks from a blank in one that has
    // none yet.
    QSet<qint64> activitiesWithMarks;
    QHash<ActivityStudentKey, QHash<qint64, qint64>> assessments; // -> rubric criterion -> level
    Links links;
    QList<CategoryInput> blockInputs;
    QList<ActivityInput> activityInputs;
    QList<int> groupCompetencies;

    // Both references are kept, not copied, so the input and the results must outlive this object.
    // What does not depend on the student is built here once; fill then copies it into each
    // student's inputs. Ids are narrowed to int because the curriculum types are keyed by int.
    Marking(const TermResultsInput& in, const GroupTermResults& results, QSet<qint64> withMarks)
        : input(in), r(results), missingAsZero(results.settings.missingAsZero),
          activitiesWithMarks(std::move(withMarks)) {
        for (const AssessmentInput& a : in.assessments)
            assessments[{a.activityId, a.studentId}].insert(a.criterionId, a.levelId);
        for (const auto& [activity, competency] : in.activityCompetencies)
            links.activityCompetencies[int(activity)].insert(int(competency));
        for (const auto& [activity, criterion] : in.activityCriteria)
            links.activityCriteria[int(activity)].insert(int(criterion));
        for (const RubricLinkInput& l : in.rubricLinks)
            links.rubricLinks[int(l.activityId)].insert(int(l.rubricCriterionId), int(l.criterionId));
        for (const auto& c : r.criteria)
            links.criterionCompetency.append({int(c.id), int(c.competencyId)});
        // A rubric activity whose rubric is unset or was not read gets no weights entry, and fill
        // gives it an empty weight list.
        for (const auto& a : r.activities)
            if (a.type == ActivityType::rubric && a.rubricId)
                if (const auto it = in.rubrics.constFind(*a.rubricId); it != in.rubrics.cend())
                    links.rubricWeights.insert(int(a.id), it->criterionWeights);
        blockInputs = r.categoryInputs();
        activityInputs.reserve(r.activities.size());
        for (const auto& a : r.activities)
            activityInputs.append({int(a.id), int(a.categoryId), a.weight});
        for (const Competency& c : r.competencies)
            groupCompetencies.append(int(c.id));
    }

    // Fills what a student's marks give: scores, rubric results, the term result and the
    // competency and criterion averages. The rest of `d` (points, attendance, personal
    // competencies and their marks) is read, not written.
    void fill(StudentTermData& d) const {
        // Built anew for each student, since scores, zero activities and personal links differ.
        // Changes made to it below never reach the shared link tables.
        CurriculumInputs in;
        in.activities = activityInputs;
        in.scores.reserve(r.activities.size());
        for (const Activity& a : r.activities) {
            const auto gradeIt = r.grades.constFind({a.id, d.student.id});
            const Grade* grade = gradeIt == r.grades.cend() ? nullptr : &*gradeIt;
            std::optional<double> mark;
            double maxScore = a.maxScore;
            std::optional<double> rubricResultScore;
            if (a.type == ActivityType::rubric) {
                // Absent rubric ids and ids without a rubric both end at cend(), so one null check
                // covers the two cases.
                const auto rubricIt =
                    a.rubricId ? input.rubrics.constFind(*a.rubricId) : input.rubrics.cend();
                const RubricInput* rubric = rubricIt == input.rubrics.cend() ? nullptr : &*rubricIt;
                // Stays empty when the rubric is missing or the student has no assessment.
                // rubricScore is still called then, so every rubric activity gets an entry in
                // rubricResults.
                LevelScores levels;
                const auto asIt = assessments.constFind({a.id, d.student.id});
                if (rubric && asIt != assessments.cend()) {
                    // Assessments store level ids, while the rubric holds the scores. A level the
                    // rubric does not have is skipped, which leaves its criterion without a score.
                    for (auto it = asIt->cbegin(); it != asIt->cend(); ++it)
                        if (const auto level = rubric->levelScores.constFind(it.value());
                            level != rubric->levelScores.cend())
                            levels.insert(int(it.key()), *level);
                    in.levelScores.insert(int(a.id), levels);
                }
                const RubricResult rr =
                    rubricScore(rubric ? rubric->weights : QList<CriterionWeight>{}, levels);
                d.rubricResults.insert(a.id, rr);
                mark = rr.score;
                rubricResultScore = rr.score;
                // A rubric's mark is normalized against 10 and not against the activity's own
                // maxScore. A score typed in the grade row is not used for these activities,
                // though its status still is.
                maxScore = 10;
            } else if (grade) {
                mark = grade->score;
            }
            const std::optional<GradeStatus> status = grade ? std::optional(grade->status) : std::nullopt;
            // An empty mark is passed on as it is: normalizedScore decides from the status, the
            // setting and whether the activity has marks if it becomes a number or stays empty.
            const auto score =
                normalizedScore(mark, status, maxScore, missingAsZero, activitiesWithMarks.contains(a.id));
            d.scores.insert(a.id, score);
            in.scores.insert(int(a.id), score);
            // An empty score does not equal 0.0, so a rubric activity without a result is listed
            // here only when its blank was turned into a zero. A rubric that truly scored 0 is not
            // listed unless its status is notSubmitted.
            if (status == GradeStatus::notSubmitted ||
                (a.type == ActivityType::rubric && !rubricResultScore && score == 0.0))
                in.zeroActivities.insert(int(a.id));
        }

        in.competencyIds = groupCompetencies;
        for (const auto& c : d.personalCompetencies)
            in.competencyIds.append(int(c.id));
        in.activityCompetencies = links.activityCompetencies;
        in.activityCriteria = links.activityCriteria;
        in.rubricLinks = links.rubricLinks;
        // For an activity with personal marks, the student's own competencies replace the group's
        // links. The criterion and rubric links go too, otherwise the activity would still count
        // towards group criteria. If an activity links to group competencies 1 and 2 and the
        // student has 9 marked there, its set becomes just 9.
        for (auto it = d.personalMarks.cbegin(); it != d.personalMarks.cend(); ++it) {
            QSet<int> set;
            for (qint64 c : it.value())
                set.insert(int(c));
            in.activityCompetencies.insert(int(it.key()), set);
            in.activityCriteria.remove(int(it.key()));
            in.rubricLinks.remove(int(it.key()));
        }
        in.criterionCompetency = links.criterionCompetency;
        in.rubricWeights = links.rubricWeights;
        const CurriculumAverages averages = curriculumAverages(in);

        // netPoints must already be set in d, as the term result takes it along with the scores.
        d.result = computeTermResult(activityInputs, in.scores, blockInputs, d.netPoints);
        // Group competencies first, then the student's own, as competencyIds lists them.
        for (qsizetype i = 0; i < averages.competencies.size(); ++i) {
            // The position decides the target, not the id: with 3 group competencies, indexes 0 to
            // 2 go to competencyAverages and index 3 onwards to personalAverages.
            const auto& [id, average] = averages.competencies[i];
            (i < groupCompetencies.size() ? d.competencyAverages : d.personalAverages).insert(id, average);
        }
        for (const auto& [criterion, average] : averages.criteria)
            d.criterionAverages.insert(criterion, average);
    }
};

// Activities with at least one mark: a score, an NP or a rubric assessment.
QSet<qint64> activitiesWithMarks(const QHash<ActivityStudentKey, Grade>& grades,
                                 const QList<AssessmentInput>& assessments) {
    QSet<qint64> out;
    // A grade row alone is no mark: one with neither a score nor the notSubmitted status is passed
    // over.
    for (const Grade& gr : grades)
        if (gr.score || gr.status == GradeStatus::notSubmitted)
            out.insert(gr.activityId);
    for (const AssessmentInput& a : assessments)
        out.insert(a.activityId);
    return out;
}

// Whether an activity has a mark among `grades` or a rubric level among `assessments`.
bool hadMarks(const QHash<ActivityStudentKey, Grade>& grades, const QList<AssessmentInput>& assessments,
              qint64 activityId) {
    // This test must stay the same as the one in activitiesWithMarks, because updateTermResults
    // compares the two answers. A difference between them would look like a gained or lost mark.
    for (const Grade& gr : grades)
        if (gr.activityId == activityId && (gr.score || gr.status == GradeStatus::notSubmitted))
            return true;
    return std::any_of(assessments.cbegin(), assessments.cend(),
                       [activityId](const AssessmentInput& a) { return a.activityId == activityId; });
}

} // namespace

GroupTermResults computeTermResults(const TermResultsInput& input) {
    GroupTermResults r;
    r.group = input.group;
    r.term = input.term;
    r.settings = input.settings;

    r.students = input.students;
    std::sort(r.students.begin(), r.students.end(),
              [](const Student& a, const Student& b) { return compareStudents(a, b) < 0; });
    r.categories = input.blocks;
    r.activities = input.activities;

    r.grades.reserve(input.grades.size());
    for (const Grade& gr : input.grades)
        r.grades.insert({gr.activityId, gr.studentId}, gr);

    // Personal competencies count just for students with a support plan. Those of other students
    // are dropped here and reach neither the group list nor a student's data.
    QSet<qint64> supportPlan;
    for (const auto& s : r.students)
        if (s.supportPlan)
            supportPlan.insert(s.id);
    QHash<qint64, QList<Competency>> personal; // student -> personal competencies
    QHash<qint64, qint64> personalOwner;       // competency -> student
    QList<qint64> groupCompetencyIds;
    // Origins come from group competencies alone, so personal ones have no say in the stage worked
    // out at the end.
    QStringList origins;
    for (const auto& c : input.competencies) {
        if (!c.studentId) {
            r.competencies.append(c);
            groupCompetencyIds.append(c.id);
            origins.append(c.origin);
        } else if (supportPlan.contains(*c.studentId)) {
            personal[*c.studentId].append(c);
            personalOwner.insert(c.id, *c.studentId);
        }
    }

    QHash<qint64, QHash<qint64, QSet<qint64>>> personalMarks; // student -> activity -> competencies
    // A link is kept if the competency belongs to that very student. The default -1 covers
    // competencies with no recorded owner, such as the group's or those dropped above.
    if (!personalOwner.isEmpty())
        for (const StudentCompetencyInput& l : input.studentCompetencies)
            if (personalOwner.value(l.competencyId, -1) == l.studentId)
                personalMarks[l.studentId][l.activityId].insert(l.competencyId);

    if (!groupCompetencyIds.isEmpty()) {
        auto criteria = input.criteria;
        QHash<qint64, int> position;
        for (int i = 0; i < groupCompetencyIds.size(); ++i)
            position.insert(groupCompetencyIds[i], i);
        // Criteria follow the order of their competencies first, then their own sortOrder, uid and
        // id. With competencies listed as 7, 4, a criterion of 7 with sortOrder 9 comes before one
        // of 4 with sortOrder 1. A missing uid compares as an empty string, and the id settles
        // what remains.
        std::stable_sort(criteria.begin(), criteria.end(),
                         [&](const EvaluationCriterion& a, const EvaluationCriterion& b) {
                             const int pa = position.value(a.competencyId),
                                       pb = position.value(b.competencyId);
                             if (pa != pb)
                                 return pa < pb;
                             if (a.sortOrder != b.sortOrder)
                                 return a.sortOrder < b.sortOrder;
                             const QString ua = a.uid.value_or(QString()), ub = b.uid.value_or(QString());
                             if (ua != ub)
                                 return ua < ub;
                             return a.id < b.id;
                         });
        r.criteria = criteria;
    }

    QHash<qint64, QList<qint64>> points;
    for (const PointInput& p : input.points)
        points[p.studentId].append(p.value);
    QHash<qint64, QList<AttendanceMark>> marks;
    // With ready summaries the single marks are not gathered, and the loop below takes each
    // student's summary from the input.
    if (!input.attendanceSummaries)
        for (const auto& [student, mark] : input.attendance)
            marks[student].append(mark);

    // From here on the lists and grades in r must not change, since marking reads them on every
    // fill. Adding to byStudent is fine, as fill does not look there.
    const Marking marking(input, r, activitiesWithMarks(r.grades, input.assessments));
    for (const Student& student : r.students) {
        StudentTermData d;
        d.student = student;
        // Values 3, -2 and 0 give netPoints 1, positivePoints 3 and negativePoints 2. Negative
        // points are kept as a positive amount, and a zero adds nothing.
        for (qint64 v : points.value(student.id)) {
            d.netPoints += int(v);
            if (v >= 1)
                d.positivePoints += int(v);
            else
                d.negativePoints += int(-v);
        }
        d.attendance = input.attendanceSummaries ? input.attendanceSummaries->value(student.id)
                                                 : summarizeAttendance(marks.value(student.id));
        d.personalCompetencies = personal.value(student.id);
        d.personalMarks = personalMarks.value(student.id);
        marking.fill(d);
        r.byStudent.insert(student.id, std::move(d));
    }

    r.stage = curriculumStageOf(origins, r.group.uid);
    return r;
}

GroupTermResults updateTermResults(const TermResultsInput& input, const GroupTermResults& previous,
                                   const GradeChanges& changes) {
    // Starts from a copy, so the sorted lists, settings and stage carry over. The per-student
    // entries are emptied and refilled below, either copied or computed again.
    GroupTermResults r = previous;
    r.byStudent = {};
    QSet<qint64> touched, touchedActivities;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        // The key is (activity, student), so second is the student whose marks changed and first
        // the activity.
        touched.insert(it.key().second);
        touchedActivities.insert(it.key().first);
        // A change without a value means the grade is gone.
        if (it.value())
            r.grades.insert(it.key(), *it.value());
        else
            r.grades.remove(it.key());
    }
    // A first mark in an activity, or its last one gone, changes how every student's blank counts.
    // Only the activities of the changed grades can have gained or lost their marks.
    QSet<qint64> withMarks = activitiesWithMarks(r.grades, input.assessments);
    bool everyone = false;
    // The old grades are checked against the new set, with the same assessments on both sides. An
    // activity that has an assessment therefore cannot flip through grade changes. If an
    // activity's single score is removed and it has no assessment, it flips and all students are
    // computed again.
    for (const qint64 activity : std::as_const(touchedActivities))
        if (withMarks.contains(activity) != hadMarks(previous.grades, input.assessments, activity))
            everyone = true;
    // The set is moved away here, so the comparison above has to come first.
    const Marking marking(input, r, std::move(withMarks));
    for (const Student& student : r.students) {
        const StudentTermData* before = previous.byStudent.find(student.id);
        if (before == nullptr)
            return computeTermResults(input); // not the results of this input: start afresh
        // With neither a changed grade nor a flipped activity, the student's earlier entry still
        // holds and is copied whole.
        if (!everyone && !touched.contains(student.id)) {
            r.byStudent.insert(student.id, *before);
            continue;
        }
        // What the marks do not give is kept; the rest is computed again.
        StudentTermData d;
        d.student = before->student;
        d.netPoints = before->netPoints;
        d.positivePoints = before->positivePoints;
        d.negativePoints = before->negativePoints;
        d.attendance = before->attendance;
        d.personalCompetencies = before->personalCompetencies;
        d.personalMarks = before->personalMarks;
        marking.fill(d);
        r.byStudent.insert(student.id, std::move(d));
    }
    return r;
}

} // namespace brevalo
