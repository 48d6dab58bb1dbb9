#pragma once

#include "data/db.h"
#include "data/tables/tables.h"

#include <QList>
#include <QString>

namespace brevalo {

// Name and days of a term that a school year without terms is to get.
struct TermTemplate {
    QString name;
    QString startDay;
    QString endDay;
    bool operator==(const TermTemplate&) const = default;
};

// Every term, by sort order, then start day.
QList<Term> loadCourseTerms(Db& db);

// Whether two day ranges, both ends included, share a day (day keys compared as text).
bool dayRangesOverlap(const QString& start1, const QString& end1, const QString& start2, const QString& end2);

// The terms for school year `schoolYear`: those of the nearest earlier school year with terms (else
// the nearest later one) moved by whole years, or the three default terms when no school year has
// any or the source cannot be read.
QList<TermTemplate> courseTemplate(const QList<Term>& terms, int schoolYear);

// Gives the school year its terms when it has none; answers the ids created (none when the school
// year already had a term). One transaction.
QList<qint64> startCourse(Db& db, int schoolYear);

// Re-creates the default terms of the school year that a sync merge dropped as duplicates, where
// no remaining term of that year overlaps them. Answers the ids created. One transaction.
QList<qint64> restoreDroppedCourseTerms(Db& db, int schoolYear);

} // namespace brevalo
