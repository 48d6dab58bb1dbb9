/*
 * Shows one rubric for editing, or a form for a new one when no id is given. For an existing
 * rubric two live values feed the page, its detail and its use count, and a change in either runs
 * refresh. That updates the present editor body in place, or else lets the async view build what
 * fits the state. The body remakes its levels and criteria from the detail and reports what the
 * user asks for through signals, which the screen answers by starting coroutines. Those for the
 * whole rubric wait on the database and on dialogs, so they copy what they need first and check a
 * guarded pointer before they use the screen again.
 */
#include "features/rubrics/rubric_editor.h"

#include "base/while_alive.h"
#include "features/rubrics/rubric_editor_new_form.h"
#include "features/rubrics/rubric_in_use.h"
#include "features/rubrics/rubrics_widgets.h"
#include "l10n/app_localizations.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

// ---- RubricEditorBody -----------------------------------------------------------------------------

RubricEditorBody::RubricEditorBody(AppScope& scope, const RubricDetail& detail, int useCount, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("rubric-editor-body"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The banner and the sections each get an empty layout of their own, with the name fields
    // between them. A rebuild can then empty and refill both without touching the name fields or
    // the order of the column.
    m_banner = new QVBoxLayout();
    m_banner->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_banner);
    m_nameFields = new RubricNameFields(scope, detail.rubric, this);
    column->addWidget(m_nameFields);
    m_sections = new QVBoxLayout();
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(0);
    column->addLayout(m_sections);
    column->addStretch(1);
    rebuild(detail, useCount);
}

// The name fields widget stays and is handed the new rubric, while the banner, levels and criteria
// are made anew.
void RubricEditorBody::setDetail(const RubricDetail& detail, int useCount) {
    m_nameFields->setRubric(detail.rubric);
    rebuild(detail, useCount);
}

void RubricEditorBody::rebuild(const RubricDetail& detail, int useCount) {
    // Keep the keyboard where it was: the same control of the new levels or criteria.
    QString focused;
    // Focus is remembered by object name, since the widget itself is about to go. The name fields
    // are left out because they survive the rebuild, and focus outside this body leaves the string
    // empty, so nothing is taken from another widget.
    if (QWidget* f = QApplication::focusWidget();
        f != nullptr && isAncestorOf(f) && !m_nameFields->isAncestorOf(f))
        focused = f->objectName();
    for (QLayout* layout : {static_cast<QLayout*>(m_banner), static_cast<QLayout*>(m_sections)})
        while (QLayoutItem* item = layout->takeAt(0)) {
            // Later, not now: a menu entry chosen just before the data changed still arrives.
            if (QWidget* w = item->widget()) {
                // Hiding comes first because the widget stays alive until the event loop deletes
                // it. Taking it out of this body matters for the focus step at the end: findChild
                // would otherwise meet the old control, which has the same object name as its
                // replacement.
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            // Deleting a layout item does not delete its widget, so the two are disposed of
            // separately. The spacing under the banner is an item with no widget and ends here.
            delete item;
        }

    // With no uses there is neither banner nor spacing. With 3 uses, say, the layout gets two
    // items, and the next rebuild takes out both.
    if (useCount > 0) {
        auto* banner = new RubricInUseBanner(useCount, this);
        connect(banner, &RubricInUseBanner::usesRequested, this, &RubricEditorBody::usesRequested);
        m_banner->addWidget(banner);
        m_banner->addSpacing(16);
    }
    // Both sections live in one container, so the layout holds a single widget and the next
    // rebuild drops headers, cards and their connections together.
    auto* sections = new QWidget(this);
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(0);
    column->addWidget(rubricSectionHeader(QStringLiteral("Nivells"),
                                          QStringLiteral("De menys a més. Cada nivell té una nota sobre 10."),
                                          sections));
    auto* levels = new RubricLevelsCard(detail, sections);
    connect(levels, &RubricLevelsCard::editRequested, this, &RubricEditorBody::levelEditRequested);
    connect(levels, &RubricLevelsCard::deleteRequested, this, &RubricEditorBody::levelDeleteRequested);
    connect(levels, &RubricLevelsCard::addRequested, this, &RubricEditorBody::levelAddRequested);
    column->addWidget(levels);
    column->addSpacing(24);
    column->addWidget(rubricSectionHeader(
        QStringLiteral("Criteris"),
        QStringLiteral("El que avalues. El pes indica quant compta cada criteri a la nota."), sections));
    auto* criteria = new RubricCriteriaList(detail, sections);
    connect(criteria, &RubricCriteriaList::actionRequested, this,
            &RubricEditorBody::criterionActionRequested);
    connect(criteria, &RubricCriteriaList::addRequested, this, &RubricEditorBody::criterionAddRequested);
    column->addWidget(criteria);
    m_sections->addWidget(sections);

    // The control may have no counterpart now, for instance when its criterion was deleted, or it
    // may have become disabled. Focus is then left where Qt put it.
    if (!focused.isEmpty())
        if (auto* again = findChild<QWidget*>(focused); again != nullptr && again->isEnabled())
            again->setFocus(Qt::TabFocusReason);
}

// ---- RubricEditorScreen ---------------------------------------------------------------------------

RubricEditorScreen::RubricEditorScreen(AppScope& scope, std::optional<qint64> rubricId, QWidget* parent)
    : PageScaffold(rubricId ? QStringLiteral("Rúbrica") : QStringLiteral("Nova rúbrica"), false, parent),
      m_scope(scope), m_rubricId(rubricId) {
    setObjectName(QStringLiteral("rubric-editor-screen"));
    // A new rubric has nothing to watch, duplicate or delete, so this path ends before the menu
    // and the live values are set up.
    if (!rubricId) {
        m_newForm = new RubricNewForm(scope, this);
        setBody(m_newForm);
        return;
    }
    m_menuButton = appBarAction(QStringLiteral("more_vert"), QStringLiteral("Més opcions"),
                                QStringLiteral("rubric-menu"), this);
    auto* menu = new QMenu(m_menuButton);
    menu->setObjectName(QStringLiteral("rubric-menu-popup"));
    QAction* duplicateAction = menu->addAction(QStringLiteral("Duplica"));
    duplicateAction->setObjectName(QStringLiteral("rubric-duplicate"));
    QAction* deleteAction = menu->addAction(QStringLiteral("Esborra la rúbrica"));
    deleteAction->setObjectName(QStringLiteral("rubric-delete"));
    followTheme(m_menuButton, [duplicateAction, deleteAction](QWidget*) {
        duplicateAction->setIcon(
            symbolIcon(QStringLiteral("content_copy"), &ColorScheme::onSurfaceVariant, 20));
        deleteAction->setIcon(symbolIcon(QStringLiteral("delete"), &ColorScheme::error, 20));
    });
    // The queued connection lets the menu finish handling the click before the coroutine starts,
    // as its first part runs at once, up to the first wait. Delete below is queued for the same
    // reason.
    connect(
        duplicateAction, &QAction::triggered, this, [this] { runDetached(duplicate()); },
        Qt::QueuedConnection);
    connect(
        deleteAction, &QAction::triggered, this, [this] { runDetached(deleteRubric()); },
        Qt::QueuedConnection);
    // The point is the button's lower left corner: for a button 40 pixels high, (0, 40) in its own
    // coordinates, mapped to the screen so that the menu opens right below it.
    connect(m_menuButton, &QToolButton::clicked, menu,
            [this, menu] { menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });
    appBar()->addAction(m_menuButton);
    // Hidden until refresh finds a rubric that the menu can act on.
    m_menuButton->hide();

    m_body = new AsyncValueView(this);
    m_body->setOnRetryAfresh(
        [this] {
            // Letting go of the pointer need not destroy the live value if something else holds it
            // too. Without the disconnect, its later changes would still call refresh beside those
            // of the new subscription.
            if (m_detail)
                disconnect(m_detail.get(), nullptr, this, nullptr);
            m_detail.reset();
        },
        [this] { subscribe(); });
    setBody(m_body);
    // The count is watched before subscribe, which refreshes straight away and reads it.
    m_useCount = m_scope.watch<RubricUseCountValue>(*m_rubricId);
    connect(m_useCount.get(), &LiveBase::changed, this, [this] { refresh(); });
    subscribe();
}

void RubricEditorScreen::subscribe() {
    m_detail = m_scope.watch<RubricDetailValue>(*m_rubricId);
    connect(m_detail.get(), &LiveBase::changed, this, [this] { refresh(); });
    // The signal tells of later changes, so what the value holds already has to be shown by hand.
    refresh();
}

// Null for the new form, while no data is shown, and also when the data view is the not-found
// message, which contains no editor body.
RubricEditorBody* RubricEditorScreen::editorBody() const {
    if (m_body == nullptr || m_body->dataView() == nullptr)
        return nullptr;
    return m_body->dataView()->findChild<RubricEditorBody*>();
}

// The live value nests two optionals: the outer one is empty until something has loaded, the inner
// one when no such rubric exists. Callers get nullopt for both and simply do nothing.
std::optional<RubricDetail> RubricEditorScreen::detail() const {
    if (!m_detail || !m_detail->hasValue())
        return std::nullopt;
    return *m_detail->value();
}

void RubricEditorScreen::refresh() {
    if (!m_detail)
        return;
    // Until the count has loaded it reads as 0, so the banner is absent at first and comes with
    // the refresh that the count's arrival causes.
    const int uses = m_useCount ? m_useCount->valueOr(0) : 0;
    const std::optional<std::optional<RubricDetail>>& value = m_detail->value();
    const bool exists = value && value->has_value();
    appBar()->setTitle(exists ? (*value)->rubric.name : QStringLiteral("Rúbrica"));
    // An error hides the menu even if an earlier value is still held.
    m_menuButton->setVisible(exists && !m_detail->hasError());
    // Updating the body in place keeps the scroll area and the name fields. It needs a body
    // already on show, so a first load, an error or a missing rubric goes on to the snapshot
    // below.
    if (!m_detail->hasError() && exists && m_body->state() == AsyncValueView::State::data)
        if (RubricEditorBody* body = editorBody()) {
            body->setDetail(**value, uses);
            return;
        }
    AsyncSnapshot<std::optional<RubricDetail>> snapshot;
    snapshot.loading = m_detail->isLoading();
    snapshot.error = m_detail->error();
    snapshot.value = value;
    showAsyncValue(*m_body, snapshot, [this, uses](const std::optional<RubricDetail>& detail) -> QWidget* {
        // The load succeeded but the rubric does not exist, for instance because it was deleted
        // while this page was open.
        if (!detail) {
            auto* empty =
                new EmptyState(QStringLiteral("search_off"), QStringLiteral("No s'ha trobat la rúbrica"));
            empty->setObjectName(QStringLiteral("rubric-not-found"));
            return empty;
        }
        ScrollColumn page = scrollColumn({.maxWidth = 760, .margins = QMargins(16, 8, 16, 32)}, nullptr,
                                         QStringLiteral("rubric-editor-scroll"));
        auto* body = new RubricEditorBody(m_scope, *detail, uses, page.column);
        // Connections belong to one body and end with it, so each newly built body has to be wired
        // up again.
        connectBody(body);
        page.layout->addWidget(body);
        return page.scroll;
    });
}

void RubricEditorScreen::connectBody(RubricEditorBody* body) {
    connect(body, &RubricEditorBody::usesRequested, this, [this] { runDetached(showUses()); });
    // Levels are edited by their index in the list but deleted by their id.
    connect(body, &RubricEditorBody::levelEditRequested, this, [this](int i) { runDetached(editLevel(i)); });
    connect(body, &RubricEditorBody::levelDeleteRequested, this,
            [this](qint64 id) { runDetached(deleteLevel(id)); });
    connect(body, &RubricEditorBody::levelAddRequested, this, [this] { runDetached(addLevel()); });
    connect(body, &RubricEditorBody::criterionActionRequested, this, &RubricEditorScreen::runCriterionAction);
    connect(body, &RubricEditorBody::criterionAddRequested, this, [this] { runDetached(addCriterion()); });
}

void RubricEditorScreen::runCriterionAction(qint64 criterionId, CriterionAction action) {
    switch (action) {
    case CriterionAction::edit:
        runDetached(editCriterion(criterionId));
        break;
    case CriterionAction::up:
        // The step is relative to the present place: -1 moves the criterion one place towards the
        // start, 1 one place towards the end.
        runDetached(moveCriterion(criterionId, -1));
        break;
    case CriterionAction::down:
        runDetached(moveCriterion(criterionId, 1));
        break;
    case CriterionAction::remove:
        runDetached(deleteCriterion(criterionId));
        break;
    }
}

// ---- The whole rubric -----------------------------------------------------------------------------

QCoro::Task<void> RubricEditorScreen::showUses() {
    QPointer<RubricEditorScreen> self(this);
    const qint64 id = *m_rubricId;
    // The list is shared between this coroutine and the load action, which fills it. It is read
    // below only once the action has succeeded.
    auto uses = std::make_shared<QList<RubricUse>>();
    const RubricsQueries queries(m_scope.database());
    AsyncAction load = [queries, id, uses]() -> QCoro::Task<void> {
        QFuture<QList<RubricUse>> loading = queries.loadUses(id);
        *uses = co_await loading;
    };
    const bool ok = co_await rubricsTryWrite(this, load);
    // The screen may have been closed during the wait, so the pointer is checked before anything
    // uses it.
    if (!ok || !self)
        co_return;
    co_await showRubricUsesDialog(self, *uses);
}

QCoro::Task<void> RubricEditorScreen::duplicate() {
    const std::optional<RubricDetail> current = detail();
    if (!current)
        co_return;
    QPointer<RubricEditorScreen> self(this);
    const RubricDetail source = *current;
    // Levels and criteria are copied without their ids, so the new rubric gets rows of its own and
    // later edits to it leave the source alone.
    QList<NewRubricLevel> levels;
    for (const RubricLevel& l : source.levels)
        levels.append({l.name, l.score});
    QList<NewRubricCriterion> criteria;
    for (const RubricCriterion& c : source.criteria)
        criteria.append({c.description, c.name, c.weight});
    const RubricsQueries queries(m_scope.database());
    const AppLocalizations* l10n = &AppLocalizations::of(this);
    auto created = std::make_shared<qint64>(0);
    // The action captures copies and not the screen, so closing the page midway leaves its data
    // valid.
    AsyncAction copy = [queries, l10n, source, levels, criteria, created]() -> QCoro::Task<void> {
        const QString name = co_await rubricCopyName(*l10n, queries, source.rubric.name);
        const QString description = source.rubric.description;
        // Rubric, levels and criteria are written in one transaction, so a failure partway leaves
        // no half-made copy.
        QFuture<qint64> creating =
            queries.database().transaction([name, description, levels, criteria](Db& db) {
                return RubricsRepository::createRubric(db, name, description, levels, criteria);
            });
        *created = co_await creating;
    };
    const bool ok = co_await rubricsTryWrite(this, copy);
    if (!ok || !self)
        co_return;
    showSnack(self, QStringLiteral("Rúbrica duplicada"));
    if (Router* router = Router::of(self))
        router->replaceFrom(self, location::rubric(*created));
}

QCoro::Task<void> RubricEditorScreen::deleteRubric() {
    const std::optional<RubricDetail> current = detail();
    if (!current)
        co_return;
    QPointer<RubricEditorScreen> self(this);
    const qint64 id = *m_rubricId;
    const QString name = current->rubric.name;
    const RubricsQueries queries(m_scope.database());
    // A failure to read the uses is not caught here: it is an uncaught failure and nothing goes.
    auto loading = whileAlive(this, queries.loadUses(id));
    const std::optional<QList<RubricUse>> uses = co_await loading;
    // No value at all means that no list arrived, which differs from an empty list: that one means
    // the rubric is unused and may go.
    if (!uses || !self)
        co_return;
    if (!uses->isEmpty()) {
        co_await showRubricDeleteBlockedDialog(self, *uses);
        co_return;
    }
    const AppLocalizations& l10n = AppLocalizations::of(this);
    const bool confirmed =
        co_await confirmDialog(self, QStringLiteral("Esborra"), l10n.rubricsDeleteTitle(name), true);
    if (!confirmed || !self)
        co_return;
    // Two results are needed: ok tells whether the write ran without failure, this flag whether
    // the rubric was really deleted. The write can succeed and still leave the rubric in place.
    auto deleted = std::make_shared<bool>(false);
    AsyncAction remove =
        databaseWrite(m_scope, [id, deleted](Db& db) { *deleted = RubricsRepository::deleteRubric(db, id); });
    const bool ok = co_await rubricsTryWrite(this, remove);
    if (!ok || !self)
        co_return;
    if (!*deleted) {
        // An activity took the rubric meanwhile.
        auto again = whileAlive(this, RubricsQueries(m_scope.database()).loadUses(id));
        const std::optional<QList<RubricUse>> now = co_await again;
        if (now && self)
            co_await showRubricDeleteBlockedDialog(self, *now);
        co_return;
    }
    showSnack(self, QStringLiteral("Rúbrica esborrada"));
    Router* router = Router::of(self);
    if (router == nullptr)
        co_return;
    // If this page was opened directly there is nothing beneath it to return to, so the list of
    // rubrics takes its place.
    if (router->canPop())
        router->pop();
    else
        router->go(location::rubrics());
}

} // namespace brevalo
