#include "formats/sync_state/sync_state.h"

#include "formats/bounded_json.h"
#include "formats/sync_state/sync_gzip.h"

#include <QHash>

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

bool isInt(const Json* v) {
    return v && v->is_number_integer();
}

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

SyncState readState(Json& v, std::optional<int> maxSchemaVersion) {
    if (!v.is_object())
        throw FormatFailure(QStringLiteral("No és un objecte"));
    const Json* format = member(v, "format");
    if (!format || !format->is_string() || format->get_ref<const std::string&>() != kSyncFormatName)
        throw FormatFailure(QStringLiteral("No és un estat de sincronia"));
    if (const Json* erased = member(v, "erased"); erased && erased->is_boolean() && erased->get<bool>())
        throw SyncStateException(SyncStateError::erased,
                                 QStringLiteral("S'han esborrat les dades del Drive"));
    const Json* formatVersion = member(v, "formatVersion");
    const Json* schemaVersion = member(v, "schemaVersion");
    if (!isInt(formatVersion) || !isInt(schemaVersion))
        throw FormatFailure(QStringLiteral("Falta la versió"));
    const qint64 fv = formatVersion->get<qint64>();
    const qint64 sv = schemaVersion->get<qint64>();
    if (fv > kSyncFormatVersion)
        throw SyncStateException(SyncStateError::newerVersion, QStringLiteral("format %1").arg(fv));
    if (maxSchemaVersion && sv > *maxSchemaVersion)
        throw SyncStateException(SyncStateError::newerVersion, QStringLiteral("esquema %1").arg(sv));

    const Json* deviceId = member(v, "deviceId");
    const Json* createdAt = member(v, "createdAt");
    Json* tables = v.contains("tables") ? &v["tables"] : nullptr;
    const Json* tombstones = member(v, "tombstones");
    const Json* photos = member(v, "photos");
    if (!deviceId || !deviceId->is_string() || !isInt(createdAt) || !tables || !tables->is_object() ||
        (tombstones && !tombstones->is_array()) || (photos && !photos->is_object()))
        throw FormatFailure(QStringLiteral("Falten camps"));

    SyncState state;
    state.formatVersion = int(fv);
    state.schemaVersion = int(sv);
    state.deviceId = qs(deviceId->get_ref<const std::string&>());
    state.createdAt = createdAt->get<qint64>();
    state.tables.reserve(tables->size());
    for (auto& [name, rows] : tables->items()) {
        if (!rows.is_array())
            throw FormatFailure(QStringLiteral("Taula no vàlida: ") + qs(name));
        std::vector<Json> list;
        list.reserve(rows.size());
        for (auto& row : rows) {
            if (!row.is_object())
                throw FormatFailure(QStringLiteral("Fila no vàlida a la taula ") + qs(name));
            list.push_back(std::move(row));
        }
        state.tables.emplace_back(qs(name), std::move(list));
    }
    if (tombstones)
        for (const auto& t : *tombstones)
            state.tombstones.push_back(readTombstone(t));
    if (photos)
        for (const auto& [uid, p] : photos->items())
            state.photos.emplace_back(qs(uid), readPhoto(p));
    return state;
}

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
        break;
    }
    return QStringLiteral("corrupt");
}

SyncStateException::SyncStateException(SyncStateError error, QString message)
    : Failure(std::move(message)), m_error(error) {}

QString SyncStateException::toString() const {
    return QStringLiteral("SyncStateException(%1: %2)").arg(syncStateErrorName(m_error), message());
}

QString failureText(const std::exception& e) {
    if (const auto* f = dynamic_cast<const Failure*>(&e))
        return f->typeName() + QStringLiteral(": ") + f->message();
    if (dynamic_cast<const nlohmann::json::exception*>(&e))
        return QStringLiteral("FormatFailure: ") + QString::fromUtf8(e.what());
    return QString::fromUtf8(e.what());
}

SyncJson SyncState::toJson() const {
    Json out = Json::object();
    out["format"] = kSyncFormatName;
    out["formatVersion"] = formatVersion;
    out["schemaVersion"] = schemaVersion;
    out["deviceId"] = ss(deviceId);
    out["createdAt"] = createdAt;
    Json t = Json::object();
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
        if (m.rowUpdatedAt)
            entry["rowUpdatedAt"] = *m.rowUpdatedAt;
        ph[ss(uid)] = std::move(entry);
    }
    out["photos"] = std::move(ph);
    return out;
}

QByteArray gzipJson(const SyncJson& value) {
    const std::string text = value.dump();
    // No device, this one included, would read it back.
    if (qint64(text.size()) > kMaxSyncStateBytes)
        throw AppError(QStringLiteral("Les dades ocuparien més de %1 MB a la sincronització, massa perquè "
                                      "els ordinadors les puguin llegir, i no s'han pujat.")
                           .arg(kMaxSyncStateBytes / (1024 * 1024)));
    return gzipEncode(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
}

QByteArray SyncState::encode() const {
    return gzipJson(toJson());
}

SyncState SyncState::decode(const QByteArray& bytes, std::optional<int> maxSchemaVersion) {
    Json value;
    try {
        const QByteArray text = gunzipChecked(bytes);
        value =
            parseBoundedJson<Json>(text.constData(), text.constData() + text.size(), kSyncStateJsonBounds);
    } catch (const std::exception& e) {
        throw SyncStateException(SyncStateError::corrupt, failureText(e));
    }
    return fromJson(std::move(value), maxSchemaVersion);
}

SyncState SyncState::fromJson(const SyncJson& value, std::optional<int> maxSchemaVersion) {
    return fromJson(Json(value), maxSchemaVersion);
}

SyncState SyncState::fromJson(SyncJson&& value, std::optional<int> maxSchemaVersion) {
    Json& copy = value;
    try {
        return readState(copy, maxSchemaVersion);
    } catch (const SyncStateException&) {
        throw;
    } catch (const std::exception& e) {
        throw SyncStateException(SyncStateError::corrupt, failureText(e));
    }
}

const std::vector<SyncJson>* SyncState::rowsOf(const QString& table) const {
    for (const auto& [name, rows] : tables)
        if (name == table)
            return &rows;
    return nullptr;
}

const SyncPhotoMeta* SyncState::photoOf(const QString& uid) const {
    for (const auto& [u, meta] : photos)
        if (u == uid)
            return &meta;
    return nullptr;
}

bool SyncState::sameDataAs(const SyncState& other) const {
    if (schemaVersion != other.schemaVersion)
        return false;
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
        const auto* other_rows = theirs.value(it.key());
        if (!other_rows || other_rows->size() != it.value()->size())
            return false;
        for (size_t i = 0; i < other_rows->size(); ++i)
            if (!sameJson((*it.value())[i], (*other_rows)[i]))
                return false;
    }
    if (tombstones != other.tombstones || photos.size() != other.photos.size())
        return false;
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

std::string canonicalJson(const SyncJson& value) {
    return sortedCopy(value).dump();
}

bool sameJson(const SyncJson& a, const SyncJson& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size())
            return false;
        for (const auto& [k, v] : a.items()) {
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
    return a == b;
}

} // namespace brevalo
