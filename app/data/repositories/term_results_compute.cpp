#include "data/repositories/term_results_input.h"

#include "base/text.h"
#include "data/curriculum/curriculum_rules.h"

#include <algorithm>

namespace brevalo {

namespace {

// Rubric and link data keyed the way the per-student computation looks them up.
struct Links {
    QHash<int, QSet<int>> activityCompetencies;
    QHash<int, QSet<int>> activityCriteria;
    QHash<int, QMap<int, int>> rubricLinks;
    QHash<int, QMap<int, double>> rubricWeights;
    QList<std::pair<int, int>> criterionCompetency;
};

} // namespace

GroupTermResults computeTermResults(const TermResultsInput& input) {
    GroupTermResults r;
    r.group = input.group;
    r.term = input.term;
    r.settings = input.settings;
    const bool missingAsZero = r.settings.missingAsZero;

    r.students = input.students;
    std::sort(r.students.begin(), r.students.end(),
              [](const Student& a, const Student& b) { return compareStudents(a, b) < 0; });
    r.categories = input.blocks;
    r.activities = input.activities;

    QSet<qint64> activitiesWithMarks;
    r.grades.reserve(input.grades.size());
    for (const Grade& gr : input.grades) {
        r.grades.insert({gr.activityId, gr.studentId}, gr);
        if (gr.score || gr.status == GradeStatus::notSubmitted)
            activitiesWithMarks.insert(gr.activityId);
    }

    QHash<ActivityStudentKey, QHash<qint64, qint64>> assessments; // -> rubric criterion -> level
    for (const AssessmentInput& a : input.assessments) {
        assessments[{a.activityId, a.studentId}].insert(a.criterionId, a.levelId);
        activitiesWithMarks.insert(a.activityId);
    }

    QSet<qint64> supportPlan;
    for (const auto& s : r.students)
        if (s.supportPlan)
            supportPlan.insert(s.id);
    QHash<qint64, QList<Competency>> personal; // student -> personal competencies
    QHash<qint64, qint64> personalOwner;       // competency -> student
    QList<qint64> groupCompetencyIds;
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

    Links links;
    for (const auto& [activity, competency] : input.activityCompetencies)
        links.activityCompetencies[int(activity)].insert(int(competency));
    for (const auto& [activity, criterion] : input.activityCriteria)
        links.activityCriteria[int(activity)].insert(int(criterion));
    for (const RubricLinkInput& l : input.rubricLinks)
        links.rubricLinks[int(l.activityId)].insert(int(l.rubricCriterionId), int(l.criterionId));
    QHash<qint64, QHash<qint64, QSet<qint64>>> personalMarks; // student -> activity -> competencies
    if (!personalOwner.isEmpty())
        for (const StudentCompetencyInput& l : input.studentCompetencies)
            if (personalOwner.value(l.competencyId, -1) == l.studentId)
                personalMarks[l.studentId][l.activityId].insert(l.competencyId);

    if (!groupCompetencyIds.isEmpty()) {
        auto criteria = input.criteria;
        QHash<qint64, int> position;
        for (int i = 0; i < groupCompetencyIds.size(); ++i)
            position.insert(groupCompetencyIds[i], i);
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
        for (const auto& c : r.criteria)
            links.criterionCompetency.append({int(c.id), int(c.competencyId)});
    }

    for (const auto& a : r.activities)
        if (a.type == ActivityType::rubric && a.rubricId)
            if (const auto it = input.rubrics.constFind(*a.rubricId); it != input.rubrics.cend())
                links.rubricWeights.insert(int(a.id), it->criterionWeights);

    QHash<qint64, QList<qint64>> points;
    for (const PointInput& p : input.points)
        points[p.studentId].append(p.value);
    QHash<qint64, QList<AttendanceMark>> marks;
    if (!input.attendanceSummaries)
        for (const auto& [student, mark] : input.attendance)
            marks[student].append(mark);

    const QList<CategoryInput> blockInputs = r.categoryInputs();
    QList<ActivityInput> activityInputs;
    activityInputs.reserve(r.activities.size());
    for (const auto& a : r.activities)
        activityInputs.append({int(a.id), int(a.categoryId), a.weight});
    QList<int> groupCompetencies;
    for (qint64 id : groupCompetencyIds)
        groupCompetencies.append(int(id));

    for (const Student& student : r.students) {
        StudentTermData d;
        d.student = student;
        CurriculumInputs in;
        in.activities = activityInputs;
        in.scores.reserve(r.activities.size());
        const auto myMarks = personalMarks.value(student.id);

        for (const Activity& a : r.activities) {
            const auto gradeIt = r.grades.constFind({a.id, student.id});
            const Grade* grade = gradeIt == r.grades.cend() ? nullptr : &*gradeIt;
            std::optional<double> mark;
            double maxScore = a.maxScore;
            std::optional<double> rubricResultScore;
            if (a.type == ActivityType::rubric) {
                const auto rubricIt =
                    a.rubricId ? input.rubrics.constFind(*a.rubricId) : input.rubrics.cend();
                const RubricInput* rubric = rubricIt == input.rubrics.cend() ? nullptr : &*rubricIt;
                LevelScores levels;
                const auto asIt = assessments.constFind({a.id, student.id});
                if (rubric && asIt != assessments.cend()) {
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
                maxScore = 10;
            } else if (grade) {
                mark = grade->score;
            }
            const std::optional<GradeStatus> status = grade ? std::optional(grade->status) : std::nullopt;
            const auto score =
                normalizedScore(mark, status, maxScore, missingAsZero, activitiesWithMarks.contains(a.id));
            d.scores.insert(a.id, score);
            in.scores.insert(int(a.id), score);
            if (status == GradeStatus::notSubmitted ||
                (a.type == ActivityType::rubric && !rubricResultScore && score == 0.0))
                in.zeroActivities.insert(int(a.id));
        }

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
        d.personalMarks = myMarks;

        in.competencyIds = groupCompetencies;
        for (const auto& c : d.personalCompetencies)
            in.competencyIds.append(int(c.id));
        in.activityCompetencies = links.activityCompetencies;
        in.activityCriteria = links.activityCriteria;
        in.rubricLinks = links.rubricLinks;
        for (auto it = myMarks.cbegin(); it != myMarks.cend(); ++it) {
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

        d.result = computeTermResult(activityInputs, in.scores, blockInputs, d.netPoints);
        // Group competencies first, then the student's own, as competencyIds lists them.
        for (qsizetype i = 0; i < averages.competencies.size(); ++i) {
            const auto& [id, average] = averages.competencies[i];
            (i < groupCompetencyIds.size() ? d.competencyAverages : d.personalAverages).insert(id, average);
        }
        for (const auto& [criterion, average] : averages.criteria)
            d.criterionAverages.insert(criterion, average);
        r.byStudent.insert(student.id, std::move(d));
    }

    r.stage = curriculumStageOf(origins, r.group.uid);
    return r;
}

} // namespace brevalo
