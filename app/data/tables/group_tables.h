/*
 * Declares the rows for class groups, students, their photos and their comments. A student
 * cascades from its group, and photos and comments cascade from the student, so deleting a group
 * reaches them all; a comment also cascades from its term. Photo bytes sit in a table of their
 * own, so reading student rows does not load them. Each column list feeds the row, its companion
 * and the table definition.
 */
#pragma once

#include "data/tables/common_columns.h"

namespace brevalo {

// SQLite fills created_at in whole seconds, so groups inserted within the same second share a
// value; sort_order ties too when left at its default of 0. The color default, 4281944491, is
// above 2147483647, the largest signed 32-bit value, so the member has to stay a qint64. archived
// is stored as an integer, and cursorValue reads any non-zero value as true.
#define BREVALO_GROUPS_COLUMNS(C)                                                                            \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(QString, name, "name", NN, "", plain(), 80)                                                            \
    C(QString, subject, "subject", NN, "''", plain(), 0)                                                     \
    C(qint64, color, "color", NN, "4281944491", plain(), argbColor())                                        \
    C(bool, archived, "archived", NN, "0", plain(), 0)                                                       \
    C(qint64, sortOrder, "sort_order", NN, "0", plain(), 0)                                                  \
    C(QDateTime, createdAt, "created_at", NN, BREVALO_NOW, plain(), 0)                                       \
    BREVALO_UID_SYNC_COLUMNS(C)
// StudentPhoto below has no id column, yet its companion takes the BREVALO_NO_ROWID pair, since
// student_id alone is its key. Photos and comments carry the two stamp columns but no
// sync_field_times, so their change time covers the whole row and not single fields.
BREVALO_DECLARE_ROW(ClassGroup, BREVALO_GROUPS_COLUMNS)
BREVALO_DECLARE_COMPANION(GroupsCompanion, ClassGroup, BREVALO_GROUPS_COLUMNS, BREVALO_NO_ROWID,
                          BREVALO_NO_ROWID)

#define BREVALO_STUDENTS_COLUMNS(C)                                                                          \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(qint64, groupId, "group_id", NN, "", BREVALO_CASCADE("groups"), 0)                                     \
    C(QString, firstName, "first_name", NN, "", plain(), 80)                                                 \
    C(QString, lastName, "last_name", NN, "''", plain(), 0)                                                  \
    C(QString, notes, "notes", NN, "''", plain(), 0)                                                         \
    C(qint64, sortOrder, "sort_order", NN, "0", plain(), 0)                                                  \
    C(QDateTime, createdAt, "created_at", NN, BREVALO_NOW, plain(), 0)                                       \
    BREVALO_UID_SYNC_COLUMNS(C)                                                                              \
    C(bool, supportPlan, "support_plan", NN, "0", plain(), 0)
BREVALO_DECLARE_ROW(Student, BREVALO_STUDENTS_COLUMNS)
BREVALO_DECLARE_COMPANION(StudentsCompanion, Student, BREVALO_STUDENTS_COLUMNS, BREVALO_NO_ROWID,
                          BREVALO_NO_ROWID)

#define BREVALO_STUDENT_PHOTOS_COLUMNS(C)                                                                    \
    C(qint64, studentId, "student_id", NN, "", BREVALO_CASCADE("students"), 0)                               \
    C(QByteArray, bytes, "bytes", NN, "", plain(), 0)                                                        \
    C(QDateTime, updatedAt, "updated_at", NN, BREVALO_NOW, plain(), 0)                                       \
    BREVALO_STAMP_COLUMNS(C)
BREVALO_DECLARE_ROW(StudentPhoto, BREVALO_STUDENT_PHOTOS_COLUMNS)
BREVALO_DECLARE_COMPANION(StudentPhotosCompanion, StudentPhoto, BREVALO_STUDENT_PHOTOS_COLUMNS,
                          BREVALO_NO_ROWID, BREVALO_NO_ROWID)

#define BREVALO_STUDENT_COMMENTS_COLUMNS(C)                                                                  \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(qint64, studentId, "student_id", NN, "", BREVALO_CASCADE("students"), 0)                               \
    C(qint64, termId, "term_id", NN, "", BREVALO_CASCADE("terms"), 0)                                        \
    C(QString, body, "body", NN, "''", plain(), 0)                                                           \
    BREVALO_STAMP_COLUMNS(C)
BREVALO_DECLARE_ROW(StudentComment, BREVALO_STUDENT_COMMENTS_COLUMNS)
BREVALO_DECLARE_COMPANION(StudentCommentsCompanion, StudentComment, BREVALO_STUDENT_COMMENTS_COLUMNS,
                          BREVALO_NO_ROWID, BREVALO_NO_ROWID)

} // namespace brevalo
