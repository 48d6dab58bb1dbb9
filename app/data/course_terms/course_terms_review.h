#pragma once

#include "data/course_terms/course_terms_changes.h"
#include "data/db.h"
#include "data/tables/tables.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace brevalo {

// Finds terms dated in another school year than their data, and groups' formulas sitting in a
// term of another school year than their activities, and repairs them: a term is shifted by
// whole years, or a group's blocks (with their report comments) move to a term of the right
// school year. What it cannot decide comes back as doubts. Repairs whose signature is in
// `declined` are not made. With `apply` false nothing is written and the result tells what would
// happen (without moved comments and created terms). Runs in the caller's transaction.
CourseTermsChanges runCourseTermsCheck(Db& db, const QSet<QString>& declined, bool apply);

// The check with its repairs, in one transaction.
CourseTermsChanges checkCourseTerms(Db& db, const QSet<QString>& declined);

// The whole review at `now`: the repairs, the current school year's terms, the re-created terms
// dropped by a merge, and the notice of what changed merged into any pending one, all in one
// transaction. Answers this review's changes alone.
CourseTermsChanges reviewCourseTerms(Db& db, const QDateTime& now);

// The target term among `targets` (in start-day order) for data on `days`: the first holding
// them all, else the one holding most, else the one at `index` (clamped; -1 gives the first).
std::optional<Term> chooseTargetTerm(const QList<Term>& targets, const QList<QString>& days, int index);

} // namespace brevalo
