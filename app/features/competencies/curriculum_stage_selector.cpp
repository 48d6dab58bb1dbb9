/*
 * Shows one segment per curriculum stage in a row, keeps the chosen stage and announces presses;
 * setting the stage from code only updates the segments.
 */
#include "features/competencies/curriculum_stage_selector.h"

#include "features/competencies/curriculum_stage.h"
#include "ui/desktop_conventions.h"
#include "ui/widgets/segmented_button.h"

#include <QHBoxLayout>

namespace brevalo {

CurriculumStageSelector::CurriculumStageSelector(CurriculumStage stage, QWidget* parent)
    : QWidget(parent), m_stage(stage) {
    setObjectName(QStringLiteral("stage-selector"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    choiceGroup(this);
    const auto stages = enumValues<CurriculumStage>();
    for (size_t i = 0; i < stages.size(); ++i) {
        const CurriculumStage s = stages[i];
        auto* segment = new SegmentButton(
            curriculumStageLabel(s), SegmentButton::placeOf(qsizetype(i), qsizetype(stages.size())), this);
        segment->setObjectName(QStringLiteral("stage-") + enumName(s));
        // The stage is set before the signal, so a receiver that calls stage() gets the new one.
        // Pressing the selected segment emits again.
        connect(segment, &QAbstractButton::clicked, this, [this, s] {
            setStage(s);
            Q_EMIT stageChosen(s);
        });
        row->addWidget(segment, 1);
        m_segments << segment;
    }
    setStage(stage);
}

void CurriculumStageSelector::setStage(CurriculumStage stage) {
    m_stage = stage;
    const auto stages = enumValues<CurriculumStage>();
    // Segments were added in enumValues order, so index i means the same stage in both lists.
    // setChecked does not emit clicked, so no stageChosen follows.
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setChecked(stages[size_t(i)] == stage);
}

} // namespace brevalo
