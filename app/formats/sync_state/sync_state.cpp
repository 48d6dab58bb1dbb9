/*
 * Turns the sync state into gzip JSON and back, and compares states. Writing builds a JSON value,
 * dumps it, checks its size and compresses it; a large text first goes through a reader that only
 * counts the rows' memory. Reading feeds the inflated text, or a value already built, to a
 * SyncStateReader as events; the reader fills a SyncState, keeps a running memory count and stores
 * the failures found in rows. Its judge has to come last: it checks the header, then throws the
 * first stored failure or hands the state over.
 */
#include "formats/sync_state/sync_state.h"

#include "formats/bounded_json.h"
#include "formats/sync_state/sync_gzip.h"

#include <QHash>

#include <limits>

namespace brevalo {

namespace {

using Json = SyncJson;

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string ss(const QString& s) {
    return s.toStdString();
}

// A member of an object, or null when absent.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Takes the null that member gives for an absent key, so one test covers both absence and a wrong
// type. Unsigned numbers count as integers too: 5 passes, 5.0 and "5" do not.
bool isInt(const Json* v) {
    return v && v->is_number_integer();
}

// The types are all checked before any value is taken, because get_ref on another type throws a
// nlohmann error, and row() catches only FormatFailure around this call.
SyncTombstoneEntry readTombstone(const Json& t) {
    if (!t.is_object())
        throw FormatFailure(QStringLiteral("Làpida no vàlida"));
    const Json* table = member(t, "table");
    const Json* key = member(t, "key");
    const Json* at = member(t, "deletedAt");
    if (!table || !table->is_string() || !key || !key->is_string() || !isInt(at))
        throw FormatFailure(QStringLiteral("Làpida no vàlida"));
    return {qs(table->get_ref<const std::string&>()), qs(key->get_ref<const std::string&>()),
            at->get<qint64>()};
}

// hash and updatedAt are required. An absent device becomes an empty string, but a null one is
// refused; rowUpdatedAt may be absent or null, and both leave it unset.
SyncPhotoMeta readPhoto(const Json& p) {
    const auto bad = [] { return FormatFailure(QStringLiteral("Foto no vàlida")); };
    if (!p.is_object())
        throw bad();
    const Json* hash = member(p, "hash");
    const Json* at = member(p, "updatedAt");
    const Json* device = member(p, "device");
    const Json* rowAt = member(p, "rowUpdatedAt");
    if (!hash || !hash->is_string() || !isInt(at) || (device && !device->is_string()) ||
        (rowAt && !rowAt->is_null() && !rowAt->is_number_integer()))
        throw bad();
    SyncPhotoMeta meta;
    meta.hash = qs(hash->get_ref<const std::string&>());
    meta.updatedAt = at->get<qint64>();
    meta.device = device ? qs(device->get_ref<const std::string&>()) : QString();
    if (rowAt && !rowAt->is_null())
        meta.rowUpdatedAt = rowAt->get<qint64>();
    return meta;
}

// The state read as events: the header's values kept, each row kept as it comes (its table's
// rows as one list), tombstones and photos read into their values at once, everything else read
// past unbuilt. What is found wrong is kept until the header has been judged, in the order the
// checks of a whole document go.
class SyncStateReader final : public JsonDocumentSink<Json> {
public:
    // keepRows false counts the tables' rows as a read would and lets each go.
    explicit SyncStateReader(qint64 maxKeptBytes, bool keepRows = true)
        : m_maxKept(maxKeptBytes), m_keepRows(keepRows) {}

    // Called once, after the last event, since it moves m_state out. The order of the checks
    // decides which error a caller sees when several apply: the erased mark comes before the
    // versions, the versions before the missing fields, and those before the failures found in
    // rows.
    SyncState judge(std::optional<int> maxSchemaVersion) {
        if (m_notObject)
            throw FormatFailure(QStringLiteral("No és un objecte"));
        const Json* format = member(m_header, "format");
        if (!format || !format->is_string() || format->get_ref<const std::string&>() != kSyncFormatName)
            throw FormatFailure(QStringLiteral("No és un estat de sincronia"));
        // Has to precede the version checks: encodeErasedMarker writes versions far above the
        // known ones, so a marker would otherwise be reported as newerVersion. Only a true boolean
        // counts; "erased": 1 is ignored.
        if (const Json* erased = member(m_header, "erased");
            erased && erased->is_boolean() && erased->get<bool>())
            throw SyncStateException(SyncStateError::erased,
                                     QStringLiteral("S'han esborrat les dades del Drive"));
        const Json* formatVersion = member(m_header, "formatVersion");
        const Json* schemaVersion = member(m_header, "schemaVersion");
        if (!isInt(formatVersion) || !isInt(schemaVersion))
            throw FormatFailure(QStringLiteral("Falta la versió"));
        const qint64 fv = formatVersion->get<qint64>();
        const qint64 sv = schemaVersion->get<qint64>();
        if (fv > kSyncFormatVersion)
            throw SyncStateException(SyncStateError::newerVersion, QStringLiteral("format %1").arg(fv));
        // Without a maximum, any schema version passes. With a maximum of 5, a state of schema 5
        // is read and one of schema 6 is refused.
        if (maxSchemaVersion && sv > *maxSchemaVersion)
            throw SyncStateException(SyncStateError::newerVersion, QStringLiteral("esquema %1").arg(sv));
        const Json* deviceId = member(m_header, "deviceId");
        const Json* createdAt = member(m_header, "createdAt");
        if (!deviceId || !deviceId->is_string() || !isInt(createdAt) || !m_tablesObject ||
            !m_tombstonesList || !m_photosObject)
            throw FormatFailure(QStringLiteral("Falten camps"));
        // Failures are stored by table index, so the one reported belongs to the first failed
        // table in the list, even if a later table failed earlier in the text.
        for (const QString& failure : m_tableFailures)
            if (!failure.isEmpty())
                throw FormatFailure(failure);
        if (!m_tombstoneFailure.isEmpty())
            throw FormatFailure(m_tombstoneFailure);
        if (!m_photoFailure.isEmpty())
            throw FormatFailure(m_photoFailure);
        m_state.formatVersion = int(fv);
        m_state.schemaVersion = int(sv);
        m_state.deviceId = qs(deviceId->get_ref<const std::string&>());
        m_state.createdAt = createdAt->get<qint64>();
        return std::move(m_state);
    }

    void notAnObject() override { m_notObject = true; }
    JsonSection section(const std::string& key) override {
        if (key == "format" || key == "formatVersion" || key == "schemaVersion" || key == "deviceId" ||
            key == "createdAt" || key == "erased")
            return JsonSection::value;
        if (key == "tables") {
            m_tablesObject = true;
            // A second "tables" member replaces the first, so what the first one added to m_kept
            // is taken back, both its rows and the fixed cost of each name. Without this the bound
            // would be reached by data no longer held. The four containers share their indexes and
            // are cleared together.
            for (size_t i = 0; i < m_state.tables.size(); ++i)
                m_kept -= m_tableKept[i] + tableBytes(m_state.tables[i].first);
            m_state.tables.clear();
            m_tableAt.clear();
            m_tableKept.clear();
            m_tableFailures.clear();
            return JsonSection::tables;
        }
        if (key == "tombstones") {
            m_tombstonesList = true;
            m_state.tombstones.clear();
            // m_tombstonesKept holds just the tombstones' part of m_kept, which lets a repeated
            // list give back its own bytes and no others.
            m_kept -= m_tombstonesKept;
            m_tombstonesKept = 0;
            m_tombstoneFailure.clear();
            return JsonSection::list;
        }
        if (key == "photos") {
            m_photosObject = true;
            m_state.photos.clear();
            m_photoAt.clear();
            m_kept -= m_photosKept;
            m_photosKept = 0;
            m_photoFailure.clear();
            return JsonSection::entries;
        }
        return JsonSection::skip;
    }
    // A header key that comes twice keeps its last value.
    void value(const std::string& key, Json&& v) override { m_header[key] = std::move(v); }
    // A cleared flag makes judge report missing fields. Absent tombstones or photos keep their
    // initial true and read as empty, whereas absent tables leave m_tablesObject false and are
    // refused.
    void wrongKind(const std::string& key) override {
        if (key == "tables")
            m_tablesObject = false;
        else if (key == "tombstones")
            m_tombstonesList = false;
        else if (key == "photos")
            m_photosObject = false;
    }
    // Gives the handle by which the other callbacks name their target: an index into
    // m_state.tables, or one of the two reserved values. For photos the name is the uid, kept in
    // m_photoUid because row() receives only the handle.
    int table(const std::string& section, const std::string& name) override {
        if (section == "tombstones")
            return kTombstones;
        if (section == "photos") {
            m_photoUid = qs(name);
            return kPhotos;
        }
        const QString table = qs(name);
        // Found by its name at once: a state may name a few hundred thousand tables.
        if (const auto at = m_tableAt.constFind(table); at != m_tableAt.constEnd()) {
            // A table named again stands in for the earlier one, in its place.
            dropRows(int(*at));
            // The failure belonged to the rows just replaced. A table "a" that was first a number
            // and is then a proper list is therefore accepted.
            m_tableFailures[*at].clear();
            return int(*at);
        }
        // The fixed cost is counted even for a table without rows, so a text naming a great many
        // empty tables still meets the bound.
        keep(tableBytes(table));
        m_tableAt.insert(table, m_state.tables.size());
        m_state.tables.emplace_back(table, std::vector<Json>());
        m_tableKept.push_back(0);
        m_tableFailures.push_back(QString());
        return int(m_state.tables.size() - 1);
    }
    // The handle must be a table index, as it is used on m_state.tables directly.
    void notAList(int handle) override {
        tableFailed(handle, QStringLiteral("Taula no vàlida: ") + m_state.tables[size_t(handle)].first);
    }
    // Tombstones and photos keep just the fields that readTombstone and readPhoto look at. Rows
    // keep every field, so a column unknown to this code survives being read and written again.
    bool keepsField(int handle, const std::string& field) override {
        if (handle == kTombstones)
            return field == "table" || field == "key" || field == "deletedAt";
        if (handle == kPhotos)
            return field == "hash" || field == "updatedAt" || field == "device" || field == "rowUpdatedAt";
        return true;
    }
    // Rows are taken without looking inside (their field times are an object), yet one row alone
    // is built within a few megabytes; tombstones and photos hold plain values.
    qint64 nestedValues(int handle) override {
        return handle == kTombstones || handle == kPhotos ? 0 : 131'072;
    }
    void row(int handle, Json&& row) override {
        if (handle == kTombstones) {
            // One bad tombstone condemns the whole list unless the list is named again, so the
            // rest need not be built.
            if (!m_tombstoneFailure.isEmpty())
                return;
            try {
                SyncTombstoneEntry t = readTombstone(row);
                // The entry's size is doubled because a growing vector may hold room for twice its
                // elements; the text on the heap is counted once.
                const qint64 bytes =
                    2 * qint64(sizeof(SyncTombstoneEntry)) + heapTextBytes(t.table) + heapTextBytes(t.key);
                keep(bytes);
                m_tombstonesKept += bytes;
                m_state.tombstones.push_back(std::move(t));
            } catch (const FormatFailure& e) {
                m_tombstoneFailure = e.message();
            }
            return;
        }
        if (handle == kPhotos) {
            try {
                SyncPhotoMeta meta = readPhoto(row);
                photo(std::move(meta));
            } catch (const FormatFailure& e) {
                if (m_photoFailure.isEmpty())
                    m_photoFailure = e.message();
            }
            return;
        }
        // The table's rows were dropped when it failed, so later ones are neither counted nor
        // kept.
        if (!m_tableFailures[size_t(handle)].isEmpty())
            return;
        // An ordered object is a vector of pairs and may hold spare capacity; it is given back
        // before the row is stored for long. The row must be an object, otherwise get_ref throws.
        auto& members = row.get_ref<Json::object_t&>();
        members.shrink_to_fit();
        const qint64 bytes = keptJsonBytes(row) + 2 * qint64(sizeof(Json));
        keep(bytes);
        m_tableKept[size_t(handle)] += bytes;
        // The bytes are counted either way. That lets encode find out whether a reader would pass
        // the bound without holding the rows.
        if (m_keepRows)
            m_state.tables[size_t(handle)].second.push_back(std::move(row));
    }
    void notARow(int handle) override {
        if (handle == kTombstones) {
            if (m_tombstoneFailure.isEmpty())
                m_tombstoneFailure = QStringLiteral("Làpida no vàlida");
        } else if (handle == kPhotos) {
            if (m_photoFailure.isEmpty())
                m_photoFailure = QStringLiteral("Foto no vàlida");
        } else {
            tableFailed(handle,
                        QStringLiteral("Fila no vàlida a la taula ") + m_state.tables[size_t(handle)].first);
        }
    }

private:
    // Taken from the top of the int range so that they do not meet a table index. Code that
    // indexes by handle has to rule them out first.
    static constexpr int kTombstones = std::numeric_limits<int>::max();
    static constexpr int kPhotos = kTombstones - 1;

    // The name, its place in the list (which may double) and its entry in the index.
    static qint64 tableBytes(const QString& name) {
        return heapTextBytes(name) + 2 * qint64(sizeof(SyncTableRows::value_type)) + 48;
    }
    void keep(qint64 bytes) {
        // The bound itself is allowed: with a bound of 1000, a count of 1000 passes and 1001
        // throws. Bytes are added before the test, so reading is expected to end at the throw.
        m_kept += bytes;
        if (m_kept > m_maxKept)
            throw JsonOutOfBounds(QStringLiteral("Les files de l'estat passen de %1 bytes").arg(m_maxKept));
    }
    // The swap frees the vector's memory, which clear() would hold on to while the count said it
    // was gone. The table's entry stays, and so does its fixed cost.
    void dropRows(int table) {
        m_kept -= m_tableKept[size_t(table)];
        m_tableKept[size_t(table)] = 0;
        std::vector<Json>().swap(m_state.tables[size_t(table)].second);
    }
    // The first failure of a table is the one reported. Its rows are let go at once, since judge
    // will refuse the state unless the table is named again.
    void tableFailed(int table, const QString& failure) {
        if (!m_tableFailures[size_t(table)].isEmpty())
            return;
        dropRows(table);
        m_tableFailures[size_t(table)] = failure;
    }
    // Needs m_photoUid as table() last set it. If a uid comes twice, the second photo takes the
    // first one's position and the list does not grow, but both are counted; m_photosKept includes
    // both as well, so section() can give back the full amount.
    void photo(SyncPhotoMeta&& meta) {
        const qint64 bytes = 2 * qint64(sizeof(SyncPhotoEntries::value_type)) + heapTextBytes(m_photoUid) +
                             heapTextBytes(meta.hash) + heapTextBytes(meta.device);
        // A uid named again stands in for the earlier one, in its place.
        // The earlier one's bytes stay counted.
        keep(bytes + 48);
        m_photosKept += bytes + 48;
        if (const auto at = m_photoAt.constFind(m_photoUid); at != m_photoAt.constEnd()) {
            m_state.photos[*at].second = std::move(meta);
            return;
        }
        m_photoAt.insert(m_photoUid, m_state.photos.size());
        m_state.photos.emplace_back(m_photoUid, std::move(meta));
    }

    qint64 m_maxKept;
    bool m_keepRows;
    qint64 m_kept = 0;
    bool m_notObject = false;
    Json m_header = Json::object();
    bool m_tablesObject = false;
    bool m_tombstonesList = true; // a missing list is an empty one
    bool m_photosObject = true;
    SyncState m_state;
    QHash<QString, size_t> m_tableAt;
    std::vector<qint64> m_tableKept;
    std::vector<QString> m_tableFailures;
    qint64 m_tombstonesKept = 0;
    QString m_tombstoneFailure;
    qint64 m_photosKept = 0;
    QHash<QString, size_t> m_photoAt;
    QString m_photoUid;
    QString m_photoFailure;
};

// A value already built, handed to the reader as the events of its text.
void replay(const Json& v, JsonSectionReader<Json>& reader) {
    switch (v.type()) {
    case Json::value_t::object:
        reader.start_object(v.size());
        for (const auto& [k, x] : v.items()) {
            // The reader takes its texts by non-const reference, and the value here is const, so a
            // copy is passed.
            std::string key = k;
            reader.key(key);
            replay(x, reader);
        }
        reader.end_object();
        return;
    case Json::value_t::array:
        reader.start_array(v.size());
        for (const auto& x : v)
            replay(x, reader);
        reader.end_array();
        return;
    case Json::value_t::string: {
        std::string text = v.get_ref<const std::string&>();
        reader.string(text);
        return;
    }
    case Json::value_t::boolean:
        reader.boolean(v.get<bool>());
        return;
    case Json::value_t::number_integer:
        reader.number_integer(v.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        reader.number_unsigned(v.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        reader.number_float(v.get<double>(), std::string());
        return;
    // Null, and also the kinds that JSON text cannot express, such as binary.
    default:
        reader.null();
        return;
    }
}

// nlohmann::json keeps its objects in a sorted map, so copying into it sorts the keys at every
// depth, while arrays keep their order: {"b":[2,1],"a":0} becomes {"a":0,"b":[2,1]}.
nlohmann::json sortedCopy(const Json& v) {
    switch (v.type()) {
    case Json::value_t::object: {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [k, x] : v.items())
            out[k] = sortedCopy(x);
        return out;
    }
    case Json::value_t::array: {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& x : v)
            out.push_back(sortedCopy(x));
        return out;
    }
    case Json::value_t::boolean:
        return v.get<bool>();
    case Json::value_t::number_integer:
        return v.get<std::int64_t>();
    case Json::value_t::number_unsigned:
        return v.get<std::uint64_t>();
    case Json::value_t::number_float:
        return v.get<double>();
    case Json::value_t::string:
        return v.get_ref<const std::string&>();
    default:
        return nullptr;
    }
}

} // namespace

QString syncStateErrorName(SyncStateError error) {
    switch (error) {
    case SyncStateError::erased:
        return QStringLiteral("erased");
    case SyncStateError::newerVersion:
        return QStringLiteral("newerVersion");
    case SyncStateError::corrupt:
        // Leaves the switch so that the last return serves both this case and a value outside the
        // enum.
        break;
    }
    return QStringLiteral("corrupt");
}

SyncStateException::SyncStateException(SyncStateError error, QString message)
    : Failure(std::move(message)), m_error(error) {}

QString SyncStateException::toString() const {
    return QStringLiteral("SyncStateException(%1: %2)").arg(syncStateErrorName(m_error), message());
}

// JSON library errors get the FormatFailure prefix, so a malformed text reads the same as a
// failure raised by the reader. Other exceptions give their bare what() text.
QString failureText(const std::exception& e) {
    if (const auto* f = dynamic_cast<const Failure*>(&e))
        return f->typeName() + QStringLiteral(": ") + f->message();
    if (dynamic_cast<const nlohmann::json::exception*>(&e))
        return QStringLiteral("FormatFailure: ") + QString::fromUtf8(e.what());
    return QString::fromUtf8(e.what());
}

// The members are written in the order they are set here, since the ordered type keeps insertion
// order; the same state therefore gives the same text.
SyncJson SyncState::toJson() const {
    Json out = Json::object();
    out["format"] = kSyncFormatName;
    out["formatVersion"] = formatVersion;
    out["schemaVersion"] = schemaVersion;
    out["deviceId"] = ss(deviceId);
    out["createdAt"] = createdAt;
    Json t = Json::object();
    // The vector of rows is copied into a JSON array, so the state and its JSON form are both in
    // memory for a while.
    for (const auto& [name, rows] : tables)
        t[ss(name)] = Json(rows);
    out["tables"] = std::move(t);
    Json tombs = Json::array();
    for (const auto& e : tombstones)
        tombs.push_back(Json{{"table", ss(e.table)}, {"key", ss(e.key)}, {"deletedAt", e.deletedAt}});
    out["tombstones"] = std::move(tombs);
    Json ph = Json::object();
    for (const auto& [uid, m] : photos) {
        Json entry = {{"hash", ss(m.hash)}, {"updatedAt", m.updatedAt}, {"device", ss(m.device)}};
        // Left out when unset; readPhoto reads the absence back as unset.
        if (m.rowUpdatedAt)
            entry["rowUpdatedAt"] = *m.rowUpdatedAt;
        ph[ss(uid)] = std::move(entry);
    }
    out["photos"] = std::move(ph);
    return out;
}

namespace {

AppError tooLargeToRead() {
    return AppError(QStringLiteral("Les dades ocuparien més de %1 MB a la sincronització, massa perquè "
                                   "els ordinadors les puguin llegir, i no s'han pujat.")
                        .arg(kMaxSyncStateBytes / (1024 * 1024)));
}

std::string syncText(const SyncJson& value) {
    std::string text = value.dump();
    // No device, this one included, would read it back.
    if (qint64(text.size()) > kMaxSyncStateBytes)
        throw tooLargeToRead();
    return text;
}

// fromRawData wraps the text without copying it. That holds because gzipEncode has finished with
// the bytes before text can go away.
QByteArray gzipText(const std::string& text) {
    return gzipEncode(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
}

} // namespace

QByteArray gzipJson(const SyncJson& value) {
    return gzipText(syncText(value));
}

QByteArray SyncState::encode(qint64 maxKeptBytes) const {
    const std::string text = syncText(toJson());
    // A member of our rows takes at most about twelve times its text once read, so a text below a
    // sixteenth of the rows' bound reads; past it, the rows are counted as the reader will count
    // them, so that no device is sent a state it would refuse as damaged.
    if (qint64(text.size()) > maxKeptBytes / 16) {
        // At the default bound of 671088640 bytes, texts above 41943040 bytes (40 MiB) are
        // counted. judge is not called, as only the count matters here: a pass shows as the
        // absence of JsonOutOfBounds.
        SyncStateReader counter(maxKeptBytes, false);
        try {
            readJsonSections<Json>(text.data(), text.data() + text.size(), counter, kSyncStateJsonBounds,
                                   kMaxSyncKeyBytes);
        } catch (const JsonOutOfBounds&) {
            throw AppError(
                QStringLiteral("Les dades ocuparien massa memòria perquè els ordinadors les puguin "
                               "llegir en sincronitzar, i no s'han pujat."));
        }
    }
    return gzipText(text);
}

// Works in two steps. Whatever goes wrong while inflating or parsing is reported as corrupt, even
// if the header would have said erased or newerVersion; only a text read to its end is judged.
SyncState SyncState::decode(const QByteArray& bytes, std::optional<int> maxSchemaVersion,
                            qint64 maxKeptBytes) {
    SyncStateReader reader(maxKeptBytes);
    try {
        // Lives only in this block, so up to 200 MiB of text is freed before judge runs. The
        // reader holds its own values and does not point into it.
        const QByteArray text = gunzipChecked(bytes);
        readJsonSections<Json>(text.constData(), text.constData() + text.size(), reader, kSyncStateJsonBounds,
                               kMaxSyncKeyBytes);
    } catch (const std::exception& e) {
        throw SyncStateException(SyncStateError::corrupt, failureText(e));
    }
    try {
        return reader.judge(maxSchemaVersion);
    } catch (const SyncStateException&) {
        // Passed on unchanged so that erased and newerVersion keep their kind; the handler below
        // would turn them into corrupt.
        throw;
    } catch (const std::exception& e) {
        throw SyncStateException(SyncStateError::corrupt, failureText(e));
    }
}

// Replays the value through the same reader as decode, so both paths share their checks, limits
// and errors. The kept-bytes bound is the default one here.
SyncState SyncState::fromJson(const SyncJson& value, std::optional<int> maxSchemaVersion) {
    SyncStateReader reader(kMaxSyncKeptBytes);
    try {
        JsonSectionReader<Json> events(reader, kSyncStateJsonBounds, kMaxSyncKeyBytes);
        replay(value, events);
        return reader.judge(maxSchemaVersion);
    } catch (const SyncStateException&) {
        throw;
    } catch (const std::exception& e) {
        throw SyncStateException(SyncStateError::corrupt, failureText(e));
    }
}

SyncState SyncState::fromJson(SyncJson&& value, std::optional<int> maxSchemaVersion) {
    return fromJson(static_cast<const SyncJson&>(value), maxSchemaVersion);
}

// Searches the list in order and gives a pointer into this state, valid until tables changes. Null
// means the table is not named at all; a table without rows gives a pointer to an empty vector.
const std::vector<SyncJson>* SyncState::rowsOf(const QString& table) const {
    for (const auto& [name, rows] : tables)
        if (name == table)
            return &rows;
    return nullptr;
}

// The pointer is valid until photos changes; null means no photo for that uid.
const SyncPhotoMeta* SyncState::photoOf(const QString& uid) const {
    for (const auto& [u, meta] : photos)
        if (u == uid)
            return &meta;
    return nullptr;
}

// Compares content only: formatVersion, deviceId and createdAt are left out, so two devices
// holding the same data match. The order of tables and photos does not matter, but the order of
// rows and tombstones does.
bool SyncState::sameDataAs(const SyncState& other) const {
    if (schemaVersion != other.schemaVersion)
        return false;
    // Drops tables without rows, so {A: [r], B: []} equals {A: [r]}. The map points into the state
    // passed in, which outlives it here.
    const auto filled = [](const SyncState& s) {
        QHash<QString, const std::vector<SyncJson>*> out;
        for (const auto& [name, rows] : s.tables)
            if (!rows.empty())
                out.insert(name, &rows);
        return out;
    };
    const auto mine = filled(*this);
    const auto theirs = filled(other);
    if (mine.size() != theirs.size())
        return false;
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        // A table absent on the other side gives a null pointer, which the next test catches.
        const auto* other_rows = theirs.value(it.key());
        if (!other_rows || other_rows->size() != it.value()->size())
            return false;
        for (size_t i = 0; i < other_rows->size(); ++i)
            if (!sameJson((*it.value())[i], (*other_rows)[i]))
                return false;
    }
    if (tombstones != other.tombstones || photos.size() != other.photos.size())
        return false;
    // Indexed by uid so that each lookup is direct. As the sizes are already equal and uids do not
    // repeat in a state that was read, finding each of ours there is enough.
    QHash<QString, const SyncPhotoMeta*> otherPhotos;
    for (const auto& [uid, meta] : other.photos)
        otherPhotos.insert(uid, &meta);
    for (const auto& [uid, meta] : photos) {
        const SyncPhotoMeta* m = otherPhotos.value(uid);
        if (!m || !(*m == meta))
            return false;
    }
    return true;
}

QByteArray encodeErasedMarker(qint64 timeMs, const QString& deviceId) {
    Json marker = Json::object();
    marker["format"] = kSyncFormatName;
    // Both numbers exceed kSyncFormatVersion and kSyncSchemaVersion. If the erased member were
    // left out, judge would answer newerVersion instead of reading an empty state as valid data.
    marker["formatVersion"] = 1000000;
    marker["schemaVersion"] = 1000000;
    marker["deviceId"] = ss(deviceId);
    marker["createdAt"] = timeMs;
    marker["erased"] = true;
    marker["tables"] = Json::object();
    marker["tombstones"] = Json::array();
    marker["photos"] = Json::object();
    return gzipJson(marker);
}

// Decodes the whole input, so it costs as much as a read. A valid state, a corrupt one and a newer
// one all give false.
bool isErasedMarker(const QByteArray& bytes) {
    try {
        SyncState::decode(bytes);
    } catch (const SyncStateException& e) {
        return e.error() == SyncStateError::erased;
    } catch (...) {
        // Bytes that are no state at all are no marker either.
    }
    return false;
}

// Values that differ only in key order give the same text, so the texts can be compared directly.
// Numbers keep their kind: 1 and 1.0 give different texts, although sameJson holds them equal.
std::string canonicalJson(const SyncJson& value) {
    return sortedCopy(value).dump();
}

// Recurses itself because equality on the ordered type also compares the order of the keys. By
// this function {"a":1,"b":2} equals {"b":2,"a":1}; array elements still have to match position by
// position.
bool sameJson(const SyncJson& a, const SyncJson& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size())
            return false;
        for (const auto& [k, v] : a.items()) {
            // With equal sizes, finding each key of a in b leaves no room for an extra key in b.
            const auto it = b.find(k);
            if (it == b.end() || !sameJson(v, *it))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i]))
                return false;
        return true;
    }
    // Reached by plain values and by pairs of different kinds, such as an object and an array,
    // which compare unequal. Numbers compare by value, so 1 equals 1.0.
    return a == b;
}

} // namespace brevalo
