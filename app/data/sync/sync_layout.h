#pragma once

// How the sync engine sees one synchronised table: its data columns under their JSON names, the
// fields with their own change time, the field units of the merge and the paged select.

#include "data/sync/sync_tables.h"
#include "data/tables/table_info.h"

#include <string>
#include <vector>

namespace brevalo {

struct SyncDataColumn {
    const ColumnInfo* info;
    QString sql;
    std::string field;                  // JSON name
    std::vector<std::string> enumNames; // UTF-8
    std::string notBefore;              // JSON name of the row's day this one may not precede
};

struct SyncTableLayout {
    const SyncTableDef* def = nullptr;
    const TableInfo* table = nullptr;
    // Without id, the sync columns, the parent links (and the photo bytes).
    std::vector<SyncDataColumn> dataColumns;
    // JSON names of the fields that carry their own change time; empty without sync_field_times.
    std::vector<std::string> timedFields;
    // Declared groups first (in timedFields order), then one unit per other timed field.
    std::vector<std::vector<std::string>> fieldUnits;
    // JSON names of the key fields (keyed by uid: none) and of the parent links, in the def's order.
    std::vector<std::string> keyFields;
    std::vector<std::string> parentFields;
    // The paged select: bind the last rowid; rows come in rowid order, 5000 at most. Columns: rowid,
    // uid (keyed by uid), stamp, device, field times (when timed), the parent links' ids, the data.
    QString pageSql;

    const QString& name() const { return def->name; }
    bool hasFieldTimes() const { return !timedFields.empty(); }
    bool isTimed(const std::string& field) const;
    const SyncDataColumn* dataColumn(const std::string& field) const;
};

inline constexpr int kSyncPageRows = 5000;

const SyncTableLayout& syncLayout(const SyncTableDef& def);
const SyncTableLayout& syncLayout(const QString& table);

} // namespace brevalo
