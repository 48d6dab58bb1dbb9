#include "data/db_connection.h"

#include "base/app_error.h"
#include "data/app_database.h"
#include "data/db.h"

#include <QCoreApplication>
#include <QPromise>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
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
// The workers told to stop that are still finishing their jobs, for the end of the process.
struct Workers {
    std::mutex mutex;
    std::condition_variable stopped;
    int stopping = 0;
};
Workers& workers() {
    static auto* all = new Workers; // never destroyed: workers may stop after static destruction began
    return *all;
}
} // namespace

struct DbConnection::State {
    DbOpenOptions options;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::vector<std::shared_ptr<DbMailbox>> mailboxes;
    QPromise<void> closed;

    void publish(const QSet<QString>& tables, quint64 seq) {
        std::lock_guard lock(mutex);
        for (const auto& box : mailboxes)
            box->post([tables, seq](AppDatabase& db) { db.onCommitted(tables, seq); });
    }

    static void run(std::shared_ptr<State> s) {
        std::unique_ptr<Db> db;
        std::exception_ptr openFailure;
        bool opened = false;
        quint64 seq = 0;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(s->mutex);
                s->wake.wait(lock, [&] { return !s->jobs.empty() || s->stopping; });
                if (s->jobs.empty())
                    break;
                job = std::move(s->jobs.front());
                s->jobs.pop_front();
            }
            if (!opened) {
                opened = true;
                try {
                    if (!s->options.path)
                        throw SqliteFailure(SQLITE_MISUSE, QStringLiteral("No database file was given"));
                    db = std::make_unique<Db>(s->options.path());
                    db->setCommitListener(
                        [&seq, raw = s.get()](const QSet<QString>& tables) { raw->publish(tables, ++seq); });
                    if (s->options.onOpen)
                        s->options.onOpen(*db);
                    db->publishPending();
                } catch (...) {
                    openFailure = std::current_exception();
                    db.reset();
                }
            }
            try {
                job(db.get(), openFailure, seq);
                if (db)
                    db->publishPending();
            } catch (...) {
                // Jobs hand their failures to their callers; nothing may stop the worker.
            }
        }
        db.reset();
        s->closed.finish();
        Workers& all = workers();
        std::lock_guard lock(all.mutex);
        --all.stopping;
        all.stopped.notify_all();
    }
};

DbConnection::DbConnection(DbOpenOptions options) : m_state(std::make_shared<State>()) {
    m_state->options = std::move(options);
    m_state->closed.start();
    static std::once_flag atEnd;
    std::call_once(atEnd, [] { qAddPostRoutine([] { waitForStoppingWorkers(30000); }); });
    std::thread(&State::run, m_state).detach();
}

DbConnection::~DbConnection() {
    {
        Workers& all = workers();
        std::lock_guard lock(all.mutex);
        ++all.stopping;
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_one();
}

void DbConnection::post(Job job) {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->jobs.push_back(std::move(job));
    }
    m_state->wake.notify_one();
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
