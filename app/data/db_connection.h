#pragma once

#include <QFuture>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace brevalo {

class AppDatabase;
class Db;

// How a connection finds and prepares its file. Both steps run on the database worker when the
// first job arrives; a failure in either fails that job and every later one with the same error.
struct DbOpenOptions {
    // The database file. May do file work first (choosing or moving the data folder).
    std::function<QString()> path;
    // Runs once per connection right after the file is opened: create, upgrade, per-connection
    // options.
    std::function<void(Db&)> onOpen;
    // Runs once on the writer after `onOpen`: before the first write, or once the writer has had
    // nothing to do for `prepareWhenIdleAfter`. Steps that only writes need, so that reads do not
    // wait for them and a start's first reads and first frame come before them. Its failure fails
    // every later statement, as one of `onOpen` does.
    std::function<void(Db&)> beforeWrites;
    std::chrono::milliseconds prepareWhenIdleAfter{1000};
    // Reader connections for reads (live queries, screen loads), so that writes never queue
    // behind them. 0 runs every read on the writer, in order with the writes.
    int readers = 1;
    // How long a read for the newest data lets the writes it finds waiting go first: long enough
    // for ordinary writes, while a long one (a sync merge) only delays it by this much.
    std::chrono::milliseconds giveWayToWrites{20};
};

// A thread-safe way back to one AppDatabase on its own thread. Posting to an object that is gone
// does nothing.
class DbMailbox {
public:
    explicit DbMailbox(AppDatabase* target) : m_target(target) {}
    void post(std::function<void(AppDatabase&)> fn);
    void clear();
    // False once its database object has closed: nobody is left to read an answer.
    bool isOpen();

private:
    std::mutex m_mutex;
    AppDatabase* m_target;
};

// The database file's workers. One writer thread owns the writing connection and runs the jobs
// posted with `post` one after the other, in the order they were posted; every AppDatabase on the
// connection (the app's own and those of jobs on other workers) posts there, so two transactions
// never interleave. The tables of each committed transaction, with the row keys its writes
// announced, go to every attached AppDatabase, whichever one wrote them.
//
// Jobs posted with `postRead` only read. Once the file is open in write-ahead-log mode they run on
// reader threads with connections of their own, each inside one read transaction (one committed
// state), so a slow read never holds up a write. A read still starts only after every write
// posted before it has finished, so it never sees less than its poster already asked for. When
// the file cannot have readers (no write-ahead log), reads run on the writer in order.
class DbConnection {
public:
    // Runs on a worker. `db` is null when opening failed; `openFailure` then holds why.
    // `seq` counts the commits published so far: a read made in this job sees all of them.
    using Job = std::function<void(Db* db, const std::exception_ptr& openFailure, quint64 seq)>;

    explicit DbConnection(DbOpenOptions options);
    // Lets the workers finish the jobs already posted, then close the file. Does not wait.
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    void post(Job job);
    // `latest`: a read for the newest data (a live value's reload). When it is about to start while
    // writes wait on the writer, it lets them commit first (for a short while at most): they would
    // make its result stale at once, and a write need not share the machine with it.
    void postRead(Job job, bool latest = false);

    void attach(const std::shared_ptr<DbMailbox>& mailbox);
    void detach(const std::shared_ptr<DbMailbox>& mailbox);

    // Completes once every worker has closed its connection and stopped.
    QFuture<void> closed() const;

    // Waits up to `ms` for the workers of every connection that has gone to stop; answers whether
    // they all did. Runs by itself when the application object goes: a worker still finishing its
    // jobs while the process tears down would crash it.
    static bool waitForStoppingWorkers(int ms);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace brevalo
