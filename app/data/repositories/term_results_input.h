#pragma once

#include "data/db.h"
#include "data/repositories/term_results.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace brevalo {

// A rubric as the results use it.
struct RubricInput {
    QList<CriterionWeight> weights;     // criteria in order
    QHash<qint64, double> levelScores;  // level id -> score
    QMap<int, double> criterionWeights; // criterion id -> weight
};

struct AssessmentInput {
    qint64 activityId = 0, studentId = 0, criterionId = 0, levelId = 0;
};

struct RubricLinkInput {
    qint64 activityId = 0, rubricCriterionId = 0, criterionId = 0;
};

struct StudentCompetencyInput {
    qint64 activityId = 0, studentId = 0, competencyId = 0;
};

struct PointInput {
    qint64 studentId = 0;
    qint64 value = 0;
};

// Everything the results of one group in one term are computed from, as read.
struct TermResultsInput {
    ClassGroup group;
    Term term;
    AppSettings settings;
    QList<Student> students;     // unsorted
    QList<GradeCategory> blocks; // in block order
    QList<Activity> activities;  // in activity order
    std::deque<Grade> grades;    // of those activities; a deque, as rows copy slowly when a list grows
    QHash<qint64, RubricInput> rubrics;
    QList<AssessmentInput> assessments;  // of those activities
    QList<Competency> competencies;      // every one of the group, in order
    QList<EvaluationCriterion> criteria; // of the group's competencies, by sort order and id
    QList<std::pair<qint64, qint64>> activityCompetencies; // activity, competency
    QList<std::pair<qint64, qint64>> activityCriteria;     // activity, evaluation criterion
    QList<RubricLinkInput> rubricLinks;
    QList<StudentCompetencyInput> studentCompetencies;
    QList<PointInput> points;                                 // in the term
    std::deque<std::pair<qint64, AttendanceMark>> attendance; // student, mark; in the term
    // By student, when the marks were read already summed (then `attendance` is empty).
    std::optional<QHash<qint64, AttendanceSummary>> attendanceSummaries;
};

// The input of one pair, read in the caller's transaction; none when the group or the term is gone.
std::optional<TermResultsInput> readTermResultsInput(Db& db, qint64 groupId, qint64 termId);

// Reads again the parts of `input` that come from `tables`, in the caller's transaction. False,
// with `input` left half read, when one of them shapes the others (the group, the term, the blocks,
// the activities, the competencies): then the whole input must be read again.
bool refreshTermResultsInput(Db& db, TermResultsInput& input, const QSet<QString>& tables);

// The inputs of many pairs with one read of each table, in the order of `pairs` (group id, term
// id); a pair whose group or term is gone is left out.
QList<TermResultsInput> readTermResultsInputs(Db& db, const QList<std::pair<qint64, qint64>>& pairs);

// Receives the input of pairs[index] as soon as it is read.
using ReadyInput = std::function<void(qsizetype index, TermResultsInput&& input)>;
// The same reads, each pair handed to `ready` once the rows of its group are read, before the
// next group's are: a caller can work on a group while the others are read. A pair whose group or
// term is gone is not handed over; a pair asked for twice is handed over twice.
void readTermResultsInputs(Db& db, const QList<std::pair<qint64, qint64>>& pairs, const ReadyInput& ready);
// The same reads spread over several connections whose read transactions began at one committed
// state (see SnapshotReaders), each on a thread of its own: the first reads the rows every pair
// shares, and the groups are shared out among all. `ready` is called from those threads, for
// different pairs at the same time. Returns once every connection is done with its reads.
void readTermResultsInputs(const QList<Db*>& readers, const QList<std::pair<qint64, qint64>>& pairs,
                           const ReadyInput& ready);

// The results computed from an input: pure, safe on any thread.
GroupTermResults computeTermResults(const TermResultsInput& input);

} // namespace brevalo
