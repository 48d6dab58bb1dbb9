#pragma once

// Steps that bring a stored database of an older schema version up to the current tables. Each
// looks at what the file really has first, so running one twice changes nothing.

#include "data/db.h"

#include <QSet>

namespace brevalo {

// The names of PRAGMA table_info; empty for a table that does not exist.
QSet<QString> existingColumns(Db& db, const QString& table);

void createCurriculumTables(Db& db);
void addCompetencyOrigin(Db& db);
void createSupportPlanTable(Db& db);
void addSyncFieldTimes(Db& db);
void addSupportPlanColumns(Db& db);
void migrateToSyncSchema(Db& db);

} // namespace brevalo
