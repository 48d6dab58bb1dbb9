/*
 * Turns writes to a set of tables into events without content, and joins several such streams into
 * one. watchTables() hangs a constant query on the live query machinery, with the tables as its
 * trigger. mergeChanges() listens to each source through a MergedSubscription, which forwards data
 * and errors and reports done after the last source has finished.
 */
#include "data/watch_tables.h"

#include <QFuture>

#include <stdexcept>

namespace brevalo {

namespace {
// The live query behind a watched set; the set itself is its argument.
struct WatchedTablesQuery {};
} // namespace

ChangeStream watchTables(AppDatabase& database, const TableSet& tables) {
    // A QSet has no fixed order; sorting gives {B, A} and {A, B} the same text "A,B" and so the
    // same key.
    QStringList names = tables.names().values();
    names.sort();
    const QString joined = names.join(QLatin1Char(','));
    const QString sql = QStringLiteral("SELECT ? AS taules");
    // Equal sets share one query.
    LiveQueryOptions options;
    options.key = LiveQueryKey::of<WatchedTablesQuery>(joined);
    // The query returns the same text at each run, so equal results must still be emitted for a
    // change to be noticed.
    options.emitEqual = true;
    auto live = database.watch<QString>(
        tables,
        [sql, joined](Db& db) {
            auto st = db.prepare(sql);
            st.bind(1, joined.toStdString());
            st.executeStep();
            return QString::fromStdString(st.getColumn(0).getString());
        },
        options);
    return live.map([](const QString&) { return ChangeEvent{}; });
}

namespace {
// Must already be owned by a shared_ptr when start() runs, since shared_from_this() throws
// otherwise.
class MergedSubscription : public Subscription, public std::enable_shared_from_this<MergedSubscription> {
public:
    explicit MergedSubscription(StreamListener<ChangeEvent> listener) : m_listener(std::move(listener)) {}

    void start(const QList<ChangeStream>& streams) {
        // Set in full before the first listen(): if the first of two sources finishes inside
        // listen(), the count goes from 2 to 1 and not to the end.
        m_remaining = streams.size();
        // The sources' callbacks hold a weak pointer because this object owns their subscriptions;
        // a strong one would form a cycle. The listener must therefore keep the returned
        // subscription to go on receiving events.
        std::weak_ptr<MergedSubscription> weak = shared_from_this();
        for (const auto& stream : streams) {
            if (m_cancelled)
                return;
            StreamListener<ChangeEvent> in;
            in.onData = [weak](const ChangeEvent& e) {
                if (auto self = weak.lock(); self && !self->m_cancelled && self->m_listener.onData)
                    self->m_listener.onData(e);
            };
            in.onError = [weak](std::exception_ptr error) {
                if (auto self = weak.lock(); self && !self->m_cancelled && self->m_listener.onError)
                    self->m_listener.onError(error);
            };
            in.onDone = [weak] {
                if (auto self = weak.lock(); self && !self->m_cancelled && --self->m_remaining == 0) {
                    self->m_sources.clear();
                    if (self->m_listener.onDone)
                        self->m_listener.onDone();
                }
            };
            m_sources.push_back(stream.listen(std::move(in)));
        }
    }

    // Pauses are counted: after two pauses, it takes two resumes before isPaused() is false.
    void pause() override {
        ++m_pauses;
        for (auto& s : m_sources)
            s->pause();
    }
    void resume() override {
        // A surplus resume is dropped here and does not reach the sources.
        if (m_pauses == 0)
            return;
        --m_pauses;
        // Loops over a copy, because a resumed source may deliver events at once, and a callback
        // may then empty m_sources.
        for (auto& s : std::vector(m_sources))
            s->resume();
    }
    bool isPaused() const override { return m_pauses > 0; }
    QFuture<void> cancel() override {
        // Set first, so that events raised while the sources are being cancelled no longer reach
        // the listener.
        m_cancelled = true;
        QList<QFuture<void>> pending;
        // Taking the list out leaves nothing for a second cancel, which then gets a ready future.
        for (auto& s : std::exchange(m_sources, {}))
            pending.append(s->cancel());
        if (pending.isEmpty())
            return QtFuture::makeReadyFuture();
        return QtFuture::whenAll(pending.begin(), pending.end()).then([](const QList<QFuture<void>>&) {});
    }

private:
    StreamListener<ChangeEvent> m_listener;
    std::vector<SubscriptionPtr> m_sources;
    qsizetype m_remaining = 0;
    int m_pauses = 0;
    bool m_cancelled = false;
};
} // namespace

ChangeStream mergeChanges(QList<ChangeStream> streams) {
    // Shared through a pointer so that copies of the stream see the same flag: one listen in
    // total, not one per copy.
    auto listened = std::make_shared<bool>(false);
    return ChangeStream([streams = std::move(streams), listened](StreamListener<ChangeEvent> listener) {
        if (*listened)
            throw std::logic_error("The merged change stream has already been listened to");
        *listened = true;
        auto sub = std::make_shared<MergedSubscription>(std::move(listener));
        sub->start(streams);
        return SubscriptionPtr(sub);
    });
}

} // namespace brevalo
