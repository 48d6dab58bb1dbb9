/*
 * Builds the backup settings page and runs its two jobs, writing a backup file and restoring one.
 * An export reads the database, hands the bytes to the save dialog and, once saved, stores the
 * time. A restore goes through picking, decoding on a worker thread, the merge check, the question
 * and the restore itself. Both jobs set m_busy or m_restoring and call refresh, which derives the
 * buttons, the bar and the texts from those flags, the settings and the sync status. Both may
 * outlive the page while they wait, so they watch it through a QPointer and work on the app scope.
 */
#include "features/backup/backup_screen.h"

#include "data/backup/backup_codec.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "domain/day_format.h"
#include "features/backup/backup_files.h"
#include "features/backup/local_backups.h"
#include "features/backup/local_backups_section.h"
#include "features/sync/drive_backups_section.h"
#include "features/sync/sync_controllers.h"
#include "features/sync/sync_texts.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/dialog_host.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/open_dialog.h"
#include "ui/widgets/card.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/progress_dialog.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/settings_widgets.h"

#include <QCoroFuture>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace brevalo {

namespace {

// A button that its own work disables loses the focus, and the window's first control takes it
// when the window is active again; once the work is over the button takes it back. Meanwhile the
// page sat under modal windows (the file chooser, the questions, the progress), so no key moved it
// elsewhere on the page; a dialog still open keeps it.
class FocusWhileBusy {
public:
    // Made before the button is disabled, because disabling takes the focus away and hasFocus
    // would then report false. A job started without the focus on its button gives nothing back.
    explicit FocusWhileBusy(QWidget* button) : m_button(button), m_had(button->hasFocus()) {}
    // From the event loop, once a dialog that has just answered is gone.
    void giveBack() const {
        if (!m_had || !m_button)
            return;
        // The zero delay puts this behind the events already queued, and the button as context
        // cancels it if the button is deleted first. The button may have been disabled or hidden
        // again by then, hence the second look.
        QTimer::singleShot(0, m_button, [button = m_button] {
            if (!button || !button->isEnabled() || !button->isVisible())
                return;
            // The window's own focus widget, not the application's: it is known even while the
            // window is inactive.
            QWidget* now = button->window()->focusWidget();
            if (now != nullptr && now != button && openDialogOf(now) != nullptr)
                return;
            button->setFocus(Qt::OtherFocusReason);
        });
    }

private:
    QPointer<QWidget> m_button;
    bool m_had = false;
};

const QString kRestoring = QStringLiteral("Restaurant la còpia… Pot trigar una estona: no tanquis l'app.");

// Decoding a year of data takes a moment: it runs beside the UI, and its failure comes back as a value.
QCoro::Task<BackupData> decodeAside(QByteArray bytes) {
    // QFuture carries over exceptions derived from QException and turns others into
    // QUnhandledException, so the worker catches whatever is thrown and returns an exception_ptr.
    // Rethrown below, a BackupException keeps its type and its kind for the caller.
    auto decoding =
        QtConcurrent::run([bytes]() -> std::pair<std::shared_ptr<BackupData>, std::exception_ptr> {
            try {
                return {std::make_shared<BackupData>(decodeBackup(bytes)), nullptr};
            } catch (...) {
                return {nullptr, std::current_exception()};
            }
        });
    // One half of the pair is null: data after a failure, failure after a success. The data is
    // therefore dereferenced after the rethrow, not before.
    const auto [data, failure] = co_await decoding;
    if (failure)
        std::rethrow_exception(failure);
    co_return *data;
}

// A section's content under its title, starting where the title does.
QVBoxLayout* sectionBody(QWidget* parent, QVBoxLayout* column) {
    auto* part = new QWidget(parent);
    auto* layout = new QVBoxLayout(part);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(8);
    column->addWidget(part);
    return layout;
}

} // namespace

QCoro::Task<void> showBackupErrorDialog(QWidget* context, BackupError kind) {
    // The dialog belongs to the context's window, which may be destroyed during the wait below and
    // take the dialog with it; the QPointer then turns null and deleteLater is skipped. Without a
    // context the dialog has no parent.
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("backup-error-dialog"));
    dialog->setModal(true);
    setThemeBackground(dialog, &ColorScheme::surfaceContainerLow);
    dialog->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    auto* icon = new QLabel(dialog);
    setThemeIcon(icon, AppIcon::error, &ColorScheme::error, 32);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(textLabel(QStringLiteral("No es pot restaurar"),
                                {.style = &TextStyles::headlineSmall, .alignment = Qt::AlignHCenter},
                                dialog));
    layout->addWidget(textLabel(backupErrorMessage(catalan(), kind),
                                {.color = &ColorScheme::onSurfaceVariant}, dialog,
                                QStringLiteral("backup-error-message")));
    auto* close = pushButton(QStringLiteral("Tanca"), {.kind = ButtonKind::filled}, dialog,
                             QStringLiteral("backup-error-close"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->setMinimumWidth(360);
    dialog->setMaximumWidth(520);
    close->setFocus();
    co_await openDialog(dialog);
    if (dialog)
        dialog->deleteLater();
}

BackupScreen::BackupScreen(AppScope& scope, QWidget* parent)
    : PageScaffold(QStringLiteral("Còpia de seguretat"), false, parent), m_scope(scope) {
    setObjectName(QStringLiteral("backup-screen"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("backup-busy"));
    // Minimum and maximum both at 0 make Qt draw a moving bar without a percentage, as neither job
    // reports how far it is.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_progress->setVisible(false);
    bodyLayout()->addWidget(m_progress);

    const ScrollColumn page = scrollColumn({.maxWidth = MaxWidth::kSettingsPage, .spacing = 8}, this);
    bodyLayout()->addWidget(page.scroll, 1);
    QVBoxLayout* column = page.layout;

    auto* intro = new Card(page.column);
    intro->setObjectName(QStringLiteral("backup-intro"));
    intro->contentLayout()->addWidget(new IconParagraph(
        QStringLiteral("inventory_2"),
        QStringLiteral(
            "Fes una còpia de totes les dades (grups, alumnes, notes, faltes, fotos…) en un sol fitxer."),
        &ColorScheme::primary, intro));
    intro->contentLayout()->addWidget(new IconParagraph(
        QStringLiteral("shield"),
        QStringLiteral(
            "Desa el fitxer al teu Google Drive, iCloud o correu. Conté dades personals dels alumnes: "
            "guarda'l en un lloc segur."),
        &ColorScheme::primary, intro));
    column->addWidget(intro);

    column->addWidget(new SettingsSectionTitle(QStringLiteral("Fes una còpia"), page.column));
    QVBoxLayout* exportBody = sectionBody(page.column, column);
    m_last =
        textLabel(QString(), {.color = &ColorScheme::onSurface}, page.column, QStringLiteral("backup-last"));
    exportBody->addWidget(m_last);
    m_export = pushButton(QStringLiteral("Fes una còpia ara"),
                          {.kind = ButtonKind::filled, .symbol = QStringLiteral("share")}, page.column,
                          QStringLiteral("backup-export"));
    connect(m_export, &QPushButton::clicked, this, [this] { runDetached(exportNow()); });
    exportBody->addWidget(m_export);
    exportBody->addWidget(
        textLabel(QStringLiteral("Tria on la deses: en aquest ordinador, en un disc USB…"),
                  {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, page.column));

    column->addWidget(new LocalBackupsSection(scope, page.column));
    column->addWidget(new AutoBackupsSection(scope, page.column));

    column->addWidget(new SettingsSectionTitle(QStringLiteral("Restaura una còpia"), page.column));
    // Its text follows the sync status (refresh).
    m_restoreHint = textLabel(QString(), {.color = &ColorScheme::onSurface}, page.column,
                              QStringLiteral("backup-restore-hint"));
    QVBoxLayout* restoreBody = sectionBody(page.column, column);
    restoreBody->addWidget(m_restoreHint);
    m_restore =
        pushButton(QStringLiteral("Tria un fitxer de còpia"),
                   {.kind = ButtonKind::outlined, .symbol = QStringLiteral("settings_backup_restore")},
                   page.column, QStringLiteral("backup-restore"));
    // A slot cannot await, so the task is handed to runDetached. restoreFromFile lets failures
    // through that it has no text for, and they end up in this detached task.
    connect(m_restore, &QPushButton::clicked, this, [this] { runDetached(restoreFromFile()); });
    restoreBody->addWidget(m_restore);
    column->addStretch(1);

    // Connected once the widgets exist, since refresh writes to both buttons, the bar and both
    // labels without checking them. exportNow stores the time of a backup and sets no label
    // itself: the new date reaches the page through the settings.
    connect(&m_scope.settings(), &LiveBase::changed, this, &BackupScreen::refresh);
    followSync();
    // A new database comes with a new sync controller.
    connect(&m_scope, &AppScope::databaseReplaced, this, [this] {
        followSync();
        refresh();
    });
    refresh();
}

// Drops the link to the previous controller before making the new one, so that the page does not
// refresh twice for one change. On the first call the connection is empty and disconnect does
// nothing.
void BackupScreen::followSync() {
    disconnect(m_syncConnection);
    m_syncConnection =
        connect(&syncController(m_scope), &SyncController::statusChanged, this, &BackupScreen::refresh);
}

void BackupScreen::refresh() {
    // m_restoring blocks the buttons while a file is chosen, decoded and confirmed; m_busy also
    // shows the bar. At the question of a restore (m_busy false, m_restoring true) both buttons
    // are off and the bar is hidden; after a yes both flags are true and the bar appears.
    const bool disabled = m_busy || m_restoring;
    m_export->setEnabled(!disabled);
    m_restore->setEnabled(!disabled);
    m_progress->setVisible(m_busy);
    const SyncStatus& sync = syncController(m_scope).status();
    // The opposite of the first test in restoreMerges, so the text speaks of merging whenever a
    // restore would merge or be refused as older than sync. The two conditions have to change
    // together.
    const bool syncConnected = sync.phase != SyncPhase::unavailable && sync.account;
    m_restoreHint->setText(
        syncConnected
            ? QStringLiteral("Recupera les dades d'un fitxer de còpia. Com que la sincronia està "
                             "connectada, tornarà tot el que s'hagi esborrat des d'aquell moment, a "
                             "tots els aparells, i es conservarà el que s'hagi afegit o canviat "
                             "després.")
            : QStringLiteral("Recupera les dades d'un fitxer de còpia (per exemple, en un mòbil o un "
                             "ordinador nou). Se substituiran totes les dades d'aquest dispositiu."));
    const auto settings = m_scope.settings().value();
    // The date is taken after the conversion to local time, so a value held in UTC still shows the
    // day on the teacher's clock: 23:30 UTC is already the next day at UTC+2.
    if (settings && settings->lastBackupAt)
        m_last->setText(catalan().settingsLastBackup(formatDayLong(
            settings->lastBackupAt->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")))));
    else
        m_last->setText(QStringLiteral("Encara no n'has fet cap."));
}

// Exports the database, offers the file and records the time if it was saved. The waits may
// outlast the page, so after them its members are used once self has been checked.
QCoro::Task<void> BackupScreen::exportNow() {
    QPointer<BackupScreen> self(this);
    // Taken before the first wait so that the time can still be stored when the page is gone;
    // m_scope would then be read through a deleted object.
    AppScope& scope = m_scope;
    FocusWhileBusy focus(m_export);
    m_busy = true;
    refresh();
    try {
        // One moment serves the contents, the file name and the stored time, so the three agree
        // however long the dialog stays open.
        const QDateTime now = QDateTime::currentDateTime();
        auto exporting = exportBackup(scope.database(), now);
        const QByteArray bytes = co_await exporting;
        if (!self)
            co_return;
        auto sharing = backupFiles(scope).share(bytes, backupFileName(now), m_export);
        const bool saved = co_await sharing;
        // False means the dialog was dismissed: no time is stored, no message appears, and the
        // page becomes usable again.
        if (saved) {
            // Local time with milliseconds and without an offset: five past nine in the morning
            // ends in T09:05:00.000.
            const QString text = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            auto storing = scope.database().run(
                [text](Db& db) { SettingsRepository::setValue(db, settingKey::lastBackupAt, text); });
            co_await storing;
            if (self)
                showSnack(this, QStringLiteral("Còpia feta. Recorda desar-la en un lloc segur."));
        }
    } catch (...) {
        if (self)
            showSnack(this, catalan().backupExportFailed(friendlyError(std::current_exception(), catalan())));
    }
    if (!self)
        co_return;
    // Success, dismissal and failure meet here. giveBack looks at the button later, from the event
    // loop, and would leave it alone if refresh had not enabled it again.
    m_busy = false;
    refresh();
    focus.giveBack();
}

// Takes a file from the chooser to the restored database. Failures are kept in variables and
// handled after the catch blocks, because C++ does not allow co_await inside a handler and the
// error dialog has to be awaited. Each way out calls finish first, or the buttons would stay
// disabled.
QCoro::Task<void> BackupScreen::restoreFromFile() {
    QPointer<BackupScreen> self(this);
    AppScope& scope = m_scope;
    auto focus = std::make_shared<FocusWhileBusy>(m_restore);
    m_restoring = true;
    refresh();
    // Does nothing once the page is gone, so the exits can call it without checking. It clears
    // both flags, whichever step the restore had reached.
    const auto finish = [self, focus] {
        if (!self)
            return;
        self->m_busy = false;
        self->m_restoring = false;
        self->refresh();
        focus->giveBack();
    };
    std::optional<QByteArray> bytes;
    std::exception_ptr pickFailure;
    try {
        auto picking = backupFiles(scope).pick(this);
        bytes = co_await picking;
    } catch (...) {
        pickFailure = std::current_exception();
    }
    if (pickFailure) {
        // A file over the size limit arrives as a BackupException(notABackup) and gets the dialog;
        // other failures to read get a short message with their own text.
        const auto backup = findBackupException(pickFailure);
        if (self && backup) {
            auto showing = showBackupErrorDialog(this, backup->kind());
            co_await showing;
        } else if (self) {
            showSnack(this, catalan().backupReadFailed(friendlyError(pickFailure, catalan())));
        }
        finish();
        co_return;
    }
    // No bytes means the chooser was cancelled, which ends the job without a message.
    if (!self || !bytes) {
        finish();
        co_return;
    }
    std::shared_ptr<const BackupData> data;
    // The kind shown when the failure is not a BackupException: whatever else goes wrong while
    // decoding counts as a corrupt file.
    BackupError failedKind = BackupError::corrupt;
    try {
        auto decoding = decodeAside(*bytes);
        data = std::make_shared<const BackupData>(co_await decoding);
    } catch (...) {
        if (const auto backup = findBackupException(std::current_exception()))
            failedKind = backup->kind();
    }
    if (!self) {
        finish();
        co_return;
    }
    if (!data) {
        auto showing = showBackupErrorDialog(this, failedKind);
        co_await showing;
        finish();
        co_return;
    }
    // With an account connected, a backup of schemaVersion 1 throws predatesSync here and one of
    // version 2 gives true; without an account both give false. Dropping the data in the handler
    // sends the refusal to the dialog below, where it can be awaited.
    bool merges = false;
    try {
        merges = restoreMerges(scope, *data);
    } catch (const BackupException& e) {
        failedKind = e.kind();
        data.reset();
    }
    if (!data) {
        auto showing = showBackupErrorDialog(this, failedKind);
        co_await showing;
        finish();
        co_return;
    }
    // Nothing has been written to the database so far: a no, or a page closed during the question,
    // leaves the data as it was.
    auto confirming = confirmBackupRestore(this, data->summary(), merges);
    const bool confirmed = co_await confirming;
    if (!self || !confirmed) {
        finish();
        co_return;
    }
    m_busy = true;
    refresh();
    // The captures of a coroutine lambda live in its closure and not in the coroutine's frame, so
    // work is a named local that stays until the wait is over. It captures the scope and the data,
    // not the page.
    std::function<QCoro::Task<void>()> work = [&scope, data]() -> QCoro::Task<void> {
        co_await restoreBackupFile(scope, data);
    };
    std::exception_ptr failure;
    try {
        auto restoring = runWithProgress(this, kRestoring, work);
        co_await restoring;
    } catch (...) {
        failure = std::current_exception();
    }
    // Called before the outcome is told, so the page works again behind the message. The focus is
    // given back from the event loop, and stays in the error dialog if that holds it by then.
    finish();
    if (failure) {
        // There are three kinds of failure. A BackupException gets the dialog, a sync that failed
        // ahead of a merge gets a message built from the current sync status, and anything else is
        // rethrown to whoever runs this task.
        const auto backup = findBackupException(failure);
        if (!backup && isAutoBackupSyncFailed(failure)) {
            if (self)
                showSnack(this, restoreSyncFailedMessage(syncController(scope).status()));
            co_return;
        }
        if (!backup)
            std::rethrow_exception(failure);
        if (self) {
            auto showing = showBackupErrorDialog(this, backup->kind());
            co_await showing;
        }
        co_return;
    }
    // Terms picked before the restore refer to the data as it was then, so the choice is dropped,
    // whether or not the page is still there. A failed restore has returned earlier and keeps it.
    scope.selectedTerms().clear();
    if (self)
        showSnack(this, QStringLiteral("S'han restaurat les dades"));
}

} // namespace brevalo
