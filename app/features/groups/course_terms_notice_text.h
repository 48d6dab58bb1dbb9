#pragma once

#include "data/course_terms/course_terms_changes.h"
#include "data/db.h"

#include <QString>

namespace brevalo {

class AppLocalizations;

// The announcement of what a course-terms review changed: up to two sentences, shifted terms first.
QString courseTermsNoticeText(const AppLocalizations& l10n, const CourseTermsChanges& changes);

// Deletes the stored notice only while it is still `shown`, so that a newer one written meanwhile
// is kept for its own announcement. Answers whether it was deleted. One transaction.
bool clearShownCourseTermsNotice(Db& db, const CourseTermsChanges& shown);

} // namespace brevalo
