#pragma once

#include "data/repositories/rubrics_repository.h"
#include "domain/rubric_templates.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace brevalo {

struct RubricUse {
    qint64 activityId = 0;
    QString activityName;
    qint64 groupId = 0;
    QString groupName;
    bool groupArchived = false;
    QString termName;
    int gradedCount = 0; // students with a mark on the activity
    bool operator==(const RubricUse&) const = default;
};

// The five structural changes of a rubric; a none field is left as stored.
struct LevelEdit {
    qint64 levelId = 0;
    std::optional<QString> name;
    std::optional<double> score;
};
struct LevelDeletion {
    qint64 levelId = 0;
};
struct CriterionAddition {
    qint64 rubricId = 0;
    QString name;
    QString description;
    double weight = 1.0;
};
struct CriterionEdit {
    qint64 criterionId = 0;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<double> weight;
};
struct CriterionDeletion {
    qint64 criterionId = 0;
};
using RubricChange =
    std::variant<LevelEdit, LevelDeletion, CriterionAddition, CriterionEdit, CriterionDeletion>;

struct RubricChangeImpact {
    QList<RubricUse> uses;
    int changedResults = 0;
    QMap<qint64, int> changedByActivity; // only activities with at least one change
    int lostAssessments = 0;             // stored assessments a deletion removes
    bool operator==(const RubricChangeImpact&) const = default;
};

struct RubricDrafts {
    QList<RubricCriterionDraft> criteria;
    QList<RubricLevelDraft> levels; // by score
};

// The rubric as it would be after the change.
RubricDrafts draftsWithChange(const RubricDetail& detail, const RubricChange& change);

} // namespace brevalo
