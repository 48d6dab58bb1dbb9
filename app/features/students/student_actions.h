#pragma once

#include "data/db.h"
#include "data/repositories/groups_repository.h"
#include "formats/class_list/student_names.h"
#include "ui/feedback.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <variant>

namespace brevalo {

class AppScope;

// The bulk-add sheet's two ways out.
struct BulkAddStudents {
    QList<ParsedStudent> students; // in the parser's order
    bool operator==(const BulkAddStudents&) const = default;
};
struct BulkAddReview {
    QString text; // exactly as typed
    bool operator==(const BulkAddReview&) const = default;
};
using BulkAddChoice = std::variant<BulkAddStudents, BulkAddReview>;

// Adds the students to the group in one transaction; answers the ids created, in the group's
// student order. An empty list touches nothing.
QList<qint64> addStudentsReturningIds(Db& db, qint64 groupId, const QList<ParsedStudent>& students);
QFuture<QList<qint64>> addStudentsReturningIds(const GroupsRepository& repository, qint64 groupId,
                                               const QList<ParsedStudent>& students);

// Deletes each student as the repository does (handover lines, then the row and its data), in one
// transaction.
void deleteStudentsById(Db& db, const QList<qint64>& studentIds);
QFuture<void> deleteStudentsById(const GroupsRepository& repository, const QList<qint64>& studentIds);

// What the undo of an addition did: the students it deleted, and those it kept because something
// is recorded for them (students already gone are neither).
struct UnrecordedDeletion {
    int deleted = 0;
    int kept = 0;
    bool operator==(const UnrecordedDeletion&) const = default;
};

// The undo of an addition: deletes only those of the given students that still have nothing
// recorded (grades, rubric assessments, attendance, points, non-blank report comments, photo,
// personal competencies, handover notes, notes or a support plan in the student's file).
UnrecordedDeletion deleteUnrecordedStudents(Db& db, const QList<qint64>& studentIds);
QFuture<UnrecordedDeletion> deleteUnrecordedStudents(const GroupsRepository& repository,
                                                     const QList<qint64>& studentIds);
// The "Desfés" of students just added, on the database of the moment it runs; when some stay, it
// says how many.
UndoWithMessage undoStudentsAdded(AppScope* scope, QList<qint64> studentIds);

} // namespace brevalo
