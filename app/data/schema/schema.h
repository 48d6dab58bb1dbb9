#pragma once

// The schema of the app database: creation, upgrade from older versions, the steps run on every
// open, and the change propagation of cascading keys.

#include "data/db.h"
#include "data/tables/table_info.h"

#include <QDateTime>

#include <functional>

namespace brevalo {

inline constexpr int schemaVersion = 5;

struct SchemaIndex {
    QString member;
    QString sql;
};
// The ten secondary indices, each created with exactly this statement.
const QList<SchemaIndex>& schemaIndices();

// A table or an index of the schema, in creation order (24 tables, then 10 indices).
struct SchemaEntity {
    QString name;
    const TableInfo* table = nullptr; // null for an index
    QString indexSql;
};
const QList<SchemaEntity>& allSchemaEntities();
const SchemaEntity* schemaEntityByName(const QString& sqlName);

// How a delete in a parent table counts in a child table for change notifications.
struct PropagationRule {
    QString parent;
    QString child;
    bool childUpdated = false; // SET NULL: an update of the child; CASCADE: a delete
};
const QList<PropagationRule>& propagationRules();
// Every table a delete in `table` can reach, `table` included, following the rules again and again.
QSet<QString> tablesTouchedByDelete(const QString& table);

using SchemaClock = std::function<QDateTime()>;

// Opens the schema on a fresh connection: creates a new file, upgrades an older one (each in one
// transaction, user version included), refuses a newer one untouched, then sets the per-connection
// options. The clock dates the seeded default terms.
void openSchema(Db& db, const SchemaClock& clock = {});
std::function<void(Db&)> schemaOpener(SchemaClock clock = {});

// The same in two steps for a connection with readers: `onOpen` makes the file current and sets
// the per-connection options, which reads need; `beforeWrites` then checks the change-tracking
// triggers, which only writes need.
struct SchemaOpenSteps {
    std::function<void(Db&)> onOpen;
    std::function<void(Db&)> beforeWrites;
};
SchemaOpenSteps schemaOpenSteps(SchemaClock clock = {});

void createSchema(Db& db, const QDateTime& now);
void upgradeSchema(Db& db, int from);
void beforeOpen(Db& db, bool ordinaryOpen);

} // namespace brevalo
