/*
 * Shows a group's competencies as expandable cards and starts the dialogs, imports and deletes
 * that change them. The live values sit in m_held, and their change signals lead to refresh, which
 * builds the whole body anew through buildContent instead of updating widgets in place. The links
 * depend on the selected term, so followTerm swaps those two handles before it refreshes. The add
 * and edit coroutines don't touch the list; they leave that to the change signals. What has to
 * survive a rebuild, the opened cards and the scroll position, is therefore kept outside the
 * cards.
 */
#include "features/competencies/competencies_screen.h"

#include "data/curriculum/curriculum_rules.h"
#include "features/activities/activity_values.h"
#include "features/competencies/bulk_competencies_sheet.h"
#include "features/competencies/competency_actions.h"
#include "features/competencies/competency_dialogs.h"
#include "features/competencies/competency_values.h"
#include "features/competencies/competency_views.h"
#include "features/competencies/curriculum_import_page.h"
#include "features/competencies/curriculum_stage.h"
#include "features/competencies/personal_competencies.h"
#include "features/formula/formula_views.h"
#include "l10n/app_localizations.h"
#include "state/shared_values.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/expandable_section.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/guide_link.h"
#include "ui/widgets/inline_note.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/term_selector.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

// Defined here so that the header needs none of these value types. The competencies handle is
// empty for a moment during a retry, and links and personalLinks are empty while no term is known,
// so code that reads them checks first. termId is the term the two link handles were opened for;
// followTerm compares against it.
struct CompetenciesScreen::Held {
    AppScope::Handle<FormulaCompetenciesValue> competencies;
    AppScope::Handle<GroupCriteriaValue> criteria;
    AppScope::Handle<GroupTermValue> term;
    AppScope::Handle<StudentsValue> students;
    AppScope::Handle<GroupCurriculumStageValue> stage;
    AppScope::Handle<CompetencyLinksValue> links;
    AppScope::Handle<PersonalCompetencyLinksValue> personalLinks;
    std::optional<qint64> termId;
};

// The order matters: the handles come first because the widgets and connections below use them,
// and followTerm comes last because it makes the first build. By then m_body, m_bulkAction and
// m_fab must exist, since refresh uses them without a check.
CompetenciesScreen::CompetenciesScreen(AppScope& scope, qint64 groupId, QWidget* parent)
    : PageScaffold(QString(), false, parent), m_held(std::make_unique<Held>()), m_scope(scope),
      m_groupId(groupId) {
    setObjectName(QStringLiteral("competencies-screen"));
    m_held->competencies = scope.watch<FormulaCompetenciesValue>(groupId);
    m_held->criteria = scope.watch<GroupCriteriaValue>(groupId);
    m_held->term = scope.watch<GroupTermValue>(groupId);
    m_held->students = scope.watch<StudentsValue>(groupId);
    m_held->stage = scope.watch<GroupCurriculumStageValue>(groupId);

    appBar()->setTitleWidget(
        new FormulaAppBarTitle(scope, QStringLiteral("Competències"), groupId, std::nullopt, this));
    appBar()->addAction(new GuideIconButton(WebGuide::competencies, this));
    appBar()->addAction(groupTermSelector(scope, groupId, this));
    QToolButton* load = appBarAction(QStringLiteral("menu_book"), QStringLiteral("Carrega del currículum"),
                                     QStringLiteral("competencies-load"), this);
    appBar()->addAction(load);
    m_bulkAction = appBarAction(QStringLiteral("playlist_add"), QStringLiteral("Afegeix-ne diverses"),
                                QStringLiteral("competencies-bulk"), this);
    appBar()->addAction(m_bulkAction);
    // A slot can't wait for a coroutine, so runDetached takes the task over and the click returns
    // while the dialog is still open.
    connect(load, &QToolButton::clicked, this, [this] { runDetached(loadFromCurriculum()); });
    connect(m_bulkAction, &QToolButton::clicked, this, [this] { runDetached(addSeveral()); });

    m_body = new AsyncValueView(this);
    m_body->setObjectName(QStringLiteral("competencies-body"));
    // A retry has two steps. The first callback drops the handle, and until the second one runs
    // m_held->competencies is null, which refresh answers by returning early. The second watches
    // the value again and has to connect it too, because the connection made further down belongs
    // to the object of the dropped handle.
    m_body->setOnRetryAfresh([this] { m_held->competencies.reset(); },
                             [this] {
                                 m_held->competencies = m_scope.watch<FormulaCompetenciesValue>(m_groupId);
                                 connect(m_held->competencies.get(), &LiveBase::changed, this,
                                         &CompetenciesScreen::refresh);
                                 refresh();
                             });
    setBody(m_body);
    m_fab = setFloatingAction(QStringLiteral("add"), QStringLiteral("Afegeix una competència"),
                              QStringLiteral("competencies-add"));
    connect(m_fab, &QPushButton::clicked, this, [this] { runDetached(addCompetency()); });

    // The term is missing from this list on purpose: its change may first have to replace the link
    // handles, so it goes to followTerm, which ends in refresh anyway. The link handles are
    // connected there as well, since they don't exist yet.
    for (LiveBase* live : std::initializer_list<LiveBase*>{m_held->competencies.get(), m_held->criteria.get(),
                                                           m_held->students.get(), m_held->stage.get()})
        connect(live, &LiveBase::changed, this, &CompetenciesScreen::refresh);
    connect(m_held->term.get(), &LiveBase::changed, this, &CompetenciesScreen::followTerm);
    followTerm();
}

// Must stay in this file: destroying the unique_ptr needs the complete Held, which the header only
// declares.
CompetenciesScreen::~CompetenciesScreen() = default;

// Keeps the link handles on the selected term. Going from term 3 to term 4 drops both handles and
// watches {group, 4}; going from 4 to no term leaves both empty, so the cards count 0 links. A
// signal that leaves the id at 4, such as a change to another field of the term, keeps the handles
// and only refreshes.
void CompetenciesScreen::followTerm() {
    const std::optional<Term> term = m_held->term->valueOr(std::nullopt);
    const std::optional<qint64> termId = term ? std::optional(term->id) : std::nullopt;
    // The second half opens the links when the id is unchanged but no handle is held, so a known
    // term is not left without its links.
    if (termId != m_held->termId || (termId && !m_held->links)) {
        m_held->termId = termId;
        m_held->links.reset();
        m_held->personalLinks.reset();
        if (termId) {
            m_held->links = m_scope.watch<CompetencyLinksValue>({m_groupId, *termId});
            m_held->personalLinks = m_scope.watch<PersonalCompetencyLinksValue>({m_groupId, *termId});
            // New handles mean new connections; without these two lines a link made in an activity
            // would not reach the cards until something else refreshed them.
            connect(m_held->links.get(), &LiveBase::changed, this, &CompetenciesScreen::refresh);
            connect(m_held->personalLinks.get(), &LiveBase::changed, this, &CompetenciesScreen::refresh);
        }
    }
    // Runs even when no handle was replaced. The constructor depends on this for the first build
    // of a group without a term.
    refresh();
}

// Turns the state of the competencies value into the shown body and the state of the two add
// buttons. It can be called at any time after construction and as often as signals arrive, since
// it starts from the handles each time and keeps nothing of the previous body but its scroll
// position.
void CompetenciesScreen::refresh() {
    if (!m_held->competencies)
        return;
    const auto& live = *m_held->competencies;
    // Loaded and non-empty are told apart. A list that has loaded with no entries gives hasList
    // true and any false: adding several is allowed, but the floating button stays hidden because
    // the page then carries its own add buttons. Before the first load both are false.
    const bool hasList = live.hasValue();
    const bool any = hasList && !live.value()->isEmpty();
    m_bulkAction->setEnabled(hasList);
    m_fab->setVisible(any);
    // Read before showAsyncValue, because building the content points m_scroll at the new area and
    // the old position could no longer be asked for. Without a previous area the position is 0.
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    AsyncSnapshot<QList<Competency>> snapshot{live.isLoading(), live.error(), live.value()};
    // The list handed to the builder is ignored, since buildContent reads it from the handle
    // together with the criteria, students and links.
    showAsyncValue(*m_body, snapshot, [this](const QList<Competency>&) { return buildContent(); });
    // The position can't be set at once: the new area has not been laid out, its scroll range is
    // still empty, and setValue would clamp the value to that range. The zero timer waits for the
    // next turn of the event loop. With m_scroll as the timer's context, the call is dropped if
    // another refresh has deleted the area by then.
    if (m_scroll)
        QTimer::singleShot(0, m_scroll, [scroll = m_scroll, scrolled] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(scrolled);
        });
}

// Returns either the empty state or a scrolled column, built without a parent for showAsyncValue
// to place. It also decides what m_scroll points to, so refresh must read the old position before
// this runs. Values that have not loaded count as empty lists, and their change signal brings
// another build.
QWidget* CompetenciesScreen::buildContent() {
    const QList<Competency> competencies = m_held->competencies->valueOr({});
    // A student with a support plan gets a section of their own even when the group has no shared
    // competency, so the empty state needs both lists to be empty.
    QList<Student> planStudents;
    for (const Student& s : m_held->students->valueOr({}))
        if (s.supportPlan)
            planStudents << s;
    if (competencies.isEmpty() && planStudents.isEmpty()) {
        // The empty state has no scroll area. Clearing the pointer keeps refresh from restoring a
        // position on the area that is being replaced.
        m_scroll = nullptr;
        return buildEmpty();
    }
    ScrollColumn page = scrollColumn({.margins = QMargins(16, 16, 16, 96), .spacing = 12}, nullptr,
                                     QStringLiteral("competencies-list"));
    m_scroll = page.scroll;
    QWidget* column = page.column;
    // Reached when there is no shared competency but at least one student with a support plan.
    // These two buttons stand in for the floating one, which refresh hides while the shared list
    // is empty.
    if (competencies.isEmpty()) {
        page.layout->addWidget(new InlineNote(QStringLiteral("Encara no hi ha competències"),
                                              QStringLiteral("info"), nullptr, column,
                                              QStringLiteral("competencies-header")));
        auto* buttons = new QHBoxLayout();
        QPushButton* load = pushButton(QStringLiteral("Carrega del currículum"),
                                       {.kind = ButtonKind::text, .symbol = QStringLiteral("menu_book")},
                                       column, QStringLiteral("competencies-header-load"));
        QPushButton* add = pushButton(QStringLiteral("Afegeix una competència"),
                                      {.kind = ButtonKind::text, .symbol = QStringLiteral("add")}, column,
                                      QStringLiteral("competencies-header-add"));
        connect(load, &QPushButton::clicked, this, [this] { runDetached(loadFromCurriculum()); });
        connect(add, &QPushButton::clicked, this, [this] { runDetached(addCompetency()); });
        buttons->addWidget(load);
        buttons->addWidget(add);
        buttons->addStretch(1);
        page.layout->addLayout(buttons);
    } else {
        page.layout->addWidget(new InlineNote(
            QStringLiteral(
                "Vincula les competències a les activitats i veuràs la mitjana de cada alumne en cada "
                "competència."),
            QStringLiteral("info"), nullptr, column, QStringLiteral("competencies-header")));
    }
    const QList<EvaluationCriterion> criteria = m_held->criteria->valueOr({});
    // Without a term the map is empty, and value() gives 0 for a missing id, so a competency
    // without links needs no special case below.
    const QMap<qint64, int> links = m_held->links ? m_held->links->valueOr({}) : QMap<qint64, int>();
    // Sorts the group's criteria by competency while keeping their order. A competency that none
    // of them names gets an empty list, which buildCard answers with a line of text.
    for (const Competency& c : competencies) {
        QList<EvaluationCriterion> own;
        for (const EvaluationCriterion& k : criteria)
            if (k.competencyId == c.id)
                own << k;
        page.layout->addWidget(buildCard(c, own, links.value(c.id)));
    }
    // Read only when some section will use it; each section gets the same map for the whole group
    // and term.
    const QMap<qint64, int> personal = m_held->personalLinks && !planStudents.isEmpty()
                                           ? m_held->personalLinks->valueOr({})
                                           : QMap<qint64, int>();
    for (const Student& s : planStudents)
        page.layout->addWidget(new PersonalCompetenciesSection(m_scope, m_groupId, s, personal, column));
    page.layout->addWidget(personalCompetenciesNote(!planStudents.isEmpty(), column));
    page.layout->addStretch(1);
    return page.scroll;
}

// The page for a group with neither shared competencies nor support plans. It offers all three
// ways to add, because the floating button is hidden at that moment.
QWidget* CompetenciesScreen::buildEmpty() {
    auto* actions = new QWidget();
    auto* column = new QVBoxLayout(actions);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QPushButton* load =
        pushButton(QStringLiteral("Carrega del currículum"), {.symbol = QStringLiteral("menu_book")}, actions,
                   QStringLiteral("competencies-empty-load"));
    QPushButton* add = pushButton(QStringLiteral("Afegeix una competència"),
                                  {.kind = ButtonKind::outlined, .symbol = QStringLiteral("add")}, actions,
                                  QStringLiteral("competencies-empty-add"));
    QPushButton* bulk = pushButton(QStringLiteral("Afegeix-ne diverses"),
                                   {.kind = ButtonKind::text, .symbol = QStringLiteral("playlist_add")},
                                   actions, QStringLiteral("competencies-empty-bulk"));
    column->addWidget(load);
    column->addWidget(add);
    column->addWidget(bulk);
    connect(load, &QPushButton::clicked, this, [this] { runDetached(loadFromCurriculum()); });
    connect(add, &QPushButton::clicked, this, [this] { runDetached(addCompetency()); });
    connect(bulk, &QPushButton::clicked, this, [this] { runDetached(addSeveral()); });
    // Until the group's stage has loaded the message is the one for ESO. The stage is connected to
    // refresh, so the text is replaced once the real one arrives.
    const CurriculumStage stage = m_held->stage->valueOr(CurriculumStage::eso);
    auto* empty = new EmptyState(QStringLiteral("target"), QStringLiteral("Encara no hi ha competències"),
                                 competenciesEmptyMessageFor(stage), actions);
    empty->setObjectName(QStringLiteral("competencies-empty"));
    return empty;
}

// Builds one card: a header that is always shown, the criteria that fold away, and a menu beside
// them. The two references belong to the loop in buildContent and are gone soon after this
// returns, so the callbacks below copy what they need.
QWidget* CompetenciesScreen::buildCard(const Competency& competency,
                                       const QList<EvaluationCriterion>& criteria, int links) {
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* card = new Card();
    card->setObjectName(QStringLiteral("competency-%1").arg(competency.id));

    auto* header = new QWidget();
    auto* texts = new QVBoxLayout(header);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(6);
    QLabel* title = textLabel(codeTitleHtml(competency.code, competency.description),
                              {.style = &TextStyles::bodyLarge}, header, QStringLiteral("competency-title"));
    title->setTextFormat(Qt::RichText);
    texts->addWidget(title);
    auto* meta = new QWidget(header);
    auto* flow = new FlowLayout(meta, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    // The wording of the criteria count follows the stage of the competency's own origin, not that
    // of the group. Where no stage can be read from the origin, ESO is used.
    const CurriculumStage stage = curriculumOriginStage(competency.origin).value_or(CurriculumStage::eso);
    flow->addWidget(metaItem(QStringLiteral("checklist"),
                             curriculumCriteriaCountFor(stage, int(criteria.size())), false, meta));
    QWidget* used =
        metaItem(QStringLiteral("assignment"), l10n.competenciesLinkedCount(links), links > 0, meta);
    used->setObjectName(QStringLiteral("competency-links"));
    flow->addWidget(used);
    // A competency without an origin, such as one whose field was left empty, simply gets no third
    // item.
    if (!competency.origin.isEmpty())
        flow->addWidget(metaItem(QStringLiteral("menu_book"), competency.origin, false, meta));
    texts->addWidget(meta);

    auto* content = new QWidget();
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 8, 0, 0);
    lines->setSpacing(0);
    if (criteria.isEmpty())
        lines->addWidget(textLabel(QStringLiteral("Aquesta competència encara no té criteris d'avaluació."),
                                   {.color = &ColorScheme::onSurfaceVariant}, content,
                                   QStringLiteral("competency-no-criteria")));
    // The menu callbacks are handed over as plain functions with no Qt context object to cut them
    // off, so each checks this pointer before it uses the screen.
    QPointer<CompetenciesScreen> self(this);
    for (const EvaluationCriterion& k : criteria) {
        QToolButton* menu = menuButton(
            QStringLiteral("Edita"),
            {{QStringLiteral("Edita"), QStringLiteral("edit"), QStringLiteral("criterion-edit"),
              [self, competency, criteria, k] {
                  if (self)
                      runDetached(self->editCriterion(competency, criteria, k));
              }},
             {QStringLiteral("Esborra"), QStringLiteral("delete"), QStringLiteral("criterion-delete"),
              [self, k] {
                  if (self)
                      runDetached(deleteCriterionWithConfirm(self, self->m_scope, k));
              },
              true}},
            nullptr, QStringLiteral("criterion-menu-%1").arg(k.id));
        lines->addWidget(new CriterionLine(k.code, k.description, menu, content));
    }
    QPushButton* addCriterion = pushButton(QStringLiteral("Afegeix un criteri"),
                                           {.kind = ButtonKind::text, .symbol = QStringLiteral("add")},
                                           content, QStringLiteral("competency-add-criterion"));
    // Here the connection has the screen as its context, so no guard is needed. The explicit
    // this-> is: the local button addCriterion hides the method of the same name.
    connect(addCriterion, &QPushButton::clicked, this,
            [this, competency, criteria] { runDetached(this->addCriterion(competency, criteria)); });
    lines->addWidget(addCriterion, 0, Qt::AlignLeft);

    const qint64 id = competency.id;
    // The section starts as m_expanded says and reports each change back to it. Opening competency
    // 7 inserts 7, so when the next refresh builds a new card for it, that card is open again.
    auto* section = new ExpandableSection(header, content, m_expanded.contains(id), card);
    section->toggleButton()->setObjectName(QStringLiteral("competency-toggle-%1").arg(id));
    connect(section, &ExpandableSection::expandedChanged, this, [this, id](bool on) {
        if (on)
            m_expanded.insert(id);
        else
            m_expanded.remove(id);
    });
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    // The menu is placed next to the section and not within its content, so it can be reached
    // while the card is folded.
    row->addWidget(section, 1);
    row->addWidget(
        menuButton(QStringLiteral("Més opcions"),
                   {{QStringLiteral("Edita"), QStringLiteral("edit"), QStringLiteral("competency-edit"),
                     [self, competency] {
                         if (self)
                             runDetached(self->editCompetency(competency));
                     }},
                    {QStringLiteral("Afegeix un criteri"), QStringLiteral("add"),
                     QStringLiteral("competency-menu-add-criterion"),
                     [self, competency, criteria] {
                         if (self)
                             runDetached(self->addCriterion(competency, criteria));
                     }},
                    {QStringLiteral("Esborra"), QStringLiteral("delete"), QStringLiteral("competency-delete"),
                     [self, competency] {
                         if (self)
                             runDetached(deleteCompetencyWithConfirm(self, self->m_scope, competency));
                     },
                     true}},
                   card, QStringLiteral("competency-menu-%1").arg(id)),
        0, Qt::AlignTop);
    card->contentLayout()->addLayout(row);
    return card;
}

// The three outcomes of the dialog are true for saved, false for cancelled and empty for closed in
// another way; only the first is announced. The pointer is taken before the wait because the
// screen may be gone when the dialog ends.
QCoro::Task<void> CompetenciesScreen::addCompetency() {
    QPointer<CompetenciesScreen> self(this);
    // This method is public and may be called during a retry, when the handle is empty, hence the
    // fallback to an empty list. The dialog also watches the list itself.
    auto adding = showCompetencyDialog(
        this, m_scope, m_held->competencies ? m_held->competencies->valueOr({}) : QList<Competency>(),
        m_groupId);
    const std::optional<bool> added = co_await adding;
    if (self && added && *added)
        showSnack(self, QStringLiteral("Competència afegida"));
}

// The competency is taken by value, as in the other coroutines with parameters: the coroutine is
// suspended while the dialog is open, and a reference to the card's copy could dangle when the
// screen is rebuilt meanwhile.
QCoro::Task<void> CompetenciesScreen::editCompetency(Competency competency) {
    QPointer<CompetenciesScreen> self(this);
    auto editing =
        showCompetencyDialog(this, m_scope, m_held->competencies->valueOr({}), m_groupId, competency);
    const std::optional<bool> saved = co_await editing;
    if (self && saved && *saved)
        showSnack(self, QStringLiteral("Desat"));
}

QCoro::Task<void> CompetenciesScreen::addCriterion(Competency competency,
                                                   QList<EvaluationCriterion> criteria) {
    // Marked before the dialog opens, so the rebuild that a new criterion causes already shows the
    // card open with the new line in it.
    m_expanded.insert(competency.id);
    auto adding = showCriterionDialog(this, m_scope, competency, criteria);
    co_await adding;
}

QCoro::Task<void> CompetenciesScreen::editCriterion(Competency competency,
                                                    QList<EvaluationCriterion> criteria,
                                                    EvaluationCriterion criterion) {
    // The answer is not needed: a saved criterion shows itself through the criteria value, and the
    // dialog function tells of a failed write.
    auto editing = showCriterionDialog(this, m_scope, competency, criteria, criterion);
    co_await editing;
}

QCoro::Task<void> CompetenciesScreen::addSeveral() {
    auto adding = showBulkCompetenciesSheet(
        this, m_scope, m_held->competencies ? m_held->competencies->valueOr({}) : QList<Competency>(),
        m_groupId);
    co_await adding;
}

// An empty result means there is nothing to report, so no message appears. The message is built
// from the counts in the result and is shown only if the screen is still there.
QCoro::Task<void> CompetenciesScreen::loadFromCurriculum() {
    QPointer<CompetenciesScreen> self(this);
    auto opening = openCurriculumImport(this, m_scope, m_groupId);
    const std::optional<CurriculumAddResult> result = co_await opening;
    if (self && result)
        showSnack(self, curriculumImportMessage(*result));
}

} // namespace brevalo
