/*
 * Declares the gradebook rows: terms, weighted categories, activities and the grades given in
 * them. Ownership runs down through cascading references: a category belongs to a group and a
 * term, an activity to a category, and a grade to an activity and a student. Deleting a term
 * therefore reaches its categories, their activities and the grades of those activities. The
 * rubric link differs: it restricts, so a rubric cannot be deleted while an activity still refers
 * to it. Row, companion and table definition expand the same column list and so stay in step.
 */
#pragma once

#include "data/tables/common_columns.h"

namespace brevalo {

// The id is local to one database; across devices a term is known by its uid, and links to it
// travel as that uid. The check on end_day takes the name start_day as a string, so renaming that
// column means changing the argument here as well. name and both days have no default, so an
// insert must supply all three, while sort_order falls back to 0.
#define BREVALO_TERMS_COLUMNS(C)                                                                             \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(QString, name, "name", NN, "", plain(), 40)                                                            \
    C(QString, startDay, "start_day", NN, "", plain(), dayKeyText())                                         \
    C(QString, endDay, "end_day", NN, "", plain(), dayKeyNotBefore("start_day"))                             \
    C(qint64, sortOrder, "sort_order", NN, "0", plain(), 0)                                                  \
    BREVALO_UID_SYNC_COLUMNS(C)
// In the lists below, enumeration defaults such as 'standard' and 'numeric' are SQL literals with
// their own quotes. They must match a stored name of the enumeration, because enumOfBytes fails
// the read for an unknown one. A grade's score is nullable while its status is not, so a row can
// hold a status without a score. The default of updated_at applies only when an insert leaves the
// column out; an update must set it itself.
BREVALO_DECLARE_ROW(Term, BREVALO_TERMS_COLUMNS)
BREVALO_DECLARE_COMPANION(TermsCompanion, Term, BREVALO_TERMS_COLUMNS, BREVALO_NO_ROWID, BREVALO_NO_ROWID)

#define BREVALO_CATEGORIES_COLUMNS(C)                                                                        \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(qint64, groupId, "group_id", NN, "", BREVALO_CASCADE("groups"), 0)                                     \
    C(qint64, termId, "term_id", NN, "", BREVALO_CASCADE("terms"), 0)                                        \
    C(QString, name, "name", NN, "", plain(), 60)                                                            \
    C(double, weight, "weight", NN, "0.0", plain(), realRange(0, 100))                                       \
    C(CategoryKind, kind, "kind", NN, "'standard'", plain(), 0)                                              \
    C(double, pointsBase, "points_base", NN, "5.0", plain(), realRange(0, 10))                               \
    C(double, pointValue, "point_value", NN, "0.5", plain(), realAbove(0, 10))                               \
    C(qint64, sortOrder, "sort_order", NN, "0", plain(), 0)                                                  \
    BREVALO_UID_SYNC_COLUMNS(C)
BREVALO_DECLARE_ROW(GradeCategory, BREVALO_CATEGORIES_COLUMNS)
BREVALO_DECLARE_COMPANION(CategoriesCompanion, GradeCategory, BREVALO_CATEGORIES_COLUMNS, BREVALO_NO_ROWID,
                          BREVALO_NO_ROWID)

#define BREVALO_ACTIVITIES_COLUMNS(C)                                                                        \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(qint64, categoryId, "category_id", NN, "", BREVALO_CASCADE("categories"), 0)                           \
    C(QString, name, "name", NN, "", plain(), 80)                                                            \
    C(QString, day, "day", NN, "", plain(), dayKeyText())                                                    \
    C(double, maxScore, "max_score", NN, "10.0", plain(), realAbove(0, 1000))                                \
    C(double, weight, "weight", NN, "1.0", plain(), realAbove(0, 1000))                                      \
    C(ActivityType, type, "type", NN, "'numeric'", plain(), 0)                                               \
    C(qint64, rubricId, "rubric_id", NUL, "", ref("rubrics", OnDelete::Restrict), 0)                         \
    C(QString, description, "description", NN, "''", plain(), 0)                                             \
    C(qint64, sortOrder, "sort_order", NN, "0", plain(), 0)                                                  \
    C(QDateTime, createdAt, "created_at", NN, BREVALO_NOW, plain(), 0)                                       \
    BREVALO_UID_SYNC_COLUMNS(C)
BREVALO_DECLARE_ROW(Activity, BREVALO_ACTIVITIES_COLUMNS)
BREVALO_DECLARE_COMPANION(ActivitiesCompanion, Activity, BREVALO_ACTIVITIES_COLUMNS, BREVALO_NO_ROWID,
                          BREVALO_NO_ROWID)

#define BREVALO_GRADES_COLUMNS(C)                                                                            \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(qint64, activityId, "activity_id", NN, "", BREVALO_CASCADE("activities"), 0)                           \
    C(qint64, studentId, "student_id", NN, "", BREVALO_CASCADE("students"), 0)                               \
    C(double, score, "score", NUL, "", plain(), realRange(0, 1000))                                          \
    C(GradeStatus, status, "status", NN, "'normal'", plain(), 0)                                             \
    C(QString, comment, "comment", NN, "''", plain(), 0)                                                     \
    C(QDateTime, updatedAt, "updated_at", NN, BREVALO_NOW, plain(), 0)                                       \
    BREVALO_STAMP_COLUMNS(C)                                                                                 \
    BREVALO_FIELD_TIMES_COLUMN(C)
BREVALO_DECLARE_ROW(Grade, BREVALO_GRADES_COLUMNS)
BREVALO_DECLARE_COMPANION(GradesCompanion, Grade, BREVALO_GRADES_COLUMNS, BREVALO_NO_ROWID, BREVALO_NO_ROWID)

} // namespace brevalo
