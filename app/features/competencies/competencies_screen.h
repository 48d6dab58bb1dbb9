#pragma once

#include "data/tables/tables.h"
#include "state/app_scope.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

class QPushButton;
class QScrollArea;
class QToolButton;

namespace brevalo {

class AsyncValueView;

// The group's shared competencies as cards with their criteria and their use in the shown term,
// then the personal competencies of each student with a support plan ("competencies-screen").
class CompetenciesScreen : public PageScaffold {
    Q_OBJECT
public:
    CompetenciesScreen(AppScope& scope, qint64 groupId, QWidget* parent = nullptr);
    ~CompetenciesScreen() override;

    QCoro::Task<void> addCompetency();
    QCoro::Task<void> addSeveral();
    QCoro::Task<void> loadFromCurriculum();

private:
    void followTerm();
    void refresh();
    QWidget* buildContent();
    QWidget* buildEmpty();
    QWidget* buildCard(const Competency& competency, const QList<EvaluationCriterion>& criteria, int links);
    QCoro::Task<void> editCompetency(Competency competency);
    QCoro::Task<void> addCriterion(Competency competency, QList<EvaluationCriterion> criteria);
    QCoro::Task<void> editCriterion(Competency competency, QList<EvaluationCriterion> criteria,
                                    EvaluationCriterion criterion);

    struct Held;
    std::unique_ptr<Held> m_held;
    AppScope& m_scope;
    qint64 m_groupId;
    QSet<qint64> m_expanded;
    AsyncValueView* m_body;
    QToolButton* m_bulkAction;
    QPushButton* m_fab;
    QPointer<QScrollArea> m_scroll;
};

} // namespace brevalo
