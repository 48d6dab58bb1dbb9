#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>

#include <functional>

namespace brevalo::test {

// Runs the event loop until `done` holds or five seconds pass; answers `done()`.
inline bool pumpUntil(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return done();
}

// Runs the event loop for a while so that anything queued gets its chance to arrive.
inline void settle(int ms = 100) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Waits for a future while the event loop runs; rethrows its failure.
template <class T> T await(QFuture<T> future) {
    pumpUntil([&] { return future.isFinished(); }, 10000);
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

} // namespace brevalo::test
