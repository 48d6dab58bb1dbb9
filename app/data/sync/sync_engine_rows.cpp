/*
 * Loads the local rows of a synchronised table, works out the key and field times of a row, and
 * assembles the export from them. loadRows pages through a table into one shared cell store and
 * hands out rows that point into it; exportWithFingerprint turns those rows into JSON lists sorted
 * by key, then adds tombstones and photo entries. A key made here from JSON and one made by the
 * cell store must be the same text, because local and remote rows meet by it. Field times count
 * only when older than their row's own time, a rule that parseFieldTimes applies for both kinds of
 * row.
 */
#include "data/sync/change_tracking.h"
#include "data/sync/sync_local_cells.h"
#include "data/sync/sync_merge_run.h"
#include "data/sync/sync_settings.h"
#include "formats/bounded_json.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace brevalo {

namespace {

// Field times are one object of a few fields, each a time: far more than that is no field times.
constexpr JsonBounds kFieldTimesBounds{2, 1000};

} // namespace

// An absent member, a null, a text and a fraction such as 5.0 all give nullopt, so callers choose
// the fallback, mostly 0.
std::optional<qint64> jsonInt(const SyncJson& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// The view points into the row's own string: it is good only while the row lives unchanged. No
// device reads as an empty view.
std::string_view jsonDevice(const SyncJson& row) {
    const auto it = row.find("device");
    if (it == row.end() || !it->is_string())
        return {};
    return it->get_ref<const std::string&>();
}

// Only the sign counts. Differing ids are ordered by UTF-16 units, which is not byte order: U+FF5E
// sorts before U+1F600 as UTF-8 (EF against F0) but after it here (FF5E against D83D). Switching
// to a byte comparison would therefore turn some results round.
int compareDevices(std::string_view a, std::string_view b) {
    if (a == b)
        return 0;
    return QString::compare(QString::fromUtf8(a.data(), qsizetype(a.size())),
                            QString::fromUtf8(b.data(), qsizetype(b.size())));
}

// Texts come without quotes, other values as their JSON: "ab" gives ab, 7 gives 7.
QString jsonText(const SyncJson& value) {
    if (value.is_string())
        return qstr(value.get_ref<const std::string&>());
    return qstr(value.dump());
}

// The uid index of a table is built on the first request and kept, even when empty, so later
// lookups do not scan again. It holds pointers into the rows of state, which must not be added to
// or removed while the index is in use. If two rows share a uid, the later one is found.
const SyncJson* SyncMergeRun::remoteRow(const QString& table, const QString& uid) {
    auto it = remoteRows.find(table);
    if (it == remoteRows.end()) {
        QHash<QString, const SyncJson*> index;
        if (const auto* rows = state.rowsOf(table))
            for (const auto& row : *rows) {
                const auto u = row.find("uid");
                if (u != row.end() && u->is_string())
                    index.insert(qstr(u->get_ref<const std::string&>()), &row);
            }
        it = remoteRows.insert(table, index);
    }
    return it->value(uid, nullptr);
}

// A row that has been written during the run is returned with the written JSON and without cells,
// so its methods answer from the new values and not from those first read.
std::optional<SyncLocalRow> SyncMergeRun::currentRow(const SyncRowsByKey& rows, const QString& key) const {
    const auto found = rows.constFind(key);
    if (found == rows.constEnd())
        return std::nullopt;
    if (found->written)
        return SyncLocalRow{found->rowid, key, *found->written};
    return *found;
}

void SyncMergeRun::forgetRows(const QString& table) {
    rows.remove(table);
}

// nullopt means no deletion is recorded, which differs from a deletion recorded at time 0.
std::optional<qint64> SyncMergeRun::tombstoneAt(const QString& table, const QString& key) const {
    const auto t = tombstones.constFind(table);
    if (t == tombstones.constEnd())
        return std::nullopt;
    const auto k = t->constFind(key);
    if (k == t->constEnd())
        return std::nullopt;
    return *k;
}

// Gives each timed field but the excepted one an explicit time, the row's where it had none. With
// updatedAt 100, own times {a: 40} and timed fields a, b, c, excepting c gives {a: 40, b: 100}. If
// the row is then stamped 120, b still counts as changed at 100 instead of taking on the new time.
SyncJson frozenFieldTimes(const SyncTableLayout& layout, const SyncJson& row, const std::string& except) {
    const SyncJson own = SyncEngine::fieldTimesOf(layout, row);
    const qint64 rowTime = jsonInt(row, "updatedAt").value_or(0);
    SyncJson out = SyncJson::object();
    for (const auto& f : layout.timedFields) {
        if (f == except)
            continue;
        const auto it = own.find(f);
        out[f] = it != own.end() ? it->get<qint64>() : rowTime;
    }
    return out;
}

// Without times the result is a default SqlValue and not the text of an empty object.
SqlValue encodeFieldTimes(const SyncJson& times) {
    if (!times.is_object() || times.empty())
        return SqlValue{};
    return qstr(times.dump());
}

// ---- keys and field times ---------------------------------------------------------------------

std::optional<QString> SyncEngine::keyOf(const SyncTableDef& def, const SyncJson& row) {
    return syncKeyOf(syncLayout(def), row);
}

// A table keyed by uid needs a non-empty text there; otherwise the key fields are joined with a
// bar in layout order, so "ab" and 7 give ab|7. A missing or null key field gives no key, while an
// empty text is accepted as a part. SyncLocalCells::key follows the same rules and has to change
// together with this.
std::optional<QString> syncKeyOf(const SyncTableLayout& layout, const SyncJson& row) {
    if (layout.keyFields.empty()) {
        const auto it = row.find("uid");
        if (it == row.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
            return std::nullopt;
        return qstr(it->get_ref<const std::string&>());
    }
    // A key may have eight fields at most; the array must grow before a table is given a longer
    // one.
    std::array<const SyncJson*, 8> values{};
    Q_ASSERT(layout.keyFields.size() <= values.size());
    for (size_t i = 0; i < layout.keyFields.size(); ++i) {
        const auto it = row.find(layout.keyFields[i]);
        if (it == row.end() || it->is_null())
            return std::nullopt;
        values[i] = &*it;
    }
    // Texts joined as bytes; a key with other than ASCII is joined as QStrings, one by one.
    std::string bytes;
    for (size_t i = 0; i < layout.keyFields.size(); ++i) {
        if (i > 0)
            bytes += '|';
        if (values[i]->is_string())
            bytes += values[i]->get_ref<const std::string&>();
        else
            bytes += values[i]->dump();
    }
    // Below 0x80 Latin-1 and UTF-8 agree, so this shorter way yields the same key as the loop
    // after it.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    QString key;
    for (size_t i = 0; i < layout.keyFields.size(); ++i) {
        if (i > 0)
            key += QLatin1Char('|');
        key += jsonText(*values[i]);
    }
    return key;
}

// Takes either an object or a text holding one. Only integer times of timed fields that lie before
// rowTime are kept: with rowTime 100, {a: 40, b: 100, c: 130} becomes {a: 40}. A field left out
// counts as changed at the row's time, so an equal time carries no information and a later one
// cannot outrank the row.
SyncJson SyncEngine::parseFieldTimes(const SyncTableLayout& layout, const SyncJson& value, qint64 rowTime) {
    SyncJson out = SyncJson::object();
    if (!layout.hasFieldTimes())
        return out;
    SyncJson parsed;
    const SyncJson* object = &value;
    if (value.is_string()) {
        // A text may come from another device: read within bounds, past them it is no field times.
        const std::string& text = value.get_ref<const std::string&>();
        try {
            parsed = parseBoundedJson<SyncJson>(text.data(), text.data() + text.size(), kFieldTimesBounds);
        } catch (const std::exception&) {
            // Malformed text ends here too: null is no object, so the caller gets empty times and
            // no exception.
            parsed = nullptr;
        }
        object = &parsed;
    }
    if (!object->is_object())
        return out;
    for (const auto& f : layout.timedFields) {
        const auto it = object->find(f);
        if (it != object->end() && it->is_number_integer() && it->get<qint64>() < rowTime)
            appendMember(out, f, it->get<qint64>());
    }
    return out;
}

// A row without a usable updatedAt counts as time 0, which leaves no positive field time standing.
SyncJson SyncEngine::fieldTimesOf(const SyncTableLayout& layout, const SyncJson& row) {
    const auto it = row.find("fieldTimes");
    if (it == row.end())
        return SyncJson::object();
    return parseFieldTimes(layout, *it, jsonInt(row, "updatedAt").value_or(0));
}

// The stamps are left out, so a row that was only stamped anew, at another time or by another
// device, gives the same text.
QString SyncEngine::contentOf(const SyncJson& row) {
    SyncJson content = SyncJson::object();
    for (const auto& [k, v] : row.items())
        if (k != "updatedAt" && k != "device" && k != "fieldTimes")
            appendMember(content, k, v);
    return qstr(canonicalJson(content));
}

// Each field of a must be in b with the same value; the counts then show whether b has more. With
// a = {x: 1} and b = {x: 1, y: null} the counts are 1 and 2, so the rows differ: an absent field
// is not the same as a null one.
bool SyncEngine::sameContent(const SyncJson& a, const SyncJson& b) {
    const auto stamp = [](const std::string& k) {
        return k == "updatedAt" || k == "device" || k == "fieldTimes";
    };
    size_t count = 0;
    for (const auto& [k, v] : a.items()) {
        if (stamp(k))
            continue;
        ++count;
        const auto it = b.find(k);
        if (it == b.end() || !sameJson(v, *it))
            return false;
    }
    size_t other = 0;
    for (const auto& [k, v] : b.items())
        if (!stamp(k))
            ++other;
    return count == other;
}

// ---- reading a table --------------------------------------------------------------------------

SyncRowsByKey SyncEngine::loadRows(const SyncTableDef& def, SyncMergeResult* merge) {
    // Each returned row holds the shared cell store and its index in it, so the store lives as
    // long as one of the rows does.
    const SyncTableLayout& layout = syncLayout(def);
    const size_t parents = layout.parentFields.size();
    auto cells = std::make_shared<SyncLocalCells>(layout);
    SyncRowsByKey out;
    {
        // Room for every row at once: growing the table moves each row it holds.
        auto count = m_db.prepare(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(def.name)));
        if (count.executeStep()) {
            out.reserve(qsizetype(count.getColumn(0).getInt64()));
            cells->reserve(size_t(count.getColumn(0).getInt64()));
        }
    }
    // One uid map per parent table, for the links of every row.
    std::vector<std::unique_ptr<SyncParentUids>> parentTables;
    std::vector<const SyncParentUids*> parentUids;
    // Looks for the first parent with the same table; same == p means there is none before.
    // Parents A, B, A give two maps and the pointers A, B, A. The maps sit behind unique_ptr so
    // that these pointers survive the growth of parentTables.
    for (qsizetype p = 0; p < def.parents.size(); ++p) {
        qsizetype same = 0;
        while (same < p && def.parents[same].table != def.parents[p].table)
            ++same;
        if (same == p) {
            parentTables.push_back(std::make_unique<SyncParentUids>(m_db, def.parents[p].table));
            parentUids.push_back(parentTables.back().get());
        } else {
            parentUids.push_back(parentUids[size_t(same)]);
        }
    }
    // The parent ids follow the row's uid and stamps in the select.
    const int idsAt = 1 + (def.keyedByUid() ? 1 : 0) + 2 + (layout.hasFieldTimes() ? 1 : 0);
    auto st = m_db.prepare(layout.pageSql);
    qint64 after = -1;
    for (;;) {
        // SQLite refuses to bind a statement that is still being stepped, so the reset comes
        // before the next page's rowid.
        st.reset();
        st.bind(1, static_cast<int64_t>(after));
        int count = 0;
        while (st.executeStep()) {
            // Counted, and after moved on, before a row can be skipped. Otherwise a full page with
            // one skipped row would count 4999 and end the loop with rows still unread.
            ++count;
            const qint64 rowid = st.getColumn(0).getInt64();
            after = rowid;
            SyncLocalRow local{rowid, {}, {}};
            std::array<std::optional<qint64>, 16> ids{};
            for (size_t p = 0; p < parents; ++p) {
                const auto id = st.getColumn(idsAt + int(p));
                if (!id.isNull())
                    ids[p] = id.getInt64();
            }
            // The row has a fixed number of places for parent ids. With more parents than that
            // none are copied, and the flag tells readers not to rely on them.
            local.parentIdsKnown = parents <= size_t(SyncLocalRow::kKnownParents);
            if (local.parentIdsKnown)
                std::copy_n(ids.begin(), parents, local.parentIds.begin());
            const quint32 at = cells->read(st, parentUids.data());
            // A row whose link leads to no parent uid is treated like one without a key: it could
            // not be linked on another device. Its cells stay in the store, unused, so that the
            // later indexes hold.
            const auto key = cells->orphan(at, ids.data()) ? std::nullopt : cells->key(at);
            if (!key) {
                if (merge)
                    merge->notice(SyncNotice::dataSkipped,
                                  QStringLiteral("%1: fila %2 sense identificador de sincronia")
                                      .arg(def.name)
                                      .arg(rowid));
                continue;
            }
            local.key = *key;
            local.cells = cells;
            local.at = at;
            out.emplace(*key, std::move(local));
        }
        // A short page is the last. If the rows fill their pages exactly, one more query finds
        // nothing: 10000 rows take three.
        if (count < kSyncPageRows)
            break;
    }
    return out;
}

QHash<QString, QHash<QString, qint64>> SyncEngine::readTombstones() {
    QHash<QString, QHash<QString, qint64>> out;
    auto st = m_db.prepare(QStringLiteral("SELECT table_name, sync_key, deleted_at FROM sync_tombstones"));
    while (st.executeStep())
        out[QString::fromUtf8(st.getColumn(0).getText())].insert(QString::fromUtf8(st.getColumn(1).getText()),
                                                                 st.getColumn(2).getInt64());
    return out;
}

// ---- export -----------------------------------------------------------------------------------

SyncExport SyncEngine::exportWithFingerprint(const QDateTime& now, const SyncPhotoEntries& pendingPhotos) {
    const QString device = ensureDeviceId(m_db);
    SyncExport out;
    // Taken first: a change committed while the tables are read shows on the next comparison.
    out.fingerprint = localSyncFingerprint(m_db);
    SyncState& state = out.state;
    state.deviceId = device;
    state.createdAt = now.toMSecsSinceEpoch();
    for (const auto& def : syncTables()) {
        // Photos do not travel as table rows; their entries are gathered from loadPhotoMetas
        // further down.
        if (def.name == QLatin1String("student_photos"))
            continue;
        SyncRowsByKey rows = loadRows(def);
        // Pointers into the hash: nothing may be inserted or removed until the list is written.
        QList<SyncLocalRow*> sorted;
        sorted.reserve(rows.size());
        for (auto& r : rows)
            sorted << &r;
        // The hash has no fixed order, so sorting by key makes equal data export in equal order.
        std::sort(sorted.begin(), sorted.end(),
                  [](const SyncLocalRow* a, const SyncLocalRow* b) { return a->key < b->key; });
        std::vector<SyncJson> list;
        list.reserve(size_t(sorted.size()));
        // takeJson builds one row's JSON and moves it out, so the list needs no second copy; the
        // row's JSON is gone afterwards.
        for (auto* r : sorted)
            list.push_back(r->takeJson());
        state.tables.emplace_back(def.name, std::move(list));
    }
    const auto tombs = readTombstones();
    for (auto t = tombs.cbegin(); t != tombs.cend(); ++t)
        for (auto k = t->cbegin(); k != t->cend(); ++k)
            state.tombstones.push_back({t.key(), k.key(), k.value()});
    std::sort(state.tombstones.begin(), state.tombstones.end(), [](const auto& a, const auto& b) {
        return a.table != b.table ? a.table < b.table : a.key < b.key;
    });

    const auto metas = loadPhotoMetas();
    out.localPhotos = photoHashesOf(metas);
    // The map orders the entries by uid and holds one for each. Pending photos are put in last, so
    // where a uid has both, the remote entry replaces the local one.
    QMap<QString, SyncPhotoMeta> photos;
    for (auto it = out.localPhotos.cbegin(); it != out.localPhotos.cend(); ++it) {
        const SyncPhotoMetaRow& m = metas[it.key()];
        photos.insert(it.key(), SyncPhotoMeta{it.value(), m.updatedAt, m.device, m.rowUpdatedAt});
    }
    // A photo still to be downloaded keeps the remote entry, so the upload does not lose it.
    for (const auto& [uid, meta] : pendingPhotos)
        photos.insert(uid, meta);
    for (auto it = photos.cbegin(); it != photos.cend(); ++it)
        state.photos.emplace_back(it.key(), it.value());
    return out;
}

} // namespace brevalo
