#pragma once

#include "data/app_database.h"
#include "data/db.h"
#include "data/tables/tables.h"
#include "domain/grade_input.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace brevalo {

// A student's grade as a fill found it (none, or a row without a mark) and what the fill wrote, for
// undo.
struct FilledGrade {
    std::optional<Grade> previous;
    qint64 studentId = 0;
    GradeInput written;
    bool operator==(const FilledGrade&) const = default;
};

// The one place where screens write marks of one activity. Every write reads the stored grade in
// the same transaction and answers what it replaced, so that the caller can offer undo; a write
// that would not change the mark is not made.
class GradeActions {
public:
    // Where the writes go, asked at each write.
    using DatabaseSource = std::function<AppDatabase&()>;

    explicit GradeActions(AppDatabase& database)
        : m_database([target = &database]() -> AppDatabase& { return *target; }) {}
    // For holders that may outlive the database they started with (it is replaced on a retry).
    explicit GradeActions(DatabaseSource source) : m_database(std::move(source)) {}

    static std::optional<Grade> currentGrade(Db& db, qint64 activityId, qint64 studentId);
    // Throws ArgumentFailure("input") for an invalid input, before reading anything.
    static std::optional<Grade> apply(Db& db, qint64 activityId, const GradeInput& input, qint64 studentId);
    static std::optional<Grade> clear(Db& db, qint64 activityId, qint64 studentId);
    // Writes the previous score, status and comment back; none (or a row holding nothing) deletes.
    static void restore(Db& db, qint64 activityId, const std::optional<Grade>& previous, qint64 studentId);
    // Undoes a fill: a student whose mark is no longer the one written keeps it, and the comments
    // stay as they are now.
    static void restoreAll(Db& db, qint64 activityId, const QList<FilledGrade>& entries);
    // A blank comment on a row without a mark deletes the row.
    static void setComment(Db& db, qint64 activityId, const QString& comment, qint64 studentId);
    // Marks the students that have none (a comment-only row counts as blank), in the given order.
    // Throws ArgumentFailure("input") unless the input is a score or a status.
    static QList<FilledGrade> fillBlanks(Db& db, qint64 activityId, const GradeInput& input,
                                         const QList<qint64>& studentIds);
    // Removes the student's rubric assessment, then the mark (a comment stays).
    static void clearRubricAssessment(Db& db, qint64 activityId, qint64 studentId);

    QFuture<std::optional<Grade>> currentGrade(qint64 activityId, qint64 studentId) const;
    QFuture<std::optional<Grade>> apply(qint64 activityId, const GradeInput& input, qint64 studentId) const;
    QFuture<std::optional<Grade>> clear(qint64 activityId, qint64 studentId) const;
    QFuture<void> restore(qint64 activityId, const std::optional<Grade>& previous, qint64 studentId) const;
    QFuture<void> restoreAll(qint64 activityId, const QList<FilledGrade>& entries) const;
    QFuture<void> setComment(qint64 activityId, const QString& comment, qint64 studentId) const;
    QFuture<QList<FilledGrade>> fillBlanks(qint64 activityId, const GradeInput& input,
                                           const QList<qint64>& studentIds) const;
    QFuture<void> clearRubricAssessment(qint64 activityId, qint64 studentId) const;

private:
    DatabaseSource m_database;
};

} // namespace brevalo
