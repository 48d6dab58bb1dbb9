/*
 * Lets an ordinary test function wait for a coroutine. A wrapper coroutine awaits the task and
 * puts its value or exception into locals of the waiting function, which pumps the event loop
 * until a flag says the wrapper is through.
 */
#pragma once

#include "support/wait.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace brevalo::test {

namespace detail {
// The flag goes up last on both paths, so the waiter finds the value or the exception already in
// place.
template <class T>
QCoro::Task<void> settleInto(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error,
                             bool* done) {
    try {
        value->emplace(co_await task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
// Separate because std::optional cannot hold void.
inline QCoro::Task<void> settleVoid(QCoro::Task<void> task, std::exception_ptr* error, bool* done) {
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
} // namespace detail

// Runs the event loop until the task has ended; answers its value or rethrows its failure.
template <class T> T waitTask(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto settled = detail::settleInto(std::move(task), &value, &error, &done);
    pumpUntil([&] { return done; }, 120000);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void waitTask(QCoro::Task<void> task) {
    std::exception_ptr error;
    bool done = false;
    auto settled = detail::settleVoid(std::move(task), &error, &done);
    pumpUntil([&] { return done; }, 120000);
    if (error)
        std::rethrow_exception(error);
}

} // namespace brevalo::test
