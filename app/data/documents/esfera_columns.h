#pragma once

#include "data/app_database.h"
#include "data/db.h"
#include "data/documents/row_key.h"
#include "data/tables/curriculum_tables.h"
#include "data/tables/group_tables.h"
#include "domain/enums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace brevalo {

// The custom export columns of each group, one JSON object under the settings key "esferaColumns".

// What a custom column holds: a combination of competencies, the subject's result, or nothing.
enum class EsferaColumnKind { competencies, subject, empty };

template <> struct StoredEnum<EsferaColumnKind> {
    static constexpr std::string_view typeName = "EsferaColumnKind";
    static constexpr auto names = std::to_array<std::string_view>({"competencies", "subject", "empty"});
};

struct EsferaColumnDef {
    QString name;
    EsferaColumnKind kind = EsferaColumnKind::competencies;
    // Competency keys in the teacher's order; empty unless kind is competencies.
    QStringList competencies;

    bool operator==(const EsferaColumnDef&) const = default;

    // {"name":…,"kind":…[,"competencies":[…]]}; the list only for the competencies kind.
    nlohmann::ordered_json toJson() const;
    // None unless the value is an object with a string "name" and a known "kind".
    static std::optional<EsferaColumnDef> fromJson(const nlohmann::ordered_json& json);
};

// Group key -> its columns, in the document's order.
using EsferaColumnsMap = std::vector<std::pair<QString, QList<EsferaColumnDef>>>;

template <typename Row> QString esferaGroupKey(const Row& group) {
    return settingsRowKey(group);
}
template <typename Row> QString esferaCompetencyKey(const Row& competency) {
    return settingsRowKey(competency);
}

QString encodeEsferaColumns(const EsferaColumnsMap& map);
// Tolerant: bad documents, entries and columns read as absent.
EsferaColumnsMap decodeEsferaColumns(const std::optional<QString>& text);

// The stored map (empty when the row does not exist).
EsferaColumnsMap readEsferaColumns(Db& db);

// The columns of one group in a map; none when it has no entry or an empty list.
std::optional<QList<EsferaColumnDef>> esferaColumnsOf(const EsferaColumnsMap& map, const QString& groupKey);

// Stores a group's custom columns (none or an empty list removes them). In one transaction it also
// drops entries of deleted groups and the group's columns' keys of competencies it no longer has.
void writeEsferaColumns(Db& db, const ClassGroup& group, const std::optional<QList<EsferaColumnDef>>& columns,
                        const QList<Competency>& groupCompetencies);

// A group's custom columns, live; none when it has no entry or an empty list. Emitted whenever
// the stored document changes, also when this group's list stayed the same.
Stream<std::optional<QList<EsferaColumnDef>>> watchEsferaColumns(AppDatabase& database,
                                                                 const QString& groupKey);

} // namespace brevalo
