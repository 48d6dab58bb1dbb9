/*
 * Connects callers on one thread with the database connection that runs their statements.
 * Statements go out as jobs, commits come back through the mailbox and are passed to the live
 * queries, and longer jobs get a thread and a database object of their own on the same connection.
 * A null m_connection is the mark of a closed object, and each way of starting work checks it
 * first.
 */
#include "data/app_database.h"

#include <QThread>

#include <sqlite3.h>

namespace brevalo {

namespace detail {
// Rethrows the cause to sort it by type. One that is already a RemoteFailure is returned as it is,
// so a failure crossing two workers is wrapped only once.
std::exception_ptr remoteFailure(std::exception_ptr cause) {
    QString message;
    try {
        std::rethrow_exception(cause);
    } catch (const RemoteFailure&) {
        return cause; // already wrapped (a job's own database object)
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        // A failure of no known type has no text; the cause itself still travels.
    }
    return std::make_exception_ptr(RemoteFailure(cause, message));
}
} // namespace detail

namespace {
std::exception_ptr closedFailure() {
    return std::make_exception_ptr(
        SqliteFailure(SQLITE_MISUSE, QStringLiteral("The database object has been closed")));
}

// The body of a job on its own worker: build the job's database object there, run the job, close
// the object, then let the caller know.
QCoro::Task<void> runJobOnThread(std::shared_ptr<DbConnection> connection,
                                 std::function<QCoro::Task<void>(AppDatabase&)> body,
                                 std::function<void(std::exception_ptr)> finish, QThread* thread) {
    // Built on the job's own thread, which thereby becomes the thread this object belongs to and
    // receives its announcements on.
    auto db = std::make_unique<AppDatabase>(std::move(connection));
    // The body from runOnWorker stores the job's failure in the promise instead of throwing, so
    // the closing steps below still run.
    co_await body(*db);
    db->close();
    db.reset();
    finish(nullptr);
    // The event loop has to run until here, since a job that awaits something resumes through it.
    thread->quit();
}
} // namespace

AppDatabase::AppDatabase(DbOpenOptions options, QObject* parent)
    : AppDatabase(std::make_shared<DbConnection>(std::move(options)), parent) {}

AppDatabase::AppDatabase(const QString& path, std::function<void(Db&)> onOpen, QObject* parent)
    : AppDatabase(DbOpenOptions{[path] { return path; }, std::move(onOpen)}, parent) {}

AppDatabase::AppDatabase(std::shared_ptr<DbConnection> connection, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)), m_mailbox(std::make_shared<DbMailbox>(this)) {
    // Kept apart from the connection so that close() can still return the future after letting the
    // connection go.
    m_closed = m_connection->closed();
    m_connection->attach(m_mailbox);
}

AppDatabase::~AppDatabase() {
    close();
}

QFuture<void> AppDatabase::close() {
    // A repeated call, such as the destructor's after an explicit close, only returns the same
    // future.
    if (!m_connection)
        return m_closed;
    m_mailbox->clear();
    m_connection->detach(m_mailbox);
    m_connection.reset();
    // The list is emptied before the queries are told, so one that removes itself meanwhile does
    // not alter the vector being walked.
    const auto queries = std::exchange(m_liveQueries, {});
    for (LiveQueryBase* q : queries)
        q->onDatabaseClosed();
    m_shared.clear();
    return m_closed;
}

void AppDatabase::post(DbConnection::Job job) {
    if (!m_connection) {
        // The job runs at once on the calling thread with a null Db, so its promise finishes with
        // a failure instead of staying open. Jobs must look at the failure before using the Db.
        job(nullptr, closedFailure(), 0);
        return;
    }
    m_connection->post(std::move(job));
}

void AppDatabase::postRead(DbConnection::Job job, bool latest) {
    if (!m_connection) {
        job(nullptr, closedFailure(), 0);
        return;
    }
    m_connection->postRead(std::move(job), latest);
}

void AppDatabase::onCommitted(const QSet<QString>& tables, quint64 seq, const WrittenKeys& keys) {
    const auto queries = m_liveQueries; // a query may stop while being told
    for (LiveQueryBase* q : queries) {
        // The copy may hold a query that an earlier one has removed; its pointer is only compared,
        // not followed. Queries added during the loop are not told.
        if (std::find(m_liveQueries.begin(), m_liveQueries.end(), q) != m_liveQueries.end())
            q->onTablesChanged(tables, seq, keys);
    }
    Q_EMIT tablesChanged(tables);
}

void AppDatabase::startJob(std::function<QCoro::Task<void>(AppDatabase&)> body,
                           std::function<void(std::exception_ptr)> finish) {
    if (!m_connection) {
        finish(detail::remoteFailure(closedFailure()));
        return;
    }
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("brevalo-db-job"));
    // An object living on the new thread, through which the job is queued there. It has no parent
    // because Qt does not move an object that has one.
    auto* anchor = new QObject;
    anchor->moveToThread(thread);
    connect(thread, &QThread::finished, anchor, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    // The lambda holds its own share of the connection, so closing this object while the job runs
    // does not take the connection from it.
    QMetaObject::invokeMethod(
        anchor,
        [connection = m_connection, body = std::move(body), finish = std::move(finish), thread] {
            // The task finishes on its own; it owns everything it needs.
            auto task = runJobOnThread(connection, body, finish, thread);
            Q_UNUSED(task);
        },
        Qt::QueuedConnection);
}

void AppDatabase::addLiveQuery(LiveQueryBase* query) {
    m_liveQueries.push_back(query);
}

void AppDatabase::removeLiveQuery(LiveQueryBase* query) {
    std::erase(m_liveQueries, query);
}

std::shared_ptr<LiveQueryBase> AppDatabase::sharedQuery(const LiveQueryKey& key) const {
    // An unknown key gives an empty weak pointer, so both a missing and an expired query come back
    // as null.
    return m_shared.value(key.text()).lock();
}

void AppDatabase::shareQuery(const LiveQueryKey& key, const std::shared_ptr<LiveQueryBase>& query) {
    // Entries are weak and do not keep queries alive; sweeping the expired ones on each insert
    // stops the map from filling with dead keys.
    m_shared.removeIf([](const auto& it) { return it.value().expired(); });
    m_shared.insert(key.text(), query);
}

} // namespace brevalo
