/*
 * Keeps a set of group keys in one settings row, as a JSON object whose members are all true.
 * Every group shares that row, so the writer reads, prunes, changes and rewrites the whole set
 * inside one transaction; working from an older copy could lose another group's flag. The watcher
 * decodes the same document and reduces it to one group's flag.
 */
#include "data/documents/attendance_sessions.h"

#include "data/documents/settings_document.h"
#include "data/live_query.h"
#include "data/settings_keys.h"
#include "data/tables/tables.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace brevalo {

using Json = nlohmann::ordered_json;

QString encodeAttendanceSessions(const QSet<QString>& keys) {
    QStringList sorted(keys.begin(), keys.end());
    // QSet has no fixed order and ordered_json keeps insertion order, so without the sort equal
    // sets could give different texts.
    std::sort(sorted.begin(), sorted.end()); // QString orders by UTF-16 code units
    Json document = Json::object();
    for (const auto& key : sorted)
        document[key.toStdString()] = true;
    return dumpSettingsDocument(document);
}

QSet<QString> decodeAttendanceSessions(const std::optional<QString>& text) {
    QSet<QString> keys;
    const auto document = parseSettingsDocument(text);
    if (!document || !document->is_object())
        return keys;
    for (auto it = document->begin(); it != document->end(); ++it) {
        // The type test must come first, because get<bool>() throws on any other type.
        if (it.value().is_boolean() && it.value().get<bool>())
            keys.insert(QString::fromStdString(it.key()));
    }
    return keys;
}

QSet<QString> readAttendanceSessions(Db& db) {
    return decodeAttendanceSessions(readSettingValue(db, settingKey::attendanceSessions));
}

void writeAttendanceSessions(Db& db, const ClassGroup& group, bool twoLists) {
    db.transaction([&] {
        const QSet<QString> groups = allGroupKeys(db);
        QSet<QString> keys = readAttendanceSessions(db);
        // Pruning runs before the change below, so the given group's key is stored even if its row
        // is not in the table.
        keys.intersect(groups);
        const QString key = attendanceSessionsGroupKey(group);
        if (twoLists)
            keys.insert(key);
        else
            keys.remove(key);
        upsertSettingValue(db, settingKey::attendanceSessions, encodeAttendanceSessions(keys));
    });
}

Stream<bool> watchAttendanceSessions(AppDatabase& database, const QString& groupKey) {
    // The live query hands over a flag only when it differs from the last one.
    return database.watch<bool>(TableSet::of<SettingEntry>(),
                                [groupKey](Db& db) { return readAttendanceSessions(db).contains(groupKey); });
}

} // namespace brevalo
