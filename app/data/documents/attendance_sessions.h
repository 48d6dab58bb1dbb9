#pragma once

#include "data/app_database.h"
#include "data/db.h"
#include "data/documents/row_key.h"
#include "data/tables/group_tables.h"

#include <QSet>
#include <QString>

#include <optional>

namespace brevalo {

// Which groups take two attendance lists a day: a set of group keys kept as one JSON object
// under the settings key "attendanceSessions".

// The key by which settings documents refer to a group or student row.
template <typename Row> QString attendanceSessionsGroupKey(const Row& row) {
    return settingsRowKey(row);
}

// {"a":true,"b":true}: keys ascending in code-unit order, no white space.
QString encodeAttendanceSessions(const QSet<QString>& keys);

// Tolerant: a missing, empty, malformed or non-object text is the empty set; only members whose
// value is true count.
QSet<QString> decodeAttendanceSessions(const std::optional<QString>& text);

// The stored set (empty when the row does not exist).
QSet<QString> readAttendanceSessions(Db& db);

// Switches a group between one list (false) and two (true). In one transaction it drops the keys
// of groups that no longer exist and rewrites the document, also when nothing changed.
void writeAttendanceSessions(Db& db, const ClassGroup& group, bool twoLists);

// Whether the group takes two lists, live: once when listened to, then only when it changes.
// False for a missing or unreadable document.
Stream<bool> watchAttendanceSessions(AppDatabase& database, const QString& groupKey);

} // namespace brevalo
