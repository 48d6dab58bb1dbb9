#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFuture>

#include <coroutine>
#include <functional>

namespace brevalo::test {

// Runs the event loop until `done` holds; answers `done()`. The deadline only ends a wait that
// would never succeed, and is generous so that a busy machine does not hit it.
inline bool pumpUntil(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return done();
}

// Waits for a future while the event loop runs; rethrows its failure.
template <class T> T await(QFuture<T> future) {
    pumpUntil([&] { return future.isFinished(); });
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// Delivers what is already posted to this thread, deleting what was left for deletion: what
// closed pages and dialogs leave behind is gone before the test goes on.
inline void deliverPosted() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Lets the database workers run every job they have been given so far, then delivers what they
// posted back. A few rounds, since an answer may ask for another job (a live query running again,
// a coroutine's next statement). Afterwards anything a write was going to cause has happened, so
// a test can check that something did not. Failures of the database (a closed one) do not count.
template <class Database> void drain(Database& database, int rounds = 5) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QFuture<void> done = database.run([](auto&) {});
        pumpUntil([&] { return done.isFinished(); });
        // Reads (live queries) run on their own connection, after the writes asked for before them.
        if constexpr (requires { database.read([](auto&) {}); }) {
            QFuture<void> read = database.read([](auto&) {});
            pumpUntil([&] { return read.isFinished(); });
        }
        QCoreApplication::sendPostedEvents();
    }
}

// co_await nextTurn(): the coroutine goes on from the event loop, as after a real wait.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> next) const {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};
inline NextTurn nextTurn() {
    return {};
}

} // namespace brevalo::test
