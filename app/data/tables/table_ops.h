#pragma once

// Typed writes and reads over a Db: every insert and update passes the integrity check first.

#include "data/db.h"
#include "data/tables/row_cursor.h"
#include "data/tables/row_support.h"

#include <map>
#include <memory>

namespace brevalo {

enum class InsertMode { Insert, InsertOrReplace, InsertOrIgnore };

// ON CONFLICT (target) DO UPDATE SET ... ; an empty update means DO NOTHING. In the update part
// "excluded" names the proposed row.
struct OnConflict {
    QStringList target; // SQL column names
    ColumnValues update;
    QString updateText; // text form of the update insertable, for a refused write
};

// Prepared statements reused by text within a batch, taken from and given back to the session's
// own (Db::reuse).
class StatementCache {
public:
    explicit StatementCache(Db& db) : m_db(db) {}
    SQLite::Statement& get(const QString& sql);
    Db& db() { return m_db; }

private:
    Db& m_db;
    std::map<QString, Db::Reused> m_statements;
};

qint64 insertColumns(StatementCache& cache, const TableInfo& table, const ColumnValues& values,
                     const QString& insertableText, InsertMode mode = InsertMode::Insert,
                     const OnConflict* onConflict = nullptr);
int updateColumns(StatementCache& cache, const TableInfo& table, const ColumnValues& values,
                  const QString& insertableText, const QString& whereSql, const QList<SqlValue>& whereBinds);

// Inserts a companion, custom value set or row; answers the new row id.
template <class I> qint64 insertInto(Db& db, const I& insertable, InsertMode mode = InsertMode::Insert) {
    StatementCache cache(db);
    return insertColumns(cache, I::table(), insertable.toColumns(), insertable.toString(), mode);
}

template <class I, class U>
qint64 upsertInto(Db& db, const I& insertable, const QStringList& target, const U& update) {
    StatementCache cache(db);
    OnConflict c{target, update.toColumns(), update.toString()};
    return insertColumns(cache, I::table(), insertable.toColumns(), insertable.toString(), InsertMode::Insert,
                         &c);
}

// UPDATE ... SET <present columns> WHERE <whereSql>; answers the number of changed rows.
template <class I>
int updateWhere(Db& db, const I& insertable, const QString& whereSql, const QList<SqlValue>& binds = {}) {
    StatementCache cache(db);
    return updateColumns(cache, I::table(), insertable.toColumns(), insertable.toString(), whereSql, binds);
}

void bindAll(SQLite::Statement& st, const QList<SqlValue>& binds, int first = 1);

// "?, ?, ?" for n values.
QString sqlPlaceholders(qsizetype n);

// Runs one statement without result rows, values bound to its ? placeholders; answers the rows
// it changed.
int executeSql(Db& db, const QString& sql, const QList<SqlValue>& binds = {});

// SELECT * FROM the row's table, then `tail` (WHERE/ORDER BY ...). Through a cursor: its statement
// is kept prepared for the next read of the same text.
template <class R> QList<R> selectRows(Db& db, const QString& tail = {}, const QList<SqlValue>& binds = {}) {
    RowCursor rows(db, QStringLiteral("SELECT * FROM %1 %2").arg(quoted(R::table().sqlName), tail), binds);
    const QList<int> positions = rows.positions(R::table());
    LocalTimes times;
    QList<R> out;
    while (rows.next())
        out.append(cursorRow<R>(rows, positions, &times));
    return out;
}

} // namespace brevalo
