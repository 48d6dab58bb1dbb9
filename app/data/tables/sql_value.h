#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <optional>
#include <variant>

namespace brevalo {

// One value as SQLite stores it.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

// An optional column value of a companion: absent means "not written". For a nullable column the
// value itself is an optional, so "present and null" and "absent" stay different.
template <class T> using Value = std::optional<T>;

// An SQL term written in place of a value (a constant, a column of the row, or "?" with binds).
struct SqlTerm {
    QString sql;
    QList<SqlValue> binds;
};

// One column of an insertable: a plain value or an SQL term.
struct ColumnValue {
    QString column;
    std::variant<SqlValue, SqlTerm> value;
    bool isTerm() const { return std::holds_alternative<SqlTerm>(value); }
};
using ColumnValues = QList<ColumnValue>;

void bindValue(SQLite::Statement& st, int index, const SqlValue& value);
QString sqlValueText(const SqlValue& value);

} // namespace brevalo
