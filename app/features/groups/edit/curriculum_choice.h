#pragma once

#include "data/curriculum/curriculum_catalog.h"
#include "features/competencies/curriculum_stage_selector.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace brevalo {

class AppScope;
class MarkedChoiceChip;

// The new group's curriculum: the stage, then the subject of the stage's catalogue and the cycle.
// It shows what it is given; the form holds the choice.
class CurriculumChoice : public QWidget {
    Q_OBJECT
public:
    explicit CurriculumChoice(AppScope& scope, QWidget* parent = nullptr);

    void setChoice(CurriculumStage stage, const std::optional<CurriculumSubject>& subject,
                   const std::optional<QString>& cycle);
    // The catalogue shown, once it has loaded.
    const std::optional<CurriculumCatalog>& catalog() const { return m_catalog; }

Q_SIGNALS:
    void stageChosen(brevalo::CurriculumStage stage);
    // None for "Ara no".
    void subjectChosen(const std::optional<brevalo::CurriculumSubject>& subject);
    void cycleChosen(const QString& cycle);

private:
    void loadCatalog();
    void rebuildSubject();
    void rebuildCycles();

    AppScope& m_scope;
    CurriculumStage m_stage = CurriculumStage::eso;
    std::optional<CurriculumSubject> m_subject;
    std::optional<QString> m_cycle;
    std::optional<CurriculumCatalog> m_catalog;
    quint64 m_loadGeneration = 0;

    QLabel* m_title;
    QLabel* m_hint;
    CurriculumStageSelector* m_selector;
    QVBoxLayout* m_dynamic;
    QPointer<QWidget> m_subjectArea;
    QPointer<QComboBox> m_subjectBox;
    QPointer<QWidget> m_cycleArea;
};

} // namespace brevalo
