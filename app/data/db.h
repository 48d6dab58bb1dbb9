#pragma once

#include <QSet>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <functional>
#include <memory>
#include <type_traits>

namespace brevalo {

// One session on the database connection. Lives on the database worker; every statement of the
// app runs through one of these. Repositories take a `Db&` so that one action can join several of
// them in one transaction.
class Db {
public:
    // Called after a transaction commits with the tables it wrote (cascades and trigger writes
    // included). Never called for a rolled-back transaction.
    using CommitListener = std::function<void(const QSet<QString>& tables)>;

    explicit Db(const QString& path, int flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    SQLite::Database& sql() { return *m_db; }
    const QString& path() const { return m_path; }

    // Runs one or more statements with no result rows.
    void exec(const QString& sql);
    // Prepares a statement; failures become SqliteFailure.
    SQLite::Statement prepare(const QString& sql);

    // Runs fn in a transaction, or in a savepoint when one is already open on this session.
    // A failure rolls back to where it started and is rethrown.
    template <class F>
    auto transaction(F&& fn) -> std::invoke_result_t<F> {
        begin();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
                fn();
                commit();
            } else {
                auto result = fn();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    bool inTransaction() const { return m_depth > 0; }

    // For writes SQLite cannot report to the update hook (e.g. a DELETE without WHERE on a
    // table without triggers).
    void declareWritten(const QSet<QString>& tables);

    void setCommitListener(CommitListener listener) { m_listener = std::move(listener); }

    int userVersion();
    void setUserVersion(int version);

private:
    void begin();
    void commit();
    void rollback();
    void publish();
    static void updateHook(void* self, int op, const char* dbName, const char* table, long long rowid);

    QString m_path;
    std::unique_ptr<SQLite::Database> m_db;
    int m_depth = 0;
    QSet<QString> m_written;
    CommitListener m_listener;
};

// Turns a SQLiteCpp exception into our SqliteFailure (with the extended result code).
[[noreturn]] void rethrowSqlite(const SQLite::Exception& e);

} // namespace brevalo
