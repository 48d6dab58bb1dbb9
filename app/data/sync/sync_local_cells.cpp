/*
 * Keeps a table's local rows as typed cells in one flat vector with their text in one buffer, so
 * that comparing rows needs no JSON. The constructor fixes each column's position, read appends a
 * row in that order, and the other methods find a cell by row index and position. SyncLocalRow
 * stands in front: it answers questions about content from the cells until its JSON is built, and
 * from the JSON after that. Both ways must give the same answers, so the rules here mirror those
 * of SyncEngine and syncKeyOf.
 */
#include "data/sync/sync_local_cells.h"

#include "data/sync/sync_merge_run.h"

#include <sqlite3.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace brevalo {

namespace {

// The same three names are left out by SyncEngine::sameContent and contentOf; a new stamp has to
// be added in all of them.
bool isStamp(const std::string& k) {
    return k == "updatedAt" || k == "device" || k == "fieldTimes";
}

// A column's value as a cell, its text appended to `text`.
SyncCell syncCellOf(const SQLite::Column& c, std::string& text) {
    SyncCell cell;
    switch (c.getType()) {
    case SQLITE_INTEGER:
        cell.kind = SyncCell::Kind::integer;
        cell.integer = c.getInt64();
        break;
    case SQLITE_FLOAT:
        cell.kind = SyncCell::Kind::real;
        cell.real = c.getDouble();
        break;
    case SQLITE_TEXT:
        cell.kind = SyncCell::Kind::text;
        // An offset and not a pointer, since the buffer moves as it grows. With 10 bytes in it,
        // "abc" is stored as offset 10, length 3.
        cell.offset = text.size();
        cell.length = quint32(c.getBytes());
        text.append(c.getText(), size_t(c.getBytes()));
        break;
    case SQLITE_BLOB:
        // The bytes are not kept: a blob reads as null in cellJson and in comparisons.
        cell.kind = SyncCell::Kind::blob;
        break;
    default:
        break;
    }
    return cell;
}

} // namespace

// Reads the whole table once, so resolving a link costs a map lookup and no query. The uid texts
// lie in this map's own buffer.
SyncParentUids::SyncParentUids(Db& db, const QString& table) {
    auto st = db.prepare(QStringLiteral("SELECT id, uid FROM %1").arg(quoted(table)));
    while (st.executeStep()) {
        const qint64 id = st.getColumn(0).getInt64();
        m_cells.insert_or_assign(id, syncCellOf(st.getColumn(1), m_text));
    }
}

// Null for an id that is not in the table. A parent that has no uid is found, but with a null
// cell; read turns both into a null link.
const SyncCell* SyncParentUids::find(qint64 id) const {
    const auto it = m_cells.find(id);
    return it == m_cells.end() ? nullptr : &it->second;
}

// Cells leave out the rowid, so each position is one less than the column in the select. Keyed by
// uid, with field times and one parent: uid 0, stamp 1, device 2, times 3, link 4, data from 5.
// m_fields lists uid, links and data but not the stamps, and sameContent relies on that.
SyncLocalCells::SyncLocalCells(const SyncTableLayout& layout) : m_layout(&layout) {
    int i = 0;
    if (layout.def->keyedByUid()) {
        m_uidAt = i++;
        m_fields.emplace_back("uid", m_uidAt);
    }
    m_stampAt = i++;
    m_deviceAt = i++;
    if (layout.hasFieldTimes())
        m_timesAt = i++;
    m_parentAt = i;
    for (const auto& f : layout.parentFields)
        m_fields.emplace_back(f, i++);
    m_dataAt = i;
    for (const auto& c : layout.dataColumns)
        m_fields.emplace_back(c.field, i++);
    m_width = i;
    // Looked up last, once m_fields is complete. A key field that is not found is kept as -1, and
    // key then gives nothing.
    for (const auto& k : layout.keyFields)
        m_keyCells.push_back(fieldCell(k));
}

void SyncLocalCells::reserve(size_t rows) {
    m_cells.reserve(rows * size_t(m_width));
    // Uids, device ids and short texts: a guess that saves most of the buffer's regrowth.
    m_text.reserve(rows * size_t(m_width) * 24);
}

void SyncLocalCells::put(const SQLite::Column& c) {
    m_cells.push_back(syncCellOf(c, m_text));
}

// Returns the new row's index, taken from the number of cells: 24 cells at width 8 make this row
// 3. Each call must therefore add exactly m_width cells, in the constructor's order, or all later
// rows are read shifted.
quint32 SyncLocalCells::read(SQLite::Statement& st, const SyncParentUids* const* parents) {
    const quint32 row = quint32(m_cells.size() / size_t(m_width));
    int i = 1; // after the rowid
    if (m_uidAt >= 0)
        put(st.getColumn(i++));
    {
        const auto t = st.getColumn(i++);
        SyncCell stamp;
        stamp.kind = SyncCell::Kind::integer;
        // A row never stamped counts as time 0, older than any real change.
        stamp.integer = t.isNull() ? 0 : t.getInt64();
        m_cells.push_back(stamp);
    }
    {
        const auto d = st.getColumn(i++);
        SyncCell device;
        device.kind = SyncCell::Kind::text;
        device.offset = m_text.size();
        // A null device stays an empty text cell, so reading it needs no case for null.
        if (!d.isNull()) {
            device.length = quint32(d.getBytes());
            m_text.append(d.getText(), size_t(d.getBytes()));
        }
        m_cells.push_back(device);
    }
    if (m_timesAt >= 0)
        put(st.getColumn(i++));
    for (size_t p = 0; p < m_layout->parentFields.size(); ++p) {
        // Only an integer link can name a parent's id: the id column has integer affinity.
        const auto id = st.getColumn(i++);
        const SyncCell* uid = id.getType() == SQLITE_INTEGER ? parents[p]->find(id.getInt64()) : nullptr;
        SyncCell c;
        if (uid) {
            c = *uid;
            // The found cell's offset refers to the parent map's buffer. The text is copied over
            // and the offset set anew, because this store outlives the maps and looks up offsets
            // in its own text.
            if (c.kind == SyncCell::Kind::text) {
                c.offset = m_text.size();
                m_text.append(parents[p]->text(*uid));
            }
        }
        m_cells.push_back(c);
    }
    for (size_t c = 0; c < m_layout->dataColumns.size(); ++c)
        put(st.getColumn(i++));
    return row;
}

// True when a link is set but gave no uid. A link that is null itself is no orphan, just a row
// without that parent.
bool SyncLocalCells::orphan(quint32 row, const std::optional<qint64>* parentIds) const {
    for (size_t p = 0; p < m_layout->parentFields.size(); ++p)
        if (parentIds[p] && cell(row, m_parentAt + int(p)).kind == SyncCell::Kind::null)
            return true;
    return false;
}

SyncJson SyncLocalCells::cellJson(const SyncCell& c) const {
    switch (c.kind) {
    case SyncCell::Kind::integer:
        return SyncJson(c.integer);
    case SyncCell::Kind::real:
        return SyncJson(c.real);
    case SyncCell::Kind::text:
        return SyncJson(std::string(text(c)));
    case SyncCell::Kind::null:
    case SyncCell::Kind::blob:
        break;
    }
    return SyncJson(nullptr);
}

// Texts are compared as bytes without making a JSON value. Numbers go through sameJson, so they
// are equal here exactly when they would be between two JSON rows.
bool SyncLocalCells::sameValue(const SyncJson& value, const SyncCell& c) const {
    switch (c.kind) {
    case SyncCell::Kind::text:
        return value.is_string() && std::string_view(value.get_ref<const std::string&>()) == text(c);
    case SyncCell::Kind::null:
    case SyncCell::Kind::blob:
        return value.is_null();
    default:
        return sameJson(value, cellJson(c));
    }
}

// The stamps are not listed, so they give -1 like an unknown name.
int SyncLocalCells::fieldCell(const std::string& field) const {
    for (const auto& [name, at] : m_fields)
        if (name == field)
            return at;
    return -1;
}

std::optional<QString> SyncLocalCells::key(quint32 row) const {
    if (m_layout->keyFields.empty()) {
        if (m_uidAt < 0)
            return std::nullopt;
        const SyncCell& c = cell(row, m_uidAt);
        if (c.kind != SyncCell::Kind::text || c.length == 0)
            return std::nullopt;
        const auto t = text(c);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    std::string bytes;
    for (size_t i = 0; i < m_keyCells.size(); ++i) {
        if (m_keyCells[i] < 0)
            return std::nullopt;
        const auto kind = cell(row, m_keyCells[i]).kind;
        // A blob would become a JSON null, which syncKeyOf refuses as a key part, so it is refused
        // here as well.
        if (kind == SyncCell::Kind::null || kind == SyncCell::Kind::blob)
            return std::nullopt;
        if (i > 0)
            bytes += '|';
        const SyncCell& c = cell(row, m_keyCells[i]);
        if (c.kind == SyncCell::Kind::text)
            bytes += text(c);
        else
            bytes += cellJson(c).dump();
    }
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    // Texts with other than ASCII are joined as QStrings, one by one, as syncKeyOf does.
    QString key;
    for (size_t i = 0; i < m_keyCells.size(); ++i) {
        if (i > 0)
            key += QLatin1Char('|');
        key += jsonText(cellJson(cell(row, m_keyCells[i])));
    }
    return key;
}

// The row's own stamp is the limit: times not older than it are dropped in parsing.
SyncJson SyncLocalCells::fieldTimes(quint32 row) const {
    if (m_timesAt < 0 || cell(row, m_timesAt).kind == SyncCell::Kind::null ||
        cell(row, m_timesAt).kind == SyncCell::Kind::blob)
        return SyncJson::object();
    return SyncEngine::parseFieldTimes(*m_layout, cellJson(cell(row, m_timesAt)), updatedAt(row));
}

SyncJson SyncLocalCells::json(quint32 row) const {
    SyncJson out = SyncJson::object();
    // The three extra places are for updatedAt, device and fieldTimes, which m_fields does not
    // hold.
    out.get_ref<SyncJson::object_t&>().reserve(m_fields.size() + 3);
    if (m_uidAt >= 0)
        appendMember(out, "uid", cellJson(cell(row, m_uidAt)));
    appendMember(out, "updatedAt", updatedAt(row));
    appendMember(out, "device", std::string(device(row)));
    SyncJson times = fieldTimes(row);
    for (size_t p = 0; p < m_layout->parentFields.size(); ++p)
        appendMember(out, m_layout->parentFields[p], cellJson(cell(row, m_parentAt + int(p))));
    for (size_t c = 0; c < m_layout->dataColumns.size(); ++c)
        appendMember(out, m_layout->dataColumns[c].field, cellJson(cell(row, m_dataAt + int(c))));
    // Left out when empty; readers take a missing member as no times of their own.
    if (!times.empty())
        appendMember(out, "fieldTimes", std::move(times));
    return out;
}

// A remote field unknown to this table makes the rows differ, and so does one the remote row
// lacks: with six fields here and five matching ones there, the final count fails.
bool SyncLocalCells::sameContent(quint32 row, const SyncJson& remote) const {
    size_t count = 0;
    for (const auto& [k, v] : remote.items()) {
        if (isStamp(k))
            continue;
        ++count;
        const int at = fieldCell(k);
        if (at < 0 || !sameValue(v, cell(row, at)))
            return false;
    }
    return count == m_fields.size();
}

// nullopt says the table has no such field, false that it has another value.
std::optional<bool> SyncLocalCells::sameField(quint32 row, const std::string& field,
                                              const SyncJson& value) const {
    const int at = fieldCell(field);
    if (at < 0)
        return std::nullopt;
    return sameValue(value, cell(row, at));
}

// ---- the local row ----------------------------------------------------------------------------

qint64 SyncLocalRow::updatedAt() const {
    // The cells are asked first even after the JSON was built or moved away, so taking the JSON
    // does not lose the stamp.
    return cells ? cells->updatedAt(at) : jsonInt(data, "updatedAt").value_or(0);
}

// A view without a copy. Reading another row into the store can move its text, so the view must
// not be held across that.
std::string_view SyncLocalRow::deviceBytes() const {
    return cells ? cells->device(at) : jsonDevice(data);
}

QString SyncLocalRow::device() const {
    if (cells) {
        const auto d = cells->device(at);
        return QString::fromUtf8(d.data(), qsizetype(d.size()));
    }
    const auto it = data.find("device");
    return it != data.end() && it->is_string() ? qstr(it->get_ref<const std::string&>()) : QString();
}

// Built on first use and kept in data although the method is const, so two threads must not make
// the first call on the same row together.
const SyncJson& SyncLocalRow::json() const {
    if (cells && data.is_null())
        data = cells->json(at);
    return data;
}

// json() comes first because data may not be built yet. The move leaves data null: a row with
// cells can build it again, one without them has lost its content.
SyncJson SyncLocalRow::takeJson() {
    json();
    return std::move(data);
}

// Cells answer only while no JSON has been built; after that data decides.
bool SyncLocalRow::sameContentAs(const SyncJson& remote) const {
    return cells && data.is_null() ? cells->sameContent(at, remote) : SyncEngine::sameContent(remote, data);
}

std::optional<bool> SyncLocalRow::sameField(const std::string& field, const SyncJson& value) const {
    if (cells && data.is_null())
        return cells->sameField(at, field, value);
    const auto it = data.find(field);
    if (it == data.end())
        return std::nullopt;
    return sameJson(value, *it);
}

// The layout is needed only for the JSON case, as the cells already know theirs.
SyncJson SyncLocalRow::fieldTimes(const SyncTableLayout& layout) const {
    return cells && data.is_null() ? cells->fieldTimes(at) : SyncEngine::fieldTimesOf(layout, data);
}

} // namespace brevalo
