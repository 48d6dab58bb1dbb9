#pragma once

// The local rows of one table as read, in one flat store: per row a fixed run of cells (uid, stamp,
// device, field times, parent uids, data columns), texts in one shared buffer. A row's JSON map is
// built only when a merge needs all of it; stamps, keys and content are compared on the cells.
// Internal to the engine.

#include "data/sync/sync_layout.h"
#include "formats/sync_state/sync_state.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace SQLite {
class Column;
class Statement;
} // namespace SQLite

namespace brevalo {

class Db;

struct SyncCell {
    // Blobs show as null in the row map, but are not a NULL link.
    enum class Kind : quint8 { null, integer, real, text, blob };
    Kind kind = Kind::null;
    quint32 length = 0;
    union {
        qint64 integer = 0;
        double real;
        quint64 offset; // into the store's text
    };
};

// The uid of every row of a parent table by id, as a sub-select of the uid by id answers it: the
// links of a child table turn into uids through it, not through a lookup per row and link.
class SyncParentUids {
public:
    SyncParentUids(Db& db, const QString& table);
    // The uid's cell (its text in text()), or none when no row has that id.
    const SyncCell* find(qint64 id) const;
    std::string_view text(const SyncCell& c) const {
        return std::string_view(m_text).substr(c.offset, c.length);
    }

private:
    std::unordered_map<qint64, SyncCell> m_cells;
    std::string m_text;
};

class SyncLocalCells {
public:
    explicit SyncLocalCells(const SyncTableLayout& layout);

    const SyncTableLayout& layout() const { return *m_layout; }
    // Appends one row of the layout's paged select (its first column the rowid), its links turned
    // into uids through `parents` (one per parent link); answers its index.
    quint32 read(SQLite::Statement& st, const SyncParentUids* const* parents);
    void reserve(size_t rows);

    qint64 updatedAt(quint32 row) const { return cell(row, m_stampAt).integer; }
    std::string_view device(quint32 row) const { return text(cell(row, m_deviceAt)); }
    // The stored parent uid is NULL while its id is not.
    bool orphan(quint32 row, const std::optional<qint64>* parentIds) const;
    // The sync key, as syncKeyOf gives it for the row's JSON map.
    std::optional<QString> key(quint32 row) const;

    // The row map, member for member as the engine has always built it.
    SyncJson json(quint32 row) const;
    // SyncEngine::fieldTimesOf of the row map.
    SyncJson fieldTimes(quint32 row) const;
    // SyncEngine::sameContent(remote, row map).
    bool sameContent(quint32 row, const SyncJson& remote) const;
    // Whether the row map holds `field` and, if so, whether sameJson(value, its member).
    std::optional<bool> sameField(quint32 row, const std::string& field, const SyncJson& value) const;

private:
    void put(const SQLite::Column& c);
    const SyncCell& cell(quint32 row, int i) const { return m_cells[size_t(row) * m_width + size_t(i)]; }
    std::string_view text(const SyncCell& c) const {
        return c.kind == SyncCell::Kind::text ? std::string_view(m_text).substr(c.offset, c.length)
                                              : std::string_view();
    }
    SyncJson cellJson(const SyncCell& c) const;
    bool sameValue(const SyncJson& value, const SyncCell& c) const;
    // The cell of a member of the row map other than the stamps, or -1.
    int fieldCell(const std::string& field) const;

    const SyncTableLayout* m_layout;
    int m_width = 0;
    int m_uidAt = -1;
    int m_stampAt = 0;
    int m_deviceAt = 0;
    int m_timesAt = -1;
    int m_parentAt = 0;
    int m_dataAt = 0;
    // Members of the row map but the stamps, in its order: JSON name → cell.
    std::vector<std::pair<std::string, int>> m_fields;
    std::vector<int> m_keyCells;
    std::vector<SyncCell> m_cells;
    std::string m_text;
};

} // namespace brevalo
