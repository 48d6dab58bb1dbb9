#include "data/db_connection.h"

#include "base/app_error.h"
#include "data/app_database.h"
#include "data/db.h"
#include "data/sqlite_config.h"

#include <QCoreApplication>
#include <QPromise>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brevalo {

void DbMailbox::post(std::function<void(AppDatabase&)> fn) {
    std::lock_guard lock(m_mutex);
    if (!m_target)
        return;
    AppDatabase* target = m_target;
    // Queued to the target's thread; Qt drops the call if the object is deleted before it runs.
    QMetaObject::invokeMethod(
        target, [target, fn = std::move(fn)] { fn(*target); }, Qt::QueuedConnection);
}

void DbMailbox::clear() {
    std::lock_guard lock(m_mutex);
    m_target = nullptr;
}

bool DbMailbox::isOpen() {
    std::lock_guard lock(m_mutex);
    return m_target != nullptr;
}

namespace {

// The connections told to stop whose workers are still finishing their jobs, for the end of the
// process.
struct Workers {
    std::mutex mutex;
    std::condition_variable stopped;
    int stopping = 0;
};
Workers& workers() {
    static auto* all = new Workers; // never destroyed: workers may stop after static destruction began
    return *all;
}

// The database header says whether the file is in write-ahead-log mode (bytes 18 and 19 are 2).
// Read through SQLite's own handle of the file: on POSIX, closing any other descriptor of the file
// would drop every lock this process holds on it, and another program that then opens and closes
// the database would take itself for its last user and delete the log under this connection.
bool headerSaysWriteAheadLog(Db& db) {
    sqlite3_file* handle = nullptr;
    if (sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK ||
        !handle || !handle->pMethods)
        return false;
    unsigned char bytes[20] = {};
    // A file shorter than its header reads as zeros.
    const int rc = handle->pMethods->xRead(handle, bytes, int(sizeof bytes), 0);
    return (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ) && bytes[18] == 2 && bytes[19] == 2;
}

// Opens the write-ahead log so that readers on other connections never block the writer; answers
// whether the file has it (an in-memory or temporary database has not).
bool enableWriteAheadLog(Db& db) {
    // A file already in that mode is used so from this connection's first read. Asking SQLite with
    // the pragma would first read the whole schema, which the readers would then wait for.
    if (headerSaysWriteAheadLog(db))
        return true;
    auto st = db.prepare(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!st.executeStep())
        return false;
    return QString::fromStdString(st.getColumn(0).getString()).compare(u"wal", Qt::CaseInsensitive) == 0;
}

std::unique_ptr<Db> openReader(const QString& path) {
    auto db = std::make_unique<Db>(path, SQLite::OPEN_READWRITE);
    db->exec(QStringLiteral("PRAGMA query_only = ON"));
    // Only while the writer recovers or checkpoints the log can a reader find it locked.
    sqlite3_busy_timeout(db->handle(), kBusyWaitMs);
    return db;
}

} // namespace

struct DbConnection::State : std::enable_shared_from_this<State> {
    struct WriteEntry {
        Job job;           // null: only opens the file
        bool read = false; // a read handed to the writer: no place in the order of writes
    };
    struct ReadEntry {
        Job job;
        quint64 ticket; // the writes that must have finished first
        bool latest = false;
        // Set when a read for the newest data first finds writes waiting: it waits for them
        // until then at most.
        std::optional<std::chrono::steady_clock::time_point> givingWayUntil;
    };

    DbOpenOptions options;
    std::mutex mutex;
    std::condition_variable wake;     // the writer
    std::condition_variable readWake; // the readers
    std::deque<WriteEntry> jobs;
    std::deque<ReadEntry> reads;
    quint64 postedWrites = 0;
    quint64 doneWrites = 0;
    bool openAsked = false;
    bool opened = false;
    bool readersReady = false; // the file is open with a write-ahead log
    QString path;
    std::exception_ptr openFailure;
    int readersStarted = 0;
    int readersAlive = 0;
    bool stopping = false;
    bool readersStop = false;
    std::atomic<quint64> seq = 0;
    std::vector<std::shared_ptr<DbMailbox>> mailboxes;
    QPromise<void> closed;

    void publish(const QSet<QString>& tables, const WrittenKeys& keys, quint64 committed) {
        std::lock_guard lock(mutex);
        for (const auto& box : mailboxes)
            box->post(
                [tables, keys, committed](AppDatabase& db) { db.onCommitted(tables, committed, keys); });
    }

    // Under the lock.
    void pushWrite(Job job, bool read) {
        jobs.push_back({std::move(job), read});
        if (!read)
            ++postedWrites;
        openAsked = true;
        wake.notify_one();
    }

    std::unique_ptr<Db> open() {
        std::unique_ptr<Db> db;
        try {
            if (!options.path)
                throw SqliteFailure(SQLITE_MISUSE, QStringLiteral("No database file was given"));
            const QString file = options.path();
            db = std::make_unique<Db>(file);
            // Another program may hold the write lock for a moment: the writes wait for it, as
            // the reads do, before they give up as busy.
            sqlite3_busy_timeout(db->handle(), kBusyWaitMs);
            db->setCommitListener([this](const QSet<QString>& tables, const WrittenKeys& keys) {
                publish(tables, keys, ++seq);
            });
            if (options.onOpen)
                options.onOpen(*db);
            db->publishPending();
            const bool wal = options.readers > 0 && enableWriteAheadLog(*db);
            std::lock_guard lock(mutex);
            path = file;
            readersReady = wal;
        } catch (...) {
            db.reset();
            std::lock_guard lock(mutex);
            openFailure = std::current_exception();
            readersReady = false;
        }
        std::lock_guard lock(mutex);
        opened = true;
        return db;
    }

    void prepareForWrites(std::unique_ptr<Db>& db) {
        if (!db || !options.beforeWrites)
            return;
        try {
            options.beforeWrites(*db);
            db->publishPending();
        } catch (...) {
            db.reset();
            std::lock_guard lock(mutex);
            openFailure = std::current_exception();
        }
    }

    static void runWriter(std::shared_ptr<State> s) {
        std::unique_ptr<Db> db;
        bool triedOpen = false;
        bool prepared = false;
        for (;;) {
            WriteEntry entry;
            bool idle = false;
            {
                std::unique_lock lock(s->mutex);
                for (;;) {
                    if (!s->jobs.empty())
                        break;
                    if (s->stopping) {
                        // Readers finish what they hold; a read they hand back comes here.
                        s->readersStop = true;
                        s->readWake.notify_all();
                        if (s->readersAlive == 0)
                            break;
                    }
                    // The steps for writes run before the first write, or once nothing has been
                    // asked for a while.
                    if (triedOpen && !prepared && !s->stopping) {
                        if (s->wake.wait_for(lock, s->options.prepareWhenIdleAfter) ==
                                std::cv_status::timeout &&
                            s->jobs.empty() && !s->stopping) {
                            idle = true;
                            break;
                        }
                        continue;
                    }
                    s->wake.wait(lock);
                }
                if (!idle) {
                    if (s->jobs.empty())
                        break;
                    entry = std::move(s->jobs.front());
                    s->jobs.pop_front();
                }
            }
            if (idle) {
                s->prepareForWrites(db);
                prepared = true;
                continue;
            }
            bool counted = false;
            if (!triedOpen) {
                triedOpen = true;
                db = s->open();
                if (!entry.job && !entry.read) {
                    // Opening was all it asked: reads may start now, and the steps for writes wait.
                    std::lock_guard lock(s->mutex);
                    ++s->doneWrites;
                    s->readWake.notify_all();
                    counted = true;
                }
            }
            if (!prepared && entry.job && !entry.read) {
                s->prepareForWrites(db);
                prepared = true;
            }
            if (entry.job) {
                try {
                    std::exception_ptr failure;
                    {
                        std::lock_guard lock(s->mutex);
                        failure = s->openFailure;
                    }
                    entry.job(db.get(), failure, s->seq.load());
                    if (db)
                        db->publishPending();
                } catch (...) {
                    // Jobs hand their failures to their callers; nothing may stop the worker.
                }
            }
            if (!entry.read && !counted) {
                std::lock_guard lock(s->mutex);
                ++s->doneWrites;
                s->readWake.notify_all();
            }
        }
        // The writer closes last, so that closing the file folds the log back into it.
        db.reset();
        s->closed.finish();
        Workers& all = workers();
        std::lock_guard lock(all.mutex);
        --all.stopping;
        all.stopped.notify_all();
    }

    static void runReader(std::shared_ptr<State> s) {
        std::unique_ptr<Db> db;
        bool broken = false;
        for (;;) {
            ReadEntry entry;
            std::exception_ptr failure;
            bool toWriter = false;
            QString file;
            {
                std::unique_lock lock(s->mutex);
                if (!s->waitForNextRead(lock))
                    break;
                entry = std::move(s->reads.front());
                s->reads.pop_front();
                failure = s->openFailure;
                toWriter = !failure && (broken || !s->readersReady);
                file = s->path;
                if (toWriter)
                    s->pushWrite(std::move(entry.job), true);
            }
            if (toWriter)
                continue;
            if (failure) {
                runGuarded(entry.job, nullptr, failure, s->seq.load());
                continue;
            }
            if (!db) {
                try {
                    db = openReader(file);
                } catch (...) {
                    broken = true;
                    std::lock_guard lock(s->mutex);
                    s->pushWrite(std::move(entry.job), true);
                    continue;
                }
            }
            // Commits published before the read begins are all in what it sees; a later one it may
            // also see costs its live query one more run, never a missed change.
            const quint64 seen = s->seq.load();
            try {
                db->beginRead();
            } catch (...) {
                db.reset();
                std::lock_guard lock(s->mutex);
                s->pushWrite(std::move(entry.job), true);
                continue;
            }
            runGuarded(entry.job, db.get(), nullptr, seen);
            db->endRead();
        }
        db.reset();
        std::lock_guard lock(s->mutex);
        --s->readersAlive;
        s->wake.notify_one();
    }

    // Under the lock: waits until the first read may start; false once the readers stop with
    // nothing left to read.
    bool waitForNextRead(std::unique_lock<std::mutex>& lock) {
        for (;;) {
            if (reads.empty()) {
                if (readersStop)
                    return false;
                readWake.wait(lock);
                continue;
            }
            ReadEntry& next = reads.front();
            if (next.ticket > doneWrites) {
                readWake.wait(lock);
                continue;
            }
            if (next.latest && doneWrites < postedWrites) {
                const auto now = std::chrono::steady_clock::now();
                if (!next.givingWayUntil)
                    next.givingWayUntil = now + options.giveWayToWrites;
                if (now < *next.givingWayUntil) {
                    readWake.wait_until(lock, *next.givingWayUntil);
                    continue;
                }
            }
            return true;
        }
    }

    static void runGuarded(const Job& job, Db* db, const std::exception_ptr& failure, quint64 seen) {
        try {
            job(db, failure, seen);
        } catch (...) {
            // Jobs hand their failures to their callers; nothing may stop the worker.
        }
    }
};

DbConnection::DbConnection(DbOpenOptions options) : m_state(std::make_shared<State>()) {
    m_state->options = std::move(options);
    m_state->closed.start();
    static std::once_flag atEnd;
    std::call_once(atEnd, [] { qAddPostRoutine([] { waitForStoppingWorkers(30000); }); });
    std::thread(&State::runWriter, m_state).detach();
}

DbConnection::~DbConnection() {
    {
        Workers& all = workers();
        std::lock_guard lock(all.mutex);
        ++all.stopping;
    }
    std::lock_guard lock(m_state->mutex);
    m_state->stopping = true;
    m_state->wake.notify_one();
}

void DbConnection::post(Job job) {
    std::lock_guard lock(m_state->mutex);
    m_state->pushWrite(std::move(job), false);
}

void DbConnection::postRead(Job job, bool latest) {
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    if (s.options.readers <= 0 || (s.opened && !s.readersReady)) {
        s.pushWrite(std::move(job), true);
        return;
    }
    if (!s.openAsked)
        s.pushWrite({}, false); // the writer opens the file before any reader may
    s.reads.push_back({std::move(job), s.postedWrites, latest, std::nullopt});
    while (s.readersStarted < s.options.readers) {
        ++s.readersStarted;
        ++s.readersAlive;
        std::thread(&State::runReader, m_state).detach();
    }
    s.readWake.notify_all();
}

void DbConnection::attach(const std::shared_ptr<DbMailbox>& mailbox) {
    std::lock_guard lock(m_state->mutex);
    m_state->mailboxes.push_back(mailbox);
}

void DbConnection::detach(const std::shared_ptr<DbMailbox>& mailbox) {
    std::lock_guard lock(m_state->mutex);
    std::erase(m_state->mailboxes, mailbox);
}

QFuture<void> DbConnection::closed() const {
    return m_state->closed.future();
}

bool DbConnection::waitForStoppingWorkers(int ms) {
    Workers& all = workers();
    std::unique_lock lock(all.mutex);
    return all.stopped.wait_for(lock, std::chrono::milliseconds(ms), [&] { return all.stopping == 0; });
}

} // namespace brevalo
