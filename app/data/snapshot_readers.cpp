#include "data/snapshot_readers.h"

#include "data/sqlite_config.h"

#include <sqlite3.h>

#include <exception>
#include <thread>

namespace brevalo {

namespace {

std::unique_ptr<Db> openSnapshotReader(const QString& path) {
    // Each connection is used by one thread at a time: SQLite's own lock per call is not needed.
    auto db = std::make_unique<Db>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX);
    db->exec(QStringLiteral("PRAGMA query_only = ON"));
    // Only while a writer recovers or checkpoints the log can a reader find it locked.
    sqlite3_busy_timeout(db->handle(), kBusyWaitMs);
    // Reads the schema now, outside the pinning, which then takes no time.
    auto st = db->prepare(QStringLiteral("SELECT 1 FROM sqlite_schema LIMIT 1"));
    st.executeStep();
    return db;
}

} // namespace

SnapshotReaders::SnapshotReaders(const QString& path, int count) {
    m_connections.resize(size_t(std::max(count, 1)));
    std::vector<std::exception_ptr> failures(m_connections.size());
    std::vector<std::thread> openers;
    openers.reserve(m_connections.size());
    for (size_t i = 0; i < m_connections.size(); ++i)
        openers.emplace_back([&, i] {
            try {
                m_connections[i] = openSnapshotReader(path);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        });
    for (std::thread& t : openers)
        t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    for (const auto& db : m_connections)
        m_handles.append(db.get());
}

SnapshotReaders::~SnapshotReaders() {
    if (m_pinned)
        for (const auto& db : m_connections)
            db->endRead();
}

void SnapshotReaders::pin(Db& anchor) {
    anchor.transaction([&] {
        m_pinned = true;
        for (const auto& db : m_connections) {
            db->beginRead();
            // A read transaction takes its state at its first read, not at BEGIN.
            auto st = db->prepare(QStringLiteral("SELECT 1 FROM sqlite_schema LIMIT 1"));
            st.executeStep();
        }
    });
}

QString SnapshotReaders::sharedFile(Db& db) {
    const char* file = sqlite3_db_filename(db.handle(), "main");
    if (!file || !*file)
        return {};
    auto st = db.prepare(QStringLiteral("PRAGMA journal_mode"));
    if (!st.executeStep() ||
        QString::fromStdString(st.getColumn(0).getString()).compare(u"wal", Qt::CaseInsensitive) != 0)
        return {};
    return QString::fromUtf8(file);
}

} // namespace brevalo
