#pragma once

#include "data/documents/esfera_columns.h"
#include "state/app_scope.h"

#include <QList>
#include <QString>

#include <optional>

namespace brevalo {

// A group's custom export columns, live, by group key (`esferaGroupKey`); none while the group
// uses the default columns. The columns editor's saves reach the export screen through it.
struct EsferaColumnsValue {
    using Key = QString;
    using Value = std::optional<QList<EsferaColumnDef>>;
    static void build(AppScope& scope, Live<Value>& live, const Key& groupKey);
};

} // namespace brevalo
