#pragma once

// The writes of the activity form: create, edit with the guards that protect marks already given,
// and the links to competencies, criteria and rubric criteria merged with what changed meanwhile.

#include "data/db.h"
#include "data/tables/tables.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace brevalo {

// What an activity evaluates.
struct ActivityLinks {
    QSet<qint64> competencyIds;
    QSet<qint64> criterionIds;
    QMap<qint64, qint64> rubricLinks; // rubric criterion id -> evaluation criterion id
    bool operator==(const ActivityLinks&) const = default;
};

// What the edit form starts from.
struct ActivityInitial {
    Activity activity;
    GradeCategory category;
    ActivityLinks links;
    bool operator==(const ActivityInitial&) const = default;
};

// None when the activity or its block is gone.
std::optional<ActivityInitial> readActivityInitial(Db& db, qint64 activityId);

// The values of the form to store. `maxScore` and `weight` are already the values to keep.
struct ActivityDraft {
    qint64 categoryId = 0;
    QString name;
    QString day;
    QString description;
    ActivityType type = ActivityType::numeric;
    std::optional<qint64> rubricId;
    double maxScore = 10;
    double weight = 1;
};

// Writes the links the teacher changed since `initial` (none for a new activity) over what the
// database holds now; links to what is gone or not the group's shared competencies are dropped.
void saveActivityCurriculum(Db& db, qint64 groupId, qint64 activityId, std::optional<qint64> rubricId,
                            const std::optional<ActivityLinks>& initial, const ActivityLinks& chosen);

// A new activity with its links, in one transaction; answers its id.
qint64 createActivity(Db& db, qint64 groupId, const ActivityDraft& draft, const ActivityLinks& links);

// Why an edit was refused.
struct ActivityTypeLocked {
    bool operator==(const ActivityTypeLocked&) const = default;
};
struct ActivityMaxBelowGrades {
    double highest = 0;
    bool operator==(const ActivityMaxBelowGrades&) const = default;
};
struct ActivitySaved {
    bool operator==(const ActivitySaved&) const = default;
};
using ActivityEditOutcome = std::variant<ActivitySaved, ActivityTypeLocked, ActivityMaxBelowGrades>;

// Writes only what changed, in one transaction with the guards: the type and rubric stay while
// the activity has marks, and a numeric maximum never drops below the highest score given.
ActivityEditOutcome updateActivityChecked(Db& db, qint64 groupId, const ActivityInitial& initial,
                                          const ActivityDraft& draft, const ActivityLinks& links);

} // namespace brevalo
