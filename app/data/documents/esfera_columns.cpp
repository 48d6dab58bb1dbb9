/*
 * Converts each group's list of export columns to and from one shared JSON document, and reads,
 * changes and watches that document. Decoding skips what it cannot read instead of failing, so one
 * bad column does not cost the group its others. The writer takes the stored map, prunes it,
 * replaces or removes one group's entry and writes everything back, all in one transaction because
 * the row holds every group's columns. Readers go through the same decoding and lookup, where an
 * empty list and a missing entry mean the same.
 */
#include "data/documents/esfera_columns.h"

#include "data/documents/settings_document.h"
#include "data/live_query.h"
#include "data/settings_keys.h"

#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace brevalo {

using Json = nlohmann::ordered_json;

Json EsferaColumnDef::toJson() const {
    Json json = Json::object();
    json["name"] = jsonOf(name);
    json["kind"] = jsonOf(enumName(kind));
    if (kind == EsferaColumnKind::competencies) {
        Json keys = Json::array();
        for (const auto& key : competencies)
            keys.push_back(jsonOf(key));
        json["competencies"] = std::move(keys);
    }
    return json;
}

std::optional<EsferaColumnDef> EsferaColumnDef::fromJson(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    const auto name = json.find("name");
    const auto kind = json.find("kind");
    if (name == json.end() || !name->is_string() || kind == json.end() || !kind->is_string())
        return std::nullopt;
    // A kind name that matches no enum value rejects the column, rather than turning it into the
    // default kind.
    const auto parsedKind = tryEnumFromName<EsferaColumnKind>(jsonString(*kind));
    if (!parsedKind)
        return std::nullopt;
    EsferaColumnDef read{jsonString(*name), *parsedKind, {}};
    if (read.kind == EsferaColumnKind::competencies) {
        const auto keys = json.find("competencies");
        // A missing or mistyped list still gives a valid column, just without competencies; items
        // that are not strings are passed over one by one.
        if (keys != json.end() && keys->is_array()) {
            for (const auto& key : *keys) {
                if (key.is_string())
                    read.competencies.append(jsonString(key));
            }
        }
    }
    return read;
}

QString encodeEsferaColumns(const EsferaColumnsMap& map) {
    Json document = Json::object();
    for (const auto& [groupKey, columns] : map) {
        Json list = Json::array();
        for (const auto& column : columns)
            list.push_back(column.toJson());
        document[groupKey.toStdString()] = std::move(list);
    }
    return dumpSettingsDocument(document);
}

EsferaColumnsMap decodeEsferaColumns(const std::optional<QString>& text) {
    EsferaColumnsMap map;
    const auto document = parseSettingsDocument(text);
    if (!document || !document->is_object())
        return map;
    for (auto it = document->begin(); it != document->end(); ++it) {
        if (!it.value().is_array())
            continue;
        QList<EsferaColumnDef> columns;
        for (const auto& item : it.value()) {
            // Unreadable columns drop out and the rest keep their order. If none is readable, the
            // entry stays in the map with an empty list, which esferaColumnsOf reports as none.
            if (auto parsed = EsferaColumnDef::fromJson(item))
                columns.append(std::move(*parsed));
        }
        map.emplace_back(QString::fromStdString(it.key()), std::move(columns));
    }
    return map;
}

EsferaColumnsMap readEsferaColumns(Db& db) {
    return decodeEsferaColumns(readSettingValue(db, settingKey::esferaColumns));
}

std::optional<QList<EsferaColumnDef>> esferaColumnsOf(const EsferaColumnsMap& map, const QString& groupKey) {
    for (const auto& [key, columns] : map) {
        if (key == groupKey)
            return columns.isEmpty() ? std::nullopt : std::optional(columns);
    }
    return std::nullopt;
}

void writeEsferaColumns(Db& db, const ClassGroup& group, const std::optional<QList<EsferaColumnDef>>& columns,
                        const QList<Competency>& groupCompetencies) {
    db.transaction([&] {
        const QSet<QString> groups = allGroupKeys(db);
        EsferaColumnsMap map = readEsferaColumns(db);
        // Must run before the search below: erasing from the vector would invalidate the iterator
        // it returns.
        std::erase_if(map, [&](const auto& entry) { return !groups.contains(entry.first); });

        QSet<QString> competencyKeys;
        for (const auto& competency : groupCompetencies)
            competencyKeys.insert(esferaCompetencyKey(competency));

        const QString key = esferaGroupKey(group);
        const auto existing =
            std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == key; });
        if (columns && !columns->isEmpty()) {
            QList<EsferaColumnDef> cleaned;
            for (const auto& column : *columns) {
                // The loop follows the column's own list, so the teacher's order survives: with
                // column keys c, x, a and a group that has a and c, the result is c, a. A column
                // left without keys is still kept, as is one whose trimmed name is blank.
                EsferaColumnDef kept{column.name.trimmed(), column.kind, {}};
                for (const auto& competency : column.competencies) {
                    if (competencyKeys.contains(competency))
                        kept.competencies.append(competency);
                }
                cleaned.append(std::move(kept));
            }
            // Assigning in place keeps the group's position in the document; a new group goes to
            // the end.
            if (existing != map.end())
                existing->second = std::move(cleaned);
            else
                map.emplace_back(key, std::move(cleaned));
        } else if (existing != map.end()) {
            map.erase(existing);
        }
        // The row is written even when no entry is left; it then holds an empty object instead of
        // being deleted.
        upsertSettingValue(db, settingKey::esferaColumns, encodeEsferaColumns(map));
    });
}

Stream<std::optional<QList<EsferaColumnDef>>> watchEsferaColumns(AppDatabase& database,
                                                                 const QString& groupKey) {
    // Watches the stored text (shared by every group's watcher) and picks the group's list from it.
    return watchSettingValue(database, settingKey::esferaColumns)
        .map([groupKey](const std::optional<QString>& text) {
            return esferaColumnsOf(decodeEsferaColumns(text), groupKey);
        });
}

} // namespace brevalo
