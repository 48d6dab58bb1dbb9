/*
 * Gives the settings documents their common ground: reading, writing, deleting and watching text
 * values by key, and converting between such texts and JSON. It also lists the keys of existing
 * groups and students, built by the same rule as the keys inside the documents, so that callers
 * can tell which entries are stale. SQLite errors go through rethrowSqlite, while malformed JSON
 * simply reads as no document.
 */
#include "data/documents/settings_document.h"

#include "data/live_query.h"
#include "data/tables/row_support.h"
#include "data/tables/tables.h"

#include "data/documents/row_key.h"

#include <nlohmann/json.hpp>

namespace brevalo {

namespace {
// An empty tag type: it sets the live query keys made here apart from those of other queries that
// take the same text.
struct SettingValueQuery {};
} // namespace

Stream<std::optional<QString>> watchSettingValue(AppDatabase& database, const QString& key) {
    LiveQueryOptions options;
    options.key = LiveQueryKey::of<SettingValueQuery>(key);
    return database.watch<std::optional<QString>>(
        TableSet::of<SettingEntry>(), [key](Db& db) { return readSettingValue(db, key); }, options);
}

using Json = nlohmann::ordered_json;

namespace {

std::string utf8(const QString& text) {
    return text.toStdString();
}

// The statement must select id first and uid second. A row with id 7 and a NULL uid yields "id:7".
QSet<QString> rowKeysOf(Db& db, const QString& sql) {
    QSet<QString> keys;
    try {
        auto st = db.prepare(sql);
        while (st.executeStep()) {
            const qint64 id = st.getColumn(0).getInt64();
            const auto uidColumn = st.getColumn(1);
            const std::optional<QString> uid =
                uidColumn.isNull() ? std::nullopt : std::optional<QString>(fromColumn<QString>(uidColumn));
            keys.insert(settingsRowKey(uid, id));
        }
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return keys;
}

} // namespace

std::optional<QString> readSettingValue(Db& db, const QString& key) {
    try {
        auto st = db.prepare(QStringLiteral("SELECT value FROM settings WHERE key = ?"));
        st.bind(1, utf8(key));
        if (!st.executeStep())
            return std::nullopt;
        const auto column = st.getColumn(0);
        // A NULL value reads like a missing row, whereas an empty text is returned as it is.
        if (column.isNull())
            return std::nullopt;
        return fromColumn<QString>(column);
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

void upsertSettingValue(Db& db, const QString& key, const QString& value) {
    try {
        // Inserting and updating in one statement spares callers a check whether the row exists.
        auto st = db.prepare(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                            "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
        st.bind(1, utf8(key));
        st.bind(2, utf8(value));
        st.exec();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

void deleteSettingKeys(Db& db, const QStringList& keys) {
    if (keys.isEmpty())
        return;
    // Kept well under SQLite's limit of bound values per statement.
    constexpr qsizetype chunk = 500;
    // Makes the batches succeed or fail together. Callers such as pruneHandoverNotes are already
    // in a transaction, so this one must be able to nest.
    db.transaction([&] {
        for (qsizetype from = 0; from < keys.size(); from += chunk) {
            // For 1200 keys the batches are 500, 500 and 200. The count is at least 1 here, which
            // is why the list of marks can start with one.
            const qsizetype count = std::min(chunk, keys.size() - from);
            QString marks = QStringLiteral("?");
            for (qsizetype i = 1; i < count; ++i)
                marks += QStringLiteral(", ?");
            try {
                auto st = db.prepare(QStringLiteral("DELETE FROM settings WHERE key IN (%1)").arg(marks));
                for (qsizetype i = 0; i < count; ++i)
                    st.bind(int(i + 1), utf8(keys[from + i]));
                st.exec();
            } catch (const SQLite::Exception& e) {
                rethrowSqlite(e);
            }
        }
    });
}

QSet<QString> allGroupKeys(Db& db) {
    return rowKeysOf(db, QStringLiteral("SELECT id, uid FROM groups"));
}

QSet<QString> allStudentKeys(Db& db) {
    return rowKeysOf(db, QStringLiteral("SELECT id, uid FROM students"));
}

std::optional<Json> parseSettingsDocument(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    const QByteArray bytes = text->toUtf8();
    try {
        // Any valid JSON is accepted, including arrays and plain values, so callers check for an
        // object themselves.
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::parse_error&) {
        return std::nullopt;
    }
}

QString dumpSettingsDocument(const Json& json) {
    // Texts come from QString, so they are valid UTF-8; replacing keeps a write from failing.
    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString jsonString(const Json& json) {
    // get_ref throws when the value is not a string, so callers test is_string() first.
    const auto& text = json.get_ref<const std::string&>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Json jsonOf(const QString& text) {
    return Json(text.toStdString());
}

} // namespace brevalo
