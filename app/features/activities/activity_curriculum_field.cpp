/*
 * Builds two form fields: one ticks the competencies and criteria an activity evaluates, the other
 * links rubric criteria to evaluation criteria. Both watch live values and redraw their contents
 * from scratch when one changes, so the choices live in member sets and maps, not in the widgets.
 * A user's action updates the member first and then emits `changed` with the new choices. Choices
 * set from outside are drawn without emitting it.
 */
#include "features/activities/activity_curriculum_field.h"

#include "domain/competency_lines.h"
#include "features/activities/activity_values.h"
#include "features/competencies/competency_values.h"
#include "features/competencies/competency_views.h"
#include "l10n/app_localizations.h"
#include "state/shared_values.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/expandable_section.h"
#include "ui/widgets/inline_note.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/wrapped_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// A card tinted in the primary container colour while `evaluated`.
class BlockCard : public Card {
public:
    BlockCard(bool evaluated, QWidget* parent) : Card(parent), m_evaluated(evaluated) {}

protected:
    // An evaluated card is painted wholly here, without the base class, so changes to Card's own
    // painting do not show on it.
    void paintEvent(QPaintEvent* event) override {
        if (!m_evaluated) {
            Card::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(currentTheme().scheme.primaryContainer);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    bool m_evaluated;
};

// The text of a check box as a label of its own beside it, since the box's own text has no bold:
// a click on it ticks the box, as one on the box's own text would.
class TickingText : public QObject {
public:
    // The label is the parent, so this filter lives exactly as long as the text it listens to. The
    // box is held weakly because it may be destroyed first.
    TickingText(QCheckBox* box, QLabel* text) : QObject(text), m_box(box) {
        text->installEventFilter(this);
        text->setCursor(Qt::PointingHandCursor);
        // The keys reach it through its box.
        text->setFocusProxy(box);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The release must fall inside the label, so dragging off the text before letting go
        // cancels the click, as on a real button.
        if (mouse->button() == Qt::LeftButton &&
            static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint()) && m_box &&
            m_box->isEnabled())
            m_box->click();
        // Mouse releases stop here whatever the button, so the label does not handle them itself.
        return true;
    }

private:
    QPointer<QCheckBox> m_box;
};

// A check box and its text, the text wrapping beside the box's first line.
QHBoxLayout* tickingRow(QCheckBox* box, QLabel* text) {
    new TickingText(box, text);
    // The box has no text of its own, so its name for assistive tools comes from this property;
    // the label must carry it before it is passed in.
    box->setAccessibleName(text->property("brevaloPlainText").toString());
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return row;
}

// A competency's title: its code in bold, then " · " and its description; two lines at most.
CappedLabel* curriculumTitle(const Competency& c, QWidget* parent) {
    const QString plain = c.description.isEmpty() ? c.code : c.code + QStringLiteral(" · ") + c.description;
    auto* title = new CappedLabel(plain, 2, parent);
    title->setObjectName(QStringLiteral("curriculum-title"));
    title->setFont(currentTheme().text.bodyMedium);
    // The bold part is counted in units of the code: for "CE1 · Llegir" it is the first 3.
    title->setBoldLead(int(c.code.size()));
    title->setProperty("brevaloPlainText", plain);
    title->setAccessibleName(plain);
    return title;
}

} // namespace

// ---- competencies and criteria -----------------------------------------------------------------

struct ActivityCurriculumField::Held {
    // The handles are members so that the watched values stay held for the field's lifetime;
    // rebuild reads the current value through them.
    AppScope::Handle<FormulaCompetenciesValue> competencies;
    AppScope::Handle<GroupCriteriaValue> criteria;
};

ActivityCurriculumField::ActivityCurriculumField(AppScope& scope, qint64 groupId, QSet<qint64> competencyIds,
                                                 QSet<qint64> criterionIds, QWidget* parent)
    : QWidget(parent), m_held(std::make_unique<Held>()), m_groupId(groupId),
      m_competencies(std::move(competencyIds)), m_criteria(std::move(criterionIds)) {
    setObjectName(QStringLiteral("activity-curriculum"));
    m_held->competencies = scope.watch<FormulaCompetenciesValue>(groupId);
    m_held->criteria = scope.watch<GroupCriteriaValue>(groupId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The cards get a container of their own, so that clearing its layout in rebuild leaves the
    // manage button below in place.
    auto* blocks = new QWidget(this);
    m_blocks = new QVBoxLayout(blocks);
    m_blocks->setContentsMargins(0, 0, 0, 0);
    m_blocks->setSpacing(8);
    column->addWidget(blocks);
    QPushButton* manage = pushButton(AppLocalizations::of().activityManageCompetencies(),
                                     {.kind = ButtonKind::text, .symbol = QStringLiteral("tune")}, this,
                                     QStringLiteral("activity-manage-competencies"));
    column->addWidget(manage, 0, Qt::AlignLeft);
    connect(manage, &QPushButton::clicked, this, [this] {
        // The router is looked up at click time, and without one the click does nothing.
        if (Router* router = Router::of(this))
            router->push(location::competencies(m_groupId));
    });
    connect(m_held->competencies.get(), &LiveBase::changed, this, &ActivityCurriculumField::rebuild);
    connect(m_held->criteria.get(), &LiveBase::changed, this, &ActivityCurriculumField::rebuild);
    // The first drawing cannot wait for a signal, since the values may already be there and not
    // change again.
    rebuild();
}

// Defined here, where Held is a complete type, as the unique_ptr needs to destroy it.
ActivityCurriculumField::~ActivityCurriculumField() = default;

// Replaces both sets and redraws at once, without emitting `changed`. The sections keep their open
// or closed state, as that is stored apart.
void ActivityCurriculumField::setChosen(const QSet<qint64>& competencyIds, const QSet<qint64>& criterionIds) {
    m_competencies = competencyIds;
    m_criteria = criterionIds;
    rebuild();
}

// `set` is a reference to one of the two member sets, so the signal below already carries the new
// choice.
void ActivityCurriculumField::toggle(QSet<qint64>& set, qint64 id, bool on) {
    if (on)
        set.insert(id);
    else
        set.remove(id);
    Q_EMIT changed(m_competencies, m_criteria);
    // Rebuilt after the box's own signal has finished: the box goes with the rebuild.
    QTimer::singleShot(0, this, &ActivityCurriculumField::rebuild);
}

// Draws one card per competency from the watched values and the chosen sets. Competencies without
// criteria get a single check box; the others get a folding section with a box for the whole
// competency and one for each criterion.
void ActivityCurriculumField::rebuild() {
    const AppLocalizations& l10n = AppLocalizations::of();
    clearLayout(m_blocks);
    QWidget* holder = m_blocks->parentWidget();
    const QList<Competency> competencies = m_held->competencies->valueOr({});
    // A value that is not available falls back to an empty list, so it shows the same note as a
    // group without competencies.
    if (competencies.isEmpty()) {
        m_blocks->addWidget(new InlineNote(l10n.activityNoCompetencies(), QStringLiteral("info"), nullptr,
                                           holder, QStringLiteral("activity-no-competencies")));
        return;
    }
    m_blocks->addWidget(textLabel(l10n.activityCurriculumHint(),
                                  {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                                  holder));
    const QList<EvaluationCriterion> criteria = m_held->criteria->valueOr({});
    for (const Competency& c : competencies) {
        QList<EvaluationCriterion> own;
        QStringList chosenCodes;
        // Collects this competency's criteria, and the codes of the ticked ones for the summary
        // line; both keep the order of the watched list.
        for (const EvaluationCriterion& k : criteria)
            if (k.competencyId == c.id) {
                own << k;
                if (m_criteria.contains(k.id))
                    chosenCodes << k.code;
            }
        const bool whole = m_competencies.contains(c.id);
        // The whole competency and its criteria are ticked independently of each other; either is
        // enough to tint the card.
        const bool evaluated = whole || !chosenCodes.isEmpty();
        auto* card = new BlockCard(evaluated, holder);
        card->setObjectName(QStringLiteral("curriculum-competency-%1").arg(c.id));
        // Copied because the lambdas outlive this loop, and a captured reference to `c` would
        // dangle.
        const qint64 id = c.id;
        auto toggleWhole = [this, id](bool on) { toggle(m_competencies, id, on); };
        if (own.isEmpty()) {
            auto* box = new QCheckBox(card);
            box->setObjectName(QStringLiteral("curriculum-whole-%1").arg(id));
            // The state is set before `toggled` is connected. The other way round, restoring a
            // tick would call toggle, which emits `changed` and schedules another rebuild without
            // end.
            box->setChecked(whole);
            card->contentLayout()->addLayout(tickingRow(box, curriculumTitle(c, card)));
            connect(box, &QCheckBox::toggled, this, toggleWhole);
        } else {
            // The opening state is decided once, when a competency first appears with criteria:
            // open if one of them is ticked. Later rebuilds follow m_expanded, so a section the
            // user closed stays closed. Since competencies without criteria are not marked as
            // seen, the decision waits until their criteria arrive.
            if (!m_seen.contains(id)) {
                m_seen.insert(id);
                if (!chosenCodes.isEmpty())
                    m_expanded.insert(id);
            }
            auto* header = new QWidget();
            auto* headerRow = new QHBoxLayout(header);
            headerRow->setContentsMargins(0, 0, 0, 0);
            headerRow->setSpacing(12);
            headerRow->addWidget(symbolLabel(evaluated ? QStringLiteral("check_circle")
                                                       : QStringLiteral("radio_button_unchecked"),
                                             evaluated ? &ColorScheme::primary : &ColorScheme::outline, 24,
                                             header),
                                 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            texts->addWidget(curriculumTitle(c, header));
            // The whole competency takes precedence: with it ticked, the codes of ticked criteria
            // are not listed. Otherwise ticks on 1.1 and 1.3 read "1.1, 1.3".
            const QString summary = whole                    ? QStringLiteral("Tota la competència")
                                    : !chosenCodes.isEmpty() ? chosenCodes.join(QStringLiteral(", "))
                                                             : QStringLiteral("No l'avalua");
            texts->addWidget(textLabel(summary, {.style = &TextStyles::bodySmall}, header,
                                       QStringLiteral("curriculum-summary-%1").arg(id)));
            headerRow->addLayout(texts, 1);

            auto* content = new QWidget();
            auto* boxes = new QVBoxLayout(content);
            // The left margin of 36 is the header's symbol size of 24 plus its spacing of 12,
            // which lines the boxes up under the title.
            boxes->setContentsMargins(36, 4, 0, 0);
            auto* wholeBox =
                new QCheckBox(QStringLiteral("Tota la competència (sense concretar criteri)"), content);
            wholeBox->setObjectName(QStringLiteral("curriculum-whole-%1").arg(id));
            // Set before connecting, for the same reason as the single box above.
            wholeBox->setChecked(whole);
            connect(wholeBox, &QCheckBox::toggled, this, toggleWhole);
            boxes->addWidget(wholeBox);
            for (const EvaluationCriterion& k : own) {
                auto* box = new QCheckBox(content);
                box->setObjectName(QStringLiteral("curriculum-criterion-%1").arg(k.id));
                box->setChecked(m_criteria.contains(k.id));
                const qint64 kid = k.id;
                connect(box, &QCheckBox::toggled, this,
                        [this, kid](bool on) { toggle(m_criteria, kid, on); });
                QLabel* text = textLabel(QString(), {}, content,
                                         QStringLiteral("curriculum-criterion-text-%1").arg(k.id));
                text->setTextFormat(Qt::RichText);
                // Both parts are escaped, so a "<" in a description shows as typed. The
                // two-argument arg() fills both places in one pass, so a "%2" inside the code is
                // not replaced.
                text->setText(QStringLiteral("<b>%1</b> %2")
                                  .arg(k.code.toHtmlEscaped(), k.description.toHtmlEscaped()));
                // The unescaped text must be set before tickingRow, which reads it for the box's
                // accessible name.
                text->setProperty("brevaloPlainText", k.code + QLatin1Char(' ') + k.description);
                boxes->addLayout(tickingRow(box, text));
            }
            auto* section = new ExpandableSection(header, content, m_expanded.contains(id), card);
            section->toggleButton()->setObjectName(QStringLiteral("curriculum-toggle-%1").arg(id));
            // The section has already folded or unfolded itself; this just records the state for
            // the next rebuild.
            connect(section, &ExpandableSection::expandedChanged, this, [this, id](bool on) {
                if (on)
                    m_expanded.insert(id);
                else
                    m_expanded.remove(id);
            });
            card->contentLayout()->addWidget(section);
        }
        m_blocks->addWidget(card);
    }
}

// ---- rubric criteria ---------------------------------------------------------------------------

struct RubricCriterionLinksField::Held {
    // The rubric is watched by its own id, the other two by the group's.
    AppScope::Handle<ActivityRubricDetailValue> rubric;
    AppScope::Handle<FormulaCompetenciesValue> competencies;
    AppScope::Handle<GroupCriteriaValue> criteria;
};

RubricCriterionLinksField::RubricCriterionLinksField(AppScope& scope, qint64 groupId, qint64 rubricId,
                                                     QMap<qint64, qint64> links, QWidget* parent)
    : QWidget(parent), m_held(std::make_unique<Held>()), m_links(std::move(links)) {
    setObjectName(QStringLiteral("rubric-links"));
    m_held->rubric = scope.watch<ActivityRubricDetailValue>(rubricId);
    m_held->competencies = scope.watch<FormulaCompetenciesValue>(groupId);
    m_held->criteria = scope.watch<GroupCriteriaValue>(groupId);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    // The list's type is spelled out because the three pointers have different types, from which a
    // plain braced list could not deduce one.
    for (LiveBase* live : std::initializer_list<LiveBase*>{m_held->rubric.get(), m_held->competencies.get(),
                                                           m_held->criteria.get()})
        connect(live, &LiveBase::changed, this, &RubricCriterionLinksField::rebuild);
    rebuild();
}

RubricCriterionLinksField::~RubricCriterionLinksField() = default;

// Takes links from outside and redraws the combo boxes without emitting `changed`.
void RubricCriterionLinksField::setLinks(const QMap<qint64, qint64>& links) {
    m_links = links;
    rebuild();
}

// Draws a label and a combo box for each rubric criterion, with the group's evaluation criteria as
// entries.
void RubricCriterionLinksField::rebuild() {
    const AppLocalizations& l10n = AppLocalizations::of();
    clearLayout(m_column);
    const std::optional<RubricDetail> detail = m_held->rubric->valueOr(std::nullopt);
    // Without a rubric, or with one that has no criteria, the field stays empty, with no note
    // either.
    if (!detail || detail->criteria.isEmpty())
        return;
    const QList<EvaluationCriterion> criteria = m_held->criteria->valueOr({});
    if (criteria.isEmpty()) {
        m_column->addWidget(new InlineNote(l10n.activityRubricLinksNoCriteria(), QStringLiteral("info"),
                                           nullptr, this, QStringLiteral("rubric-links-none")));
        return;
    }
    m_column->addWidget(new InlineNote(l10n.activityRubricLinksHint(), QStringLiteral("info"), nullptr, this,
                                       QStringLiteral("rubric-links-hint")));
    // Competency codes by id, so that the entries below need no search through the competencies.
    QHash<qint64, QString> codes;
    for (const Competency& c : m_held->competencies->valueOr({}))
        codes.insert(c.id, c.code);
    for (const RubricCriterion& rc : detail->criteria) {
        m_column->addWidget(textLabel(rc.name, {.style = &TextStyles::labelLarge}, this));
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("rubric-link-%1").arg(rc.id));
        box->setAccessibleName(rc.name);
        // The entry for no link carries an invalid QVariant, which the handler below takes as a
        // request to remove the link. It sits at index 0, the default selection.
        box->addItem(QStringLiteral("Cap criteri d'avaluació"), QVariant());
        int current = 0;
        for (const EvaluationCriterion& k : criteria) {
            box->addItem(codes.value(k.competencyId) + QStringLiteral(" · ") +
                             criterionLabel(k.code, k.description),
                         QVariant::fromValue(k.id));
            // The entry was just added, so its index is count - 1: the second criterion makes the
            // count 3 and gets index 2. A link to a criterion that is not listed leaves index 0
            // selected, while m_links keeps it until the user picks an entry.
            if (m_links.value(rc.id, -1) == k.id)
                current = box->count() - 1;
        }
        box->setCurrentIndex(current);
        const qint64 rcId = rc.id;
        // `activated` comes from the user's choice and not from setCurrentIndex, so drawing the
        // boxes emits nothing. No rebuild is needed afterwards, as the box already shows the
        // choice.
        connect(box, &QComboBox::activated, this, [this, box, rcId](int index) {
            QMap<qint64, qint64> next = m_links;
            const QVariant data = box->itemData(index);
            if (data.isValid())
                next.insert(rcId, data.toLongLong());
            else
                next.remove(rcId);
            // The member is updated before the signal, and the signal carries the local copy,
            // which stays intact if a receiver calls setLinks.
            m_links = next;
            Q_EMIT changed(next);
        });
        m_column->addWidget(box);
    }
}

} // namespace brevalo
