#include "data/backup/backup_codec.h"

#include "data/backup/row_json_writer.h"
#include "data/settings_keys.h"
#include "data/tables/row_json.h"
#include "formats/backup/backup_photo_check.h"

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

namespace brevalo {

const QStringList& backupTableOrder() {
    static const QStringList names = [] {
        QStringList out;
        forEachBackupRowType([&]<class R>(std::type_identity<R>) { out << R::table().sqlName; });
        return out;
    }();
    return names;
}

const QStringList& deviceLocalSettingKeys() {
    static const QStringList keys = {
        settingKey::deviceId,           settingKey::themePreference,    settingKey::syncLastAt,
        settingKey::syncRemoteRevision, settingKey::syncAccount,        settingKey::syncFingerprint,
        settingKey::syncPendingPhotos,  settingKey::syncPhotoGarbage,   settingKey::syncErasuresSeen,
        settingKey::autoBackupAt,       settingKey::localBackupEnabled, settingKey::localBackupDir,
        settingKey::localBackupAt,
    };
    return keys;
}

int BackupData::rowCount(const QString& table) const {
    int count = 0;
    forEachBackupRowType([&]<class R>(std::type_identity<R>) {
        if (R::table().sqlName == table)
            count = int(rowsOf<R>().size());
    });
    return count;
}

BackupSummary BackupData::summary() const {
    return {exportedAt, int(rowsOf<ClassGroup>().size()), int(rowsOf<Student>().size()),
            int(rowsOf<Grade>().size()), unreadablePhotos};
}

// ---- writing ------------------------------------------------------------------------------------

BackupContent collectBackup(Db& db, const QDateTime& time) {
    const QDateTime utc = time.toUTC();
    BackupContent out;
    std::string json;
    json.reserve(1 << 20);
    json += R"({"format":")";
    json += kBackupFormat;
    json += R"(","formatVersion":)" + std::to_string(kBackupFormatVersion);
    json += R"(,"schemaVersion":)" + std::to_string(kBackupSchemaVersion);
    json += R"(,"exportedAt":)";
    appendJsonString(json, backupIsoTime(utc).toUtf8());
    json += R"(,"tables":{)";
    db.transaction([&] {
        bool first = true;
        forEachBackupRowType([&]<class R>(std::type_identity<R>) {
            const TableInfo& table = R::table();
            if (!first)
                json += ',';
            first = false;
            appendJsonString(json, table.sqlName.toUtf8());
            json += ':';
            // Device-local settings stay on this computer.
            const bool settings = std::is_same_v<R, SettingEntry>;
            appendTableRows(db, table, json, settings ? &deviceLocalSettingKeys() : nullptr);
        });
        json += R"(},"photoMeta":{)";
        auto st = db.prepare(QStringLiteral(
            "SELECT student_id, bytes, updated_at, sync_updated_at, sync_device FROM student_photos"));
        try {
            bool firstPhoto = true;
            while (st.executeStep()) {
                const qint64 id = st.getColumn(0).getInt64();
                const SQLite::Column bytes = st.getColumn(1);
                out.photos.append(
                    {id, QByteArray(static_cast<const char*>(bytes.getBlob()), bytes.getBytes())});
                if (!firstPhoto)
                    json += ',';
                firstPhoto = false;
                json += '"' + std::to_string(id) + R"(":{"updatedAt":)";
                const SQLite::Column updated = st.getColumn(2);
                // Whole seconds, as stored.
                json += updated.isNull() ? std::string("null") : std::to_string(updated.getInt64());
                json += R"(,"syncUpdatedAt":)";
                const SQLite::Column stamp = st.getColumn(3);
                json += stamp.isNull() ? std::string("null") : std::to_string(stamp.getInt64());
                json += R"(,"syncDevice":)";
                const SQLite::Column device = st.getColumn(4);
                if (device.isNull())
                    json += "null";
                else
                    appendJsonString(json, QByteArray(device.getText(), device.getBytes()));
                json += '}';
            }
        } catch (const SQLite::Exception& e) {
            rethrowSqlite(e);
        }
    });
    json += "}}";
    out.documentJson = QByteArray(json.data(), qsizetype(json.size()));
    return out;
}

namespace {

[[noreturn]] void unrestorable(qint64 maxBytes) {
    throw AppError(QStringLiteral("La còpia de seguretat ocuparia més de %1 MB, massa per poder-la "
                                  "restaurar, i no s'ha fet.")
                       .arg(maxBytes / (1024 * 1024)));
}

// A document or a file past its cap could never come back: no restore reads it.
QByteArray restorableArchive(const BackupContent& content, const QDateTime& time, qint64 maxBytes) {
    if (content.documentJson.size() > kMaxBackupDocumentBytes)
        unrestorable(kMaxBackupDocumentBytes);
    QByteArray bytes = writeBackupArchive(content.documentJson, content.photos, time);
    if (bytes.size() > maxBytes)
        unrestorable(maxBytes);
    return bytes;
}

} // namespace

void requireBackupWouldBeMade(Db& db, const QDateTime& time, qint64 maxBytes) {
    const BackupContent content = collectBackup(db, time);
    if (content.documentJson.size() > kMaxBackupDocumentBytes)
        unrestorable(kMaxBackupDocumentBytes);
    // The document is deflated and each photo takes a few hundred bytes of headers: when even
    // the plain sum fits, so does the file, and nothing need be zipped.
    qint64 bound = content.documentJson.size() + 1024;
    for (const auto& [id, bytes] : content.photos)
        bound += bytes.size() + 256;
    if (bound > maxBytes)
        restorableArchive(content, time, maxBytes);
}

QByteArray exportBackup(Db& db, const QDateTime& time, qint64 maxBytes) {
    return restorableArchive(collectBackup(db, time), time, maxBytes);
}

QCoro::Task<QByteArray> exportBackup(AppDatabase& database, QDateTime time, qint64 maxBytes) {
    auto collecting = database.run([time](Db& db) { return collectBackup(db, time); });
    const BackupContent content = co_await collecting;
    // A failure crosses the thread as a value: QtConcurrent keeps only its own exception type.
    auto zipping =
        QtConcurrent::run([content, time, maxBytes]() -> std::pair<QByteArray, std::exception_ptr> {
            try {
                return {restorableArchive(content, time, maxBytes), nullptr};
            } catch (...) {
                return {QByteArray(), std::current_exception()};
            }
        });
    const auto [bytes, failure] = co_await zipping;
    if (failure)
        std::rethrow_exception(failure);
    co_return bytes;
}

// ---- reading ------------------------------------------------------------------------------------

namespace {

// A field that a schema version lacked, with the value its rows take.
struct FieldDefault {
    int version;
    const char* field;
    nlohmann::json value;
};

QList<FieldDefault> defaultsFor(const QString& table) {
    if (table == QLatin1String("competencies"))
        return {{3, "origin", ""}};
    if (table == QLatin1String("students"))
        return {{5, "supportPlan", false}};
    return {};
}

// The limits of the row's columns, looked up once per table.
struct JsonColumnLimit {
    std::string field;
    const ColumnInfo* column;
};
template <class R> const std::vector<JsonColumnLimit>& jsonColumnLimits() {
    static const std::vector<JsonColumnLimit> limits = [] {
        std::vector<JsonColumnLimit> out;
        for (const ColumnInfo& c : R::table().columns)
            if (c.type == ColumnType::Text || c.type == ColumnType::Integer || c.type == ColumnType::Real)
                out.push_back({c.fieldName.toStdString(), &c});
        return out;
    }();
    return limits;
}

// A row holding what none of the program's writes could have stored (a text longer than its
// column takes, a day that is no day, a number out of its column's range) is no row of ours;
// checked on the JSON, before a text of a few hundred megabytes is copied again.
template <class R> void checkStoredLimits(const nlohmann::json& element) {
    for (const JsonColumnLimit& limit : jsonColumnLimits<R>()) {
        const auto value = element.find(limit.field);
        if (value == element.end())
            continue;
        const ColumnInfo& c = *limit.column;
        const bool fits = value->is_string() ? c.textFits(value->get_ref<const std::string&>())
                          : c.type == ColumnType::Real
                              ? !value->is_number() || c.realFits(value->get<double>())
                          : value->is_number_unsigned()
                              ? value->get<quint64>() <= quint64(std::numeric_limits<qint64>::max()) &&
                                    c.integerFits(qint64(value->get<quint64>()))
                          : value->is_number_integer() ? c.integerFits(value->get<qint64>())
                                                       : true;
        if (!fits)
            throw FormatFailure(
                QStringLiteral("%1.%2 fora dels límits de la columna").arg(R::table().sqlName, c.fieldName));
    }
}

template <class R> QList<R> parseRows(const nlohmann::json& tables, int schemaVersion) {
    const QString name = R::table().sqlName;
    const auto value = tables.find(name.toStdString());
    QList<R> rows;
    if (value == tables.end())
        return rows;
    if (!value->is_array())
        throw FormatFailure(QStringLiteral("La taula %1 no és una llista").arg(name));
    QList<FieldDefault> defaults;
    for (const FieldDefault& d : defaultsFor(name))
        if (schemaVersion < d.version)
            defaults << d;
    rows.reserve(qsizetype(value->size()));
    for (const nlohmann::json& element : *value) {
        if (!element.is_object())
            throw FormatFailure(QStringLiteral("Fila no vàlida a %1").arg(name));
        checkStoredLimits<R>(element);
        bool needsDefaults = false;
        for (const FieldDefault& d : defaults)
            needsDefaults = needsDefaults || !element.contains(d.field);
        if (!needsDefaults) {
            rows.append(rowFromJson<R>(element));
            continue;
        }
        nlohmann::json merged = element;
        for (const FieldDefault& d : defaults)
            if (!merged.contains(d.field))
                merged[d.field] = d.value;
        rows.append(rowFromJson<R>(merged));
    }
    return rows;
}

} // namespace

BackupData decodeBackup(const QByteArray& bytes, const BackupLimits& limits) {
    OpenedBackup opened = openBackup(bytes, limits);
    BackupData data;
    data.schemaVersion = opened.schemaVersion;
    data.exportedAt = opened.exportedAt;
    try {
        const nlohmann::json& tables = opened.tables();
        forEachBackupRowType([&]<class R>(std::type_identity<R>) {
            data.rowsOf<R>() = parseRows<R>(tables, opened.schemaVersion);
        });
    } catch (...) {
        throw BackupException(BackupError::corrupt, std::current_exception());
    }
    // The rows are values now; the document's memory can go before the photos are read.
    opened.document.erase("tables");
    QSet<qint64> studentIds;
    for (const Student& s : data.rowsOf<Student>())
        studentIds.insert(s.id);
    BackupPhotos photos = readBackupPhotos(opened, studentIds, limits);
    keepStorablePhotos(photos);
    data.photos = std::move(photos.photos);
    data.photoMeta = std::move(photos.meta);
    data.unreadablePhotos = photos.unreadable;
    return data;
}

} // namespace brevalo
