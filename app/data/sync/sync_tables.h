#pragma once

// The synchronised tables: how each row is known across devices and which fields merge together.

#include "data/tables/table_info.h"

#include <optional>

namespace brevalo {

enum class ParentDelete { cascade, restrict, setNull };
QString parentDeleteText(ParentDelete d); // "ParentDelete.cascade"

struct SyncParent {
    QString column; // foreign-key column of the child; holds the parent's local id
    QString field;  // JSON key under which the link travels (as the parent's uid)
    QString table;  // parent table, always keyed by uid
    bool optional = false;
    ParentDelete onDelete = ParentDelete::cascade;
    bool operator==(const SyncParent&) const = default;
};

struct SyncTableDef {
    QString name;
    QList<SyncParent> parents;
    QStringList key; // empty: keyed by uid
    std::optional<QStringList> keyFilter;
    QList<QStringList> fieldUnits;

    bool keyedByUid() const { return key.isEmpty(); }
    const SyncParent* parentByField(const QString& field) const;
    const TableInfo& table() const { return *tableByName(name); }
};

// Parents before children.
const QList<SyncTableDef>& syncTables();
const SyncTableDef* syncTableByName(const QString& name);
// Children before parents; tables that a restrict link points to last.
const QList<SyncTableDef>& tombstoneOrder();
const QStringList& restrictTargetTables();

QString syncFieldName(const QString& column);

QString courseTermUid(int schoolYear, int index);
std::optional<int> courseOfTermUid(const std::optional<QString>& uid);
QString defaultTermUid(int index);
bool isOldDefaultTermUid(const std::optional<QString>& uid);
QString defaultReasonUid(int index);

} // namespace brevalo
