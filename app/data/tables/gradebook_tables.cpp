/*
 * Builds the table definitions for terms, categories, activities and grades from the header's
 * column lists.
 */
#include "data/tables/gradebook_tables.h"

namespace brevalo {

// All four have an id; grades adds a second key, one grade per activity and student, parenthesised
// because of its comma.
BREVALO_DEFINE_TABLE(Term, BREVALO_TERMS_COLUMNS, "terms", "Terms", "TermsCompanion", {}, {})
BREVALO_DEFINE_TABLE(GradeCategory, BREVALO_CATEGORIES_COLUMNS, "categories", "Categories",
                     "CategoriesCompanion", {}, {})
BREVALO_DEFINE_TABLE(Activity, BREVALO_ACTIVITIES_COLUMNS, "activities", "Activities", "ActivitiesCompanion",
                     {}, {})
BREVALO_DEFINE_TABLE(Grade, BREVALO_GRADES_COLUMNS, "grades", "Grades", "GradesCompanion", {},
                     (QList<QStringList>{{"activity_id", "student_id"}}))

} // namespace brevalo
