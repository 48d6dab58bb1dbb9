#pragma once

#include "data/curriculum/curriculum_catalog.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace brevalo {

// A segmented choice of the three stages ("stage-eso", "stage-primary", "stage-batxillerat");
// one is always selected.
class CurriculumStageSelector : public QWidget {
    Q_OBJECT
public:
    explicit CurriculumStageSelector(CurriculumStage stage, QWidget* parent = nullptr);
    CurriculumStage stage() const { return m_stage; }
    void setStage(CurriculumStage stage);

Q_SIGNALS:
    // A segment was pressed.
    void stageChosen(brevalo::CurriculumStage stage);

private:
    CurriculumStage m_stage;
    QList<QAbstractButton*> m_segments;
};

} // namespace brevalo
