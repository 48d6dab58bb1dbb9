/*
 * Shapes computed term results into what the reports print: one student's report, point rows,
 * score labels, course scores and a group summary. The student report is the widest path, drawing
 * on the evolution, label and point helpers for its parts. The functions work on the values passed
 * in and share no state, so they can be called in any order. A missing score travels as an empty
 * optional throughout, never as zero, and so stays out of the means.
 */
#include "data/reports/report_data.h"

#include "base/format.h"
#include "base/text.h"
#include "domain/days.h"
#include "domain/grading.h"

#include <QHash>

#include <algorithm>

namespace brevalo {

namespace {

// Day keys are compared as text, which follows the calendar only while they are fixed-width with
// the year first. Both end days belong to the term.
bool inTerm(const QString& day, const Term& term) {
    return term.startDay <= day && day <= term.endDay;
}

// Folds a missing entry and an entry without a score into the same empty result.
std::optional<double> scoreOf(const ScoreMap& map, qint64 id) {
    const auto* value = map.find(id);
    return value ? *value : std::nullopt;
}

} // namespace

std::optional<StudentReportData> assembleStudentReport(const QString& comment, const QString& generatedDay,
                                                       const AppLocalizations& l10n,
                                                       const std::optional<QByteArray>& photo,
                                                       const QList<PointEvent>& groupPointEvents,
                                                       const GroupTermResults& results, qint64 studentId) {
    const StudentTermData* data = results.byStudent.find(studentId);
    if (!data)
        return std::nullopt;

    // Activities carry only their block's id. One whose block is not among the categories gets an
    // empty block name.
    QHash<qint64, QString> blockNames;
    for (const GradeCategory& block : results.categories)
        blockNames.insert(block.id, block.name);

    StudentReportData r;
    r.schoolName = results.settings.schoolName.trimmed();
    r.teacherName = results.settings.teacherName.trimmed();
    r.groupName = results.group.name;
    r.groupSubject = results.group.subject;
    r.termName = results.term.name;
    r.generatedDay = generatedDay;
    r.firstName = data->student.firstName;
    r.lastName = data->student.lastName;
    r.photo = photo;
    r.scale = results.scale();
    r.finalScore = data->finalScore();
    r.isPartial = data->isPartial();

    // A block without a result keeps its line, with its weight and no score.
    for (const GradeCategory& block : results.categories) {
        const CategoryResult* result = data->result.category(int(block.id));
        r.blocks.append({block.name, block.weight, result ? result->score : std::nullopt, block.kind});
    }

    for (const Activity& activity : results.activities) {
        std::optional<RubricResult> rubric;
        if (const RubricResult* found = data->rubricResults.find(activity.id))
            rubric = *found;
        r.activities.append(
            {activity.day, blockNames.value(activity.categoryId), activity.name,
             activityScoreLabel(activity, results.grade(activity.id, studentId), l10n, rubric),
             data->score(activity.id)});
    }

    r.attendance = data->attendance;
    r.positivePoints = data->positivePoints;
    r.negativePoints = data->negativePoints;
    r.netPoints = data->netPoints;

    // The events cover the whole group, so they are narrowed to this student and term before being
    // grouped. The point totals above come ready-made from the results instead.
    QList<PointEvent> own;
    for (const PointEvent& event : groupPointEvents)
        if (event.studentId == studentId && inTerm(event.day, results.term))
            own.append(event);
    r.pointRows = summarizePointEvents(own);

    for (const Competency& competency : results.competencies) {
        ReportCompetencyRow row{
            competency.code, competency.description, scoreOf(data->competencyAverages, competency.id), {}};
        for (const EvaluationCriterion& criterion : results.criteria)
            if (criterion.competencyId == competency.id)
                row.criteria.append(
                    {criterion.code, criterion.description, scoreOf(data->criterionAverages, criterion.id)});
        r.competencies.append(row);
    }
    // Personal competencies follow the group's own, take their averages from a separate map and
    // have no criteria listed.
    for (const Competency& competency : data->personalCompetencies)
        r.competencies.append(
            {competency.code, competency.description, scoreOf(data->personalAverages, competency.id), {}});

    r.evolution = studentEvolution(results, studentId);
    r.comment = comment.trimmed();
    return r;
}

// Activities without a score are skipped, so the points are the marks obtained, in the results'
// activity order. A personal mark is given without a group average.
QList<EvolutionPoint> studentEvolution(const GroupTermResults& results, qint64 studentId) {
    QList<EvolutionPoint> out;
    const StudentTermData* data = results.byStudent.find(studentId);
    if (!data)
        return out;
    for (const Activity& activity : results.activities) {
        const auto score = data->score(activity.id);
        if (!score)
            continue;
        const bool personal = data->personalMarks.contains(activity.id);
        out.append({activity.day, activity.name, *score,
                    personal ? std::nullopt : results.activityAverage(activity.id)});
    }
    return out;
}

// Groups by trimmed label and by sign, so the same label can yield two rows. Events "Help" +1,
// "Help " +2 and "Help" -1 give one row with count 2 and total 3, and another with count 1 and
// total -1. A value of 0 counts as positive.
QList<ReportPointRow> summarizePointEvents(const QList<PointEvent>& events) {
    struct Group {
        QString label;
        bool positive;
        int count = 0;
        int total = 0;
    };
    QList<Group> groups;
    // Holds positions in the list rather than pointers, which would dangle when an append
    // reallocates it.
    QHash<QPair<QString, bool>, qsizetype> index;
    for (const PointEvent& event : events) {
        const QString label = event.label.trimmed();
        const bool positive = event.value >= 0;
        const auto key = qMakePair(label, positive);
        auto it = index.constFind(key);
        if (it == index.cend()) {
            it = index.insert(key, groups.size());
            groups.append({label, positive});
        }
        Group& g = groups[*it];
        ++g.count;
        g.total += int(event.value);
    }
    QList<std::pair<QString, ReportPointRow>> keyed;
    keyed.reserve(groups.size());
    // The folded label is worked out once per group here, not at each comparison of the sort.
    for (const Group& g : groups)
        keyed.append({foldText(g.label), ReportPointRow{g.label, g.count, g.total}});
    // Rows with a total of 0 or more come first, then the more frequent, then by folded label.
    // Rows equal in all three keep the order in which they were first met.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const bool aUp = a.second.total >= 0, bUp = b.second.total >= 0;
        if (aUp != bUp)
            return aUp;
        if (a.second.count != b.second.count)
            return a.second.count > b.second.count;
        return a.first < b.first;
    });
    QList<ReportPointRow> out;
    out.reserve(keyed.size());
    for (const auto& [folded, row] : keyed)
        out.append(row);
    return out;
}

// The status is looked at before any score, so a grade marked not submitted or exempt never shows
// a number. A rubric is written out of 10 from its computed result; other types show the raw score
// over the activity's own maximum, so 15 of 20 is not rescaled.
QString activityScoreLabel(const Activity& activity, const std::optional<Grade>& grade,
                           const AppLocalizations& /*l10n*/,
                           const std::optional<RubricResult>& rubricResult) {
    if (grade && grade->status == GradeStatus::notSubmitted)
        return QStringLiteral("NP");
    if (grade && grade->status == GradeStatus::exempt)
        return QStringLiteral("Exempt");
    if (activity.type == ActivityType::rubric) {
        if (rubricResult && rubricResult->score)
            return formatScore(rubricResult->score) + QStringLiteral("/10");
        return kMissingValue;
    }
    if (grade && grade->score)
        return formatNumber(*grade->score) + QLatin1Char('/') + formatNumber(activity.maxScore);
    return kMissingValue;
}

// Each student in a term's results gets an entry even when the final is empty.
TermFinals termFinalsOf(const QList<GroupTermResults>& results) {
    TermFinals out;
    for (const GroupTermResults& r : results) {
        ScoreMap finals;
        for (qint64 id : r.byStudent.keys())
            finals.insert(id, r.byStudent.at(id).finalScore());
        out.insert(r.term.id, finals);
    }
    return out;
}

// Without evidence the term gives no score to the course, whatever finalScore() would return.
std::optional<double> courseTermScore(const StudentTermData& data) {
    return data.hasEvidence() ? data.finalScore() : std::nullopt;
}

// The live score takes the place of the term's stored final. With finals 6 and 7 and a live 8 for
// the second term, courseScore receives 6 and 8. An empty live score is passed on too, so the
// stored 7 does not come back.
std::optional<double> courseScoreWithLive(const TermFinals& finals, std::optional<double> liveScore,
                                          qint64 termId, qint64 studentId) {
    QList<std::optional<double>> scores;
    for (qint64 id : finals.keys())
        if (id != termId)
            scores.append(scoreOf(finals.at(id), studentId));
    scores.append(liveScore);
    return courseScore(scores);
}

QList<AttendanceRecord> termIncidents(const QList<AttendanceRecord>& records, const Term& term) {
    QList<AttendanceRecord> out;
    // Keeps every status but present, whether justified or not.
    for (const AttendanceRecord& record : records)
        if (record.status != AttendanceStatus::present && inTerm(record.day, term))
            out.append(record);
    return out;
}

QList<PointEvent> termPointEvents(const QList<PointEvent>& events, const Term& term) {
    QList<PointEvent> out;
    for (const PointEvent& event : events)
        if (inTerm(event.day, term))
            out.append(event);
    return out;
}

GroupSummary summarizeGroup(const GroupTermResults& results) {
    GroupSummary s;
    const GradeScale scale = results.scale();
    // Each level of the scale starts at zero, so levels nobody reached still appear in the counts.
    for (QualitativeLevel level : levelsForScale(scale))
        s.levelCounts.append({level, 0});
    QList<double> finals;
    QList<double> rates;
    for (const Student& student : results.students) {
        const StudentTermData* data = results.byStudent.find(student.id);
        // A listed student without term data is left out altogether, not counted as ungraded.
        // Passed, failed and ungraded therefore add up to the students with data, which can be
        // fewer than the group.
        if (!data)
            continue;
        if (const auto final = data->finalScore()) {
            finals.append(*final);
            const QualitativeLevel level = qualitativeLevel(scale, *final);
            for (auto& [l, n] : s.levelCounts)
                if (l == level)
                    ++n;
            if (level == QualitativeLevel::na || level == QualitativeLevel::ins)
                ++s.failed;
            else
                ++s.passed;
        } else {
            ++s.ungraded;
        }
        // Independent of the final: an ungraded student's attendance still enters the mean.
        if (const auto rate = data->attendance.attendanceRate())
            rates.append(*rate);
    }
    // Each mean covers only the students who have that value, so the two can rest on different
    // numbers of students.
    s.mean = plainMean(finals);
    s.attendanceMean = plainMean(rates);
    return s;
}

} // namespace brevalo
