#pragma once

#include "base/stream.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
// of the event-loop turn in which the last handle went, so that switching pages keeps it. A handle
// that outlives its family keeps its value alive (no longer updated) and frees it when it goes.
template <class Key, class T> class LiveFamily {
public:
    using Handle = std::shared_ptr<Live<T>>;
    using Build = std::function<void(Live<T>&, const Key&)>;

    explicit LiveFamily(Build build) : m_state(std::make_shared<State>()) {
        m_state->build = std::move(build);
    }
    LiveFamily(const LiveFamily&) = delete;
    LiveFamily& operator=(const LiveFamily&) = delete;

    Handle get(const Key& key) {
        auto& state = *m_state;
        Entry& entry = state.entries[key];
        if (auto held = entry.handle.lock())
            return held;
        const bool fresh = !entry.live;
        if (fresh)
            entry.live = std::make_shared<Live<T>>();
        // The handle owns a reference of its own, so the value stays while the handle does.
        Handle handle(entry.live.get(),
                      [weak = std::weak_ptr<State>(m_state), key, keep = entry.live](Live<T>*) mutable {
                          keep.reset();
                          release(weak, key);
                      });
        entry.handle = handle;
        if (fresh)
            state.build(*entry.live, key);
        return handle;
    }

    // How many values exist now (held or about to go).
    int size() const { return int(m_state->entries.size()); }
    bool contains(const Key& key) const { return m_state->entries.count(key) > 0; }

    // Builds every value again in place (over a new database); holders keep their handles.
    void rebuildAll() {
        // A build may ask this family for other keys: go over a copy of the keys.
        std::vector<std::pair<Key, std::shared_ptr<Live<T>>>> current;
        for (auto& [key, entry] : m_state->entries)
            if (entry.live)
                current.emplace_back(key, entry.live);
        for (auto& [key, live] : current) {
            live->setLoading();
            m_state->build(*live, key);
        }
    }

private:
    struct Entry {
        std::shared_ptr<Live<T>> live;
        std::weak_ptr<Live<T>> handle;
    };
    struct State {
        Build build;
        std::map<Key, Entry> entries;
    };

    static void release(const std::weak_ptr<State>& weak, const Key& key) {
        QTimer::singleShot(0, [weak, key] {
            auto state = weak.lock();
            if (!state)
                return;
            auto it = state->entries.find(key);
            if (it == state->entries.end() || !it->second.handle.expired())
                return; // gone already, or taken back in the meantime
            auto dropped = std::move(it->second.live);
            state->entries.erase(it);
        });
    }

    std::shared_ptr<State> m_state;
};

} // namespace brevalo
