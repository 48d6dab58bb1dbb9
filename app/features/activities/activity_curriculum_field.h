#pragma once

// The two fields of the activity form that say what it evaluates: competencies and criteria of
// the group, and for a rubric the criterion each rubric criterion counts towards. They never
// write; each change reports fresh copies.

#include "state/app_scope.h"

#include <QMap>
#include <QSet>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace brevalo {

// "activity-curriculum": one block per shared competency ("curriculum-competency-<id>") with the
// whole competency ("curriculum-whole-<id>") and its criteria ("curriculum-criterion-<id>").
class ActivityCurriculumField : public QWidget {
    Q_OBJECT
public:
    ActivityCurriculumField(AppScope& scope, qint64 groupId, QSet<qint64> competencyIds,
                            QSet<qint64> criterionIds, QWidget* parent = nullptr);
    ~ActivityCurriculumField() override;
    void setChosen(const QSet<qint64>& competencyIds, const QSet<qint64>& criterionIds);

Q_SIGNALS:
    void changed(const QSet<qint64>& competencyIds, const QSet<qint64>& criterionIds);

private:
    void rebuild();
    // Adds or removes one id of the competency or criterion set and reports both sets.
    void toggle(QSet<qint64>& set, qint64 id, bool on);
    struct Held;
    std::unique_ptr<Held> m_held;
    qint64 m_groupId;
    QSet<qint64> m_competencies;
    QSet<qint64> m_criteria;
    QSet<qint64> m_expanded;
    QSet<qint64> m_seen;
    QVBoxLayout* m_blocks;
};

// "rubric-links": one drop-down per rubric criterion ("rubric-link-<rubric criterion id>").
class RubricCriterionLinksField : public QWidget {
    Q_OBJECT
public:
    RubricCriterionLinksField(AppScope& scope, qint64 groupId, qint64 rubricId, QMap<qint64, qint64> links,
                              QWidget* parent = nullptr);
    ~RubricCriterionLinksField() override;
    void setLinks(const QMap<qint64, qint64>& links);

Q_SIGNALS:
    void changed(const QMap<qint64, qint64>& links);

private:
    void rebuild();
    struct Held;
    std::unique_ptr<Held> m_held;
    QMap<qint64, qint64> m_links;
    QVBoxLayout* m_column;
};

} // namespace brevalo
