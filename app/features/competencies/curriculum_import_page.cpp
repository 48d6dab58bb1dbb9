/*
 * Shows a stage's curriculum as a searchable list of subjects, then a preview of the picked
 * subject where a cycle is chosen and competencies are ticked, and adds the ticked ones to the
 * group. A change of stage goes through loadCatalog, which reads the catalogue asynchronously;
 * other changes of state go to refresh, which derives the title, button and body from the members.
 * Whether m_subject is set decides between list and preview. Saving closes the page with a
 * CurriculumAddResult, which openCurriculumImport hands to its caller.
 */
#include "features/competencies/curriculum_import_page.h"

#include "base/while_alive.h"
#include "data/curriculum/curriculum_rules.h"
#include "features/competencies/competency_values.h"
#include "features/competencies/competency_views.h"
#include "features/competencies/curriculum_stage_selector.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/expandable_section.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/guide_link.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// Only 1 takes the singular; 0 gives "0 competències".
QString competenciesCount(int n) {
    return n == 1 ? QStringLiteral("1 competència") : QString::number(n) + QStringLiteral(" competències");
}

} // namespace

// What the page keeps between refreshes about the stage and its catalogue. While a load runs,
// catalog and failure are both empty; when it ends, one of them is set.
struct CurriculumImportPage::Held {
    AppScope::Handle<GroupCurriculumStageValue> groupStage;
    // Once set it wins over the group's stage, so a later change in the database no longer
    // switches the catalogue.
    std::optional<CurriculumStage> chosenStage;
    // The stage that catalog or failure belongs to, or that is being read now.
    std::optional<CurriculumStage> loadedStage;
    std::optional<CurriculumCatalog> catalog;
    std::exception_ptr failure;
    // Grows by one with each load, so that a late answer to an earlier load can be told apart and
    // dropped.
    quint64 generation = 0;
    QPointer<QLineEdit> searchField;
};

CurriculumImportPage::CurriculumImportPage(AppScope& scope, qint64 groupId, QWidget* parent)
    : PageScaffold(QString(), true, parent), m_held(std::make_unique<Held>()), m_scope(scope),
      m_groupId(groupId) {
    setObjectName(QStringLiteral("curriculum-import"));
    m_held->groupStage = scope.watch<GroupCurriculumStageValue>(groupId);
    // The stage selector stands above the catalogue, whether it has loaded, loads or failed.
    m_stageArea = new QWidget(this);
    auto* stageRow = new QHBoxLayout(m_stageArea);
    stageRow->setContentsMargins(16, 16, 16, 0);
    m_stageSelector = new CurriculumStageSelector(CurriculumStage::eso, m_stageArea);
    m_stageSelector->setMaximumWidth(720);
    stageRow->addWidget(m_stageSelector);
    connect(m_stageSelector, &CurriculumStageSelector::stageChosen, this, &CurriculumImportPage::chooseStage);
    m_stageArea->hide();
    bodyLayout()->addWidget(m_stageArea);
    m_body = new AsyncValueView(this);
    m_body->setObjectName(QStringLiteral("curriculum-body"));
    m_body->setOnRetry([this] {
        // A failed catalogue is kept until it is let go of: read it again.
        if (const std::optional<CurriculumStage> wanted = stage())
            m_scope.forgetCurriculum(*wanted);
        // Without this reset loadCatalog would take the stored failure for a finished load and
        // only show it again.
        m_held->loadedStage.reset();
        loadCatalog();
    });
    bodyLayout()->addWidget(m_body, 1);
    m_bottom = new QWidget(this);
    auto* bottomLayout = new QVBoxLayout(m_bottom);
    bottomLayout->setContentsMargins(16, 8, 16, 16);
    m_add = pushButton({}, {.symbol = QStringLiteral("download_done"), .minHeight = 52}, m_bottom,
                       QStringLiteral("curriculum-add"));
    bottomLayout->addWidget(m_add);
    bodyLayout()->addWidget(m_bottom);
    connect(m_add, &QPushButton::clicked, this, [this] { runDetached(add()); });

    QPointer<CurriculumImportPage> self(this);
    // The guard answers false when clearSubject has used the step to go from the preview back to
    // the list, and true when no subject is open or the page is gone. The inner lambda takes the
    // pointer as a parameter because a coroutine copies its parameters into its frame, while
    // captures die with the lambda object.
    Router::setBackGuard(this, [self]() -> QCoro::Task<bool> {
        return [](QPointer<CurriculumImportPage> page) -> QCoro::Task<bool> {
            co_return !(page && page->clearSubject());
        }(self);
    });
    // The group's stage may arrive or change later. The direct call below covers a value that is
    // already there.
    connect(m_held->groupStage.get(), &LiveBase::changed, this, &CurriculumImportPage::loadCatalog);
    loadCatalog();
}

CurriculumImportPage::~CurriculumImportPage() = default;

// The stage to show: the one chosen on this page, else the group's. None means the group's stage
// is still being read.
std::optional<CurriculumStage> CurriculumImportPage::stage() const {
    if (m_held->chosenStage)
        return m_held->chosenStage;
    const auto& live = *m_held->groupStage;
    // A failed read with no earlier value falls back to ESO. Otherwise the page would wait for a
    // stage that doesn't come, with the selector hidden.
    if (live.hasError() && !live.hasValue())
        return CurriculumStage::eso;
    return live.value();
}

// Brings the catalogue in line with stage(). It can be called at any time: it ends in a refresh
// and starts a read only when the wanted stage has no finished one.
void CurriculumImportPage::loadCatalog() {
    const std::optional<CurriculumStage> wanted = stage();
    if (!wanted) {
        refresh();
        return;
    }
    // A stored failure counts as finished too, so repeated change signals don't read a failing
    // catalogue over and over; only the retry does.
    if (m_held->loadedStage == wanted && (m_held->catalog || m_held->failure)) {
        refresh();
        return;
    }
    m_held->loadedStage = wanted;
    m_held->catalog.reset();
    // Both results are cleared before the read starts, so the refresh at the end shows loading and
    // not the previous stage's subjects.
    m_held->failure = nullptr;
    const quint64 generation = ++m_held->generation;
    QPointer<CurriculumImportPage> self(this);
    // Page, future and generation are passed as parameters and not captured, since the coroutine
    // outlives the lambda that starts it.
    runDetached([](QPointer<CurriculumImportPage> page, QFuture<CurriculumCatalog> loading,
                   quint64 gen) -> QCoro::Task<void> {
        auto waiting = whileAlive(page.data(), loading);
        std::optional<CurriculumCatalog> catalog;
        std::exception_ptr failure;
        try {
            catalog = co_await waiting;
        } catch (...) {
            failure = std::current_exception();
        }
        // If the stage is switched while the first load runs, the generation goes from 1 to 2. The
        // first answer still carries 1 and is dropped here, so it can't replace the newer
        // catalogue. The page is checked first because it may have been closed during the wait.
        if (!page || page->m_held->generation != gen)
            co_return;
        page->m_held->catalog = catalog;
        page->m_held->failure = failure;
        page->refresh();
    }(self, curriculumCatalogFor(m_scope, *wanted), generation));
    refresh();
}

// Derives everything visible from the members, so callers change state first and then call this.
// It rebuilds the body, which is why signal handlers of widgets inside the body don't call it
// directly.
void CurriculumImportPage::refresh() {
    const std::optional<CurriculumStage> current = stage();
    const bool subjectPicked = m_subject.has_value();
    appBar()->setTitle(subjectPicked ? m_subject->name : current ? curriculumTitleFor(*current) : QString());
    m_bottom->setVisible(subjectPicked);
    if (current)
        m_stageSelector->setStage(*current);
    // The selector is hidden in the preview, where the subject fixes the stage, and until a stage
    // is known.
    m_stageArea->setVisible(!subjectPicked && current.has_value());
    if (subjectPicked) {
        const int n = int(m_ticked.size());
        // Without a cycle the button says what is still needed and stays disabled, however many
        // competencies are ticked.
        m_add->setText(m_cycle ? catalan().curriculumAddButton(n)
                               : curriculumPickCycleFirstFor(m_subject->stage));
        m_add->setEnabled(m_cycle && n > 0 && !m_saving);
    }
    // Neither a catalogue nor a failure means loading.
    AsyncSnapshot<CurriculumCatalog> snapshot{!m_held->catalog && !m_held->failure, m_held->failure,
                                              m_held->catalog};
    showAsyncValue(*m_body, snapshot, [this](const CurriculumCatalog& catalog) {
        return m_subject ? buildPreview(catalog) : buildList(catalog);
    });
}

// Builds the subject list. The search text lives in m_search and not in the field, so it survives
// a rebuild and is still there on coming back from a preview.
QWidget* CurriculumImportPage::buildList(const CurriculumCatalog& catalog) {
    ScrollColumn page = scrollColumn({.spacing = 8}, nullptr, QStringLiteral("curriculum-subjects"));
    QWidget* column = page.column;
    page.layout->addWidget(
        textLabel(curriculumIntroFor(catalog.stage), {}, column, QStringLiteral("curriculum-intro")));
    page.layout->addWidget(new GuideLinkButton(WebGuide::competencies, column), 0, Qt::AlignLeft);
    auto* search = new QLineEdit(column);
    search->setObjectName(QStringLiteral("curriculum-search"));
    search->setPlaceholderText(curriculumSearchHintFor(catalog.stage));
    search->setAccessibleName(curriculumSearchHintFor(catalog.stage));
    search->setMinimumHeight(48);
    search->addAction(symbolIcon(QStringLiteral("search"), &ColorScheme::onSurfaceVariant, 20),
                      QLineEdit::LeadingPosition);
    // Set before textChanged is connected, so restoring the text doesn't fill the results a second
    // time.
    search->setText(m_search);
    page.layout->addWidget(search);
    auto* results = new QWidget(column);
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);
    page.layout->addWidget(results);
    // Refills only the results below the field, so the field keeps its focus and cursor while the
    // user types. The catalogue is captured by value because later keystrokes run this after the
    // reference passed to buildList may have ended.
    auto fill = [this, results, resultsLayout, catalog] {
        clearLayout(resultsLayout);
        int shown = 0;
        for (const CurriculumSubject& subject : catalog.subjects) {
            if (!curriculumSubjectMatches(subject.name, m_search))
                continue;
            ++shown;
            auto* tile =
                new ListTile(subject.name,
                             competenciesCount(int(subject.competencies.size())) + QStringLiteral(" · ") +
                                 subject.cycles().join(QStringLiteral(" · ")),
                             results);
            tile->setObjectName(QStringLiteral("curriculum-subject"));
            tile->setClickable(true);
            tile->setLeading(
                symbolLabel(QStringLiteral("menu_book"), &ColorScheme::onSurfaceVariant, 24, tile));
            tile->setTrailing(
                symbolLabel(QStringLiteral("chevron_right"), &ColorScheme::onSurfaceVariant, 24, tile));
            const CurriculumSubject picked = subject;
            // pickSubject rebuilds the body and with it the tile that is emitting the signal, so
            // it waits for the next turn of the event loop. The subject is copied along because
            // the tile and the list may be gone by then.
            connect(tile, &ListTile::clicked, this,
                    [this, picked] { QTimer::singleShot(0, this, [this, picked] { pickSubject(picked); }); });
            resultsLayout->addWidget(tile);
        }
        // Also covers a catalogue without subjects, so the area under the field is not left blank.
        if (shown == 0)
            resultsLayout->addWidget(textLabel(curriculumNoMatchFor(catalog.stage),
                                               {.alignment = Qt::AlignHCenter}, results,
                                               QStringLiteral("curriculum-no-match")));
    };
    fill();
    connect(search, &QLineEdit::textChanged, this, [this, fill](const QString& text) {
        m_search = text;
        fill();
    });
    page.layout->addWidget(
        textLabel(curriculumSourceFor(catalog.stage, catalog.norm),
                  {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, column,
                  QStringLiteral("curriculum-source")));
    page.layout->addStretch(1);
    m_held->searchField = search;
    return page.scroll;
}

// Builds the view of the picked subject: the cycle chips and, once a cycle is chosen, one card per
// competency. Chips and boxes take their state from m_cycle and m_ticked, so a rebuild loses no
// choice.
QWidget* CurriculumImportPage::buildPreview(const CurriculumCatalog& catalog) {
    const CurriculumStage stage = m_subject->stage;
    ScrollColumn page = scrollColumn({.spacing = 8}, nullptr, QStringLiteral("curriculum-preview"));
    QWidget* column = page.column;
    page.layout->addWidget(
        textLabel(curriculumCycleTitleFor(stage), {.style = &TextStyles::titleSmall}, column));
    auto* chips = new QWidget(column);
    choiceGroup(chips);
    auto* flow = new FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& cycle : m_subject->cycles()) {
        QPushButton* chip = pushButton(cycle,
                                       {.kind = m_cycle == cycle ? ButtonKind::tonal : ButtonKind::outlined,
                                        .symbol = m_cycle == cycle ? QStringLiteral("check") : QString(),
                                        .minHeight = 40},
                                       chips, QStringLiteral("curriculum-cycle"));
        chip->setCheckable(true);
        chip->setChecked(m_cycle == cycle);
        // Deferred for the same reason as the tiles: pickCycle rebuilds the preview and the chip
        // that was clicked. The cycle is copied because the loop's string is gone by then.
        connect(chip, &QPushButton::clicked, this,
                [this, cycle] { QTimer::singleShot(0, this, [this, cycle] { pickCycle(cycle); }); });
        flow->addWidget(chip);
    }
    page.layout->addWidget(chips);
    page.layout->addWidget(textLabel(
        m_cycle ? QStringLiteral("Desmarca les competències que no treballis. Toca "
                                 "«criteris» per veure'ls.")
                : curriculumCycleHintFor(stage),
        {.color = &ColorScheme::onSurfaceVariant}, column, QStringLiteral("curriculum-cycle-hint")));
    if (m_cycle) {
        for (const CurriculumCompetency& c : m_subject->competencies) {
            auto* card = new Card(column);
            card->setObjectName(QStringLiteral("curriculum-competency-%1").arg(c.number));
            auto* box = new QCheckBox(QStringLiteral("CE%1").arg(c.number), card);
            box->setObjectName(QStringLiteral("curriculum-tick-%1").arg(c.number));
            QFont bold = box->font();
            bold.setBold(true);
            box->setFont(bold);
            // Ticks are kept by competency number and not by cycle, so a competency unticked under
            // one cycle stays unticked under another. The state is set before toggled is
            // connected, so it isn't written back.
            box->setChecked(m_ticked.contains(c.number));
            const int number = c.number;
            // Updates the button by itself instead of calling refresh, which would rebuild the
            // cards, close opened criteria and delete the box that is emitting. Texts and
            // conditions must match those in refresh; a cycle is known to be set here, as the
            // boxes exist only then.
            connect(box, &QCheckBox::toggled, this, [this, number](bool on) {
                if (on)
                    m_ticked.insert(number);
                else
                    m_ticked.remove(number);
                const int n = int(m_ticked.size());
                m_add->setText(catalan().curriculumAddButton(n));
                m_add->setEnabled(n > 0 && !m_saving);
            });
            card->contentLayout()->addWidget(box);
            card->contentLayout()->addWidget(
                textLabel(c.statement, {}, card, QStringLiteral("curriculum-statement")));
            // The competencies are the same for every cycle of the subject; their criteria depend
            // on the chosen one.
            const QList<CurriculumCriterion> criteria = c.criteriaOf(*m_cycle);
            auto* header = textLabel(curriculumCriteriaCountFor(stage, int(criteria.size())),
                                     {.color = &ColorScheme::primary}, nullptr,
                                     QStringLiteral("curriculum-criteria-count"));
            auto* list = new QWidget();
            auto* listLayout = new QVBoxLayout(list);
            listLayout->setContentsMargins(0, 0, 0, 0);
            listLayout->setSpacing(0);
            for (const CurriculumCriterion& k : criteria)
                listLayout->addWidget(new CriterionLine(k.code, k.text, nullptr, list));
            card->contentLayout()->addWidget(new ExpandableSection(header, list, false, card));
            page.layout->addWidget(card);
        }
    }
    page.layout->addWidget(
        textLabel(curriculumSourceFor(catalog.stage, catalog.norm),
                  {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, column,
                  QStringLiteral("curriculum-source")));
    page.layout->addStretch(1);
    return page.scroll;
}

// Works before the group's stage has been read as well, since the choice takes precedence in
// stage().
void CurriculumImportPage::chooseStage(CurriculumStage stage) {
    m_held->chosenStage = stage;
    loadCatalog();
}

// Opens the preview of a subject with all its competencies ticked, so the user only unticks what
// isn't taught.
void CurriculumImportPage::pickSubject(const CurriculumSubject& subject) {
    // Pins the stage, so a change to the group's stage doesn't swap the catalogue while the
    // subject is open.
    m_held->chosenStage = subject.stage;
    m_subject = subject;
    const QStringList cycles = subject.cycles();
    // With a single cycle there is nothing to choose, so it is taken at once. With two or more the
    // cards wait until a chip is clicked.
    m_cycle = cycles.size() == 1 ? std::optional(cycles.first()) : std::nullopt;
    m_ticked = subject.competencyNumbers();
    // The catalogue for this stage is normally loaded already, so this comes down to a refresh.
    loadCatalog();
}

void CurriculumImportPage::pickCycle(const QString& cycle) {
    m_cycle = cycle;
    // The rebuild comes first, so that focusPreview finds the new controls.
    refresh();
    focusPreview();
}

void CurriculumImportPage::focusPreview() {
    // The rebuilt preview takes the focus on its first useful control: the first competency once a
    // cycle is chosen, the first cycle before.
    QTimer::singleShot(0, this, [self = QPointer<CurriculumImportPage>(this)] {
        if (!self)
            return;
        QWidget* target = nullptr;
        // Hidden boxes are passed over because they couldn't take the focus now.
        for (QCheckBox* box : self->findChildren<QCheckBox*>())
            if (box->isVisible() && box->objectName().startsWith(u"curriculum-tick-")) {
                target = box;
                break;
            }
        if (target == nullptr)
            for (QWidget* chip : self->findChildren<QWidget*>(QStringLiteral("curriculum-cycle")))
                if (chip->isVisible()) {
                    target = chip;
                    break;
                }
        if (target != nullptr)
            target->setFocus(Qt::OtherFocusReason);
    });
}

// Goes back from the preview to the list and tells whether there was a preview to leave; the back
// guard relies on that answer. The ticks may stay, because pickSubject replaces them, and the
// chosen stage stays so that the same list returns.
bool CurriculumImportPage::clearSubject() {
    if (!m_subject)
        return false;
    m_subject.reset();
    m_cycle.reset();
    refresh();
    return true;
}

// Saves the ticked competencies and closes the page with the result. On failure the page stays
// open with its choices and shows the error as a snack.
QCoro::Task<void> CurriculumImportPage::add() {
    // Repeats the button's conditions, and m_saving keeps a second click that is already on its
    // way from adding twice.
    if (!m_subject || !m_cycle || m_ticked.isEmpty() || m_saving)
        co_return;
    m_saving = true;
    refresh();
    // The job works on copies, as the user may go back or change the ticks while it runs.
    const QString cycle = *m_cycle;
    const qint64 groupId = m_groupId;
    const QSet<int> numbers = m_ticked;
    const CurriculumSubject subject = *m_subject;
    auto adding = whileAlive(this, m_scope.database().run([cycle, groupId, numbers, subject](Db& db) {
        return addFromCurriculum(db, cycle, groupId, numbers, subject);
    }));
    std::optional<CurriculumAddResult> result;
    try {
        result = co_await adding;
    } catch (...) {
        // Cleared before the refresh, which would otherwise leave the button disabled and rule out
        // another try.
        m_saving = false;
        refresh();
        const AppLocalizations& l10n = AppLocalizations::of();
        showSnack(this, l10n.commonErrorDetail(friendlyError(FailureRef(std::current_exception()), l10n)));
        co_return;
    }
    // Without a result there is nothing to hand over, so the coroutine ends before it touches the
    // page again.
    if (!result)
        co_return;
    // After a success m_saving stays set, so nothing more can be added while the page closes.
    if (Router* router = Router::of(this))
        router->pop(QVariant::fromValue(*result));
}

// Opens the page and waits until it closes. The answer is none when there is no router around the
// context or the page was left without adding.
QCoro::Task<std::optional<CurriculumAddResult>> openCurriculumImport(QWidget* context, AppScope& scope,
                                                                     qint64 groupId) {
    Router* router = Router::of(context);
    if (!router)
        co_return std::nullopt;
    auto pushing = router->pushPage(new CurriculumImportPage(scope, groupId));
    const QVariant value = co_await pushing;
    // Leaving by going back gives a value that holds no add result, which separates it from a
    // save.
    if (!value.canConvert<CurriculumAddResult>())
        co_return std::nullopt;
    co_return value.value<CurriculumAddResult>();
}

// Joins up to three sentences with spaces. With 3 added, 1 renamed and 2 skipped all three appear;
// with 3 added and nothing else only the first does. That one is there even for 0.
QString curriculumImportMessage(const CurriculumAddResult& result) {
    const AppLocalizations& l10n = catalan();
    QStringList parts{l10n.curriculumAdded(result.added)};
    // The check also guards first(), which needs a list that isn't empty.
    if (!result.renamed.isEmpty())
        parts << curriculumRenamedFor(result.stage, int(result.renamed.size()), result.renamed.first());
    if (result.skipped > 0)
        parts << l10n.curriculumSkipped(result.skipped);
    return parts.join(QLatin1Char(' '));
}

} // namespace brevalo
