#include "data/backup/backup_codec.h"

#include "data/backup/row_json_writer.h"
#include "data/settings_keys.h"
#include "data/tables/row_json.h"
#include "formats/backup/backup_photo_check.h"

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <set>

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
    std::string notBefore; // the field of the day this one may not precede
};
template <class R> const std::vector<JsonColumnLimit>& jsonColumnLimits() {
    static const std::vector<JsonColumnLimit> limits = [] {
        std::vector<JsonColumnLimit> out;
        for (const ColumnInfo& c : R::table().columns) {
            if (c.type != ColumnType::Text && c.type != ColumnType::Integer && c.type != ColumnType::Real)
                continue;
            const ColumnInfo* earlier = c.notBefore.isEmpty() ? nullptr : R::table().column(c.notBefore);
            out.push_back({c.fieldName.toStdString(), &c, earlier ? earlier->fieldName.toStdString() : ""});
        }
        return out;
    }();
    return limits;
}

// A row holding what none of the program's writes could have stored (a text longer than its
// column takes, a day that is no day or ends a span before it starts, a number out of its
// column's range) is no row of ours; checked on the JSON, before a text of a few hundred
// megabytes is copied again.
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
        // The end of a span before its start: two day keys compare as their texts do.
        if (const auto earlier = limit.notBefore.empty() ? element.end() : element.find(limit.notBefore);
            earlier != element.end() && earlier->is_string() && value->is_string() &&
            value->get_ref<const std::string&>() < earlier->get_ref<const std::string&>())
            throw FormatFailure(
                QStringLiteral("%1.%2 abans de %3")
                    .arg(R::table().sqlName, c.fieldName, QString::fromStdString(limit.notBefore)));
    }
}

// What a row value takes in memory, as the bound on kept rows counts it: the value itself twice
// over (a list grows by doubling) and the blocks of its texts.
template <class R> qint64 keptBytesOf(const R& row) {
    qint64 bytes = 2 * qint64(sizeof(R));
    R::visit(row, [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>)
            bytes += heapTextBytes(v);
        else if constexpr (std::is_same_v<T, std::optional<QString>> ||
                           std::is_same_v<T, std::optional<QByteArray>>) {
            if (v)
                bytes += heapTextBytes(*v);
        }
    });
    return bytes;
}

// Turns each row of the document into its row value as it is read, so that only one row is ever
// JSON. What is found wrong is kept until the header has been judged (a newer file is told as
// newer, not as damaged), and so are the fields a schema version lacked: the version may come
// after the tables.
class BackupRowReader final : public BackupRowSink {
public:
    BackupRowReader(BackupData& data, qint64 maxKeptBytes) : m_data(data), m_maxKept(maxKeptBytes) {
        forEachBackupRowType([&]<class R>(std::type_identity<R>) {
            Table t;
            t.name = R::table().sqlName;
            for (const ColumnInfo& c : R::table().columns)
                t.fields.insert(c.fieldName.toStdString());
            for (const FieldDefault& d : defaultsFor(t.name))
                t.defaults.push_back({d, false});
            m_tables.push_back(std::move(t));
        });
    }

    void restart() override {
        for (int i = 0; i < int(m_tables.size()); ++i)
            clear(i);
    }
    int table(const std::string& name) override {
        for (int i = 0; i < int(m_tables.size()); ++i)
            if (m_tables[size_t(i)].name == QLatin1String(name.data(), qsizetype(name.size()))) {
                // A table named again stands in for the earlier one.
                clear(i);
                return i;
            }
        return -1;
    }
    bool keepsField(int table, const std::string& field) override {
        return m_tables[size_t(table)].fields.contains(field);
    }
    void notAList(int table) override {
        failed(table, FormatFailure(
                          QStringLiteral("La taula %1 no és una llista").arg(m_tables[size_t(table)].name)));
    }
    void notARow(int table) override {
        failed(table, FormatFailure(QStringLiteral("Fila no vàlida a %1").arg(m_tables[size_t(table)].name)));
    }
    void row(int table, nlohmann::json&& element) override {
        Table& t = m_tables[size_t(table)];
        if (t.failure)
            return;
        ofTable(table, [&]<class R>(std::type_identity<R>) {
            try {
                checkStoredLimits<R>(element);
                for (auto& [d, used] : t.defaults)
                    if (!element.contains(d.field)) {
                        element[d.field] = d.value;
                        used = true;
                    }
                R value = rowFromJson<R>(element);
                keep(t, keptBytesOf(value));
                m_data.rowsOf<R>().append(std::move(value));
            } catch (const JsonOutOfBounds&) {
                throw;
            } catch (...) {
                failed(table, std::current_exception());
            }
        });
    }

    // Throws the first table's failure, in table order; a field filled in for a row of a version
    // that had it is a failure too.
    void finish(int schemaVersion) {
        for (Table& t : m_tables) {
            if (t.failure)
                std::rethrow_exception(t.failure);
            for (const auto& [d, used] : t.defaults)
                if (used && schemaVersion >= d.version)
                    throwBadJson(QString::fromLatin1(d.field));
        }
    }

private:
    struct Table {
        QString name;
        std::set<std::string, std::less<>> fields;
        std::vector<std::pair<FieldDefault, bool>> defaults; // and whether a row took it
        std::exception_ptr failure;
        qint64 kept = 0;
    };

    // Calls fn with the row type of the table at `table`, in the order the tables were listed.
    template <class F> static void ofTable(int table, F&& fn) {
        int index = 0;
        forEachBackupRowType([&]<class R>(std::type_identity<R> type) {
            if (index++ == table)
                fn(type);
        });
    }
    void keep(Table& t, qint64 bytes) {
        t.kept += bytes;
        m_kept += bytes;
        if (m_kept > m_maxKept)
            throw JsonOutOfBounds(QStringLiteral("Les files de la còpia passen de %1 bytes").arg(m_maxKept));
    }
    void clear(int table) {
        Table& t = m_tables[size_t(table)];
        ofTable(table, [&]<class R>(std::type_identity<R>) { m_data.rowsOf<R>() = QList<R>(); });
        m_kept -= t.kept;
        t.kept = 0;
        t.failure = nullptr;
        for (auto& d : t.defaults)
            d.second = false;
    }
    template <class E> void failed(int table, const E& failure) {
        failed(table, std::make_exception_ptr(failure));
    }
    void failed(int table, std::exception_ptr failure) {
        if (m_tables[size_t(table)].failure)
            return;
        clear(table);
        m_tables[size_t(table)].failure = std::move(failure);
    }

    BackupData& m_data;
    qint64 m_maxKept;
    qint64 m_kept = 0;
    std::vector<Table> m_tables;
};

} // namespace

BackupData decodeBackup(const QByteArray& bytes, const BackupLimits& limits) {
    BackupData data;
    BackupRowReader rows(data, limits.maxKeptBytes);
    OpenedBackup opened = openBackup(bytes, limits, &rows);
    data.schemaVersion = opened.schemaVersion;
    data.exportedAt = opened.exportedAt;
    try {
        rows.finish(opened.schemaVersion);
    } catch (...) {
        throw BackupException(BackupError::corrupt, std::current_exception());
    }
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
