/*
 * Builds the table definitions for the curriculum rows, passing each column list from the header
 * to BREVALO_DEFINE_TABLE with its SQL name and keys.
 */
#include "data/tables/curriculum_tables.h"

namespace brevalo {

// The second-last argument lists the key columns: it is empty where the column list has its own id
// and filled for the link tables. A filled list stands in parentheses because the preprocessor
// would otherwise split it at the commas inside its braces.
BREVALO_DEFINE_TABLE(Competency, BREVALO_COMPETENCIES_COLUMNS, "competencies", "Competencies",
                     "CompetenciesCompanion", {}, {})
BREVALO_DEFINE_TABLE(ActivityCompetency, BREVALO_ACTIVITY_COMPETENCIES_COLUMNS, "activity_competencies",
                     "ActivityCompetencies", "ActivityCompetenciesCompanion",
                     (QStringList{"activity_id", "competency_id"}), {})
BREVALO_DEFINE_TABLE(ActivityStudentCompetency, BREVALO_ACTIVITY_STUDENT_COMPETENCIES_COLUMNS,
                     "activity_student_competencies", "ActivityStudentCompetencies",
                     "ActivityStudentCompetenciesCompanion",
                     (QStringList{"activity_id", "student_id", "competency_id"}), {})
BREVALO_DEFINE_TABLE(EvaluationCriterion, BREVALO_EVALUATION_CRITERIA_COLUMNS, "evaluation_criteria",
                     "EvaluationCriteria", "EvaluationCriteriaCompanion", {}, {})
BREVALO_DEFINE_TABLE(ActivityEvaluationCriterion, BREVALO_ACTIVITY_EVALUATION_CRITERIA_COLUMNS,
                     "activity_evaluation_criteria", "ActivityEvaluationCriteria",
                     "ActivityEvaluationCriteriaCompanion", (QStringList{"activity_id", "criterion_id"}), {})

} // namespace brevalo
