/*
 * Shows the automatic backups kept in Drive and restores the one chosen. The view is thrown away
 * and built again from the sync status, the listing state and the busy flag whenever one of them
 * changes, so the state is set first and rebuild() called after. The list is fetched once, when
 * the section first finds itself connected, and again on retry. A restore downloads the copy, asks
 * for confirmation and only then replaces the data. Both coroutines can outlast the section, so
 * they check it again after waiting.
 */
#include "features/sync/drive_backups_section.h"

#include "features/backup/backup_files.h"
#include "features/sync/sync_controllers.h"
#include "features/sync/sync_notices_view.h"
#include "features/sync/sync_texts.h"
#include "formats/backup/backup_error.h"
#include "l10n/app_localizations.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/progress_dialog.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/settings_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// Also the fallback in restore(), when a download fails with something other than a backup error.
const QString kListFailed =
    QStringLiteral("No s'han pogut llegir les còpies del Drive. Comprova la connexió.");

} // namespace

// Being the receiver of the connection, the section stops getting status changes once destroyed.
// The first rebuild() is explicit because no change has been signalled yet.
AutoBackupsSection::AutoBackupsSection(AppScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_controller(&syncController(scope)), m_body(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("drive-backups-section"));
    m_body->setContentsMargins(0, 0, 0, 0);
    connect(m_controller, &SyncController::statusChanged, this, &AutoBackupsSection::rebuild);
    rebuild();
}

void AutoBackupsSection::rebuild() {
    // A status change disables the pressed control while it runs; the focus comes back to it after.
    m_focus.before(m_content);
    // Must come before buildContent(), which overwrites m_content: the old view would otherwise
    // stay in the layout with nothing pointing to it.
    discardView(m_body, m_content);
    buildContent();
    m_focus.after(m_content);
}

// Builds nothing when there is no controller or sync is unavailable, which leaves the section
// empty. Unconnected phases get the title and a hint only; connected ones go on to the listing.
void AutoBackupsSection::buildContent() {
    if (!m_controller)
        return;
    const SyncStatus status = m_controller->status();
    if (status.phase == SyncPhase::unavailable)
        return;
    // A running sync counts as connected, so the list doesn't vanish during each one.
    const bool connected = status.phase == SyncPhase::idle || status.phase == SyncPhase::syncing;
    if (connected && m_listing == Listing::none) {
        // Set before load() starts: the rebuilds that status changes cause meanwhile then find
        // loading, not none, and send no second request.
        m_listing = Listing::loading;
        runDetached(load());
    }
    m_content = new QWidget(this);
    m_body->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SettingsSectionTitle(QStringLiteral("Còpies automàtiques al Drive"), m_content));
    auto* inner = new QVBoxLayout();
    inner->setContentsMargins(20, 0, 20, 0);
    inner->setSpacing(8);
    column->addLayout(inner);
    inner->addWidget(textLabel(
        connected
            ? QStringLiteral(
                  "Amb la sincronia connectada, cada setmana es desa sola una còpia al teu Drive, i se'n "
                  "guarden les 8 últimes. Si esborres alguna cosa per error (per exemple, un grup), la "
                  "pots recuperar amb una d'aquestes.")
            : QStringLiteral(
                  "Connecta la sincronia (Ajustos, apartat Sincronia) i cada setmana es farà sola una "
                  "còpia al teu Drive."),
        {.color = &ColorScheme::onSurfaceVariant}, m_content, QStringLiteral("drive-backups-about")));
    if (!connected)
        return;
    if (status.autoBackupFailed)
        inner->addWidget(
            textLabel(QStringLiteral("L'última còpia automàtica no s'ha pogut desar al Drive. Es tornarà "
                                     "a provar d'aquí a unes hores."),
                      {.color = &ColorScheme::error}, m_content, QStringLiteral("drive-backups-failed")));
    switch (m_listing) {
    // When connected, none has already become loading above, so both show the spinner.
    case Listing::none:
    case Listing::loading: {
        auto* spinner = new Spinner(m_content);
        spinner->setObjectName(QStringLiteral("drive-backups-loading"));
        inner->addWidget(spinner, 0, Qt::AlignLeft);
        break;
    }
    case Listing::failed: {
        auto* row = new QHBoxLayout();
        row->addWidget(textLabel(kListFailed, {.color = &ColorScheme::onSurfaceVariant}, m_content,
                                 QStringLiteral("drive-backups-unreadable")),
                       1);
        auto* retry = pushButton(QStringLiteral("Torna-ho a provar"), {.kind = ButtonKind::text}, m_content,
                                 QStringLiteral("drive-backups-retry"));
        connect(retry, &QPushButton::clicked, this, [this] {
            // Going straight to loading shows the spinner at once and keeps buildContent() from
            // starting a load of its own, which is why load() is called here.
            m_listing = Listing::loading;
            rebuild();
            runDetached(load());
        });
        row->addWidget(retry);
        inner->addLayout(row);
        break;
    }
    case Listing::done:
        if (m_entries.isEmpty()) {
            inner->addWidget(textLabel(
                QStringLiteral("Encara no n'hi ha cap: la primera es farà a la propera sincronia."),
                {.color = &ColorScheme::onSurfaceVariant}, m_content, QStringLiteral("drive-backups-empty")));
            break;
        }
        auto* group = new SettingsGroup({}, QMargins(0, 0, 0, 0), m_content);
        group->setObjectName(QStringLiteral("drive-backups-list"));
        for (const AutoBackupEntry& entry : m_entries) {
            // Stays empty while a restore runs, so no tile can start a second one.
            std::function<void()> action;
            if (!m_busy)
                action = [this, entry] { runDetached(restore(entry)); };
            auto* tile = new BackupEntryTile(entry.time, action, group);
            tile->setObjectName(QStringLiteral("drive-backup-") + entry.name);
            group->addChild(tile);
        }
        // Added to the outer column, not to inner, so the list isn't indented by 20 like the
        // texts.
        column->addWidget(group);
        break;
    }
}

// Fetches the list, stores the outcome and rebuilds. The controller is held in a local pointer, so
// nothing is read from the section between the request and the check on self.
QCoro::Task<void> AutoBackupsSection::load() {
    QPointer<AutoBackupsSection> self(this);
    QPointer<SyncController> controller = m_controller;
    if (!controller)
        co_return;
    // Stays without a value if the request throws, which tells a failed read from a list that is
    // merely empty.
    std::optional<QList<AutoBackupEntry>> entries;
    try {
        entries = co_await controller->autoBackups();
    } catch (...) {
        // No list: the section says it could not be read.
    }
    if (!self)
        co_return;
    m_listing = entries ? Listing::done : Listing::failed;
    m_entries = entries.value_or(QList<AutoBackupEntry>());
    rebuild();
    // Sent last, for failures too, when the view already shows the outcome.
    Q_EMIT listed();
}

// The entry is taken by value since the rebuild() below discards the tile that started this. Once
// m_busy is set, each way out must go through finish(), or the tiles would stay without an action.
QCoro::Task<void> AutoBackupsSection::restore(AutoBackupEntry entry) {
    QPointer<AutoBackupsSection> self(this);
    QPointer<SyncController> controller = m_controller;
    if (!controller)
        co_return;
    AppScope* scope = &m_scope; // outlives the section, which may go while the copy comes back
    m_busy = true;
    rebuild();
    // Holds the guarded pointer rather than this, so it can be called on any path and does nothing
    // once the section is gone.
    const auto finish = [self] {
        if (self) {
            self->m_busy = false;
            self->rebuild();
        }
    };
    // Shared with the download, which fills it in. It stays empty if the controller goes before
    // the download starts, and the restore then ends without a message.
    auto data = std::make_shared<std::optional<BackupData>>();
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine, so this
    // named function has to stay alive while the task is awaited.
    const std::function<QCoro::Task<void>()> download = [controller, entry, data]() -> QCoro::Task<void> {
        if (controller)
            *data = co_await controller->downloadAutoBackup(entry);
    };
    try {
        co_await runWithProgress(this, QStringLiteral("Baixant la còpia del Drive…"), download);
    } catch (...) {
        // The error is looked up inside the handler, the only place where current_exception()
        // still gives it.
        const auto backup = findBackupException(std::current_exception());
        if (self)
            showSnack(self, backup ? backupErrorMessage(catalan(), backup->kind()) : kListFailed);
        finish();
        co_return;
    }
    if (!self || !*data || !controller) {
        finish();
        co_return;
    }
    // Moved, not copied, out of the download; the summary and the restore then share one read-only
    // backup.
    auto backup = std::make_shared<const BackupData>(std::move(**data));
    const bool confirmed = co_await confirmBackupRestore(this, backup->summary(), true);
    // Declining ends here, before restoreAutoBackup() has been called.
    if (!self || !confirmed) {
        finish();
        co_return;
    }
    const std::function<QCoro::Task<void>()> restoring = [controller, backup]() -> QCoro::Task<void> {
        if (controller)
            co_await controller->restoreAutoBackup(backup);
    };
    try {
        // The section may be closed during this wait. The restoring function holds its own
        // references to the controller and the backup, so it doesn't need the section.
        co_await runWithProgress(
            this, QStringLiteral("Restaurant la còpia… Pot trigar una estona: no tanquis l'app."), restoring);
    } catch (const AutoBackupSyncFailed&) {
        // The message comes from the controller's present status, not from the exception, so the
        // controller must still exist too.
        if (self && controller)
            showSnack(self, restoreSyncFailedMessage(controller->status()));
        finish();
        co_return;
    } catch (...) {
        const auto failure = findBackupException(std::current_exception());
        // Runs before the rethrow so that an unexpected error, which goes on to the caller, still
        // leaves the tiles usable.
        finish();
        if (!failure)
            throw;
        if (self)
            showSnack(self, backupErrorMessage(catalan(), failure->kind()));
        co_return;
    }
    // Not conditional on self: the selection belongs to the scope and is cleared even if the
    // section closed during the restore. Only the message and the rebuild need the section.
    scope->selectedTerms().clear();
    if (self)
        showSnack(self, QStringLiteral("S'han restaurat les dades"));
    finish();
}

} // namespace brevalo
