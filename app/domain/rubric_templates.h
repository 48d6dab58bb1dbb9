#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace brevalo {

// The plain records a rubric is created or copied from.
struct RubricLevelDraft {
    QString name;
    double score = 0;
    bool operator==(const RubricLevelDraft&) const = default;
};
struct RubricCriterionDraft {
    QString description;
    QString name;
    double weight = 1.0;
    bool operator==(const RubricCriterionDraft&) const = default;
};

enum class RubricTemplateKind { oral, writing, groupWork, project, problemSolving };

struct RubricTemplate {
    RubricTemplateKind kind;
    QString name;
    QString description;
    QList<RubricCriterionDraft> criteria;
};

// The five built-in starting points, always in the same order.
const QList<RubricTemplate>& rubricTemplates();

// The levels of a new rubric, lowest first; `count` is 3 or 4 (std::invalid_argument otherwise).
QList<RubricLevelDraft> levelPreset(int count);

// The longest name a rubric may have (the database's limit), in UTF-16 code units.
constexpr int rubricNameMaxLength = 80;

// `decorate` of the trimmed base, shortening the base so that the whole fits in 80 units.
QString fitName(const QString& base, const std::function<QString(const QString&)>& decorate);

// The wished name, or it numbered with `numberedName` (2, 3, …) until no stored name matches it
// (case-insensitive, accents kept).
QString uniqueRubricName(const QString& name, const QList<QString>& existingNames,
                         const std::function<QString(const QString&, int)>& numberedName);

} // namespace brevalo
