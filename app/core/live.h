#pragma once

#include "data/stream.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace brevalo {

// The signal side of a live value (templates cannot carry signals).
class LiveBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isLoading() const { return m_loading; }
    bool hasError() const { return bool(m_error); }
    std::exception_ptr error() const { return m_error; }

Q_SIGNALS:
    void changed();

protected:
    bool m_loading = true;
    std::exception_ptr m_error;
};

// A value that arrives and changes over time: loading, a value, or a failure. The last value stays
// visible while it reloads and after a failure.
template <class T> class Live : public LiveBase {
public:
    explicit Live(QObject* parent = nullptr) : LiveBase(parent) {}

    bool hasValue() const { return m_value.has_value(); }
    const std::optional<T>& value() const { return m_value; }
    // The value, or `fallback` while there is none.
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    void setValue(T value) {
        const bool same = m_value && !m_error && !m_loading && equal(*m_value, value);
        m_value = std::move(value);
        m_error = nullptr;
        m_loading = false;
        if (!same)
            Q_EMIT changed();
    }
    void setError(std::exception_ptr error) {
        m_error = std::move(error);
        m_loading = false;
        Q_EMIT changed();
    }
    // A reload began: the last value and the last failure stay until it ends.
    void setLoading() {
        if (m_loading)
            return;
        m_loading = true;
        Q_EMIT changed();
    }

    // Follows `stream` until this value goes (or follow is called again).
    void follow(const Stream<T>& stream) {
        m_subscription.reset();
        if (!stream.isValid())
            return;
        QPointer<Live<T>> self(this);
        m_subscription = stream.listen(
            [self](const T& v) {
                if (self)
                    self->setValue(v);
            },
            [self](std::exception_ptr e) {
                if (self)
                    self->setError(e);
            });
    }
    // Keeps `value` when equal to the current one without announcing it.
    template <class U = T> static bool equal(const U& a, const U& b) {
        if constexpr (requires { a == b; })
            return a == b;
        else
            return false;
    }

private:
    std::optional<T> m_value;
    SubscriptionPtr m_subscription;
};

// A family of live values by key. A value lives while someone holds its handle and until the end
// of the event-loop turn in which the last handle went, so that switching pages keeps it.
template <class Key, class T> class LiveFamily {
public:
    using Handle = std::shared_ptr<Live<T>>;
    using Build = std::function<void(Live<T>&, const Key&)>;

    explicit LiveFamily(Build build) : m_state(std::make_shared<State>()) { m_state->build = std::move(build); }
    ~LiveFamily() {
        // A value still held elsewhere is left to its holder.
        for (auto& [key, live] : m_state->objects)
            if (auto it = m_state->handles.find(key); it == m_state->handles.end() || it->second.expired())
                delete live;
    }
    LiveFamily(const LiveFamily&) = delete;
    LiveFamily& operator=(const LiveFamily&) = delete;

    Handle get(const Key& key) {
        auto& state = *m_state;
        if (auto it = state.handles.find(key); it != state.handles.end())
            if (auto held = it->second.lock())
                return held;
        Live<T>* live = nullptr;
        if (auto it = state.objects.find(key); it != state.objects.end()) {
            live = it->second; // going at the end of this turn: taken back
        } else {
            live = new Live<T>();
            state.objects.emplace(key, live);
            state.build(*live, key);
        }
        Handle handle(live, [weak = std::weak_ptr<State>(m_state), key](Live<T>*) { release(weak, key); });
        state.handles[key] = handle;
        return handle;
    }

    // How many values exist now (held or about to go).
    int size() const { return int(m_state->objects.size()); }
    bool contains(const Key& key) const { return m_state->objects.count(key) > 0; }

    // Builds every value again in place (over a new database); holders keep their handles.
    void rebuildAll() {
        for (auto& [key, live] : m_state->objects) {
            live->setLoading();
            m_state->build(*live, key);
        }
    }

private:
    struct State {
        Build build;
        std::map<Key, Live<T>*> objects;
        std::map<Key, std::weak_ptr<Live<T>>> handles;
    };

    static void release(const std::weak_ptr<State>& weak, const Key& key) {
        QTimer::singleShot(0, [weak, key] {
            auto state = weak.lock();
            if (!state)
                return;
            if (auto it = state->handles.find(key); it != state->handles.end() && !it->second.expired())
                return; // taken back in the meantime
            state->handles.erase(key);
            if (auto it = state->objects.find(key); it != state->objects.end()) {
                delete it->second;
                state->objects.erase(it);
            }
        });
    }

    std::shared_ptr<State> m_state;
};

} // namespace brevalo
