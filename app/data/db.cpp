#include "data/db.h"

#include "base/app_error.h"
#include "data/sqlite_config.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace brevalo {

void rethrowSqlite(const SQLite::Exception& e) {
    throw SqliteFailure(e.getExtendedErrorCode(), QString::fromUtf8(e.what()));
}

void configureSqliteOnce() {
    // Its memory statistics take one process-wide lock on every allocation, which the writer and
    // the readers would otherwise queue on (two connections reading the schema at once take twice
    // as long). Nothing reads them.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

Db::Db(const QString& path, int flags) : m_path(path) {
    configureSqliteOnce();
    try {
        m_db = std::make_unique<SQLite::Database>(path.toStdString(), flags);
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    sqlite3* h = m_db->getHandle();
    sqlite3_extended_result_codes(h, 1);
    sqlite3_update_hook(h, &Db::updateHook, this);
    sqlite3_commit_hook(h, &Db::commitHook, this);
    sqlite3_rollback_hook(h, &Db::rollbackHook, this);
    sqlite3_set_authorizer(h, &Db::authorizer, this);
}

Db::~Db() {
    for (const KeptStatement& kept : std::as_const(m_reusableBare))
        sqlite3_finalize(kept.statement);
    sqlite3_finalize(m_schemaVersion);
    if (!m_db)
        return;
    sqlite3* h = m_db->getHandle();
    sqlite3_update_hook(h, nullptr, nullptr);
    sqlite3_commit_hook(h, nullptr, nullptr);
    sqlite3_rollback_hook(h, nullptr, nullptr);
    sqlite3_set_authorizer(h, nullptr, nullptr);
}

sqlite3* Db::handle() const {
    return m_db->getHandle();
}

void Db::updateHook(void* self, int, const char*, const char* table, long long) {
    auto* db = static_cast<Db*>(self);
    if (!db->m_announced && db->m_lastUnkeyed == table)
        return; // a bulk write: its table is in the sets already
    const QString name = QString::fromUtf8(table);
    db->m_written.tables.insert(name);
    if (db->m_announced && std::strcmp(db->m_announced->table, table) == 0) {
        db->m_written.keys[name].insert(db->m_announced->key);
    } else {
        db->m_written.unkeyed.insert(name);
        db->m_lastUnkeyed = table;
    }
}

int Db::commitHook(void* self) {
    auto* db = static_cast<Db*>(self);
    db->m_committed.add(std::exchange(db->m_written, {}));
    db->m_lastUnkeyed.clear();
    return 0;
}

void Db::rollbackHook(void* self) {
    auto* db = static_cast<Db*>(self);
    db->m_written = {};
    db->m_lastUnkeyed.clear();
}

void Db::Written::add(Written&& other) {
    for (const QString& table : std::as_const(other.tables)) {
        // A table stays keyed only while every write to it was.
        if (unkeyed.contains(table) || other.unkeyed.contains(table)) {
            unkeyed.insert(table);
            keys.remove(table);
        } else if (auto it = other.keys.find(table); it != other.keys.end()) {
            keys[table].unite(*it);
        }
    }
    tables.unite(other.tables);
}

// A DELETE without WHERE on a table without triggers or foreign keys empties it in one go, and the
// update hook never hears of it. Answering IGNORE to the DELETE check keeps the delete but turns
// that shortcut off, so every row is reported. DROP TABLE asks the same question about the table it
// drops and would be cancelled by IGNORE, so the table being dropped is let through.
int Db::authorizer(void* self, int action, const char* a1, const char*, const char*, const char*) {
    auto* db = static_cast<Db*>(self);
    switch (action) {
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
        db->m_droppingTable = QString::fromUtf8(a1);
        return SQLITE_OK;
    case SQLITE_DELETE:
        if (!a1 || std::strncmp(a1, "sqlite_", 7) == 0)
            return SQLITE_OK;
        if (!db->m_droppingTable.isEmpty() && db->m_droppingTable == QString::fromUtf8(a1)) {
            db->m_droppingTable.clear();
            return SQLITE_OK;
        }
        return SQLITE_IGNORE;
    default:
        return SQLITE_OK;
    }
}

void Db::exec(const QString& sql) {
    try {
        m_db->exec(sql.toStdString());
    } catch (const SQLite::Exception& e) {
        m_droppingTable.clear();
        rethrowSqlite(e);
    }
    m_droppingTable.clear();
    if (!inTransaction())
        publishPending();
}

SQLite::Statement Db::prepare(const QString& sql) {
    try {
        SQLite::Statement st(*m_db, sql.toStdString());
        m_droppingTable.clear();
        return st;
    } catch (const SQLite::Exception& e) {
        m_droppingTable.clear();
        rethrowSqlite(e);
    }
}

namespace {
// Texts kept prepared per session, of each kind. Texts with ids written in them come and go: when
// the room is full the kept ones go, and the texts still in use come back at their next use.
constexpr qsizetype kMaxKeptStatements = 64;
} // namespace

Db::Reused Db::reuse(const QString& sql) {
    if (const auto it = m_reusable.find(sql); it != m_reusable.end()) {
        std::shared_ptr<SQLite::Statement> kept = std::move(*it);
        m_reusable.erase(it);
        return Reused(this, sql, std::move(kept));
    }
    return Reused(this, sql, std::make_shared<SQLite::Statement>(prepare(sql)));
}

Db::Reused::~Reused() {
    if (!m_st)
        return;
    // Reset, it holds no read open; a failed step's error was reported to whoever stepped it.
    m_st->tryReset();
    try {
        m_st->clearBindings();
    } catch (const SQLite::Exception&) {
        return; // not kept
    }
    // Kept unless it gives rows: the wrapper counts and names the columns once, and a schema
    // changed since would leave them stale. Nor when its text is kept already (it was in use twice).
    if (m_st->getColumnCount() != 0 || m_db->m_reusable.contains(m_sql))
        return;
    if (m_db->m_reusable.size() >= kMaxKeptStatements)
        m_db->m_reusable.clear();
    m_db->m_reusable.insert(m_sql, std::move(m_st));
}

int Db::schemaVersion() {
    if (!m_schemaVersion &&
        sqlite3_prepare_v2(handle(), "PRAGMA schema_version", -1, &m_schemaVersion, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_schemaVersion);
        m_schemaVersion = nullptr;
        return -1;
    }
    const int version =
        sqlite3_step(m_schemaVersion) == SQLITE_ROW ? sqlite3_column_int(m_schemaVersion, 0) : -1;
    sqlite3_reset(m_schemaVersion);
    return version;
}

sqlite3_stmt* Db::takeStatement(const QString& sql) {
    const int schema = schemaVersion();
    if (const auto it = m_reusableBare.find(sql); it != m_reusableBare.end()) {
        const KeptStatement kept = *it;
        m_reusableBare.erase(it);
        // Kept under another schema, it would name the columns of that one until its first step.
        if (schema >= 0 && kept.schema == schema) {
            m_takenSchema.insert(kept.statement, schema);
            return kept.statement;
        }
        sqlite3_finalize(kept.statement);
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(handle(), text.constData(), int(text.size()), &raw, nullptr);
    m_droppingTable.clear();
    if (rc != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    m_takenSchema.insert(raw, schema);
    return raw;
}

void Db::giveBack(const QString& sql, sqlite3_stmt* statement) {
    if (!statement)
        return;
    const auto taken = m_takenSchema.constFind(statement);
    const int schema = taken == m_takenSchema.cend() ? -1 : *taken;
    m_takenSchema.remove(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (schema < 0 || m_reusableBare.contains(sql)) {
        sqlite3_finalize(statement);
        return;
    }
    if (m_reusableBare.size() >= kMaxKeptStatements) {
        for (const KeptStatement& kept : std::as_const(m_reusableBare))
            sqlite3_finalize(kept.statement);
        m_reusableBare.clear();
    }
    m_reusableBare.insert(sql, {statement, schema});
}

bool Db::inTransaction() const {
    return m_depth > 0 || !sqlite3_get_autocommit(m_db->getHandle());
}

void Db::beginRead() {
    exec(QStringLiteral("BEGIN"));
    m_depth = 1;
}

void Db::endRead() {
    m_depth = 0;
    if (sqlite3_get_autocommit(m_db->getHandle()))
        return;
    try {
        m_db->exec("COMMIT");
    } catch (const SQLite::Exception&) {
        try {
            m_db->exec("ROLLBACK");
        } catch (const SQLite::Exception&) {
            // Closing the connection ends it at the latest.
        }
    }
}

void Db::declareWritten(const QSet<QString>& tables) {
    Written declared{tables, {}, tables};
    // Inside writingRow, the announced table's write is the announced row.
    if (m_announced)
        if (const QString name = QString::fromUtf8(m_announced->table); declared.unkeyed.remove(name))
            declared.keys[name].insert(m_announced->key);
    if (inTransaction()) {
        m_written.add(std::move(declared));
    } else {
        m_committed.add(std::move(declared));
        publishPending();
    }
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
        publishPending();
}

void Db::rollback(std::exception_ptr cause) {
    --m_depth;
    sqlite3* h = m_db->getHandle();
    // SQLite may already have rolled the whole transaction back (e.g. disk full); then there is
    // nothing left to undo here.
    if (sqlite3_get_autocommit(h)) {
        m_written = {};
        m_lastUnkeyed.clear();
        return;
    }
    try {
        if (m_depth == 0) {
            m_db->exec("ROLLBACK");
            m_written = {};
            m_lastUnkeyed.clear();
        } else {
            const auto name = QStringLiteral("sp%1").arg(m_depth).toStdString();
            m_db->exec("ROLLBACK TO " + name);
            m_db->exec("RELEASE " + name);
            // Tables and keys touched inside the savepoint stay in the set: reporting a row that
            // did not change costs a re-read, missing one would show stale data.
        }
    } catch (const SQLite::Exception& e) {
        throw RollbackFailure(cause, QString::fromUtf8(e.what()));
    }
}

void Db::publishPending() {
    if (m_committed.isEmpty() || !sqlite3_get_autocommit(m_db->getHandle()))
        return;
    Written written = std::exchange(m_committed, {});
    for (const QString& table : std::as_const(written.unkeyed))
        written.keys.remove(table);
    if (m_listener)
        m_listener(written.tables, written.keys);
}

int Db::userVersion() {
    auto st = prepare(QStringLiteral("PRAGMA user_version"));
    st.executeStep();
    return st.getColumn(0).getInt();
}

void Db::setUserVersion(int version) {
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

} // namespace brevalo
