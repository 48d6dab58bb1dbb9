#pragma once

// Rows the term results tests write straight into the tables, with the exact values they compute
// from.

#include "data/db.h"
#include "data/tables/table_ops.h"
#include "data/tables/tables.h"

#include <optional>

namespace brevalo::test {

// A numeric activity, or one assessed with `rubric`, of the block; on the term's first October day.
inline qint64 insertActivity(Db& db, qint64 block, double maxScore,
                             std::optional<qint64> rubric = std::nullopt) {
    ActivitiesCompanion a;
    a.categoryId = block;
    a.name = QStringLiteral("Activitat");
    a.day = QStringLiteral("2030-10-01");
    a.maxScore = maxScore;
    a.type = rubric ? ActivityType::rubric : ActivityType::numeric;
    if (rubric)
        a.rubricId = *rubric;
    return insertInto(db, a);
}

} // namespace brevalo::test
