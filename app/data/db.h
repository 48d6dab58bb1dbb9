#pragma once

#include <QSet>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QHash>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace brevalo {

// The key of one row as a write announces it, e.g. (activity id, student id) for a grade.
using RowKey = std::pair<qint64, qint64>;
// Rows written by a commit, by table; only tables whose every written row was announced appear.
using WrittenKeys = QHash<QString, QSet<RowKey>>;

// One session on the database connection. Lives on the database worker; every statement of the
// app runs through one of these. Repositories take a `Db&` so that one action can join several of
// them in one transaction.
//
// Writes are collected per transaction with SQLite's update hook (cascades and trigger writes
// included) and handed to the commit listener once the transaction has committed; a rolled-back
// transaction reports nothing. A statement outside any transaction is a transaction of its own.
// A write may also announce the keys of the rows it writes (`writingRow`); a table is published
// with keys only when every row written to it since the last publication was announced.
class Db {
public:
    // Called after a transaction commits with the tables it wrote and the announced keys. Never
    // called for a rolled-back transaction.
    using CommitListener = std::function<void(const QSet<QString>& tables, const WrittenKeys& keys)>;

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

    // A statement kept prepared on this session for the next use of the same text: preparing a
    // write compiles it, and every trigger it fires, again. It goes back reset, its bindings
    // cleared, when the handle goes; a text in use twice at once gets a second statement of its
    // own. Only statements without result columns are kept.
    class Reused {
    public:
        Reused(Reused&& other) noexcept = default;
        Reused& operator=(Reused&&) = delete;
        ~Reused();
        SQLite::Statement& operator*() const { return *m_st; }
        SQLite::Statement* operator->() const { return m_st.get(); }

    private:
        friend class Db;
        Reused(Db* db, QString sql, std::shared_ptr<SQLite::Statement> st)
            : m_db(db), m_sql(std::move(sql)), m_st(std::move(st)) {}
        Db* m_db;
        QString m_sql;
        std::shared_ptr<SQLite::Statement> m_st; // its only owner while held
    };
    Reused reuse(const QString& sql);
    // The same for a bare statement: taken prepared (null with the connection's error set when it
    // cannot be), given back once its rows are read. Never given back twice.
    sqlite3_stmt* takeStatement(const QString& sql);
    void giveBack(const QString& sql, sqlite3_stmt* statement);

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

    // Runs fn(); every row it writes (or declares written) to `table` is announced as `key`.
    // Writes to other tables (a trigger's) are not. For one row of the table, written by fn alone.
    template <class F> auto writingRow(const char* table, RowKey key, F&& fn) -> std::invoke_result_t<F> {
        const std::optional<Announced> outer = std::exchange(m_announced, Announced{table, key});
        struct Restore {
            Db* db;
            std::optional<Announced> outer;
            ~Restore() { db->m_announced = outer; }
        } restore{this, outer};
        return fn();
    }

    // A listener that takes the tables alone, or the tables and the keys.
    template <class F> void setCommitListener(F listener) {
        if constexpr (std::is_invocable_v<F&, const QSet<QString>&, const WrittenKeys&>)
            m_listener = std::move(listener);
        else
            m_listener = [listener = std::move(listener)](const QSet<QString>& tables,
                                                          const WrittenKeys&) mutable { listener(tables); };
    }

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

    // What a transaction wrote: tables, the keys announced per table, and the tables written by
    // a row nobody announced.
    struct Written {
        QSet<QString> tables;
        WrittenKeys keys;
        QSet<QString> unkeyed;
        bool isEmpty() const { return tables.isEmpty(); }
        void add(Written&& other);
    };
    struct Announced {
        const char* table;
        RowKey key;
    };

    QString m_path;
    std::unique_ptr<SQLite::Database> m_db;
    // Statements waiting for their next use, by text; they go before the connection does.
    QHash<QString, std::shared_ptr<SQLite::Statement>> m_reusable;
    // A bare statement kept, with the schema's version it was prepared under: its result columns
    // ("*") are those of that schema until its next step prepares it again.
    struct KeptStatement {
        sqlite3_stmt* statement;
        int schema;
    };
    QHash<QString, KeptStatement> m_reusableBare; // finalized as the session closes
    QHash<sqlite3_stmt*, int> m_takenSchema;      // the statements out, with theirs
    sqlite3_stmt* m_schemaVersion = nullptr;
    // The schema's version as this session sees it now; -1 when it cannot be read.
    int schemaVersion();
    int m_depth = 0;
    Written m_written;   // in the open transaction
    Written m_committed; // committed, not yet published
    std::optional<Announced> m_announced;
    // The table of the last row written unannounced, already in m_written.
    std::string m_lastUnkeyed;
    QString m_droppingTable;
    CommitListener m_listener;
};

// Turns a SQLiteCpp exception into our SqliteFailure (with the extended result code).
[[noreturn]] void rethrowSqlite(const SQLite::Exception& e);

} // namespace brevalo
