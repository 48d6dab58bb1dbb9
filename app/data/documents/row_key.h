#pragma once

#include <QString>

#include <optional>

namespace brevalo {

// How a settings document refers to a row of groups, students or competencies: its uid, or
// "id:" and its row id when it has none.
inline QString settingsRowKey(const std::optional<QString>& uid, qint64 id) {
    if (uid)
        return *uid;
    return QStringLiteral("id:") + QString::number(id);
}

// The same for any row value with `uid` and `id` fields.
template <typename Row>
requires requires(const Row& r) {
    r.uid;
    r.id;
}
QString settingsRowKey(const Row& row) {
    return settingsRowKey(row.uid, row.id);
}

} // namespace brevalo
