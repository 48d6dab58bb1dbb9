#pragma once

// Waiting in benchmarks: the main thread sleeps in its event loop until something arrives, so a
// measurement never competes with a busy loop for the cores.

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>

#include <functional>

namespace brevalo::bench {

template <class T> T await(QFuture<T> future) {
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future); // announces a future finished meanwhile too
        loop.exec();
    }
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// For a condition that an event (a live value's new result) makes true.
inline void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace brevalo::bench
