/*
 * Answers questions about a group's term from results already held in memory, without reading the
 * database. Student scores feed the averages, and an average with nothing to count is none, not 0.
 */
#include "data/repositories/term_results.h"

namespace brevalo {

std::optional<double> StudentTermData::score(qint64 activityId) const {
    // None has two sources: an activity that is not in the map, and one that is there without a
    // score.
    const auto* s = scores.find(activityId);
    return s ? *s : std::nullopt;
}

// The two sums are tested apart because a net would hide them: +2 and -2 cancel out, yet they are
// evidence.
bool StudentTermData::hasEvidence() const {
    if (positivePoints > 0 || negativePoints > 0)
        return true;
    for (qint64 id : scores.keys())
        if (scores.at(id))
            return true;
    return false;
}

std::optional<double> StudentTermData::finalScore() const {
    return hasEvidence() ? result.finalScore : std::nullopt;
}

// With 60 of 100 weight evaluated the score is partial; without a final score it is not.
bool StudentTermData::isPartial() const {
    return finalScore().has_value() && result.evaluatedWeight < result.totalWeight;
}

bool GroupTermResults::operator==(const GroupTermResults& o) const {
    return group == o.group && term == o.term && students == o.students && categories == o.categories &&
           activities == o.activities && byStudent == o.byStudent && competencies == o.competencies &&
           criteria == o.criteria && settings == o.settings && stage == o.stage && grades == o.grades;
}

std::optional<Grade> GroupTermResults::grade(qint64 activityId, qint64 studentId) const {
    auto it = grades.constFind({activityId, studentId});
    if (it == grades.cend())
        return std::nullopt;
    return *it;
}

// Unscored students are left out, not counted as 0: scores of 6, 8 and none average 7.
std::optional<double> GroupTermResults::activityAverage(qint64 activityId) const {
    double sum = 0;
    int n = 0;
    for (qint64 id : byStudent.keys()) {
        const StudentTermData& d = byStudent.at(id);
        if (d.personalMarks.contains(activityId))
            continue;
        if (const auto s = d.score(activityId)) {
            sum += *s;
            ++n;
        }
    }
    return n ? std::optional<double>(sum / n) : std::nullopt;
}

std::optional<double> GroupTermResults::groupAverage() const {
    double sum = 0;
    int n = 0;
    for (qint64 id : byStudent.keys()) {
        if (const auto s = byStudent.at(id).finalScore()) {
            sum += *s;
            ++n;
        }
    }
    return n ? std::optional<double>(sum / n) : std::nullopt;
}

QList<CategoryInput> GroupTermResults::categoryInputs() const {
    QList<CategoryInput> out;
    out.reserve(categories.size());
    for (const GradeCategory& c : categories)
        out.append({int(c.id), c.weight, c.kind, c.pointsBase, c.pointValue});
    return out;
}

double GroupTermResults::totalWeight() const {
    return totalCategoryWeight(categoryInputs());
}

// This stage is numeric whatever the setting says; a group without a stage follows the setting.
GradeScale GroupTermResults::scale() const {
    return stage == CurriculumStage::batxillerat ? GradeScale::numeric : settings.gradeScale;
}

} // namespace brevalo
