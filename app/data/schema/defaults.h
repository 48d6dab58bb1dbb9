#pragma once

#include "data/db.h"
#include "data/tables/tables.h"

#include <QDateTime>

namespace brevalo {

// The three default terms of the school year of `date`: name, start day, end day, sort order.
QList<TermsCompanion> defaultTerms(const QDate& date);
QList<TermsCompanion> defaultTerms(const QDateTime& date);
// The six default behaviour-point reasons, sort order by position.
const QList<PointReasonsCompanion>& defaultPointReasons();

// Inserts the default terms and reasons with their fixed uids, all nine or none, triggers muted.
void seedDefaults(Db& db, const QDateTime& now = QDateTime::currentDateTime());

} // namespace brevalo
