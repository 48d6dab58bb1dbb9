/*
 * Runs one SQL statement for bulk reading. The constructor takes the connection's lock, then a
 * statement from the session, then binds the values; next() steps it, and positions() maps a
 * table's columns to the result. SQLite errors along the way leave through fail().
 */
#include "data/tables/row_cursor.h"

namespace brevalo {

RowCursor::RowCursor(Db& db, const QString& sql, const QList<SqlValue>& binds)
    : m_db(db), m_st(nullptr, GiveBack{&db, sql}) {
    // SQLite's connection mutex is recursive, so calls on this thread still pass; the cursor must
    // be destroyed on the thread that made it.
    if (sqlite3_mutex* lock = sqlite3_db_mutex(db.handle())) {
        sqlite3_mutex_enter(lock);
        m_lock.reset(lock);
    }
    sqlite3_stmt* raw = db.takeStatement(sql);
    if (!raw)
        fail();
    // Owned before binding, so a failed bind still gives the statement back.
    m_st.reset(raw);
    // SQLite counts parameters from 1: binds[0] goes to parameter 1.
    for (int i = 0; i < binds.size(); ++i) {
        const SqlValue& v = binds[i];
        int rc = SQLITE_OK;
        if (const auto* n = std::get_if<qint64>(&v)) {
            rc = sqlite3_bind_int64(raw, i + 1, *n);
        } else if (const auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(raw, i + 1, *d);
        } else if (const auto* s = std::get_if<QString>(&v)) {
            const QByteArray utf8 = s->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, as utf8 ends with this block.
            rc = sqlite3_bind_text(raw, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else if (const auto* b = std::get_if<QByteArray>(&v)) {
            rc = sqlite3_bind_blob(raw, i + 1, b->constData(), int(b->size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(raw, i + 1);
        }
        if (rc != SQLITE_OK)
            fail();
    }
}

bool RowCursor::next() {
    const int step = sqlite3_step(st());
    if (step == SQLITE_ROW)
        return true;
    if (step != SQLITE_DONE)
        fail();
    return false;
}

// A result of weight, id for a table of id, name, weight gives 1, -1, 0. If a name repeats, the
// last one wins.
QList<int> RowCursor::positions(const TableInfo& table) const {
    QHash<QString, int> index;
    const int n = sqlite3_column_count(st());
    for (int i = 0; i < n; ++i)
        index.insert(QString::fromUtf8(sqlite3_column_name(st(), i)), i);
    QList<int> out;
    out.reserve(table.columns.size());
    for (const ColumnInfo& c : table.columns)
        out.append(index.value(c.sqlName, -1));
    return out;
}

// Reads the connection's latest error, so call it before any other SQLite call.
void RowCursor::fail() const {
    throw SqliteFailure(sqlite3_extended_errcode(m_db.handle()),
                        QString::fromUtf8(sqlite3_errmsg(m_db.handle())));
}

} // namespace brevalo
