/*
 * Builds INSERT and UPDATE statements from column values and runs them prepared. Both writers
 * follow one path: check integrity, build the text while collecting the binds, run it through the
 * cache, then declare the table written. Placeholders are matched by position, so binds must be
 * collected in the order in which their `?` marks appear in the final text.
 */
#include "data/tables/table_ops.h"

namespace brevalo {

// The reference points into the cache and ends with it. Asking again for the same text hands out
// the same statement, reset, so finish one use before the next.
SQLite::Statement& StatementCache::get(const QString& sql) {
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
        return *m_statements.emplace(sql, m_db.reuse(sql)).first->second;
    SQLite::Statement& st = *it->second;
    try {
        // SQLite refuses new binds on a statement that is still stepping, and a reset alone keeps
        // the old values; hence both calls.
        st.reset();
        st.clearBindings();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return st;
}

// Unlike insertColumns() and updateColumns(), this neither checks integrity nor declares a table
// written.
int executeSql(Db& db, const QString& sql, const QList<SqlValue>& binds) {
    const Db::Reused st = db.reuse(sql);
    bindAll(*st, binds);
    try {
        return st->exec();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

// SQLite counts parameters from 1: with `first` = 3, two values go to parameters 3 and 4.
void bindAll(SQLite::Statement& st, const QList<SqlValue>& binds, int first) {
    for (int i = 0; i < binds.size(); ++i)
        bindValue(st, first + i, binds[i]);
}

QString sqlPlaceholders(qsizetype n) {
    QStringList marks;
    marks.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

namespace {

// "?" for a value, the term's SQL for a term; binds collected in order.
QString placeholder(const ColumnValue& v, QList<SqlValue>& binds) {
    if (const SqlTerm* t = std::get_if<SqlTerm>(&v.value)) {
        // A term may bring several binds or none; they join the list just as its SQL joins the
        // text, which keeps the positions aligned.
        binds += t->binds;
        return t->sql;
    }
    binds.append(std::get<SqlValue>(v.value));
    return QStringLiteral("?");
}

// For a = 5 and b = the term `b + ?` with bind 1, the text is `"a" = ?, "b" = b + ?` and the binds
// are 5, 1.
QString assignments(const ColumnValues& values, QList<SqlValue>& binds) {
    QStringList sets;
    for (const auto& v : values)
        sets << quoted(v.column) + QStringLiteral(" = ") + placeholder(v, binds);
    return sets.join(QStringLiteral(", "));
}

int runWrite(StatementCache& cache, const TableInfo& table, const QString& sql,
             const QList<SqlValue>& binds) {
    SQLite::Statement& st = cache.get(sql);
    bindAll(st, binds);
    int changed = 0;
    try {
        changed = st.exec();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    (void)table;
    return changed;
}

} // namespace

qint64 insertColumns(StatementCache& cache, const TableInfo& table, const ColumnValues& values,
                     const QString& insertableText, InsertMode mode, const OnConflict* onConflict) {
    // Both parts are checked before any SQL runs, so a refused conflict update also stops the
    // insert.
    validateIntegrity(table, values, true, insertableText);
    if (onConflict && !onConflict->update.isEmpty())
        validateIntegrity(table, onConflict->update, false, onConflict->updateText);

    QList<SqlValue> binds;
    QStringList columns, placeholders;
    for (const auto& v : values) {
        columns << quoted(v.column);
        placeholders << placeholder(v, binds);
    }
    const QString verb = mode == InsertMode::InsertOrReplace  ? QStringLiteral("INSERT OR REPLACE")
                         : mode == InsertMode::InsertOrIgnore ? QStringLiteral("INSERT OR IGNORE")
                                                              : QStringLiteral("INSERT");
    // SQLite has no empty column list, so a row without given values needs DEFAULT VALUES.
    QString sql = columns.isEmpty()
                      ? QStringLiteral("%1 INTO %2 DEFAULT VALUES").arg(verb, quoted(table.sqlName))
                      : QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
                            .arg(verb, quoted(table.sqlName), columns.join(QStringLiteral(", ")),
                                 placeholders.join(QStringLiteral(", ")));
    if (onConflict) {
        QStringList target;
        for (const auto& c : onConflict->target)
            target << quoted(c);
        sql += QStringLiteral(" ON CONFLICT (%1) ").arg(target.join(QStringLiteral(", ")));
        // The update's binds follow those of VALUES, as its text does.
        sql += onConflict->update.isEmpty()
                   ? QStringLiteral("DO NOTHING")
                   : QStringLiteral("DO UPDATE SET ") + assignments(onConflict->update, binds);
    }
    runWrite(cache, table, sql, binds);
    // This is the connection's latest successful insert, so it is read before declareWritten() can
    // set off other work. A row skipped by OR IGNORE or DO NOTHING leaves it unchanged.
    const qint64 id = cache.db().sql().getLastInsertRowid();
    // Outside a transaction this publishes what the update hook collected.
    cache.db().declareWritten({table.sqlName});
    return id;
}

int updateColumns(StatementCache& cache, const TableInfo& table, const ColumnValues& values,
                  const QString& insertableText, const QString& whereSql, const QList<SqlValue>& whereBinds) {
    validateIntegrity(table, values, false, insertableText);
    // Nothing to set: no statement runs and no table is declared written.
    if (values.isEmpty())
        return 0;
    QList<SqlValue> binds;
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(quoted(table.sqlName), assignments(values, binds));
    // An empty condition updates every row of the table.
    if (!whereSql.isEmpty())
        sql += QStringLiteral(" WHERE ") + whereSql;
    binds += whereBinds;
    const int changed = runWrite(cache, table, sql, binds);
    cache.db().declareWritten({table.sqlName});
    return changed;
}

} // namespace brevalo
