#pragma once

#include "data/curriculum/curriculum_catalog.h"
#include "data/repositories/settings_repository.h"
#include "data/tables/tables.h"
#include "domain/attendance_summary.h"
#include "domain/grading.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>
#include <utility>

namespace brevalo {

// A map keyed by row id that keeps its insertion order.
template <class V> class IdMap {
public:
    void insert(qint64 id, V value) {
        if (!m_values.contains(id))
            m_keys.append(id);
        m_values.insert(id, std::move(value));
    }
    const V* find(qint64 id) const {
        auto it = m_values.constFind(id);
        return it == m_values.cend() ? nullptr : &*it;
    }
    bool contains(qint64 id) const { return m_values.contains(id); }
    const QList<qint64>& keys() const { return m_keys; }
    // The id must be present.
    const V& at(qint64 id) const { return *m_values.constFind(id); }
    qsizetype size() const { return m_keys.size(); }
    bool isEmpty() const { return m_keys.isEmpty(); }
    // The values, in key order.
    QList<V> values() const {
        QList<V> out;
        out.reserve(m_keys.size());
        for (qint64 id : m_keys)
            out.append(at(id));
        return out;
    }
    bool operator==(const IdMap&) const = default;

private:
    QList<qint64> m_keys;
    QHash<qint64, V> m_values;
};

using ScoreMap = IdMap<std::optional<double>>;

// What one student has in a group's term.
struct StudentTermData {
    Student student;
    ScoreMap scores;                   // every activity, normalised 0–10 or none
    IdMap<RubricResult> rubricResults; // rubric activities only
    TermResult result;
    int netPoints = 0;
    int positivePoints = 0; // values of 1 or more
    int negativePoints = 0; // magnitudes of values of 0 or less
    AttendanceSummary attendance;
    ScoreMap competencyAverages; // group competencies
    ScoreMap criterionAverages;
    QList<Competency> personalCompetencies; // only with a support plan
    ScoreMap personalAverages;
    QHash<qint64, QSet<qint64>> personalMarks; // activity -> personal competencies marked

    std::optional<double> score(qint64 activityId) const;
    // A student without a mark and without points has no final score, whatever the blocks say.
    bool hasEvidence() const;
    std::optional<double> finalScore() const;
    bool isPartial() const;
    bool operator==(const StudentTermData&) const = default;
};

using ActivityStudentKey = std::pair<qint64, qint64>; // activity id, student id

// Everything the screens, reports and exports show of a group in a term, computed from one read.
// Immutable: a change in the data gives a new instance.
struct GroupTermResults {
    ClassGroup group;
    Term term;
    QList<Student> students;         // student order
    QList<GradeCategory> categories; // blocks of the term
    QList<Activity> activities;
    QHash<ActivityStudentKey, Grade> grades;
    QList<Competency> competencies;      // group competencies, no personal ones
    QList<EvaluationCriterion> criteria; // grouped by competency
    IdMap<StudentTermData> byStudent;    // in the order of students
    AppSettings settings;                // only the four result keys are read
    std::optional<CurriculumStage> stage;

    std::optional<Grade> grade(qint64 activityId, qint64 studentId) const;
    // Students assessed on the activity against personal competencies do not count.
    std::optional<double> activityAverage(qint64 activityId) const;
    std::optional<double> groupAverage() const;
    QList<CategoryInput> categoryInputs() const;
    double totalWeight() const;
    GradeScale scale() const;
    // Every member compared; the students' data before the grades, since a changed mark usually
    // changes a student's data and that is found sooner there.
    bool operator==(const GroupTermResults& other) const;
};

} // namespace brevalo
