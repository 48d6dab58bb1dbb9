#pragma once

#include <QFuture>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace brevalo {

// What a listener of a stream is told: values, failures and the end. Any handler may be empty.
template <class T> struct StreamListener {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
};

// One listener's hold on a stream. Dropping the last reference cancels it.
class Subscription {
public:
    virtual ~Subscription() = default;
    // While paused, events are kept and handed over on resume.
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool isPaused() const = 0;
    // Stops delivery at once; the future completes when the source has let go.
    virtual QFuture<void> cancel() = 0;
};
using SubscriptionPtr = std::shared_ptr<Subscription>;

// A source of events on one thread, listened to with callbacks.
template <class T> class Stream {
public:
    using ListenFn = std::function<SubscriptionPtr(StreamListener<T>)>;

    Stream() = default;
    explicit Stream(ListenFn listen) : m_listen(std::move(listen)) {}

    bool isValid() const { return bool(m_listen); }

    SubscriptionPtr listen(StreamListener<T> listener) const { return m_listen(std::move(listener)); }
    SubscriptionPtr listen(std::function<void(const T&)> onData,
                           std::function<void(std::exception_ptr)> onError = {},
                           std::function<void()> onDone = {}) const {
        return listen(StreamListener<T>{std::move(onData), std::move(onError), std::move(onDone)});
    }

    template <class F> auto map(F fn) const -> Stream<std::invoke_result_t<F&, const T&>> {
        using U = std::invoke_result_t<F&, const T&>;
        ListenFn source = m_listen;
        return Stream<U>([source, fn](StreamListener<U> out) {
            StreamListener<T> in;
            in.onData = [fn, onData = out.onData](const T& v) {
                if (onData)
                    onData(fn(v));
            };
            in.onError = out.onError;
            in.onDone = out.onDone;
            return source(std::move(in));
        });
    }

private:
    ListenFn m_listen;
};

// The subscription a source pushes into: keeps events while paused and drops them once cancelled.
// `onCancel` runs once, on cancel() or when the last reference goes.
template <class T>
class StreamSink : public Subscription, public std::enable_shared_from_this<StreamSink<T>> {
public:
    explicit StreamSink(StreamListener<T> listener, std::function<void()> onCancel = {})
        : m_listener(std::move(listener)), m_onCancel(std::move(onCancel)) {}
    ~StreamSink() override { stop(); }

    bool isActive() const { return !m_cancelled && !m_done; }

    void addData(const T& value) {
        deliver([value](StreamSink& s) {
            if (s.m_listener.onData)
                s.m_listener.onData(value);
        });
    }
    void addError(std::exception_ptr error) {
        deliver([error](StreamSink& s) {
            if (s.m_listener.onError)
                s.m_listener.onError(error);
        });
    }
    void close() {
        if (!isActive())
            return;
        m_done = true;
        m_pending.push_back([](StreamSink& s) {
            s.stop();
            if (s.m_listener.onDone)
                s.m_listener.onDone();
        });
        flush();
    }

    void pause() override { ++m_pauses; }
    void resume() override {
        if (m_pauses > 0 && --m_pauses == 0)
            flush();
    }
    bool isPaused() const override { return m_pauses > 0; }
    QFuture<void> cancel() override {
        m_cancelled = true;
        m_pending.clear();
        stop();
        return QtFuture::makeReadyFuture();
    }

private:
    using Event = std::function<void(StreamSink&)>;

    void deliver(Event event) {
        if (!isActive())
            return;
        m_pending.push_back(std::move(event));
        flush();
    }
    void flush() {
        if (m_flushing)
            return;
        auto keep = this->weak_from_this().lock(); // a handler may drop the last reference
        m_flushing = true;
        while (!m_pending.empty() && m_pauses == 0 && !m_cancelled) {
            Event e = std::move(m_pending.front());
            m_pending.pop_front();
            e(*this);
        }
        m_flushing = false;
    }
    void stop() {
        if (auto f = std::exchange(m_onCancel, {}))
            f();
    }

    StreamListener<T> m_listener;
    std::function<void()> m_onCancel;
    std::deque<Event> m_pending;
    int m_pauses = 0;
    bool m_cancelled = false;
    bool m_done = false;
    bool m_flushing = false;
};

} // namespace brevalo
