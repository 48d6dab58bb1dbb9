/*
 * Shows and edits the grading blocks of one group and term. FormulaScreen follows the group's
 * current term and puts up a FormulaView for it, or a page that says there is none. In the view a
 * change of the live blocks or their usage calls refresh, which works out m_shown and has the
 * content rebuilt from it. User actions run as detached coroutines that write to the database and
 * leave it to the live values to bring the result back. Until then m_pending holds a new order and
 * m_hidden the deleted blocks, so the page is up to date at once.
 */
#include "features/formula/formula_screen.h"

#include "base/while_alive.h"
#include "data/repositories/gradebook_repository.h"
#include "features/formula/category_list.h"
#include "features/formula/category_sheet.h"
#include "features/formula/formula_actions.h"
#include "features/formula/formula_parts.h"
#include "features/formula/formula_values.h"
#include "features/formula/formula_views.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/shared_values.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/responsive_center.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/term_selector.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

const QString kTitle = QStringLiteral("Fórmula del trimestre");

// QScrollArea takes ownership of inner, so callers can create it without a parent.
QScrollArea* scrolling(QWidget* inner, QWidget* parent, const QString& objectName) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    return scroll;
}

} // namespace

// The view is tied to one group and term for life: both live values are watched with the same key.
// The scaffold gets an empty title because a title widget is set below.
FormulaView::FormulaView(AppScope& scope, qint64 groupId, qint64 termId, QWidget* parent)
    : PageScaffold(QString(), false, parent), m_scope(scope), m_groupId(groupId), m_termId(termId),
      m_blocks(scope.watch<FormulaCategoriesValue>({groupId, termId})),
      m_usage(scope.watch<FormulaCategoryUsageValue>({groupId, termId})) {
    setObjectName(QStringLiteral("formula-view"));
    appBar()->setTitleWidget(new FormulaAppBarTitle(scope, kTitle, groupId, std::nullopt, this));
    appBar()->addAction(groupTermSelector(scope, groupId, this));

    m_menuButton = appBarAction(QStringLiteral("more_vert"), QStringLiteral("Més opcions"),
                                QStringLiteral("formula-menu"), this);
    m_menu = new QMenu(m_menuButton);
    m_menu->setObjectName(QStringLiteral("formula-menu-popup"));
    m_copy = m_menu->addAction(QStringLiteral("Copia la fórmula d'un altre grup o trimestre"));
    m_copy->setObjectName(QStringLiteral("formula-menu-copy"));
    m_apply = m_menu->addAction(QStringLiteral("Aplica aquesta fórmula als altres trimestres"));
    m_apply->setObjectName(QStringLiteral("formula-menu-apply"));
    followTheme(m_menuButton, [this](QWidget*) {
        m_copy->setIcon(symbolIcon(QStringLiteral("content_copy"), &ColorScheme::onSurfaceVariant, 20));
        m_apply->setIcon(symbolIcon(QStringLiteral("event_repeat"), &ColorScheme::onSurfaceVariant, 20));
    });
    m_menuButton->setMenu(m_menu);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // Queued, so the action starts from the event loop after the signal has returned and not in
    // the middle of the menu's own handling.
    connect(
        m_copy, &QAction::triggered, this, [this] { runDetached(runCopy()); }, Qt::QueuedConnection);
    connect(
        m_apply, &QAction::triggered, this, [this] { runDetached(runApply()); }, Qt::QueuedConnection);
    appBar()->addAction(m_menuButton);

    m_body = new AsyncValueView(this);
    m_body->setObjectName(QStringLiteral("formula-body"));
    // Builds again into the live value already being watched, with the same key, so the
    // connections made below stay valid.
    m_body->setOnRetry([this] {
        m_blocks->setLoading();
        FormulaCategoriesValue::build(m_scope, *m_blocks, {m_groupId, m_termId});
    });
    // Stays for the life of the view; rebuildContent swaps only m_inner inside it.
    m_content = new QWidget(m_body);
    m_content->setObjectName(QStringLiteral("formula-content"));
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    setBody(m_body);

    QPushButton* fab = setFloatingAction(QStringLiteral("add"), QStringLiteral("Afegeix un bloc"),
                                         QStringLiteral("formula-add"));
    m_fab = fab;
    connect(fab, &QPushButton::clicked, this, [this] { runDetached(addBlock()); });

    connect(m_blocks.get(), &LiveBase::changed, this, &FormulaView::refresh);
    connect(m_usage.get(), &LiveBase::changed, this, &FormulaView::refresh);
    // The values may be loaded already, and then no change signal would come to fill the page.
    refresh();
}

// Null on the empty-term page and before the first content. The search starts at m_inner, so an
// old list waiting for its deletion is not found.
CategoryList* FormulaView::list() const {
    return m_inner ? m_inner->findChild<CategoryList*>() : nullptr;
}

// Leaves out the hidden blocks, then applies the order still being written. With live blocks 1, 2,
// 3, block 2 hidden and 3, 1 pending, the result is 3, 1. It also clears m_hidden and m_pending of
// what is settled, so it is more than a getter.
QList<GradeCategory> FormulaView::visibleBlocks(const QList<GradeCategory>& live) {
    const QList<qint64> liveIds = blockIdsOf(live);
    // An id the live list has dropped is forgotten, so a block that comes back later under the
    // same id shows again.
    for (auto it = m_hidden.begin(); it != m_hidden.end();)
        it = liveIds.contains(*it) ? std::next(it) : m_hidden.erase(it);
    QList<GradeCategory> kept;
    for (const GradeCategory& c : live)
        if (!m_hidden.contains(c.id))
            kept << c;
    if (!m_pending)
        return kept;
    const QList<qint64> keptIds = blockIdsOf(kept);
    if (keptIds == *m_pending) {
        m_pending.reset(); // the database caught up
        return kept;
    }
    // Sorted copies compare the ids regardless of order. Kept 1, 2, 3 and pending 3, 1, 2 match,
    // so the pending order still applies; with a block 4 added they don't, and the live order
    // wins.
    QList<qint64> sortedKept = keptIds;
    QList<qint64> sortedPending = *m_pending;
    std::sort(sortedKept.begin(), sortedKept.end());
    std::sort(sortedPending.begin(), sortedPending.end());
    if (sortedKept != sortedPending) {
        m_pending.reset(); // a block came or went meanwhile
        return kept;
    }
    // Both lists hold the same ids here, so indexOf finds each one, and its position in keptIds is
    // also its position in kept.
    QList<GradeCategory> ordered;
    for (qint64 id : *m_pending)
        ordered << kept.at(keptIds.indexOf(id));
    return ordered;
}

// m_shown has to be set before showAsyncValue, because rebuildContent reads it. The lambda ignores
// the list it is given, which still has the hidden blocks and the old order.
void FormulaView::refresh() {
    AsyncSnapshot<QList<GradeCategory>> snapshot{m_blocks->isLoading(), m_blocks->error(), m_blocks->value()};
    m_shown = visibleBlocks(m_blocks->valueOr({}));
    const bool hasBlocks = !m_shown.isEmpty();
    // Copying is possible in an empty term too, so the menu needs just a loaded value and no
    // running action; applying needs blocks to hand on.
    m_menuButton->setEnabled(m_blocks->hasValue() && !m_busy);
    m_apply->setEnabled(hasBlocks);
    // In an empty term the page's own manual button leads to the same addBlock.
    m_fab->setVisible(hasBlocks && m_blocks->hasValue());
    showAsyncValue(*m_body, snapshot, [this](const QList<GradeCategory>&) {
        rebuildContent();
        return m_content;
    });
}

// Replaces m_inner with a page built from m_shown and carries the keyboard focus over. The focus
// is examined first, because Qt moves it away from a widget that gets hidden.
void FormulaView::rebuildContent() {
    // The row or handle that has the focus gets it back in the new list.
    std::optional<qint64> focusedId;
    bool handleFocused = false;
    QWidget* focused = window()->focusWidget();
    // The focus was in the content going away, or left without a place (the snack it was on
    // went, or it fell on the back button): it goes to the new content's first control.
    bool adrift = m_inner && (focused == nullptr || focused == window() || m_inner->isAncestorOf(focused) ||
                              focused->objectName() == u"app-bar-back");
    for (QWidget* w = focused; m_inner && w != nullptr && !adrift; w = w->parentWidget())
        adrift = w->objectName() == u"snack-bar";
    // A request left from an earlier rebuild still counts: that page may have been replaced before
    // its timer could place the focus.
    adrift = adrift || m_refocus;
    for (QWidget* w = focused; w && m_inner && m_inner->isAncestorOf(w); w = w->parentWidget())
        if (auto* tile = qobject_cast<CategoryTile*>(w)) {
            focusedId = tile->block().id;
            handleFocused = focused == tile->handle();
            break;
        }
    // Hidden at once but deleted later, because a click in the old page can lead here while its
    // signal is still being delivered: presetChosen reaches run, and so refresh, before the first
    // wait. Deleting directly would destroy the sender in the middle of its signal.
    if (m_inner) {
        m_inner->hide();
        m_inner->deleteLater();
    }
    if (m_shown.isEmpty()) {
        auto* empty = new EmptyFormula(m_busy, m_content);
        connect(empty, &EmptyFormula::presetChosen, this, [this](int i) { runDetached(runPreset(i)); });
        connect(empty, &EmptyFormula::manualChosen, this, [this] { runDetached(addBlock()); });
        connect(empty, &EmptyFormula::copyChosen, this, [this] { runDetached(runCopy()); });
        m_inner = empty;
    } else {
        m_inner = buildList();
    }
    m_content->layout()->addWidget(m_inner);
    m_inner->show();
    // m_inner is the new page by now, so list() finds the new tiles. If the focused block is gone,
    // the branch below looks for another place.
    CategoryTile* again = nullptr;
    if (CategoryList* list = this->list(); list != nullptr && focusedId)
        again = list->tile(*focusedId);
    if (again != nullptr) {
        m_refocus = false;
        (handleFocused ? again->handle() : static_cast<QWidget*>(again))->setFocus();
    } else if (adrift && isVisible()) {
        // Stays set until the focus has landed. The timer lets the event loop run first, and with
        // m_inner as its context it is dropped if that page is destroyed.
        m_refocus = true;
        // The blocks when there are some (not the term's selector above them), else the presets.
        QTimer::singleShot(0, m_inner, [this, inner = QPointer<QWidget>(m_inner)] {
            // This page was replaced or hidden meanwhile; m_refocus stays set for the next
            // rebuild.
            if (!inner || !inner->isVisible())
                return;
            QWidget* area = inner;
            if (CategoryList* list = this->list(); list != nullptr && inner->isAncestorOf(list))
                area = list;
            QWidget* target = nullptr;
            if (const QList<QWidget*> order = tabOrder(area); !order.isEmpty())
                target = order.first();
            else if (area != inner && (area->focusPolicy() & Qt::TabFocus) != 0)
                target = area;
            if (target == nullptr)
                return;
            target->setFocus(Qt::OtherFocusReason);
            m_refocus = false;
        });
    }
}

// m_wide records the layout that was built, for resizeEvent to compare with.
QWidget* FormulaView::buildList() {
    m_wide = width() >= kSidePanelWidth;
    // Taken from the shown blocks, so the total matches the rows: of 40, 30 and 30, with one 30
    // just deleted, it is 70 before the live list follows.
    QList<double> weights;
    for (const GradeCategory& c : m_shown)
        weights << c.weight;

    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(new WeightTotalBar(sumWeights(weights), column));
    // Until the usage is loaded the list gets an empty one; its arrival triggers a refresh that
    // builds the list again.
    auto* list = new CategoryList(m_shown, m_usage->valueOr({}), column);
    connect(list, &CategoryList::editRequested, this,
            [this](const GradeCategory& b) { runDetached(editBlock(b)); });
    connect(list, &CategoryList::deleteRequested, this,
            [this](const GradeCategory& b) { runDetached(deleteBlock(b)); });
    connect(list, &CategoryList::reorderRequested, this,
            [this](int from, int to) { runDetached(reorder(from, to)); });
    layout->addWidget(list);
    if (!m_wide)
        layout->addWidget(new FormulaHowCard(column));
    layout->addSpacing(96); // room for the floating button
    layout->addStretch(1);

    auto* holder = new QWidget(m_content);
    holder->setObjectName(QStringLiteral("formula-list-page"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The list takes the width the fixed panel leaves, and the two scroll separately.
    if (m_wide) {
        row->addWidget(scrolling(column, holder, QStringLiteral("formula-list-scroll")), 1);
        auto* side = new QWidget();
        auto* sideLayout = new QVBoxLayout(side);
        sideLayout->setContentsMargins(0, 16, 16, 16);
        sideLayout->addWidget(new FormulaHowCard(side));
        sideLayout->addStretch(1);
        QScrollArea* panel = scrolling(side, holder, QStringLiteral("formula-side-panel"));
        panel->setFixedWidth(380);
        row->addWidget(panel);
    } else {
        row->addWidget(
            scrolling(new ResponsiveCenter(column, 720), holder, QStringLiteral("formula-list-scroll")), 1);
    }
    return holder;
}

// Rebuilds only when the width crosses kSidePanelWidth, not at each step of a resize. Other states
// can wait, as buildList measures the width again when it runs.
void FormulaView::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    const bool wide = width() >= kSidePanelWidth;
    if (wide != m_wide && !m_shown.isEmpty() && m_body->state() == AsyncValueView::State::data)
        rebuildContent();
}

// Shows the new order before it is written: first m_pending and refresh, then the transaction. A
// move that changes nothing ends before any write.
QCoro::Task<void> FormulaView::reorder(int from, int to) {
    const QList<qint64> order = reorderIds(blockIdsOf(m_shown), from, to);
    if (order == blockIdsOf(m_shown))
        co_return;
    m_pending = order;
    refresh();
    try {
        auto writing = whileAlive(this, m_scope.database().transaction([order](Db& db) {
            GradebookRepository::reorderCategories(db, order);
        }));
        // On success m_pending is left alone, since visibleBlocks drops it when the live list has
        // caught up. Dropping it here could bring the old order back for a moment.
        co_await writing;
    } catch (...) {
        // Without the pending order, refresh goes back to the order of the live list.
        m_pending.reset();
        refresh();
        const AppLocalizations& l10n = AppLocalizations::of(this);
        showSnack(this, l10n.commonErrorDetail(friendlyError(FailureRef(std::current_exception()), l10n)));
    }
}

// Serves the floating button and the empty page. Nothing is refreshed here, because the new block
// arrives through m_blocks.
QCoro::Task<void> FormulaView::addBlock() {
    QPointer<FormulaView> self(this);
    const std::optional<bool> saved =
        co_await showCategorySheet(this, m_scope, m_shown, m_groupId, m_termId, std::nullopt, 0);
    if (self && saved && *saved)
        showSnack(this, QStringLiteral("Bloc afegit"));
}

// The block is taken by value: the tile that sent it can be deleted by a rebuild while the sheet
// is open.
QCoro::Task<void> FormulaView::editBlock(GradeCategory block) {
    QPointer<FormulaView> self(this);
    const int activities = m_usage->valueOr({}).value(block.id).activities;
    const std::optional<bool> saved =
        co_await showCategorySheet(this, m_scope, m_shown, m_groupId, m_termId, block, activities);
    if (self && saved && *saved)
        showSnack(this, QStringLiteral("Desat"));
}

// The row is hidden only after a true result, so a cancelled or failed delete leaves the list as
// it was. The restored callback can run after this coroutine has ended, so it holds a QPointer and
// its own copy of the id.
QCoro::Task<void> FormulaView::deleteBlock(GradeCategory block) {
    QPointer<FormulaView> self(this);
    // A block brought back before the live list ever dropped it would otherwise stay hidden: the
    // list then never changes.
    std::function<void()> restored = [self, id = block.id] {
        if (!self)
            return;
        self->m_hidden.remove(id);
        self->refresh();
    };
    auto deleting = deleteCategoryWithConfirm(this, m_scope, block, restored);
    const bool deleted = co_await deleting;
    if (!self || !deleted)
        co_return;
    // The row stays away until the live list drops the block.
    m_hidden.insert(block.id);
    refresh();
}

// Lets one action run at a time: refresh turns m_busy into disabled controls, and a call that
// still comes in returns without doing anything. The action is held by reference across the wait,
// so the caller has to keep it alive until run is done.
QCoro::Task<void> FormulaView::run(const std::function<QCoro::Task<void>()>& action) {
    if (m_busy)
        co_return;
    QPointer<FormulaView> self(this);
    m_busy = true;
    refresh();
    try {
        co_await action();
    } catch (...) {
        if (self) {
            const AppLocalizations& l10n = AppLocalizations::of(this);
            showSnack(this,
                      l10n.commonErrorDetail(friendlyError(FailureRef(std::current_exception()), l10n)));
        }
    }
    // The view may have gone during the wait, so no member is touched before this check. Busy is
    // then lifted after success and failure alike.
    if (!self)
        co_return;
    m_busy = false;
    refresh();
}

QCoro::Task<void> FormulaView::runPreset(int index) {
    const QList<FormulaPreset>& presets = formulaPresets();
    if (index < 0 || index >= presets.size())
        co_return;
    const FormulaPreset preset = presets.at(index);
    // Lives in this coroutine's frame, which stays suspended until run has finished, so the
    // reference run holds remains valid. The same goes for runCopy and runApply.
    std::function<QCoro::Task<void>()> action = [this, preset] {
        return applyFormulaPreset(this, m_scope, m_groupId, preset, m_termId);
    };
    co_await run(action);
}

QCoro::Task<void> FormulaView::runCopy() {
    // Read when the action is chosen, before run refreshes the page.
    const bool hasBlocks = !m_shown.isEmpty();
    std::function<QCoro::Task<void>()> action = [this, hasBlocks] {
        return copyFormulaFromOther(this, m_scope, hasBlocks, m_groupId, m_termId);
    };
    co_await run(action);
}

QCoro::Task<void> FormulaView::runApply() {
    std::function<QCoro::Task<void>()> action = [this] {
        return applyFormulaToOtherTerms(this, m_scope, m_groupId, m_termId);
    };
    co_await run(action);
}

// Both the group's term and the list of terms lead to follow, which is also called once for values
// that are already there.
FormulaScreen::FormulaScreen(AppScope& scope, qint64 groupId, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_groupId(groupId), m_term(scope.watch<GroupTermValue>(groupId)) {
    setObjectName(QStringLiteral("formula-screen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_term.get(), &LiveBase::changed, this, &FormulaScreen::follow);
    connect(&scope.terms(), &LiveBase::changed, this, &FormulaScreen::follow);
    follow();
}

// Keeps the page when it already fits the current term. A new view on each signal would lose the
// focus, the pending order and the hidden blocks.
void FormulaScreen::follow() {
    const std::optional<Term> term = m_term->valueOr(std::nullopt);
    if (term) {
        if (m_view && m_view->termId() == term->id)
            return;
        // Another term: a fresh view, with nothing pending from the last one.
        if (m_view) {
            m_view->hide();
            m_view->deleteLater();
        }
        if (m_noTerm) {
            m_noTerm->hide();
            m_noTerm->deleteLater();
        }
        m_view = new FormulaView(m_scope, m_groupId, term->id, this);
        layout()->addWidget(m_view);
        return;
    }
    // Having no term means either that the terms are not loaded yet or that there is none to show.
    const bool loading = !m_scope.terms().hasValue();
    // The property set below tells which of the two pages is up, so a repeated signal with the
    // same answer leaves it in place.
    if (m_noTerm && m_noTerm->property("loading").toBool() == loading && !m_view)
        return;
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    if (m_noTerm) {
        m_noTerm->hide();
        m_noTerm->deleteLater();
    }
    auto* page = new PageScaffold(QString(), false, this);
    page->setObjectName(QStringLiteral("formula-no-term"));
    page->setProperty("loading", loading);
    page->appBar()->setTitleWidget(new FormulaAppBarTitle(m_scope, kTitle, m_groupId, std::nullopt, page));
    if (loading) {
        auto* box = new QWidget(page);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(new Spinner(box), 0, Qt::AlignCenter);
        page->setBody(box);
    } else {
        page->setBody(new EmptyState(QStringLiteral("date_range"), QStringLiteral("No hi ha cap trimestre")));
    }
    m_noTerm = page;
    layout()->addWidget(page);
}

} // namespace brevalo
