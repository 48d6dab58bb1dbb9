#pragma once

#include "data/db.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace brevalo {

// Read connections of their own on one database file whose read transactions all begin at the
// same committed state, so that reads spread over several threads see one state of the data.
// Each connection serves one thread at a time. The transactions end and the connections close
// with this object.
class SnapshotReaders {
public:
    // Opens `count` connections on `path` side by side, each with the schema already read.
    SnapshotReaders(const QString& path, int count);
    ~SnapshotReaders();
    SnapshotReaders(const SnapshotReaders&) = delete;
    SnapshotReaders& operator=(const SnapshotReaders&) = delete;

    // Begins every connection's read transaction while `anchor`, a connection on the same file
    // outside any transaction, holds the write lock: no commit can fall between two of them, and
    // they see every commit made before. Call once.
    void pin(Db& anchor);

    const QList<Db*>& connections() const { return m_handles; }

    // The file of `db` when other connections can read it while a writer commits (a file with a
    // write-ahead log); empty otherwise (a database in memory, a temporary one, a rollback journal).
    static QString sharedFile(Db& db);

private:
    std::vector<std::unique_ptr<Db>> m_connections;
    QList<Db*> m_handles;
    bool m_pinned = false;
};

} // namespace brevalo
