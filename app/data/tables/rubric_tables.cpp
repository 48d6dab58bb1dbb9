/*
 * Defines the rubric tables from the header's column lists, adding their names and keys.
 */
#include "data/tables/rubric_tables.h"

namespace brevalo {

// The last two arguments are the primary key and the unique keys: they allow one assessment for
// each activity, student and criterion together, and one link for each activity and rubric
// criterion together.
BREVALO_DEFINE_TABLE(Rubric, BREVALO_RUBRICS_COLUMNS, "rubrics", "Rubrics", "RubricsCompanion", {}, {})
BREVALO_DEFINE_TABLE(RubricLevel, BREVALO_RUBRIC_LEVELS_COLUMNS, "rubric_levels", "RubricLevels",
                     "RubricLevelsCompanion", {}, {})
BREVALO_DEFINE_TABLE(RubricCriterion, BREVALO_RUBRIC_CRITERIA_COLUMNS, "rubric_criteria", "RubricCriteria",
                     "RubricCriteriaCompanion", {}, {})
BREVALO_DEFINE_TABLE(RubricAssessment, BREVALO_RUBRIC_ASSESSMENTS_COLUMNS, "rubric_assessments",
                     "RubricAssessments", "RubricAssessmentsCompanion", {},
                     (QList<QStringList>{{"activity_id", "student_id", "criterion_id"}}))
BREVALO_DEFINE_TABLE(RubricCriterionLink, BREVALO_RUBRIC_CRITERION_LINKS_COLUMNS, "rubric_criterion_links",
                     "RubricCriterionLinks", "RubricCriterionLinksCompanion",
                     (QStringList{"activity_id", "rubric_criterion_id"}), {})

} // namespace brevalo
