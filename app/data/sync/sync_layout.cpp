/*
 * Works out once, for each synchronised table, the names, units and select text that reading and
 * merging use. build derives a layout from the table definition, layouts keeps them all for the
 * life of the program, and syncLayout looks one up by table name. The column order of the select
 * is a contract with SyncLocalCells and loadRows, which find their values by position.
 */
#include "data/sync/sync_layout.h"

#include "data/sync/change_tracking.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace brevalo {

namespace {

// The layout keeps pointers to the definition, its table and the columns, so these must outlive it
// and stay in place.
SyncTableLayout build(const SyncTableDef& def) {
    SyncTableLayout l;
    l.def = &def;
    l.table = &def.table();
    static const QStringList skipped = {QStringLiteral("id"), QStringLiteral("uid"),
                                        QStringLiteral("sync_updated_at"), QStringLiteral("sync_device"),
                                        QStringLiteral("sync_field_times")};
    for (const auto& c : l.table->columns) {
        // A foreign key is an id that holds only in this database; links go out as the parent's
        // uid through parentFields.
        if (skipped.contains(c.sqlName) || c.isForeignKey())
            continue;
        // Leaving out the bytes keeps the paged select from reading whole pictures along with the
        // rows.
        if (def.name == QLatin1String("student_photos") && c.sqlName == QLatin1String("bytes"))
            continue;
        std::vector<std::string> enumNames;
        for (const auto& e : c.enumNames)
            enumNames.push_back(e.toStdString());
        l.dataColumns.push_back(
            {&c, c.sqlName, syncFieldName(c.sqlName).toStdString(), std::move(enumNames),
             c.notBefore.isEmpty() ? std::string() : syncFieldName(c.notBefore).toStdString()});
    }
    // The merge's statement shapes give each data column one bit below 48.
    Q_ASSERT(l.dataColumns.size() < 48 && def.parents.size() <= 16);
    for (const auto& k : def.key)
        l.keyFields.push_back(k.toStdString());
    for (const auto& p : def.parents)
        l.parentFields.push_back(p.field.toStdString());
    for (const auto& [column, field] : syncFieldColumns(def))
        l.timedFields.push_back(field.toStdString());
    // Each timed field ends up in a unit. With timed fields a, b, c, d and the group {c, a} the
    // units are {a, c}, {b}, {d}. Names in a group that are not timed are dropped, and a group
    // with none left gives no unit.
    if (l.hasFieldTimes()) {
        std::vector<std::string> grouped;
        for (const auto& group : def.fieldUnits) {
            std::vector<std::string> unit;
            for (const auto& f : l.timedFields)
                if (group.contains(QString::fromStdString(f)))
                    unit.push_back(f);
            grouped.insert(grouped.end(), unit.begin(), unit.end());
            if (!unit.empty())
                l.fieldUnits.push_back(std::move(unit));
        }
        for (const auto& f : l.timedFields)
            if (std::find(grouped.begin(), grouped.end(), f) == grouped.end())
                l.fieldUnits.push_back({f});
    }

    // For a table keyed by uid, with field times and two parents, the columns are rowid 0, uid 1,
    // stamp 2, device 3, times 4, links 5 and 6, data from 7.
    QStringList select{QStringLiteral("t.rowid AS \"_rowid\"")};
    if (def.keyedByUid())
        select << QStringLiteral("t.uid AS \"_uid\"");
    select << QStringLiteral("t.sync_updated_at AS \"_t\"") << QStringLiteral("t.sync_device AS \"_d\"");
    if (l.hasFieldTimes())
        select << QStringLiteral("t.\"sync_field_times\" AS \"_ft\"");
    // The links as ids: the reader turns them into uids through one map per parent table.
    for (const auto& p : def.parents)
        select << QStringLiteral("t.%1 AS %2").arg(p.column, quoted(QStringLiteral("_id_") + p.field));
    for (const auto& c : l.dataColumns)
        select << QStringLiteral("t.%1 AS %1").arg(quoted(c.sql));
    QString filter;
    // The filter applies to the first key field, whose name is used directly as the column name.
    // Its values are written into the text, so the last rowid remains the statement's only
    // parameter.
    if (def.keyFilter) {
        QStringList values;
        for (const auto& v : *def.keyFilter)
            values << sqlText(v);
        filter = QStringLiteral(" AND t.%1 IN (%2)")
                     .arg(quoted(def.key.first()), values.join(QStringLiteral(", ")));
    }
    // Going on from the last rowid spares each page the walk over earlier rows that an offset
    // would need.
    l.pageSql = QStringLiteral("SELECT %1 FROM %2 t WHERE t.rowid > ?%3 ORDER BY t.rowid LIMIT %4")
                    .arg(select.join(QStringLiteral(", ")), quoted(def.name), filter)
                    .arg(kSyncPageRows);
    return l;
}

const QHash<QString, std::shared_ptr<SyncTableLayout>>& layouts() {
    // Built on the first call, once even if several threads arrive together, and only read
    // afterwards. References from syncLayout therefore stay valid.
    static const auto all = [] {
        QHash<QString, std::shared_ptr<SyncTableLayout>> out;
        for (const auto& def : syncTables())
            out.insert(def.name, std::make_shared<SyncTableLayout>(build(def)));
        return out;
    }();
    return all;
}

} // namespace

bool SyncTableLayout::isTimed(const std::string& field) const {
    return std::find(timedFields.begin(), timedFields.end(), field) != timedFields.end();
}

// Null for anything that is not a data column, such as uid, the stamps and the parent links.
const SyncDataColumn* SyncTableLayout::dataColumn(const std::string& field) const {
    for (const auto& c : dataColumns)
        if (c.field == field)
            return &c;
    return nullptr;
}

const SyncTableLayout& syncLayout(const SyncTableDef& def) {
    return syncLayout(def.name);
}

// The name must be one from syncTables(): there is no layout to return for another.
const SyncTableLayout& syncLayout(const QString& table) {
    return *layouts().value(table);
}

} // namespace brevalo
