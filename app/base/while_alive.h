#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>

#include <coroutine>
#include <optional>
#include <type_traits>
#include <utility>

namespace brevalo {

// Waits for `future` on behalf of `owner` (a page, a dialog, a controller): the coroutine resumes
// on the UI thread once the work is done, and answers none when the owner went meanwhile, so that
// it can return without touching it. A failure of the work is rethrown only while the owner lives.
//
//     auto loading = whileAlive(this, database.run([groupId](Db& db) { return getStudents(db, groupId); }));
//     const std::optional<QList<Student>> students = co_await loading;
//     if (!students)
//         co_return; // the page is gone
//
// The awaitable must be a named local: g++ 12 destroys temporaries of a co_await expression twice
// (a lambda's captured QString, say), so awaiting a temporary does not compile. Make the work in a
// statement of its own, then await it. The same holds for every co_await of the app: a lambda or a
// braced aggregate (`Options{...}`) that holds anything with a destructor is made before the co_await,
// never inside it; a plain argument such as a QString is safe.
template <class T> class WhileAlive {
public:
    using Result = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    WhileAlive(const QObject* owner, QFuture<T> future) : m_owner(owner), m_future(std::move(future)) {}

    class Awaiter {
    public:
        explicit Awaiter(WhileAlive& self) : m_self(self) {}
        bool await_ready() const { return m_self.m_future.isFinished(); }
        void await_suspend(std::coroutine_handle<> handle) {
            // The watcher lives on the UI thread and tells of the end, also of a cancelled job.
            auto* watcher = new QFutureWatcher<T>();
            watcher->moveToThread(QCoreApplication::instance()->thread());
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, handle] {
                watcher->deleteLater();
                handle.resume();
            });
            watcher->setFuture(m_self.m_future);
        }
        Result await_resume() {
            if (!m_self.m_owner)
                return Result{};
            if (m_self.m_future.isCanceled() && m_self.m_future.resultCount() == 0) {
                m_self.m_future.waitForFinished(); // rethrows a failure kept in the future
                return Result{};
            }
            if constexpr (std::is_void_v<T>) {
                m_self.m_future.waitForFinished();
                return true;
            } else {
                return m_self.m_future.result();
            }
        }

    private:
        WhileAlive& m_self;
    };

    Awaiter operator co_await() & { return Awaiter(*this); }
    // See above: a temporary awaited in place is not safe with this compiler.
    Awaiter operator co_await() && = delete;

private:
    QPointer<const QObject> m_owner;
    QFuture<T> m_future;
};

template <class T> WhileAlive<T> whileAlive(const QObject* owner, QFuture<T> future) {
    return WhileAlive<T>(owner, std::move(future));
}

} // namespace brevalo
