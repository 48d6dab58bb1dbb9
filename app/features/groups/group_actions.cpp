/*
 * The actions on a group that its cards and screens share: delete, archive, continue into this
 * course, and opening related pages. Each write is built as an AsyncAction and handed to tryOn
 * with a messenger, and after it succeeds a snack is shown, with an undo for archiving and
 * continuing. The coroutines may go on after the widget that started them is gone, so they hold
 * guarded pointers to the messenger or router and their own copies of the group.
 */
#include "features/groups/group_actions.h"
#include "data/repositories/groups_repository.h"

#include "base/while_alive.h"
#include "data/app_database.h"
#include "data/course_terms/continue_group.h"
#include "features/reports/handover_screen.h"
#include "l10n/app_localizations.h"
#include "state/shared_values.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/symbols.h"

#include <QCoroFuture>
#include <QPointer>

namespace brevalo {

namespace {

// A static inside a function is made on first use, so it can be set at any point of start-up. It
// stays empty until setHandoverOpener() fills it.
HandoverOpener& handoverOpener() {
    static HandoverOpener opener;
    return opener;
}

// The messenger that outlives the card: the app's when there is one.
QPointer<SnackMessenger> messengerFor(QWidget* context) {
    if (SnackMessenger* app = appMessenger())
        return app;
    return SnackMessenger::of(context);
}

// Takes its arguments by value because it runs detached, after pushRoute() and its caller's string
// may be gone.
QCoro::Task<void> pushDetached(QPointer<Router> router, QString location) {
    if (router)
        co_await router->push(location);
}

// The writes outlive the card that asked for them: they await on behalf of the database, which they
// take from the scope when they run (a retry may have replaced it by the time of an undo).
AsyncAction deleteAction(AppScope* scope, qint64 id) {
    // What the closure captured is read before the co_await, so the coroutine doesn't need the
    // closure once it is suspended.
    return [scope, id]() -> QCoro::Task<void> {
        AppDatabase* database = &scope->database();
        auto deleting = whileAlive(
            database, database->transaction([id](Db& db) { GroupsRepository::deleteGroup(db, id); }));
        co_await deleting;
    };
}

// Also serves as its own undo when called with the flag inverted. Only `archived` is set in the
// changes.
AsyncAction archiveAction(AppScope* scope, qint64 id, bool archived) {
    return [scope, id, archived]() -> QCoro::Task<void> {
        AppDatabase* database = &scope->database();
        auto archiving = whileAlive(database, database->transaction([id, archived](Db& db) {
            GroupChanges changes;
            changes.archived = archived;
            GroupsRepository::updateGroup(db, id, changes);
        }));
        co_await archiving;
    };
}

// Keeps what the continuation made in `record`, for its undo.
AsyncAction continueAction(AppScope* scope, qint64 id, const QDateTime& now,
                           const std::shared_ptr<ContinuedGroup>& record) {
    // The record is shared with undoContinueAction(), which is how the undo learns what this run
    // made.
    return [scope, id, now, record]() -> QCoro::Task<void> {
        // Held by the coroutine itself, which may outlive the closure.
        const std::shared_ptr<ContinuedGroup> kept = record;
        AppDatabase* database = &scope->database();
        auto continuing =
            whileAlive(database, database->run([id, now](Db& db) { return continueGroup(db, id, now); }));
        if (const std::optional<ContinuedGroup> continued = co_await continuing)
            *kept = *continued;
    };
}

AsyncAction undoContinueAction(AppScope* scope, const std::shared_ptr<ContinuedGroup>& record) {
    return [scope, record]() -> QCoro::Task<void> {
        AppDatabase* database = &scope->database();
        // The record is copied into the job when the undo runs, so the job has its own data and
        // doesn't reach into the shared one.
        auto undoing = whileAlive(
            database, database->run([continued = *record](Db& db) { undoContinueGroup(db, continued); }));
        co_await undoing;
    };
}

} // namespace

void pushRoute(QWidget* context, const QString& location) {
    if (Router* router = Router::of(context))
        runDetached(pushDetached(router, location));
}

// Gives true only once the group has been deleted; a cancelled dialog and a failed write both give
// false. The group is taken by value because its name is still needed for the snack after both
// waits.
QCoro::Task<bool> confirmDeleteGroup(QWidget* context, AppScope& scope, ClassGroup group) {
    const AppLocalizations& l10n = catalan();
    // Prefers the messenger nearest to the widget and falls back to the app's, the reverse of
    // messengerFor().
    QPointer<SnackMessenger> messenger = SnackMessenger::of(context);
    if (!messenger)
        messenger = appMessenger();
    AppScope* owner = &scope;
    const bool confirmed = co_await confirmDialog(
        context, QStringLiteral("Esborra el grup"), l10n.groupsDeleteTitle(group.name), true,
        QStringLiteral(
            "S'esborraran tots els alumnes del grup i totes les seves dades: notes, activitats i "
            "fórmula, assistència, punts, competències i comentaris. Aquesta acció no es pot desfer."));
    if (!confirmed)
        co_return false;
    const qint64 id = group.id;
    const bool done = co_await tryOn(messenger, l10n, deleteAction(owner, id));
    if (!done)
        co_return false;
    if (messenger)
        showSnackOn(messenger, l10n.groupsDeletedSnack(group.name));
    co_return true;
}

QCoro::Task<void> setGroupArchived(QWidget* context, AppScope& scope, ClassGroup group, bool archived) {
    const AppLocalizations& l10n = catalan();
    QPointer<SnackMessenger> messenger = messengerFor(context);
    AppScope* owner = &scope;
    const qint64 id = group.id;
    if (!co_await tryOn(messenger, l10n, archiveAction(owner, id, archived)))
        co_return;
    // The write is already done here, so without a messenger only the snack and its undo are left
    // out.
    if (!messenger)
        co_return;
    // The undo writes the opposite of the value just set: after archiving with true it writes
    // false.
    showSnackOn(messenger,
                archived ? l10n.groupsArchivedSnack(group.name) : l10n.groupsUnarchivedSnack(group.name),
                undoActionOn(messenger, l10n, archiveAction(owner, id, !archived)));
}

QCoro::Task<void> continueGroupThisCourse(QWidget* context, AppScope& scope, ClassGroup group) {
    const AppLocalizations& l10n = catalan();
    QPointer<SnackMessenger> messenger = messengerFor(context);
    AppScope* owner = &scope;
    scope.today().refresh();
    // The scope may have no clock set, in which case the system time is used. The time is read
    // once, before the write starts.
    const QDateTime now = scope.clock() ? scope.clock()() : QDateTime::currentDateTime();
    const qint64 id = group.id;
    auto record = std::make_shared<ContinuedGroup>();
    const bool done = co_await tryOn(messenger, l10n, continueAction(owner, id, now, record));
    if (!done || !messenger)
        co_return;
    showSnackOn(messenger, l10n.groupsContinuedSnack(group.name),
                undoActionOn(messenger, l10n, undoContinueAction(owner, record)));
}

QCoro::Task<void> openNewGroup(QWidget* context) {
    QPointer<Router> router = Router::of(context);
    if (router)
        co_await router->push(location::groupNew());
}

void setHandoverOpener(HandoverOpener opener) {
    handoverOpener() = std::move(opener);
}

QCoro::Task<void> openGroupHandover(QWidget* context, qint64 groupId, std::optional<int> course) {
    // Works on a copy of the opener held until the await ends, so setting another one in the
    // meantime doesn't destroy the one in use.
    if (const HandoverOpener opener = handoverOpener())
        co_await opener(context, groupId, course);
    else
        co_await openHandoverReport(context, groupId, course);
}

ContinueGroupButton::ContinueGroupButton(AppScope& scope, qint64 groupId, bool filled, QWidget* parent)
    : QPushButton(QStringLiteral("Continua amb aquest grup aquest curs"), parent), m_scope(scope),
      m_group(scope.watch<GroupValue>(groupId)) {
    setObjectName(QStringLiteral("continue-group"));
    setButtonKind(this, filled ? ButtonKind::filled : ButtonKind::text);
    setMinimumSize(48, 48);
    // The icon is drawn in a fixed ink, so it has to be made again when the theme changes. The
    // unfilled button also passes that ink on as its text colour.
    followTheme(this, [filled](QWidget* w) {
        const ColorScheme& s = currentTheme().scheme;
        const QColor ink = filled ? s.onPrimary : s.onTertiaryContainer;
        if (!filled)
            w->setProperty("brevaloTextColor", ink);
        static_cast<QPushButton*>(w)->setIcon(symbolIcon(QStringLiteral("redo"), ink, 18));
    });
    connect(m_group.get(), &LiveBase::changed, this, &ContinueGroupButton::follow);
    // Reads the group at the click rather than when the button was made, so the continuation gets
    // its current name.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_group->hasValue() && m_group->value()->has_value())
            runDetached(continueGroupThisCourse(this, m_scope, **m_group->value()));
    });
    follow();
}

// Two conditions, because the live value holds an optional: the first fails while nothing has
// loaded, the second when the load found no group. Either one disables the button.
void ContinueGroupButton::follow() {
    setEnabled(m_group->hasValue() && m_group->value()->has_value());
}

} // namespace brevalo
