#pragma once

// Bulk reads stepped on the raw statement: tens of thousands of rows, each column read without a
// column object (which shares the statement's ownership) and enumerations matched on their bytes.

#include "data/db.h"
#include "data/tables/row_support.h"

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string_view>

namespace brevalo {

class RowCursor {
public:
    // Prepares `sql` and binds `binds` from the first parameter; failures become SqliteFailure.
    RowCursor(Db& db, const QString& sql, const QList<SqlValue>& binds = {});

    // Steps to the next row; false after the last one.
    bool next();

    bool isNull(int c) const { return sqlite3_column_type(st(), c) == SQLITE_NULL; }
    qint64 integer(int c) const { return sqlite3_column_int64(st(), c); }
    double real(int c) const { return sqlite3_column_double(st(), c); }
    // The column as UTF-8 bytes, valid until the next step.
    std::string_view bytes(int c) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st(), c));
        return {text ? text : "", size_t(sqlite3_column_bytes(st(), c))};
    }
    QString text(int c) const {
        const std::string_view b = bytes(c);
        return QString::fromUtf8(b.data(), qsizetype(b.size()));
    }
    QByteArray blob(int c) const {
        const void* data = sqlite3_column_blob(st(), c);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(st(), c));
    }
    // Where each column of `table` is in the result, by name; -1 when absent.
    QList<int> positions(const TableInfo& table) const;

private:
    sqlite3_stmt* st() const { return m_st.get(); }
    [[noreturn]] void fail() const;
    // Back to the session, reset, for the next cursor over the same text.
    struct GiveBack {
        Db* db;
        QString sql;
        void operator()(sqlite3_stmt* st) const { db->giveBack(sql, st); }
    };
    // The connection's own lock, held while the cursor lives: every column read would otherwise
    // take and release it. Null on a connection opened without one.
    struct Unlock {
        void operator()(sqlite3_mutex* m) const { sqlite3_mutex_leave(m); }
    };
    Db& m_db;
    std::unique_ptr<sqlite3_mutex, Unlock> m_lock;
    std::unique_ptr<sqlite3_stmt, GiveBack> m_st; // given back before the lock goes
};

// The member stored under that name; fails the read as rowMap does for a name the enumeration lacks.
template <class E> E enumOfBytes(std::string_view name) {
    const auto& names = StoredEnum<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<E>(i);
    return enumColumnValue<E>(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

template <class T> T cursorValue(const RowCursor& rows, int c, [[maybe_unused]] LocalTimes* times) {
    if constexpr (std::is_same_v<T, bool>)
        return rows.integer(c) != 0;
    else if constexpr (std::is_same_v<T, qint64>)
        return rows.integer(c);
    else if constexpr (std::is_same_v<T, double>)
        return rows.real(c);
    else if constexpr (std::is_same_v<T, QString>)
        return rows.text(c);
    else if constexpr (std::is_same_v<T, QDateTime>) {
        const qint64 secs = rows.integer(c);
        if (!times)
            return QDateTime::fromSecsSinceEpoch(secs);
        auto it = times->constFind(secs);
        if (it == times->cend())
            it = times->insert(secs, QDateTime::fromSecsSinceEpoch(secs));
        return *it;
    } else if constexpr (std::is_same_v<T, QByteArray>)
        return rows.blob(c);
    else
        return enumOfBytes<T>(rows.bytes(c));
}

// The current row as a row value: the same value rowMap gives from the same columns.
template <class R> R cursorRow(const RowCursor& rows, const QList<int>& positions, LocalTimes* times) {
    const TableInfo& t = R::table();
    R row;
    int i = 0;
    R::visit(row, [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        const int at = positions.at(i);
        if (at < 0)
            RowReader::throwMissingColumn(t.columns.at(i).sqlName);
        if constexpr (IsOptional<T>::value) {
            if (rows.isNull(at))
                v = std::nullopt;
            else
                v = cursorValue<typename IsOptional<T>::Inner>(rows, at, times);
        } else {
            if (rows.isNull(at))
                throwNullColumn(t.columns.at(i).sqlName);
            v = cursorValue<T>(rows, at, times);
        }
        ++i;
    });
    return row;
}

} // namespace brevalo
