/*
 * Declares the columns of rubrics, their levels and criteria, the assessments that give a student
 * a level for a criterion in an activity, and the links from a rubric criterion to an evaluation
 * criterion. Each column list is a macro that takes another macro C, so that a row and its
 * companion come from the same list and cannot drift apart. Deleting a rubric also deletes its
 * levels and criteria, and through them the assessments and links that refer to them, provided
 * foreign keys are switched on in SQLite.
 */
#pragma once

#include "data/tables/common_columns.h"

namespace brevalo {

// An entry gives the C++ type, field name, SQL name, nullability, SQL default, extra and limit.
// Their order matters, because the row code pairs the nth visited field with the nth column. The
// field name is also the JSON key and the SQL name is the stored column, so renaming either
// affects data already written. A plain number as the limit is the greatest text length: name
// takes 1 to 80 characters, while 0 sets no bounds.
#define BREVALO_RUBRICS_COLUMNS(C)                                                                           \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(QString, name, "name", NN, "", plain(), 80)                                                            \
    C(QString, description, "description", NN, "''", plain(), 0)                                             \
    C(QDateTime, createdAt, "created_at", NN, BREVALO_NOW, plain(), 0)                                       \
    BREVALO_UID_SYNC_COLUMNS(C)
// The last two companion arguments say whether a rowid is carried beside the columns. The
// criterion links have a key of two columns, so no column stands for the rowid, and their
// companion takes it as an extra value.
BREVALO_DECLARE_ROW(Rubric, BREVALO_RUBRICS_COLUMNS)
BREVALO_DECLARE_COMPANION(RubricsCompanion, Rubric, BREVALO_RUBRICS_COLUMNS, BREVALO_NO_ROWID,
                          BREVALO_NO_ROWID)

#define BREVALO_RUBRIC_LEVELS_COLUMNS(C)                                                                     \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(qint64, rubricId, "rubric_id", NN, "", BREVALO_CASCADE("rubrics"), 0)                                  \
    C(QString, name, "name", NN, "", plain(), 40)                                                            \
    C(double, score, "score", NN, "", plain(), realRange(0, 10))                                             \
    C(qint64, sortOrder, "sort_order", NN, "0", plain(), 0)                                                  \
    BREVALO_UID_SYNC_COLUMNS(C)
BREVALO_DECLARE_ROW(RubricLevel, BREVALO_RUBRIC_LEVELS_COLUMNS)
BREVALO_DECLARE_COMPANION(RubricLevelsCompanion, RubricLevel, BREVALO_RUBRIC_LEVELS_COLUMNS, BREVALO_NO_ROWID,
                          BREVALO_NO_ROWID)

#define BREVALO_RUBRIC_CRITERIA_COLUMNS(C)                                                                   \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(qint64, rubricId, "rubric_id", NN, "", BREVALO_CASCADE("rubrics"), 0)                                  \
    C(QString, name, "name", NN, "", plain(), 80)                                                            \
    C(QString, description, "description", NN, "''", plain(), 0)                                             \
    C(double, weight, "weight", NN, "1.0", plain(), realAbove(0, 100 + 1e-9))                                \
    C(qint64, sortOrder, "sort_order", NN, "0", plain(), 0)                                                  \
    BREVALO_UID_SYNC_COLUMNS(C)
BREVALO_DECLARE_ROW(RubricCriterion, BREVALO_RUBRIC_CRITERIA_COLUMNS)
BREVALO_DECLARE_COMPANION(RubricCriteriaCompanion, RubricCriterion, BREVALO_RUBRIC_CRITERIA_COLUMNS,
                          BREVALO_NO_ROWID, BREVALO_NO_ROWID)

#define BREVALO_RUBRIC_ASSESSMENTS_COLUMNS(C)                                                                \
    BREVALO_ID_COLUMN(C)                                                                                     \
    C(qint64, activityId, "activity_id", NN, "", BREVALO_CASCADE("activities"), 0)                           \
    C(qint64, studentId, "student_id", NN, "", BREVALO_CASCADE("students"), 0)                               \
    C(qint64, criterionId, "criterion_id", NN, "", BREVALO_CASCADE("rubric_criteria"), 0)                    \
    C(qint64, levelId, "level_id", NN, "", BREVALO_CASCADE("rubric_levels"), 0)                              \
    BREVALO_STAMP_COLUMNS(C)
BREVALO_DECLARE_ROW(RubricAssessment, BREVALO_RUBRIC_ASSESSMENTS_COLUMNS)
BREVALO_DECLARE_COMPANION(RubricAssessmentsCompanion, RubricAssessment, BREVALO_RUBRIC_ASSESSMENTS_COLUMNS,
                          BREVALO_NO_ROWID, BREVALO_NO_ROWID)

#define BREVALO_RUBRIC_CRITERION_LINKS_COLUMNS(C)                                                            \
    C(qint64, activityId, "activity_id", NN, "", BREVALO_CASCADE("activities"), 0)                           \
    C(qint64, rubricCriterionId, "rubric_criterion_id", NN, "", BREVALO_CASCADE("rubric_criteria"), 0)       \
    C(qint64, criterionId, "criterion_id", NN, "", BREVALO_CASCADE("evaluation_criteria"), 0)                \
    BREVALO_STAMP_COLUMNS(C)
BREVALO_DECLARE_ROW(RubricCriterionLink, BREVALO_RUBRIC_CRITERION_LINKS_COLUMNS)
BREVALO_DECLARE_COMPANION(RubricCriterionLinksCompanion, RubricCriterionLink,
                          BREVALO_RUBRIC_CRITERION_LINKS_COLUMNS, BREVALO_ROWID_FIELD, BREVALO_ROWID_VISIT)

} // namespace brevalo
