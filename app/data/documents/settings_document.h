#pragma once

#include "base/stream.h"
#include "data/db.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace brevalo {

class AppDatabase;

// Shared plumbing of the small JSON documents kept in the settings table.

// The value of one settings row; none when the row does not exist or holds NULL.
std::optional<QString> readSettingValue(Db& db, const QString& key);

// The value of one settings row, live: it runs again after each write to the settings table and
// hands over only a changed value. Watchers of the same key share one query.
Stream<std::optional<QString>> watchSettingValue(AppDatabase& database, const QString& key);

// Inserts the row, or replaces the value of the row with that key.
void upsertSettingValue(Db& db, const QString& key, const QString& value);

// Deletes the rows with these keys; nothing for an empty list.
void deleteSettingKeys(Db& db, const QStringList& keys);

// The row keys of every group / every student (uid, else "id:" and the id).
QSet<QString> allGroupKeys(Db& db);
QSet<QString> allStudentKeys(Db& db);

// Parses a stored document; none for a missing, empty or malformed text. Only a parse failure
// is absorbed.
std::optional<nlohmann::ordered_json> parseSettingsDocument(const std::optional<QString>& text);

// The compact JSON text of a document.
QString dumpSettingsDocument(const nlohmann::ordered_json& json);

QString jsonString(const nlohmann::ordered_json& json); // json must be a string
nlohmann::ordered_json jsonOf(const QString& text);

} // namespace brevalo
