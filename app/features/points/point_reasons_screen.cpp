/*
 * Shows the shared point reasons as one live list and turns the user's actions on it into database
 * writes. The screen watches the reasons, and each change of that handle rebuilds the whole
 * content through refresh() and buildContent(). The actions are coroutines that wait for a dialog
 * or a write, so they check a guarded pointer to the page before they touch it again. After a
 * successful write they only show a snack; the new data reaches the page through the watched
 * handle. The exception is a drag, which sets m_pending so that the new order shows while its
 * write runs.
 */
#include "features/points/point_reasons_screen.h"

#include "base/format.h"
#include "data/app_database.h"
#include "data/repositories/points_actions.h"
#include "data/repositories/points_repository.h"
#include "domain/points.h"
#include "features/points/points_widgets.h"
#include "features/points/reason_editor_dialog.h"
#include "l10n/app_localizations.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/snack_bar.h"

#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace brevalo {

namespace {

QList<qint64> reasonIdsOf(const QList<PointReason>& reasons) {
    QList<qint64> ids;
    for (const PointReason& r : reasons)
        ids.append(r.id);
    return ids;
}

// One write of the page: a failure shows "Error: …" on the messenger taken when the action began.
template <class T>
QCoro::Task<WriteOutcome<T>> guardedWrite(QPointer<SnackMessenger> messenger, const AppLocalizations* l10n,
                                          const QObject* owner, QFuture<T> write) {
    // Waits for the write to end. The callers here pass the database as owner instead of the page,
    // because the undo of an archive runs this with no page at hand.
    WriteOutcome<T> outcome = co_await awaitWrite(owner, write);
    // The messenger may have gone during the wait. The failure is then not shown, but the caller
    // still gets it in the outcome and must test it.
    if (outcome.failure && messenger)
        showSnackOn(messenger, l10n->commonErrorDetail(pointsFailureText(outcome.failure, *l10n)));
    co_return outcome;
}

// Shared by archive, unarchive and the undo of both. The id and the flag are captured by value
// because the function has returned by the time the future is awaited.
QFuture<void> setArchived(AppDatabase& database, qint64 id, bool archived) {
    return database.run([id, archived](Db& db) {
        PointReasonChanges changes;
        changes.archived = archived;
        PointsRepository::updateReason(db, id, changes);
    });
}

} // namespace

// Archived reasons are filtered out first, so an id in the pending order that has been archived
// meanwhile has no effect.
QList<PointReason> orderedActiveReasons(const QList<PointReason>& all,
                                        const std::optional<QList<qint64>>& pending) {
    QList<PointReason> active;
    for (const PointReason& r : all)
        if (!r.archived)
            active.append(r);
    if (!pending)
        return active;
    // Maps each id to its place in the dragged order, so the sort below can compare two reasons
    // without searching the list.
    QHash<qint64, qsizetype> position;
    for (qsizetype i = 0; i < pending->size(); ++i)
        position.insert(pending->at(i), i);
    // One past the last place, the rank of a reason that the dragged order does not know. With the
    // pending order 3, 1 and the live order 1, 2, 3, the ranks are 3→0, 1→1 and 2→2, which gives
    // 3, 1, 2.
    const qsizetype last = pending->size();
    // The sort must be stable: several unknown reasons share the same rank, and they keep their
    // live order among themselves.
    std::stable_sort(active.begin(), active.end(), [&](const PointReason& a, const PointReason& b) {
        return position.value(a.id, last) < position.value(b.id, last);
    });
    return active;
}

// The body is created and set before subscribe(), because that call ends in refresh(), which
// already draws into it.
PointReasonsScreen::PointReasonsScreen(AppScope& scope, QWidget* parent)
    : PageScaffold(QStringLiteral("Motius dels punts"), false, parent), m_scope(scope) {
    setObjectName(QStringLiteral("point-reasons-screen"));
    QPushButton* fab =
        setFloatingAction(QStringLiteral("add"), QStringLiteral("Nou motiu"), QStringLiteral("reasons-add"));
    connect(fab, &QPushButton::clicked, this, [this] { runDetached(add()); });
    m_body = new AsyncValueView(this);
    // A retry has two steps: let go of the current handle, then watch again. While m_reasons is
    // empty, refresh() returns at once.
    m_body->setOnRetryAfresh(
        [this] {
            // Disconnected before it is released, so that no late change of the old handle can
            // reset m_pending or redraw the page.
            if (m_reasons)
                disconnect(m_reasons.get(), nullptr, this, nullptr);
            m_reasons.reset();
        },
        [this] { subscribe(); });
    setBody(m_body);
    subscribe();
}

void PointReasonsScreen::subscribe() {
    // This page needs the archived reasons as well: it lists them under their own heading and adds
    // them to the order that reorder() saves.
    m_reasons = m_scope.watch<PointReasonsValue>(true);
    // Once the handle has changed, its order is the one to show, so the dragged order is dropped
    // first. This is also how m_pending ends after a successful reorder.
    connect(m_reasons.get(), &LiveBase::changed, this, [this] {
        m_pending.reset();
        refresh();
    });
    // The signal tells only of later changes, so the present state, be it loading, an error or a
    // value, is drawn once by hand.
    refresh();
}

// Searches by object name, first as an active tile and then as an archived one. The answer is null
// when no data view is shown or neither name is found.
ReasonTile* PointReasonsScreen::tile(qint64 reasonId) const {
    // Only the list on screen: a replaced one may wait for its deletion.
    QWidget* shown = m_body->dataView();
    if (shown == nullptr)
        return nullptr;
    if (auto* t = shown->findChild<ReasonTile*>(QStringLiteral("reason-%1").arg(reasonId)))
        return t;
    return shown->findChild<ReasonTile*>(QStringLiteral("reason-archived-%1").arg(reasonId));
}

// Also null for the view without reasons, which holds no reorderable list.
ReorderableReasons* PointReasonsScreen::activeList() const {
    QWidget* shown = m_body->dataView();
    return shown ? shown->findChild<ReorderableReasons*>() : nullptr;
}

QList<ReasonTile*> PointReasonsScreen::tiles() const {
    QWidget* shown = m_body->dataView();
    return shown ? shown->findChildren<ReasonTile*>() : QList<ReasonTile*>();
}

// Builds new content each time instead of updating the old one, so pointers to tiles do not
// survive a refresh. The scroll position is carried over by hand.
void PointReasonsScreen::refresh() {
    if (!m_reasons)
        return;
    // Must be read before showAsyncValue(), which puts another view in place of the one that knows
    // the position.
    int scrolled = 0;
    if (auto* old = m_body->dataView()
                        ? m_body->dataView()->findChild<QScrollArea*>(QStringLiteral("reasons-scroll"))
                        : nullptr)
        scrolled = old->verticalScrollBar()->value();
    AsyncSnapshot<QList<PointReason>> snapshot;
    snapshot.loading = m_reasons->isLoading();
    snapshot.error = m_reasons->error();
    snapshot.value = m_reasons->value();
    showAsyncValue(*m_body, snapshot, [this](const QList<PointReason>& all) { return buildContent(all); });
    if (scrolled > 0 && m_body->dataView())
        if (auto* scroll = m_body->dataView()->findChild<QScrollArea*>(QStringLiteral("reasons-scroll"))) {
            QPointer<QScrollArea> guard(scroll);
            // A scroll bar clamps a value to its current range, and the new area has not been laid
            // out yet. Setting the position one turn of the event loop later lets it land where it
            // was.
            QTimer::singleShot(0, scroll, [guard, scrolled] {
                if (guard)
                    guard->verticalScrollBar()->setValue(scrolled);
            });
        }
}

// Used in two places: in the empty view, where it is made without a parent, and below the lists,
// where the page column is the parent.
QPushButton* PointReasonsScreen::restoreButton(QWidget* parent) {
    QPushButton* button = pushButton(QStringLiteral("Restaura els motius per defecte"),
                                     {.kind = ButtonKind::outlined, .symbol = QStringLiteral("restore")},
                                     parent, QStringLiteral("reasons-restore"));
    button->setMinimumSize(48, 48);
    connect(button, &QPushButton::clicked, this, [this] { runDetached(restoreDefaults()); });
    return button;
}

// Called by showAsyncValue() with active and archived reasons together; this is where they are
// split into the two lists.
QWidget* PointReasonsScreen::buildContent(const QList<PointReason>& all) {
    // True only if there are no archived reasons either. With archived ones alone the normal page
    // appears, with an empty active list above them.
    if (all.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("thumbs_up_down"), QStringLiteral("No hi ha cap motiu"),
                                     QStringLiteral("Crea'n un de nou o restaura els motius per defecte."),
                                     restoreButton(nullptr));
        empty->setObjectName(QStringLiteral("reasons-empty"));
        return empty;
    }
    // Goes through the pending order, so a refresh while a reorder is being written does not make
    // the tiles jump back.
    const QList<PointReason> active = orderedActiveReasons(all, m_pending);
    QList<PointReason> archived;
    for (const PointReason& r : all)
        if (r.archived)
            archived.append(r);

    ScrollColumn page = scrollColumn({.maxWidth = 720, .margins = QMargins(0, 8, 0, 96)}, nullptr,
                                     QStringLiteral("reasons-scroll"));
    QVBoxLayout* column = page.layout;
    QLabel* help =
        textLabel(QStringLiteral("Són comuns a tots els grups. Arrossega'ls per canviar l'ordre en què "
                                 "surten."),
                  {.color = &ColorScheme::onSurfaceVariant}, page.column, QStringLiteral("reasons-help"));
    help->setContentsMargins(16, 8, 16, 8);
    column->addWidget(help);

    auto* list = new ReorderableReasons(page.column);
    // Each list is one Tab stop: Up and Down move between reasons, the menu key opens one's "⋮".
    arrowGroup(list, ArrowKeys::column);
    for (int i = 0; i < active.size(); ++i) {
        // An active tile gets its index in the list; an archived one below gets no index, as it
        // cannot be dragged.
        auto* t = new ReasonTile(active[i], i, list);
        // The handler keeps its own copy of the reason, so it does not depend on the list passed
        // to this function, which it outlives.
        connect(t, &ReasonTile::actionChosen, this,
                [this, reason = active[i]](ReasonAction action) { runDetached(runAction(reason, action)); });
        list->addTile(t);
    }
    connect(list, &ReorderableReasons::reordered, this,
            [this](int from, int to) { runDetached(reorder(from, to)); });
    column->addWidget(list);

    // The heading and its explanation are left out together with the list when nothing is
    // archived.
    if (!archived.isEmpty()) {
        QLabel* heading = sectionHeading(QStringLiteral("Arxivats"), page.column,
                                         QStringLiteral("reasons-archived-heading"));
        heading->setContentsMargins(16, 24, 16, 0);
        column->addWidget(heading);
        QLabel* line = textLabel(
            QStringLiteral("No surten a la pestanya Punts. Els punts que ja has donat no canvien."),
            {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, page.column);
        line->setContentsMargins(16, 4, 16, 8);
        column->addWidget(line);
        auto* archivedList = new QWidget(page.column);
        archivedList->setObjectName(QStringLiteral("reasons-archived"));
        QVBoxLayout* archivedColumn = arrowColumn(archivedList);
        for (const PointReason& r : archived) {
            auto* t = new ReasonTile(r, std::nullopt, archivedList);
            connect(t, &ReasonTile::actionChosen, this,
                    [this, r](ReasonAction action) { runDetached(runAction(r, action)); });
            archivedColumn->addWidget(t);
        }
        column->addWidget(archivedList);
    }
    column->addSpacing(24);
    column->addWidget(restoreButton(page.column), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page.scroll;
}

// Shows the new order first and saves it afterwards. Without a loaded list there is nothing to
// move, and the call ends without a write.
QCoro::Task<void> PointReasonsScreen::reorder(int from, int to) {
    if (!m_reasons || !m_reasons->hasValue())
        co_return;
    QPointer<PointReasonsScreen> self(this);
    const QList<PointReason> all = *m_reasons->value();
    // Starts from the order on screen, including one still being written, so a second quick drag
    // builds on the first.
    const QList<PointReason> moved = moveItem(orderedActiveReasons(all, m_pending), from, to);
    m_pending = reasonIdsOf(moved);
    refresh();
    // The saved order names every reason: the active ones as dragged, then the archived ones in
    // their present order. A dragged order of 3, 1, 2 with 9 archived is written as 3, 1, 2, 9.
    QList<qint64> order = reasonIdsOf(moved);
    for (const PointReason& r : all)
        if (r.archived)
            order.append(r.id);
    QFuture<void> write =
        m_scope.database().run([order](Db& db) { PointsRepository::reorderReasons(db, order); });
    QPointer<SnackMessenger> messenger = messengerOf(this);
    const WriteOutcome<void> outcome =
        co_await guardedWrite(messenger, &AppLocalizations::of(this), &m_scope.database(), write);
    // A failed write brings no new live value to clear m_pending, so the page goes back to the
    // live order here. After a success the change signal does it.
    if (outcome.failure && self) {
        self->m_pending.reset();
        self->refresh();
    }
}

// The reason is taken by value: a coroutine keeps its parameters in its own frame, while a
// reference could dangle after the first wait.
QCoro::Task<void> PointReasonsScreen::runAction(PointReason reason, ReasonAction action) {
    QPointer<PointReasonsScreen> self(this);
    // The catalogue and the scope are fetched before any wait, so that later steps and the undo
    // can use them without going through the page.
    const AppLocalizations* l10n = &AppLocalizations::of(this);
    AppScope* scope = &m_scope;
    switch (action) {
    case ReasonAction::edit: {
        const std::optional<PointReason> initial = reason;
        const std::optional<ReasonDraft> draft = co_await showReasonEditor(this, initial);
        // Ends without a write if the editor gave no draft or the page was closed while it was
        // open.
        if (!draft || !self)
            co_return;
        PointReasonChanges changes;
        // Each field goes in through editedValue() with its old value beside it; the test below
        // looks at whether any of the three came back set.
        changes.label = editedValue(draft->label, reason.label);
        changes.value = editedValue<qint64>(draft->value, reason.value);
        changes.emoji = editedValue(draft->emoji, reason.emoji);
        QPointer<SnackMessenger> messenger = messengerOf(this);
        // Without a changed field the database is not touched, but the user still gets the "Desat"
        // snack below.
        if (changes.label || changes.value || changes.emoji) {
            const qint64 id = reason.id;
            QFuture<void> write = scope->database().run(
                [id, changes](Db& db) { PointsRepository::updateReason(db, id, changes); });
            const WriteOutcome<void> outcome =
                co_await guardedWrite(messenger, l10n, &scope->database(), write);
            if (outcome.failure || !outcome.result)
                co_return;
        }
        if (self)
            showPointsSnackOn(messenger, QStringLiteral("Desat"));
        co_return;
    }
    case ReasonAction::archive:
    case ReasonAction::unarchive: {
        // One flag serves both directions; the undo writes its opposite. After an archive it is
        // true, so the undo passes false to setArchived().
        const bool archived = action == ReasonAction::archive;
        QPointer<SnackMessenger> messenger = messengerOf(this);
        QFuture<void> write = setArchived(scope->database(), reason.id, archived);
        const WriteOutcome<void> outcome = co_await guardedWrite(messenger, l10n, &scope->database(), write);
        if (outcome.failure || !outcome.result || !self)
            co_return;
        const QString text = archived ? l10n->groupsArchivedSnack(reason.label)
                                      : l10n->pointsReasonUnarchivedSnack(reason.label);
        const qint64 id = reason.id;
        // The undo outlives the page: it needs only the database and the messenger.
        showPointsSnackOn(messenger, text, [scope, messenger, l10n, id, archived] {
            // The values are passed as parameters, not captured: the captures of a coroutine
            // lambda live in the lambda object, which is gone at the end of this statement, while
            // parameters are copied into the coroutine's frame.
            runDetached([](AppScope* s, QPointer<SnackMessenger> m, const AppLocalizations* c,
                           qint64 reasonId, bool back) -> QCoro::Task<void> {
                QFuture<void> write = setArchived(s->database(), reasonId, back);
                co_await guardedWrite(m, c, &s->database(), write);
            }(scope, messenger, l10n, id, !archived));
        });
        co_return;
    }
    case ReasonAction::remove: {
        // Nothing is deleted before the answer, and the text offers archiving as the milder
        // choice. Unlike archiving, this action has no undo.
        const bool confirmed = co_await confirmDialog(
            this, QStringLiteral("Esborra"), l10n->groupsDeleteTitle(reason.label), true,
            QStringLiteral(
                "Els punts que ja has donat amb aquest motiu es conserven. Si només vols que deixi de "
                "sortir a la pestanya Punts, arxiva'l."));
        if (!confirmed || !self)
            co_return;
        QPointer<SnackMessenger> messenger = messengerOf(this);
        const qint64 id = reason.id;
        QFuture<void> write = scope->database().run([id](Db& db) { PointsRepository::deleteReason(db, id); });
        const WriteOutcome<void> outcome = co_await guardedWrite(messenger, l10n, &scope->database(), write);
        if (outcome.failure || !outcome.result || !self)
            co_return;
        showPointsSnackOn(messenger, l10n->groupsDeletedSnack(reason.label));
        co_return;
    }
    }
}

// The same path as an edit, but the editor opens without an initial reason, and the write answers
// with a number instead of nothing.
QCoro::Task<void> PointReasonsScreen::add() {
    QPointer<PointReasonsScreen> self(this);
    const AppLocalizations* l10n = &AppLocalizations::of(this);
    const std::optional<ReasonDraft> draft = co_await showReasonEditor(this);
    if (!draft || !self)
        co_return;
    QPointer<SnackMessenger> messenger = messengerOf(this);
    QFuture<qint64> write =
        PointsActions::addReason(m_scope.database(), draft->emoji, draft->label, draft->value);
    const WriteOutcome<qint64> outcome = co_await guardedWrite(messenger, l10n, &m_scope.database(), write);
    // Only the presence of the result matters here; its value is not used.
    if (outcome.failure || !outcome.result || !self)
        co_return;
    showPointsSnackOn(messenger, l10n->pointsReasonAddedSnack(draft->label));
}

// Runs without a question first, so the messenger can be taken before the only wait.
QCoro::Task<void> PointReasonsScreen::restoreDefaults() {
    QPointer<PointReasonsScreen> self(this);
    const AppLocalizations* l10n = &AppLocalizations::of(this);
    QPointer<SnackMessenger> messenger = messengerOf(this);
    QFuture<int> write = PointsActions::restoreDefaultReasons(m_scope.database());
    const WriteOutcome<int> outcome = co_await guardedWrite(messenger, l10n, &m_scope.database(), write);
    if (outcome.failure || !outcome.result || !self)
        co_return;
    // The number that the write returned goes into the snack text, which is why the result is
    // tested before it is read.
    showPointsSnackOn(messenger, l10n->pointsReasonsRestored(*outcome.result));
}

} // namespace brevalo
