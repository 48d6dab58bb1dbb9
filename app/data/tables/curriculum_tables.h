/*
 * Declares the rows for competencies, their evaluation criteria and the links from activities to
 * both. Each column list is a macro expanded for the row, its companion and the table definition,
 * so one edit reaches all three. A competency belongs to a group, a criterion to a competency, and
 * a link row to each row it joins. All these references cascade, so deleting a group reaches its
 * competencies, their criteria and the link rows. Link tables have neither id nor uid: the ids
 * they join identify the row.
 */
#pragma once

#include "data/tables/common_columns.h"

namespace brevalo {

// Order matters: cursorRow walks the row's members and the table's columns with one shared index,
// so both must come from this list. The fifth argument is SQL text: a quoted empty string is a
// real default, while an empty argument means no default, so an insert must supply group_id and
// code. student_id is nullable, so a competency may have no student; a null there reads as an
// empty optional, whereas a null in an NN column makes the read throw.
#define BREVALO_COMPETENCIES_COLUMNS(C)                                                                      \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(qint64, groupId, "group_id", NN, "", BREVALO_CASCADE("groups"), 0)                                     \
    C(QString, code, "code", NN, "", plain(), 20)                                                            \
    C(QString, description, "description", NN, "''", plain(), 0)                                             \
    C(qint64, sortOrder, "sort_order", NN, "0", plain(), 0)                                                  \
    C(QString, origin, "origin", NN, "''", plain(), 0)                                                       \
    BREVALO_UID_SYNC_COLUMNS(C)                                                                              \
    C(qint64, studentId, "student_id", NUL, "", BREVALO_CASCADE("students"), 0)
// Competency has an id column, so its companion takes the BREVALO_NO_ROWID pair. The three link
// tables below have none and take BREVALO_ROWID_FIELD with BREVALO_ROWID_VISIT. Pass the same
// column list to the row and its companion.
BREVALO_DECLARE_ROW(Competency, BREVALO_COMPETENCIES_COLUMNS)
BREVALO_DECLARE_COMPANION(CompetenciesCompanion, Competency, BREVALO_COMPETENCIES_COLUMNS, BREVALO_NO_ROWID,
                          BREVALO_NO_ROWID)

#define BREVALO_ACTIVITY_COMPETENCIES_COLUMNS(C)                                                             \
    C(qint64, activityId, "activity_id", NN, "", BREVALO_CASCADE("activities"), 0)                           \
    C(qint64, competencyId, "competency_id", NN, "", BREVALO_CASCADE("competencies"), 0)                     \
    BREVALO_STAMP_COLUMNS(C)
BREVALO_DECLARE_ROW(ActivityCompetency, BREVALO_ACTIVITY_COMPETENCIES_COLUMNS)
BREVALO_DECLARE_COMPANION(ActivityCompetenciesCompanion, ActivityCompetency,
                          BREVALO_ACTIVITY_COMPETENCIES_COLUMNS, BREVALO_ROWID_FIELD, BREVALO_ROWID_VISIT)

#define BREVALO_ACTIVITY_STUDENT_COMPETENCIES_COLUMNS(C)                                                     \
    C(qint64, activityId, "activity_id", NN, "", BREVALO_CASCADE("activities"), 0)                           \
    C(qint64, studentId, "student_id", NN, "", BREVALO_CASCADE("students"), 0)                               \
    C(qint64, competencyId, "competency_id", NN, "", BREVALO_CASCADE("competencies"), 0)                     \
    BREVALO_STAMP_COLUMNS(C)
BREVALO_DECLARE_ROW(ActivityStudentCompetency, BREVALO_ACTIVITY_STUDENT_COMPETENCIES_COLUMNS)
BREVALO_DECLARE_COMPANION(ActivityStudentCompetenciesCompanion, ActivityStudentCompetency,
                          BREVALO_ACTIVITY_STUDENT_COMPETENCIES_COLUMNS, BREVALO_ROWID_FIELD,
                          BREVALO_ROWID_VISIT)

#define BREVALO_EVALUATION_CRITERIA_COLUMNS(C)                                                               \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(qint64, competencyId, "competency_id", NN, "", BREVALO_CASCADE("competencies"), 0)                     \
    C(QString, code, "code", NN, "", plain(), 20)                                                            \
    C(QString, description, "description", NN, "''", plain(), 0)                                             \
    C(qint64, sortOrder, "sort_order", NN, "0", plain(), 0)                                                  \
    BREVALO_UID_SYNC_COLUMNS(C)
BREVALO_DECLARE_ROW(EvaluationCriterion, BREVALO_EVALUATION_CRITERIA_COLUMNS)
BREVALO_DECLARE_COMPANION(EvaluationCriteriaCompanion, EvaluationCriterion,
                          BREVALO_EVALUATION_CRITERIA_COLUMNS, BREVALO_NO_ROWID, BREVALO_NO_ROWID)

#define BREVALO_ACTIVITY_EVALUATION_CRITERIA_COLUMNS(C)                                                      \
    C(qint64, activityId, "activity_id", NN, "", BREVALO_CASCADE("activities"), 0)                           \
    C(qint64, criterionId, "criterion_id", NN, "", BREVALO_CASCADE("evaluation_criteria"), 0)                \
    BREVALO_STAMP_COLUMNS(C)
BREVALO_DECLARE_ROW(ActivityEvaluationCriterion, BREVALO_ACTIVITY_EVALUATION_CRITERIA_COLUMNS)
BREVALO_DECLARE_COMPANION(ActivityEvaluationCriteriaCompanion, ActivityEvaluationCriterion,
                          BREVALO_ACTIVITY_EVALUATION_CRITERIA_COLUMNS, BREVALO_ROWID_FIELD,
                          BREVALO_ROWID_VISIT)

} // namespace brevalo
