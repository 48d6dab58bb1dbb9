#include "data/db.h"

#include "core/app_error.h"

#include <sqlite3.h>

namespace brevalo {

void rethrowSqlite(const SQLite::Exception& e) {
    throw SqliteFailure(e.getExtendedErrorCode(), QString::fromUtf8(e.what()));
}

Db::Db(const QString& path, int flags) : m_path(path) {
    try {
        m_db = std::make_unique<SQLite::Database>(path.toStdString(), flags);
        sqlite3_extended_result_codes(m_db->getHandle(), 1);
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    sqlite3_update_hook(m_db->getHandle(), &Db::updateHook, this);
}

Db::~Db() {
    if (m_db)
        sqlite3_update_hook(m_db->getHandle(), nullptr, nullptr);
}

void Db::updateHook(void* self, int, const char*, const char* table, long long) {
    static_cast<Db*>(self)->m_written.insert(QString::fromUtf8(table));
}

void Db::exec(const QString& sql) {
    try {
        m_db->exec(sql.toStdString());
    } catch (const SQLite::Exception& e) {
        if (m_depth == 0)
            m_written.clear();
        rethrowSqlite(e);
    }
    if (m_depth == 0)
        publish();
}

SQLite::Statement Db::prepare(const QString& sql) {
    try {
        return SQLite::Statement(*m_db, sql.toStdString());
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

void Db::declareWritten(const QSet<QString>& tables) {
    m_written.unite(tables);
    if (m_depth == 0)
        publish();
}

void Db::begin() {
    if (m_depth == 0)
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    else
        exec(QStringLiteral("SAVEPOINT sp%1").arg(m_depth));
    ++m_depth;
}

void Db::commit() {
    --m_depth;
    try {
        if (m_depth == 0)
            m_db->exec("COMMIT");
        else
            m_db->exec(QStringLiteral("RELEASE sp%1").arg(m_depth).toStdString());
    } catch (const SQLite::Exception& e) {
        ++m_depth; // still open: the caller's rollback closes it
        rethrowSqlite(e);
    }
    if (m_depth == 0)
        publish();
}

void Db::rollback() {
    --m_depth;
    try {
        if (m_depth == 0) {
            if (!sqlite3_get_autocommit(m_db->getHandle()))
                m_db->exec("ROLLBACK");
            m_written.clear();
        } else {
            const auto name = QStringLiteral("sp%1").arg(m_depth).toStdString();
            m_db->exec("ROLLBACK TO " + name);
            m_db->exec("RELEASE " + name);
            // Tables touched inside the savepoint stay in the set: reporting a table that did not
            // change costs a re-run, missing one would show stale data.
        }
    } catch (const SQLite::Exception&) {
        // The original failure is what the caller needs to see.
    }
}

void Db::publish() {
    if (m_written.isEmpty())
        return;
    const QSet<QString> tables = std::exchange(m_written, {});
    if (m_listener)
        m_listener(tables);
}

int Db::userVersion() {
    auto st = prepare(QStringLiteral("PRAGMA user_version"));
    st.executeStep();
    return st.getColumn(0).getInt();
}

void Db::setUserVersion(int version) { exec(QStringLiteral("PRAGMA user_version = %1").arg(version)); }

} // namespace brevalo
