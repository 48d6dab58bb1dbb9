/*
 * Writes and reads marks, one per activity and student, and comments, one per student and term.
 * Setting a mark with nothing in it is passed to the clearing path; otherwise the stored row is
 * compared first and an upsert runs only if something differs. Clearing protects written comments:
 * it deletes a row without one and merely blanks the mark on a row that has one. Reads and writes
 * of a mark share a transaction, so the decision and the write see the same row.
 */
#include "data/repositories/gradebook_repository.h"

#include "data/repositories/gradebook_support.h"
#include "data/tables/table_ops.h"

#include <QDateTime>

namespace brevalo {

using namespace gradebook_detail;

namespace {

const QString kStudentComments = QStringLiteral("student_comments");

std::optional<Grade> gradeOf(Db& db, qint64 activityId, qint64 studentId) {
    const auto rows = selectRows<Grade>(db, QStringLiteral("WHERE activity_id = ? AND student_id = ?"),
                                        {activityId, studentId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

} // namespace

void GradebookRepository::setGrade(Db& db, qint64 activityId, qint64 studentId, std::optional<double> score,
                                   GradeStatus status, std::optional<QString> comment) {
    // An empty comment that is passed still counts: only nothing at all is a clear.
    if (!score && !comment && status == GradeStatus::normal) {
        clearGrade(db, activityId, studentId);
        return;
    }
    // A special status never carries a score.
    if (status != GradeStatus::normal)
        score.reset();
    // Trimming keeps absent and empty apart: "  " becomes a present empty comment, which can erase
    // a stored one.
    const std::optional<QString> trimmed =
        comment ? std::optional<QString>(comment->trimmed()) : std::nullopt;

    db.transaction([&] {
        if (const auto row = gradeOf(db, activityId, studentId)) {
            const bool sameComment = !trimmed || row->comment == *trimmed;
            // Returning here leaves updatedAt untouched when nothing changed. Two absent scores
            // compare equal, so repeating a special status also writes nothing.
            if (row->score == score && row->status == status && sameComment)
                return;
        }
        const QDateTime now = QDateTime::currentDateTime();
        GradesCompanion insert;
        insert.activityId = activityId;
        insert.studentId = studentId;
        insert.score = score;
        insert.status = status;
        // A new row has no earlier comment to keep, so an absent one becomes empty.
        insert.comment = trimmed.value_or(QString());
        insert.updatedAt = now;
        // Score and status are always written together; the comment only when one was passed.
        GradesCompanion update;
        // An absent score is still assigned, so it replaces a stored number instead of leaving it
        // in place.
        update.score = score;
        update.status = status;
        if (trimmed)
            update.comment = *trimmed;
        update.updatedAt = now;
        // The first companion serves a new pair, the second an existing one. With 6.0 and "late"
        // stored, a call with 7.0 and no comment gives 7.0 and "late".
        upsertInto(db, insert, {QStringLiteral("activity_id"), QStringLiteral("student_id")}, update);
    });
}

void GradebookRepository::clearGrade(Db& db, qint64 activityId, qint64 studentId) {
    db.transaction([&] {
        const auto row = gradeOf(db, activityId, studentId);
        if (!row)
            return;
        // This test comes first, so a row with no comment is removed even if its score is already
        // gone.
        if (row->comment.trimmed().isEmpty()) {
            executeSql(db, QStringLiteral("DELETE FROM grades WHERE id = ?"), {row->id});
            return;
        }
        if (!row->score && row->status == GradeStatus::normal)
            return; // only the comment is left
        GradesCompanion update;
        // The explicit empty optional sets the field to no score; leaving the field unset would
        // not clear it. A row with 8.0 and "good" ends with no score, normal status and "good".
        update.score = std::optional<double>();
        update.status = GradeStatus::normal;
        update.updatedAt = QDateTime::currentDateTime();
        updateWhere(db, update, QStringLiteral("id = ?"), {row->id});
    });
}

// Unlike clearGrade, this removes the row along with any comment on it.
int GradebookRepository::deleteGrade(Db& db, qint64 activityId, qint64 studentId) {
    return executeSql(db, QStringLiteral("DELETE FROM grades WHERE activity_id = ? AND student_id = ?"),
                      {activityId, studentId});
}

QString GradebookRepository::getComment(Db& db, qint64 studentId, qint64 termId) {
    const auto rows = selectRows<StudentComment>(db, QStringLiteral("WHERE student_id = ? AND term_id = ?"),
                                                 {studentId, termId});
    // A missing row and a stored empty body look the same to the caller.
    return rows.isEmpty() ? QString() : rows.first().body;
}

Stream<QString> GradebookRepository::watchComment(qint64 studentId, qint64 termId) const {
    return m_database->watch<QString>(TableSet::of<StudentComment>(), [studentId, termId](Db& db) {
        return getComment(db, studentId, termId);
    });
}

void GradebookRepository::setComment(Db& db, qint64 studentId, qint64 termId, const QString& text) {
    StudentCommentsCompanion insert;
    insert.studentId = studentId;
    insert.termId = termId;
    insert.body = text.trimmed();
    // On an existing row just the body is updated; the student and term already match.
    StudentCommentsCompanion update;
    update.body = text.trimmed();
    upsertInto(db, insert, {QStringLiteral("student_id"), QStringLiteral("term_id")}, update);
}

} // namespace brevalo
