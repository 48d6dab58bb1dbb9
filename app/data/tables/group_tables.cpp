/*
 * Builds the table definitions for groups, students, photos and comments from the header's column
 * lists.
 */
#include "data/tables/group_tables.h"

namespace brevalo {

// student_photos is keyed by student_id itself, so a student has at most one photo;
// student_comments adds a second key, one comment per student and term.
BREVALO_DEFINE_TABLE(ClassGroup, BREVALO_GROUPS_COLUMNS, "groups", "Groups", "GroupsCompanion", {}, {})
BREVALO_DEFINE_TABLE(Student, BREVALO_STUDENTS_COLUMNS, "students", "Students", "StudentsCompanion", {}, {})
BREVALO_DEFINE_TABLE(StudentPhoto, BREVALO_STUDENT_PHOTOS_COLUMNS, "student_photos", "StudentPhotos",
                     "StudentPhotosCompanion", {"student_id"}, {})
BREVALO_DEFINE_TABLE(StudentComment, BREVALO_STUDENT_COMMENTS_COLUMNS, "student_comments", "StudentComments",
                     "StudentCommentsCompanion", {}, (QList<QStringList>{{"student_id", "term_id"}}))

} // namespace brevalo
