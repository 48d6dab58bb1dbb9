/*
 * Checks what a coroutine sees when it awaits a future through whileAlive: the result or the
 * failure while the owner lives, and no value once the owner is gone. The work is put off to a
 * later turn of the event loop, which leaves a test time to delete the owner first, and the
 * coroutine notes what happened in an Outcome that the test polls.
 */
#include "base/while_alive.h"
#include "support/wait.h"

#include <QCoroTask>
#include <QPromise>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace brevalo;
using test::pumpUntil;

namespace {

// A value counting its live copies, to see that nothing is destroyed twice or kept.
struct Counted {
    static inline int alive = 0;
    QString text = QStringLiteral("a text long enough to live on the heap");
    Counted() { ++alive; }
    // Declaring this copy constructor leaves the type without a move constructor, so a move copies
    // and is counted as well.
    Counted(const Counted& other) : text(other.text) { ++alive; }
    ~Counted() { --alive; }
};

// Work that finishes on a later turn of the event loop, as the database worker's does.
template <class T> QFuture<T> later(std::function<T()> work) {
    // Shared because the timer's callback outlives this call and QPromise itself cannot be copied
    // into it.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QTimer::singleShot(0, [promise, work] {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return promise->future();
}

// done tells a coroutine still waiting from one that resumed with no value.
struct Outcome {
    bool done = false;
    std::optional<int> value;
    QString failure;
};

QCoro::Task<void> awaitFor(QObject* owner, std::function<int()> work, Outcome* out) {
    try {
        // Kept in a named variable because only an lvalue can be awaited, as the static_asserts
        // below check.
        auto waiting = whileAlive(owner, later<int>(std::move(work)));
        out->value = co_await waiting;
    } catch (const std::exception& e) {
        out->failure = QString::fromUtf8(e.what());
    }
    out->done = true;
}

} // namespace

// Awaiting a temporary would hit the compiler's double destruction; it does not compile.
template <class A>
concept AwaitsAs = requires(A&& a) {
    std::forward<A>(a).operator co_await();
};
static_assert(!AwaitsAs<WhileAlive<int>>);
static_assert(AwaitsAs<WhileAlive<int>&>);

TEST(WhileAlive, ResumesWithTheResultOrNoneWhenTheOwnerWentAndRethrowsOnlyWhileItLives) {
    struct Case {
        const char* name;
        bool ownerGoes;
        bool fails;
        std::optional<int> value;
        QString failure;
    };
    const Case cases[] = {
        {"alive", false, false, 7, {}},
        {"owner gone", true, false, std::nullopt, {}},
        {"failure", false, true, std::nullopt, QStringLiteral("no")},
        {"failure after the owner went", true, true, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* owner = new QObject();
        Outcome out;
        auto task = awaitFor(
            owner,
            [fails = c.fails]() -> int {
                if (fails)
                    throw std::runtime_error("no");
                return 7;
            },
            &out);
        QCoro::connect(std::move(task), owner, [] {});
        // The timer has not fired yet, so the owner goes before the work runs.
        if (c.ownerGoes)
            delete owner;
        ASSERT_TRUE(pumpUntil([&] { return out.done; }));
        EXPECT_EQ(out.value, c.value);
        EXPECT_EQ(out.failure, c.failure);
        if (!c.ownerGoes)
            delete owner;
    }
}

TEST(WhileAlive, CapturedValuesOfTheWorkAreDestroyedExactlyOnce) {
    Counted::alive = 0;
    QObject owner;
    Outcome out;
    {
        Counted captured;
        auto task = awaitFor(
            &owner, [captured] { return int(captured.text.size()); }, &out);
        QCoro::connect(std::move(task), &owner, [] {});
    }
    ASSERT_TRUE(pumpUntil([&] { return out.done; }));
    EXPECT_EQ(out.value, 38);
    // Copies inside the callback may outlast the coroutine, so this waits for them. A kept copy
    // leaves the count above zero, one destroyed twice takes it below.
    ASSERT_TRUE(pumpUntil([] { return Counted::alive == 0; }));
}
