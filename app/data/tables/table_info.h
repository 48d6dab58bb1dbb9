#pragma once

#include "data/tables/sql_value.h"

#include <QStringList>

namespace brevalo {

enum class ColumnType { Integer, Real, Text, Bool, DateTime, Bytes, Enumeration };
enum class OnDelete { None, Cascade, SetNull, Restrict };

// Key and reference facts of a column beyond its type.
struct ColumnExtra {
    bool autoIncrementKey = false;
    QString references; // SQL name of the parent table
    OnDelete onDelete = OnDelete::None;
};
inline ColumnExtra plain() {
    return {};
}
inline ColumnExtra autoKey() {
    return {true, {}, OnDelete::None};
}
inline ColumnExtra ref(const char* table, OnDelete action) {
    return {false, QString::fromLatin1(table), action};
}

struct ColumnInfo {
    QString sqlName;
    QString fieldName;
    ColumnType type = ColumnType::Integer;
    bool nullable = false;
    QString defaultSql; // empty: no default
    ColumnExtra extra;
    int maxLength = 0; // texts only; 0: no limit
    QStringList enumNames;
    QString enumTypeName;

    QString sqlType() const;
    // "quoted name" TYPE NULL|NOT NULL [DEFAULT x] [constraint]
    QString definitionSql() const;
    QString constraintSql() const;
    bool isForeignKey() const { return !extra.references.isEmpty(); }
};

struct TableInfo {
    QString sqlName;
    QString className;
    QString rowName;
    QString companionName;
    QList<ColumnInfo> columns;
    QStringList primaryKey;        // SQL column names
    QList<QStringList> uniqueKeys; // SQL column names

    const ColumnInfo* column(const QString& sqlName) const;
    int columnIndex(const QString& sqlName) const;
    bool hasColumn(const QString& sqlName) const { return column(sqlName) != nullptr; }
    // The one INTEGER column of the primary key, when there is exactly one: SQLite's row id.
    bool isRowidAlias(const ColumnInfo& c) const;
    bool requiredOnInsert(const ColumnInfo& c) const;
    // A companion has an extra `rowid` unless the key is one integer column.
    bool hasRowidValue() const;

    QString createSql(const QStringList& leaveOut = {}) const;
    QString addColumnSql(const QString& column) const;
};

QString quoted(const QString& identifier);

// The 24 tables in creation order.
const QList<const TableInfo*>& allTables();
const TableInfo* tableByName(const QString& sqlName);

} // namespace brevalo
