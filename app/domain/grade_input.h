#pragma once

#include "domain/enums.h"
#include "domain/grading.h"
#include "domain/qualitative_level.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace brevalo {

// What a typed mark means. Users branch on the kind; the other fields belong to one kind each.
enum class GradeInputKind { empty, status, score, invalid };
enum class GradeInputError { notANumber, outOfRange };

struct GradeInput {
    GradeInputKind kind = GradeInputKind::empty;
    GradeStatus status = GradeStatus::normal;            // status only
    double score = 0;                                    // score only: 0 … maximum, never -0
    GradeInputError error = GradeInputError::notANumber; // invalid only

    static GradeInput emptyInput() { return {}; }
    static GradeInput ofStatus(GradeStatus s) { return {GradeInputKind::status, s, 0, {}}; }
    static GradeInput ofScore(double v) { return {GradeInputKind::score, GradeStatus::normal, v, {}}; }
    static GradeInput invalid(GradeInputError e) {
        return {GradeInputKind::invalid, GradeStatus::normal, 0, e};
    }

    bool isEmpty() const { return kind == GradeInputKind::empty; }
    bool isInvalid() const { return kind == GradeInputKind::invalid; }
    bool operator==(const GradeInput&) const = default;
};

// The part of a stored grade row that the mark rules read.
struct GradeMark {
    std::optional<double> score;
    GradeStatus status = GradeStatus::normal;
    QString comment;

    // A score or a special status; a comment alone is no mark.
    bool marked() const { return score.has_value() || status != GradeStatus::normal; }
    bool hasComment() const { return !comment.trimmed().isEmpty(); }
    bool operator==(const GradeMark&) const = default;
};

// The mark of any stored grade row (a row type with score, status and comment).
template <class Row> std::optional<GradeMark> gradeMarkOf(const std::optional<Row>& row) {
    if (!row)
        return std::nullopt;
    return GradeMark{row->score, row->status, row->comment};
}

GradeInput parseGradeInput(const QString& text, double maxScore);
// "Escriu una nota, NP o Ex" or "Ha de ser entre 0 i {max}".
QString gradeInputErrorText(GradeInputError error, double maxScore);

QString gradeFieldText(const std::optional<GradeMark>& grade);
// Writing the input would leave the mark (or its absence) as it is; the comment plays no part.
bool gradeInputMatches(const GradeInput& input, const std::optional<GradeMark>& grade);
bool hasMark(const std::optional<GradeMark>& grade, const std::optional<RubricResult>& rubric);

template <class Row> QString gradeFieldText(const std::optional<Row>& row) {
    return gradeFieldText(gradeMarkOf(row));
}
template <class Row> bool gradeInputMatches(const GradeInput& input, const std::optional<Row>& row) {
    return gradeInputMatches(input, gradeMarkOf(row));
}
template <class Row> bool hasMark(const std::optional<Row>& row, const std::optional<RubricResult>& rubric) {
    return hasMark(gradeMarkOf(row), rubric);
}

// The whole marks of the quick sheet's keypad: none unless the maximum is between 1 and 20.
QList<int> keypadValues(double maxScore);

std::optional<qint64> nextStudentId(const QList<qint64>& order, qint64 current);
std::optional<qint64> previousStudentId(const QList<qint64>& order, qint64 current);

// Every level of the scale, in scale order, with how many of the scores reach it.
using LevelCounts = QList<std::pair<QualitativeLevel, int>>;
LevelCounts levelDistribution(const QList<std::optional<double>>& scores, GradeScale scale);

} // namespace brevalo
