#pragma once

#include "base/stream.h"
#include "data/app_database.h"

#include <QPointer>

#include <algorithm>
#include <concepts>
#include <limits>
#include <type_traits>
#include <utility>

namespace brevalo {

// What changed since a live query's previous run: the tables of its set announced since that run
// started, or everything (its first run, and the first after a failure or a pause). A query that
// takes it may re-read only what changed; one whose run is overtaken by a write is run again.
// `keys` holds, for a table of `tables` whose every write since was announced row by row, the
// keys of those rows; a table missing from it may have changed anywhere.
struct LiveQueryChanges {
    bool everything = true;
    QSet<QString> tables;
    WrittenKeys keys;

    // Adds one commit's announcement, restricted to `watched`.
    void add(const QSet<QString>& written, const WrittenKeys& writtenKeys, const QSet<QString>& watched);
    // Whether a run that read `this` read again everything `later` names.
    bool covers(const LiveQueryChanges& later) const;
};

inline void LiveQueryChanges::add(const QSet<QString>& written, const WrittenKeys& writtenKeys,
                                  const QSet<QString>& watched) {
    if (everything)
        return;
    for (const QString& table : written) {
        if (!watched.contains(table))
            continue;
        const bool seen = tables.contains(table);
        const auto announced = writtenKeys.constFind(table);
        if (announced == writtenKeys.cend())
            keys.remove(table); // somewhere in the table
        else if (!seen)
            keys.insert(table, *announced);
        else if (auto it = keys.find(table); it != keys.end())
            it->unite(*announced);
        // else: already anywhere in the table
        tables.insert(table);
    }
}

inline bool LiveQueryChanges::covers(const LiveQueryChanges& later) const {
    if (everything)
        return true;
    if (later.everything)
        return false;
    for (const QString& table : later.tables) {
        if (!tables.contains(table))
            return false;
        const auto mine = keys.constFind(table);
        if (mine == keys.cend())
            continue; // read whole
        const auto theirs = later.keys.constFind(table);
        if (theirs == later.keys.cend() || !mine->contains(*theirs))
            return false;
    }
    return true;
}

// The part of a live query the database object drives without knowing its result type.
class LiveQueryBase {
public:
    explicit LiveQueryBase(QSet<QString> tables) : m_tables(std::move(tables)) {}
    virtual ~LiveQueryBase() = default;
    const QSet<QString>& tables() const { return m_tables; }
    virtual void onTablesChanged(const QSet<QString>& tables, quint64 seq, const WrittenKeys& keys) = 0;
    virtual void onDatabaseClosed() = 0;

private:
    QSet<QString> m_tables;
};

// One live query and its listeners, on the database object's thread.
//
// Coalescing: at most one run is on the worker. A commit announced while it runs marks it; when the
// run comes back, its result is dropped and the query runs again if the run did not already see
// that commit (each run knows how many commits it saw), or if the run saw it but, reading only part
// of what changed, did not read again what that commit wrote. So a burst of writes costs at most
// one extra run and the last write is always followed by a result.
template <class T>
class LiveQueryCore : public LiveQueryBase, public std::enable_shared_from_this<LiveQueryCore<T>> {
public:
    using Query = std::function<T(Db&, const LiveQueryChanges&)>;
    // `incremental`: the query reads only what its changes name.
    LiveQueryCore(AppDatabase* db, QSet<QString> tables, Query query, bool emitEqual, bool incremental)
        : LiveQueryBase(std::move(tables)), m_db(db), m_query(std::move(query)), m_emitEqual(emitEqual),
          m_incremental(incremental) {}
    ~LiveQueryCore() override {
        if (m_active && m_db)
            m_db->removeLiveQuery(this);
    }

    SubscriptionPtr listen(StreamListener<T> listener) {
        const quint64 id = ++m_nextSinkId;
        auto self = this->shared_from_this();
        auto sink =
            std::make_shared<StreamSink<T>>(std::move(listener), [self, id] { self->removeSink(id); });
        if (!m_db || m_db->isClosed()) {
            sink->close();
            return sink;
        }
        m_sinks.push_back({id, sink, false});
        if (!m_active) {
            m_active = true;
            m_changes = {}; // nothing was followed while nobody listened
            m_db->addLiveQuery(this);
            if (m_running)
                m_rerun = true; // started before anyone listened again: may be stale
            else
                startRun();
        } else if (!m_last) {
            if (!m_running)
                startRun(); // no result to hand over (the last run failed): run for it
        } else {
            // A new listener gets the current result at once, unless a newer one reaches it first.
            std::weak_ptr<LiveQueryCore> weak = self;
            QMetaObject::invokeMethod(
                m_db.data(),
                [weak, id] {
                    if (auto core = weak.lock())
                        core->prime(id);
                },
                Qt::QueuedConnection);
        }
        return sink;
    }

    void onTablesChanged(const QSet<QString>& tables, quint64 seq, const WrittenKeys& keys) override {
        if (!m_active || !tables.intersects(this->tables()))
            return;
        m_changes.add(tables, keys, this->tables());
        if (m_running)
            m_changedSeq = std::max(m_changedSeq, seq);
        else
            startRun();
    }

    void onDatabaseClosed() override {
        m_active = false;
        m_db = nullptr;
        for (auto& s : snapshot())
            s->close();
    }

private:
    struct Entry {
        quint64 id;
        std::weak_ptr<StreamSink<T>> sink;
        bool primed;
    };

    void startRun() {
        m_running = true;
        std::weak_ptr<LiveQueryCore> weak = this->shared_from_this();
        m_runChanges = std::exchange(m_changes, LiveQueryChanges{false, {}, {}});
        auto run = [query = m_query, changes = m_runChanges](Db& db) { return query(db, changes); };
        m_db->template runQuery<T>(run,
                                   [weak](std::optional<T> value, std::exception_ptr error, quint64 seq) {
                                       if (auto core = weak.lock())
                                           core->finished(std::move(value), error, seq);
                                   });
    }

    void finished(std::optional<T> value, std::exception_ptr error, quint64 seq) {
        m_running = false;
        if (!m_active || !m_db)
            return;
        // Commits announced during the run that it already saw still need a run when it read
        // only part of the data and not what they wrote.
        if (m_rerun || m_changedSeq > seq || (m_incremental && !m_runChanges.covers(m_changes))) {
            m_rerun = false;
            startRun();
            return;
        }
        if (!m_changes.everything)
            m_changes = LiveQueryChanges{false, {}, {}}; // all in this result
        if (error) {
            m_last.reset(); // the next result is shown even if it equals the one before the failure
            m_changes = {};
            for (auto& s : snapshot())
                s->addError(error);
            return;
        }
        if constexpr (std::equality_comparable<T>) {
            if (!m_emitEqual && m_last && *m_last == *value)
                return;
        }
        m_last = std::move(value);
        const T current = *m_last;
        for (auto& s : snapshot())
            s->addData(current);
    }

    void prime(quint64 id) {
        for (auto& e : m_sinks) {
            if (e.id != id || e.primed)
                continue;
            e.primed = true;
            if (auto s = e.sink.lock(); s && m_last) {
                const T current = *m_last;
                s->addData(current);
            }
            return;
        }
    }

    // Live sinks, all marked as having received the newest result.
    std::vector<std::shared_ptr<StreamSink<T>>> snapshot() {
        std::vector<std::shared_ptr<StreamSink<T>>> out;
        for (auto& e : m_sinks) {
            e.primed = true;
            if (auto s = e.sink.lock())
                out.push_back(std::move(s));
        }
        return out;
    }

    void removeSink(quint64 id) {
        std::erase_if(m_sinks, [id](const Entry& e) { return e.id == id; });
        if (m_sinks.empty() && m_active) {
            m_active = false;
            m_last.reset();
            if (m_db)
                m_db->removeLiveQuery(this);
        }
    }

    QPointer<AppDatabase> m_db;
    Query m_query;
    LiveQueryChanges m_changes;    // since the last run started
    LiveQueryChanges m_runChanges; // what the last run was given
    bool m_emitEqual;
    bool m_incremental;
    std::vector<Entry> m_sinks;
    quint64 m_nextSinkId = 0;
    bool m_active = false;
    bool m_running = false;
    bool m_rerun = false;
    quint64 m_changedSeq = 0;
    std::optional<T> m_last;
};

template <class T, class F> Stream<T> AppDatabase::watch(TableSet tables, F query, LiveQueryOptions options) {
    std::shared_ptr<LiveQueryCore<T>> core;
    if (!options.key.isEmpty())
        core = std::dynamic_pointer_cast<LiveQueryCore<T>>(sharedQuery(options.key));
    if (!core) {
        typename LiveQueryCore<T>::Query run;
        constexpr bool incremental = std::is_invocable_v<F&, Db&, const LiveQueryChanges&>;
        if constexpr (incremental)
            run = std::move(query);
        else
            run = [query = std::move(query)](Db& db, const LiveQueryChanges&) mutable { return query(db); };
        core = std::make_shared<LiveQueryCore<T>>(this, tables.names(), std::move(run), options.emitEqual,
                                                  incremental);
        if (!options.key.isEmpty())
            shareQuery(options.key, core);
    }
    return Stream<T>([core](StreamListener<T> listener) { return core->listen(std::move(listener)); });
}

} // namespace brevalo
