#pragma once

#include "data/course_terms/course_terms_changes.h"
#include "data/course_terms/course_terms_notice.h"
#include "data/course_terms/term_dates.h"

#include <QList>
#include <QString>

#include <optional>

namespace brevalo {

class AppLocalizations;

// The body of the delete confirmation: what goes with the term.
QString termDeleteMessage(const AppLocalizations& l10n, const TermUsage& usage);
// The body of the date-change confirmation; `finishedCourse` when the term's school year is over.
QString termDateChangeMessage(const AppLocalizations& l10n, const DateChangeImpact& impact,
                              std::optional<int> finishedCourse);
// "group, term (2024-25)" per doubt, duplicates dropped, joined with ", ".
QString termsDoubtsList(const QList<CourseTermsDoubt>& doubts);
// What the undo of the default dates left in place, said after it; none when it took back all.
std::optional<QString> termsDefaultsUndoKept(const DefaultTermsUndoKept& kept);

} // namespace brevalo
