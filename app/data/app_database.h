#pragma once

#include "base/app_error.h"
#include "base/stream.h"
#include "data/db.h"
#include "data/db_connection.h"
#include "data/live_query_key.h"
#include "data/tables/table_set.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QSet>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace brevalo {

class LiveQueryBase;

struct LiveQueryOptions {
    // Live queries of one database with the same key share one query and its runs. Empty: not
    // shared.
    LiveQueryKey key;
    // Hand over every result, also one equal to the last (for queries that only signal a change).
    bool emitEqual = false;
};

namespace detail {
template <class T> struct TaskValue {
    using type = T;
    static constexpr bool isTask = false;
};
template <class T> struct TaskValue<QCoro::Task<T>> {
    using type = T;
    static constexpr bool isTask = true;
};

template <class R, class F>
QCoro::Task<void> driveJob(std::shared_ptr<F> job, AppDatabase* db, std::shared_ptr<QPromise<R>> promise);

// A failure raised on the worker, as the caller receives it.
std::exception_ptr remoteFailure(std::exception_ptr cause);
} // namespace detail

// The app's database object. Statements never run on the calling thread: `run` and `transaction`
// post `fn(Db&)` to the database worker and return a future (co_await-able with QCoro); a failure
// on the worker arrives as a RemoteFailure wrapping its cause. The tables written by each committed
// transaction are announced on this object's thread (`tablesChanged`), also when another
// AppDatabase on the same connection wrote them.
//
// Do not wait on a future of this object from inside a job running on the worker: it would wait
// for itself.
class AppDatabase : public QObject {
    Q_OBJECT

public:
    explicit AppDatabase(DbOpenOptions options, QObject* parent = nullptr);
    explicit AppDatabase(const QString& path, std::function<void(Db&)> onOpen = {},
                         QObject* parent = nullptr);
    // Another object on an open connection: what a job on another worker gets.
    explicit AppDatabase(std::shared_ptr<DbConnection> connection, QObject* parent = nullptr);
    ~AppDatabase() override;

    // The connection, to be handed to a job on another worker. Null once closed.
    std::shared_ptr<DbConnection> connection() const { return m_connection; }

    // Runs fn(Db&) on the worker, outside any transaction of its own.
    template <class F> auto run(F fn) -> QFuture<std::invoke_result_t<F&, Db&>> {
        using T = std::invoke_result_t<F&, Db&>;
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        // Held by pointer so that move-only callables work too.
        post([promise, fn = std::make_shared<F>(std::move(fn))](Db* db, const std::exception_ptr& openFailure,
                                                                quint64) {
            fulfil(*promise, *fn, db, openFailure);
            // Announce the writes before the caller resumes, so that a caller awaiting this
            // future finds the change announcement already delivered.
            if (db)
                db->publishPending();
            promise->finish();
        });
        return future;
    }

    // Runs fn(Db&) on a reader connection, inside one read transaction, so that it never holds up
    // a write. It sees every write asked for before it (and maybe later ones). For reads only: the
    // connection refuses writes.
    template <class F> auto read(F fn) -> QFuture<std::invoke_result_t<F&, Db&>> {
        return readOn(std::move(fn), false);
    }

    // A read for a live value's reload after a write: as `read`, but when writes are waiting as it
    // is about to start it lets them commit first (for a short while at most), since they would
    // make its result stale at once.
    template <class F> auto readLatest(F fn) -> QFuture<std::invoke_result_t<F&, Db&>> {
        return readOn(std::move(fn), true);
    }

    // Runs fn(Db&) in one transaction (a savepoint when fn's caller already holds one).
    template <class F> auto transaction(F fn) -> QFuture<std::invoke_result_t<F&, Db&>> {
        return run([fn = std::move(fn)](Db& db) mutable { return db.transaction([&] { return fn(db); }); });
    }

    // Runs job(AppDatabase&) on a new worker with a database object of its own on this connection;
    // job may return a value or a QCoro::Task. The job's object is closed when the job ends, before
    // the result or the failure reaches the caller.
    template <class F> auto runOnWorker(F job) {
        using Ret = std::invoke_result_t<F&, AppDatabase&>;
        using R = typename detail::TaskValue<Ret>::type;
        auto promise = std::make_shared<QPromise<R>>();
        promise->start();
        QFuture<R> future = promise->future();
        startJob([job = std::make_shared<F>(std::move(job)),
                  promise](AppDatabase& db) { return detail::driveJob<R>(job, &db, promise); },
                 [promise](std::exception_ptr failure) {
                     if (failure)
                         promise->setException(failure);
                     promise->finish();
                 });
        return future;
    }

    // A live query: `query` runs on the worker when the stream is first listened to and again after
    // each committed write to one of `tables`. Runs are coalesced (one running, at most one more
    // asked for; a result overtaken by a write is dropped) and, unless options.emitEqual, a result
    // equal to the last one is not handed over again. Defined in live_query.h.
    template <class T, class F> Stream<T> watch(TableSet tables, F query, LiveQueryOptions options = {});

    // Stops this object: later statements fail, live queries end. The connection closes when its
    // last object has closed; the future completes then. Callers need not wait.
    QFuture<void> close();
    bool isClosed() const { return !m_connection; }

    // Live queries being listened to right now (diagnostics and tests).
    int liveQueryCount() const { return int(m_liveQueries.size()); }

    // Called on this object's thread by the connection after a commit: the tables it wrote and the
    // keys of the rows of those tables whose every written row was announced.
    void onCommitted(const QSet<QString>& tables, quint64 seq, const WrittenKeys& keys = {});

Q_SIGNALS:
    void tablesChanged(const QSet<QString>& tables);

private:
    template <class T> friend class LiveQueryCore;

    // Runs fn on the connection into the promise; the open's failure or fn's becomes the promise's.
    template <class T, class F>
    static void fulfil(QPromise<T>& promise, F& fn, Db* db, const std::exception_ptr& openFailure) {
        try {
            if (openFailure)
                std::rethrow_exception(openFailure);
            if constexpr (std::is_void_v<T>) {
                fn(*db);
            } else {
                promise.addResult(fn(*db));
            }
        } catch (...) {
            promise.setException(detail::remoteFailure(std::current_exception()));
        }
    }

    template <class F> auto readOn(F fn, bool latest) -> QFuture<std::invoke_result_t<F&, Db&>> {
        using T = std::invoke_result_t<F&, Db&>;
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        postRead(
            [promise, fn = std::make_shared<F>(std::move(fn))](Db* db, const std::exception_ptr& openFailure,
                                                               quint64) {
                fulfil(*promise, *fn, db, openFailure);
                promise->finish();
            },
            latest);
        return future;
    }

    void post(DbConnection::Job job);
    void postRead(DbConnection::Job job, bool latest = false);
    // finish gets null after the job ran (its outcome is already in the promise), or why it could
    // not start.
    void startJob(std::function<QCoro::Task<void>(AppDatabase&)> body,
                  std::function<void(std::exception_ptr)> finish);

    // Runs query on a reader and hands the outcome to reply on this object's thread (not at all
    // if this object is gone by then).
    template <class T>
    void runQuery(std::function<T(Db&)> query,
                  std::function<void(std::optional<T>, std::exception_ptr, quint64 seq)> reply) {
        // A live query's run: writes waiting as it starts go first.
        postRead(
            [query, reply, box = m_mailbox](Db* db, const std::exception_ptr& openFailure, quint64 seq) {
                if (!box->isOpen())
                    return; // closed meanwhile: nobody waits for this read
                std::optional<T> value;
                std::exception_ptr error;
                try {
                    if (openFailure)
                        std::rethrow_exception(openFailure);
                    value.emplace(query(*db));
                } catch (...) {
                    error = detail::remoteFailure(std::current_exception());
                }
                box->post([reply, value = std::move(value), error, seq](AppDatabase&) {
                    reply(value, error, seq);
                });
            },
            true);
    }

    void addLiveQuery(LiveQueryBase* query);
    void removeLiveQuery(LiveQueryBase* query);
    std::shared_ptr<LiveQueryBase> sharedQuery(const LiveQueryKey& key) const;
    void shareQuery(const LiveQueryKey& key, const std::shared_ptr<LiveQueryBase>& query);

    std::shared_ptr<DbConnection> m_connection;
    std::shared_ptr<DbMailbox> m_mailbox;
    QFuture<void> m_closed;
    std::vector<LiveQueryBase*> m_liveQueries;
    QHash<QString, std::weak_ptr<LiveQueryBase>> m_shared;
};

namespace detail {
template <class R, class F>
QCoro::Task<void> driveJob(std::shared_ptr<F> job, AppDatabase* db, std::shared_ptr<QPromise<R>> promise) {
    using Ret = std::invoke_result_t<F&, AppDatabase&>;
    try {
        if constexpr (TaskValue<Ret>::isTask) {
            if constexpr (std::is_void_v<R>) {
                co_await (*job)(*db);
            } else {
                promise->addResult(co_await (*job)(*db));
            }
        } else {
            if constexpr (std::is_void_v<R>) {
                (*job)(*db);
            } else {
                promise->addResult((*job)(*db));
            }
        }
    } catch (...) {
        promise->setException(std::current_exception());
    }
    co_return;
}
} // namespace detail

} // namespace brevalo

#include "data/live_query.h"
