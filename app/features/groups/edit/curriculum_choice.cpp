/*
 * Lets the user pick a curriculum stage, then a subject from that stage's catalogue, then a cycle
 * of that subject. The choice flows one way: a pick is only emitted as a signal, and m_stage,
 * m_subject and m_cycle change when setChoice is called. The catalogue arrives asynchronously; its
 * arrival and setChoice both run rebuildSubject and then rebuildCycles, which show their parts
 * only while a catalogue for the current stage is held.
 */
#include "features/groups/edit/curriculum_choice.h"

#include "features/competencies/curriculum_stage.h"
#include "l10n/app_localizations.h"
#include "state/shared_values.h"
#include "ui/desktop_conventions.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/weight_choice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>

namespace brevalo {

namespace {

// Takes a part off the page at once; it is deleted later, as it may be running a signal.
void dropLater(QPointer<QWidget>& widget) {
    // Clearing the parent takes the widget out of its layout, so a replacement does not share the
    // space with it until the deletion. The pointer is emptied so that the caller builds a new
    // part; an empty one is left alone.
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
    widget = nullptr;
}

} // namespace

CurriculumChoice::CurriculumChoice(AppScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope) {
    setObjectName(QStringLiteral("curriculum-choice"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_title = textLabel({}, {.style = &TextStyles::titleMedium}, this, QStringLiteral("curriculum-title"));
    layout->addWidget(m_title);
    m_hint =
        textLabel({}, {.color = &ColorScheme::onSurfaceVariant}, this, QStringLiteral("curriculum-hint"));
    layout->addWidget(m_hint);
    layout->addSpacing(4);
    m_selector = new CurriculumStageSelector(m_stage, this);
    connect(m_selector, &CurriculumStageSelector::stageChosen, this, &CurriculumChoice::stageChosen);
    layout->addWidget(m_selector);
    m_dynamic = new QVBoxLayout();
    m_dynamic->setSpacing(8);
    layout->addLayout(m_dynamic);
    // This fills in the title and hint. The stage equals m_stage, so setChoice starts no load, and
    // the first one is started separately below.
    setChoice(m_stage, std::nullopt, std::nullopt);
    loadCatalog();
}

void CurriculumChoice::setChoice(CurriculumStage stage, const std::optional<CurriculumSubject>& subject,
                                 const std::optional<QString>& cycle) {
    // Compared before m_stage is overwritten. A new subject or cycle within the same stage keeps
    // the loaded catalogue.
    const bool stageChanged = stage != m_stage;
    m_stage = stage;
    m_subject = subject;
    m_cycle = cycle;
    m_title->setText(groupsCurriculumTitleFor(stage));
    m_hint->setText(groupsCurriculumHintFor(stage));
    m_selector->setStage(stage);
    if (stageChanged) {
        // The old catalogue goes first, so that its subjects are not offered under the new stage
        // while the load runs.
        m_catalog.reset();
        loadCatalog();
    }
    rebuildSubject();
    rebuildCycles();
}

void CurriculumChoice::loadCatalog() {
    // Each load takes the next number, and a result is used only if its number is still the
    // latest. If load 1 ends after load 2 has begun, 1 differs from 2 and its result is dropped,
    // whatever order they finish in.
    const quint64 generation = ++m_loadGeneration;
    const CurriculumStage stage = m_stage;
    QPointer<CurriculumChoice> self(this);
    curriculumCatalogFor(m_scope, stage).then(this, [self, generation](QFuture<CurriculumCatalog> done) {
        if (!self || generation != self->m_loadGeneration)
            return;
        try {
            self->m_catalog = done.result();
        } catch (...) {
            // Without its catalogue the stage offers no subjects; the group saves without them.
            self->m_catalog.reset();
            return;
        }
        self->rebuildSubject();
        self->rebuildCycles();
    });
}

void CurriculumChoice::rebuildSubject() {
    if (!m_catalog || m_catalog->stage != m_stage) {
        dropLater(m_subjectArea);
        return;
    }
    // A new catalogue starts the dropdown afresh; the same one only moves its selection.
    if (m_subjectArea && m_subjectArea->property("stage").toInt() != int(m_catalog->stage))
        dropLater(m_subjectArea);
    if (!m_subjectArea) {
        m_subjectArea = new QWidget(this);
        // The stage is kept on the widget so that a later call can tell whether the dropdown was
        // filled from the same stage's catalogue.
        m_subjectArea->setProperty("stage", int(m_catalog->stage));
        auto* column = new QVBoxLayout(m_subjectArea);
        column->setContentsMargins(0, 8, 0, 0);
        column->setSpacing(4);
        column->addWidget(
            textLabel(groupsCurriculumSubjectFor(m_stage),
                      {.style = &TextStyles::labelLarge, .color = &ColorScheme::onSurfaceVariant},
                      m_subjectArea, QStringLiteral("curriculum-subject-label")));
        m_subjectBox = new QComboBox(m_subjectArea);
        m_subjectBox->setObjectName(QStringLiteral("curriculum-subject"));
        m_subjectBox->setAccessibleName(groupsCurriculumSubjectFor(m_stage));
        m_subjectBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_subjectBox->setMinimumContentsLength(12);
        m_subjectBox->setMinimumHeight(48);
        m_subjectBox->view()->setTextElideMode(Qt::ElideRight);
        m_subjectBox->addItem(QStringLiteral("Ara no"));
        for (const CurriculumSubject& s : m_catalog->subjects)
            m_subjectBox->addItem(s.name);
        // The activated signal comes only from the user's picks, not from setCurrentIndex. Entry 0
        // is "Ara no", so entry 3 stands for subjects.at(2), and entry 0 emits no subject.
        connect(m_subjectBox, &QComboBox::activated, this, [this](int index) {
            if (!m_catalog)
                return;
            if (index <= 0 || index > m_catalog->subjects.size())
                Q_EMIT subjectChosen(std::nullopt);
            else
                Q_EMIT subjectChosen(m_catalog->subject(m_catalog->subjects.at(index - 1).name));
        });
        column->addWidget(m_subjectBox);
        // Placed at the front because the cycle chips may already be there, and they belong below
        // the subject.
        m_dynamic->insertWidget(0, m_subjectArea);
    }
    const QSignalBlocker block(m_subjectBox);
    // The subject is matched by name and lands one entry further down, after "Ara no". With no
    // subject, or one the catalogue lacks, the selection stays at 0.
    int index = 0;
    if (m_subject)
        for (int i = 0; i < m_catalog->subjects.size(); ++i)
            if (m_catalog->subjects.at(i).name == m_subject->name) {
                index = i + 1;
                break;
            }
    m_subjectBox->setCurrentIndex(index);
}

void CurriculumChoice::rebuildCycles() {
    // A chip chosen from the keyboard is built again chosen: the focus stays on it.
    const FocusPlace place(m_cycleArea);
    // The old chips go before the check, so clearing the subject or losing the catalogue leaves
    // none behind. The focus place above has to be taken while they still exist.
    dropLater(m_cycleArea);
    if (!m_catalog || m_catalog->stage != m_stage || !m_subject)
        return;
    m_cycleArea = new QWidget(this);
    m_cycleArea->setObjectName(QStringLiteral("curriculum-cycles"));
    auto* column = new QVBoxLayout(m_cycleArea);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    column->addWidget(textLabel(curriculumCycleTitleFor(m_stage), {.style = &TextStyles::titleSmall},
                                m_cycleArea, QStringLiteral("curriculum-cycle-title")));
    auto* chips = new QWidget(m_cycleArea);
    choiceGroup(chips);
    auto* flow = new FlowLayout(chips, 8);
    const QStringList cycles = m_subject->cycles();
    for (int i = 0; i < cycles.size(); ++i) {
        const QString cycle = cycles.at(i);
        // While no cycle is chosen, m_cycle equals none of the names and no chip is marked.
        auto* chip = new MarkedChoiceChip(cycle, m_cycle == cycle, chips);
        chip->setObjectName(QStringLiteral("cycle-chip-%1").arg(i));
        connect(chip, &MarkedChoiceChip::selectedPressed, this, [this, cycle] { Q_EMIT cycleChosen(cycle); });
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    const QString note =
        m_cycle ? AppLocalizations::of(this).groupsCurriculumWillLoad(int(m_subject->competencies.size()))
                : curriculumCycleHintFor(m_stage);
    column->addWidget(textLabel(note, {.color = &ColorScheme::onSurfaceVariant}, m_cycleArea,
                                QStringLiteral("curriculum-cycle-note")));
    m_dynamic->addWidget(m_cycleArea);
    // Restoring comes last, when the new chips exist to receive the focus.
    place.restoreIn(m_cycleArea);
}

} // namespace brevalo
