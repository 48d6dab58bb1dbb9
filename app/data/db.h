#pragma once

#include <QSet>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

struct sqlite3;

namespace brevalo {

// One session on the database connection. Lives on the database worker; every statement of the
// app runs through one of these. Repositories take a `Db&` so that one action can join several of
// them in one transaction.
//
// Writes are collected per transaction with SQLite's update hook (cascades and trigger writes
// included) and handed to the commit listener once the transaction has committed; a rolled-back
// transaction reports nothing. A statement outside any transaction is a transaction of its own.
class Db {
public:
    // Called after a transaction commits with the tables it wrote. Never called for a
    // rolled-back transaction.
    using CommitListener = std::function<void(const QSet<QString>& tables)>;

    explicit Db(const QString& path, int flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    SQLite::Database& sql() { return *m_db; }
    sqlite3* handle() const;
    const QString& path() const { return m_path; }

    // Runs one or more statements with no result rows.
    void exec(const QString& sql);
    // Prepares a statement; failures become SqliteFailure.
    SQLite::Statement prepare(const QString& sql);

    // Runs fn in a transaction, or in a savepoint when one is already open on this session.
    // A failure rolls back to where it started and is rethrown; when even the rollback fails,
    // a RollbackFailure carrying the first failure is thrown instead.
    template <class F> auto transaction(F&& fn) -> std::invoke_result_t<F> {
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
            rollback(std::current_exception());
            throw;
        }
    }

    bool inTransaction() const;

    // A read transaction around the reads of one job on a reader connection: everything the job
    // reads comes from one committed state. Transactions inside it become savepoints.
    void beginRead();
    void endRead();

    // For writes SQLite cannot report to the update hook (tables WITHOUT ROWID, or tables written
    // by another connection). Published with the enclosing transaction, or at once outside one.
    void declareWritten(const QSet<QString>& tables);

    void setCommitListener(CommitListener listener) { m_listener = std::move(listener); }

    // Hands committed writes not yet reported to the listener. The worker calls this after each
    // job so that statements stepped outside a transaction are reported too.
    void publishPending();

    int userVersion();
    void setUserVersion(int version);

private:
    void begin();
    void commit();
    void rollback(std::exception_ptr cause);
    static void updateHook(void* self, int op, const char* dbName, const char* table, long long rowid);
    static int commitHook(void* self);
    static void rollbackHook(void* self);
    static int authorizer(void* self, int action, const char* a1, const char* a2, const char* a3,
                          const char* a4);

    QString m_path;
    std::unique_ptr<SQLite::Database> m_db;
    int m_depth = 0;
    QSet<QString> m_written;   // in the open transaction
    QSet<QString> m_committed; // committed, not yet published
    QString m_droppingTable;
    CommitListener m_listener;
};

// Turns a SQLiteCpp exception into our SqliteFailure (with the extended result code).
[[noreturn]] void rethrowSqlite(const SQLite::Exception& e);

} // namespace brevalo
