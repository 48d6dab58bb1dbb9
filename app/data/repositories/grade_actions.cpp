/*
 * Writes, clears and restores the marks of single students in an activity, and returns what an
 * undo needs. A write reads the stored grade, compares it with the input and goes through
 * GradebookRepository only if something would change, announcing the one grade row it touches.
 * apply and fillBlanks hand back the earlier grades; restore and restoreAll take them to undo the
 * change. Comments are handled apart from marks, so clearing a mark leaves a row that still has a
 * comment.
 */
#include "data/repositories/grade_actions.h"

#include "base/app_error.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/rubrics_repository.h"
#include "data/tables/table_ops.h"

namespace brevalo {

namespace {

const QString kInput = QStringLiteral("input");

// The grades table's name, for announcing the (activity, student) row a write touches.
const char* gradesTableName() {
    // Static because the returned pointer refers to this array's buffer; with a local array it
    // would dangle as soon as the function returned.
    static const QByteArray name = Grade::table().sqlName.toUtf8();
    return name.constData();
}

// Runs fn, announcing that it writes the grade row of (activity, student) and no other.
template <class F> auto writingGrade(Db& db, qint64 activityId, qint64 studentId, F&& fn) {
    return db.writingRow(gradesTableName(), RowKey{activityId, studentId}, std::forward<F>(fn));
}

// Expects the grade as it stood before this write, read in the same transaction, because the empty
// case depends on its comment.
void writeInput(Db& db, qint64 activityId, const GradeInput& input, qint64 studentId,
                const std::optional<Grade>& previous) {
    switch (input.kind) {
    case GradeInputKind::status:
        // A status replaces the score: the row ends up with one or the other.
        GradebookRepository::setGrade(db, activityId, studentId, std::nullopt, input.status);
        return;
    case GradeInputKind::score:
        GradebookRepository::setGrade(db, activityId, studentId, input.score);
        return;
    case GradeInputKind::empty:
        // Removing a mark must not lose the comment. A previous score of 7 with the comment " good
        // " becomes a row without a score, with normal status and the comment "good"; with a blank
        // comment there is nothing to keep and the grade is cleared.
        if (previous && !previous->comment.trimmed().isEmpty())
            GradebookRepository::setGrade(db, activityId, studentId, std::nullopt, GradeStatus::normal,
                                          previous->comment.trimmed());
        else
            GradebookRepository::clearGrade(db, activityId, studentId);
        return;
    case GradeInputKind::invalid:
        return;
    }
}

// Writes a valid input over the previous grade, unless it would change nothing.
void write(Db& db, qint64 activityId, const GradeInput& input, qint64 studentId,
           const std::optional<Grade>& previous) {
    // Leaving here also skips the announcement, so a repeated input causes neither a write nor a
    // notice of one.
    if (gradeInputMatches(input, previous))
        return;
    writingGrade(db, activityId, studentId, [&] { writeInput(db, activityId, input, studentId, previous); });
}

} // namespace

std::optional<Grade> GradeActions::currentGrade(Db& db, qint64 activityId, qint64 studentId) {
    const auto rows = selectRows<Grade>(db, QStringLiteral("WHERE activity_id = ? AND student_id = ?"),
                                        {activityId, studentId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// The read and the write share a transaction, so the grade returned is the one that was replaced.
// It is also returned when the input matched and nothing was written; no value means that the
// student had no row.
std::optional<Grade> GradeActions::apply(Db& db, qint64 activityId, const GradeInput& input,
                                         qint64 studentId) {
    if (input.isInvalid())
        throw ArgumentFailure(kInput, QStringLiteral("Nota no vàlida"));
    return db.transaction([&] {
        const std::optional<Grade> previous = currentGrade(db, activityId, studentId);
        write(db, activityId, input, studentId, previous);
        return previous;
    });
}

// Goes through apply as an empty input, so it keeps a comment and returns the old grade for undo.
std::optional<Grade> GradeActions::clear(Db& db, qint64 activityId, qint64 studentId) {
    return apply(db, activityId, GradeInput::emptyInput(), studentId);
}

// Overwrites without comparing against the grade stored now; restoreAll makes that check before
// calling it. It opens no transaction of its own.
void GradeActions::restore(Db& db, qint64 activityId, const std::optional<Grade>& previous,
                           qint64 studentId) {
    writingGrade(db, activityId, studentId, [&] {
        // Testing previous first is what allows the dereferences after it. The comment is written
        // back as it was, without trimming, so that the row returns exactly.
        if (previous && (gradeMarkOf(previous)->marked() || !previous->comment.trimmed().isEmpty())) {
            GradebookRepository::setGrade(db, activityId, studentId, previous->score, previous->status,
                                          previous->comment);
            return;
        }
        // There was no row before, or one that held nothing, so the whole row goes, including a
        // comment added since. restoreAll avoids that by putting the current comment into the
        // value it passes.
        GradebookRepository::deleteGrade(db, activityId, studentId);
    });
}

void GradeActions::restoreAll(Db& db, qint64 activityId, const QList<FilledGrade>& entries) {
    db.transaction([&] {
        for (const FilledGrade& entry : entries) {
            const std::optional<Grade> current = currentGrade(db, activityId, entry.studentId);
            // A mark given since the fill is the teacher's, not the fill's.
            if (!gradeInputMatches(entry.written, current))
                continue;
            // The fill wrote no comment: one written since stays.
            std::optional<Grade> back = entry.previous;
            // Example: the fill gave a 5 to a student without a row, and the comment "late" was
            // added later. There is no previous grade to carry that comment, so an empty Grade is
            // created for it, and restore then finds a comment worth writing. If the student had a
            // row before, its score and status return with today's comment.
            if (current) {
                if (!back)
                    back = Grade{};
                back->comment = current->comment;
            }
            restore(db, activityId, back, entry.studentId);
        }
    });
}

void GradeActions::setComment(Db& db, qint64 activityId, const QString& comment, qint64 studentId) {
    db.transaction([&] {
        const std::optional<Grade> current = currentGrade(db, activityId, studentId);
        const QString trimmed = comment.trimmed();
        const auto writing = [&](auto&& fn) { writingGrade(db, activityId, studentId, fn); };
        // A marked row outlives its comment: blanking the comment of a row with score 6 keeps the
        // 6 and stores an empty comment, while a row that held only the comment is deleted.
        const bool marked = current && gradeMarkOf(current)->marked();
        if (!trimmed.isEmpty() || marked) {
            writing([&] {
                GradebookRepository::setGrade(db, activityId, studentId,
                                              current ? current->score : std::nullopt,
                                              current ? current->status : GradeStatus::normal, trimmed);
            });
            return;
        }
        writing([&] { GradebookRepository::deleteGrade(db, activityId, studentId); });
    });
}

// Reads each student's grade inside the loop, after the earlier writes. An id listed twice finds
// its new mark the second time and is skipped, so the result has one entry per filled student and
// the undo does not mistake the fill's own mark for the previous one.
QList<FilledGrade> GradeActions::fillBlanks(Db& db, qint64 activityId, const GradeInput& input,
                                            const QList<qint64>& studentIds) {
    if (input.isInvalid() || input.isEmpty())
        throw ArgumentFailure(kInput, QStringLiteral("Cal una nota o un estat"));
    return db.transaction([&] {
        QList<FilledGrade> filled;
        for (const qint64 studentId : studentIds) {
            const std::optional<Grade> previous = currentGrade(db, activityId, studentId);
            if (previous && gradeMarkOf(previous)->marked())
                continue;
            write(db, activityId, input, studentId, previous);
            filled.append({previous, studentId, input});
        }
        return filled;
    });
}

// The mark is cleared second, so clear reads the grade as it stands once the assessment is gone.
// Both steps share the outer transaction: either both take effect or neither does.
void GradeActions::clearRubricAssessment(Db& db, qint64 activityId, qint64 studentId) {
    db.transaction([&] {
        RubricsRepository::clearStudentAssessment(db, activityId, studentId);
        clear(db, activityId, studentId);
    });
}

// ---- on the worker ---------------------------------------------------------------------------------

QFuture<std::optional<Grade>> GradeActions::currentGrade(qint64 activityId, qint64 studentId) const {
    // Here and below, m_database() is asked when the method is called, so a database replaced
    // since this object was built is picked up. The lambda copies the arguments because it can
    // outlive the call.
    return m_database().run([=](Db& db) { return currentGrade(db, activityId, studentId); });
}

QFuture<std::optional<Grade>> GradeActions::apply(qint64 activityId, const GradeInput& input,
                                                  qint64 studentId) const {
    return m_database().run([=](Db& db) { return apply(db, activityId, input, studentId); });
}

QFuture<std::optional<Grade>> GradeActions::clear(qint64 activityId, qint64 studentId) const {
    return m_database().run([=](Db& db) { return clear(db, activityId, studentId); });
}

QFuture<void> GradeActions::restore(qint64 activityId, const std::optional<Grade>& previous,
                                    qint64 studentId) const {
    // Uses transaction where the other wrappers use run, because the static restore does not open
    // one itself, while the other writing methods do.
    return m_database().transaction([=](Db& db) { restore(db, activityId, previous, studentId); });
}

QFuture<void> GradeActions::restoreAll(qint64 activityId, const QList<FilledGrade>& entries) const {
    return m_database().run([=](Db& db) { restoreAll(db, activityId, entries); });
}

QFuture<void> GradeActions::setComment(qint64 activityId, const QString& comment, qint64 studentId) const {
    return m_database().run([=](Db& db) { setComment(db, activityId, comment, studentId); });
}

QFuture<QList<FilledGrade>> GradeActions::fillBlanks(qint64 activityId, const GradeInput& input,
                                                     const QList<qint64>& studentIds) const {
    return m_database().run([=](Db& db) { return fillBlanks(db, activityId, input, studentIds); });
}

QFuture<void> GradeActions::clearRubricAssessment(qint64 activityId, qint64 studentId) const {
    return m_database().run([=](Db& db) { clearRubricAssessment(db, activityId, studentId); });
}

} // namespace brevalo
