/*
 * Draws the page seen when the data cannot be opened and runs the restore that can replace them.
 * The page holds no live widgets to update: each change of state sets the members first and then
 * calls rebuild, which throws the old page away and builds another from them. A restore takes its
 * bytes from a source function, a picked file or an automatic backup, then decodes them, asks for
 * confirmation and hands them to a free function that swaps the database files. The work runs in
 * coroutines that may outlive the widget, so they hold a QPointer to it and test it after waiting.
 * The swap depends on its order: close, mark as begun, fill the new database, close that, then
 * finish or undo.
 */
#include "features/backup/startup_recovery_screen.h"

#include "base/error_log.h"
#include "base/support_address.h"
#include "data/app_database.h"
#include "data/backup/auto_backups.h"
#include "data/backup/backup_codec.h"
#include "data/backup/backup_restore.h"
#include "data/database_files.h"
#include "data/local_folder_store.h"
#include "data/schema/schema.h"
#include "features/backup/backup_files.h"
#include "features/backup/local_backups.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/settings_widgets.h"
#include "ui/widgets/snack_bar.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {} // namespace

// The most specific text wins. A backup failure whose cause has a known text shows that text
// inside the restore message; one without such a cause shows the message for its kind; a failure
// of another type goes through friendlyError.
QString startupRestoreFailedMessage(const AppLocalizations& l10n, std::exception_ptr failure) {
    if (const auto backup = findBackupException(failure)) {
        if (backup->cause())
            if (const auto known = knownErrorText(backup->cause(), l10n))
                return l10n.startupRestoreFailed(*known);
        return backupErrorMessage(l10n, backup->kind());
    }
    return l10n.startupRestoreFailed(friendlyError(failure, l10n));
}

// The rethrows and the normal end all call invalidateDatabase, because the scope would otherwise
// keep the database closed at the top. Keep that call on any new way out. The parameters are held
// by value or owned by the scope, so the work does not depend on the screen that started it.
QCoro::Task<void> restoreInsteadOfBrokenData(AppScope& scope, std::shared_ptr<const BackupData> data,
                                             QString folder) {
    try {
        auto closing = scope.closeDatabase();
        co_await closing;
    } catch (...) {
        // A database that will not close is set aside all the same.
    }
    // Marked as begun before the database is set aside: until the restored one is whole, any
    // opening (this one's or the next start's, after a kill) puts the old one back instead.
    try {
        beginRestore(folder, QDateTime::currentDateTime());
    } catch (...) {
        // Nothing moved: the old files open again, and nothing is left over the closed database.
        scope.invalidateDatabase();
        throw;
    }
    // Kept in a variable because C++ does not allow co_await inside a catch handler, and the new
    // database has to be closed whether the restore worked or not.
    std::exception_ptr failure;
    {
        // This opens under the ordinary database name, so it has to come after beginRestore has
        // set the old files aside. The enclosing block destroys the object before the files are
        // finished or put back.
        auto fresh = std::make_unique<AppDatabase>(QDir(folder).filePath(kDatabaseFileName), schemaOpener());
        try {
            co_await restoreBackup(*fresh, data);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            // Closed before finishRestore or undoUnfinishedRestore touches the folder, so that
            // neither works on files this object still holds open.
            auto closing = fresh->close();
            co_await closing;
        } catch (...) {
            // What the restore left is kept or put back below, whatever the close said.
        }
    }
    // A failure to finish counts as a failed restore: it lands in the same variable and leads to
    // the undo below, so a database whose restore was not completed is not kept.
    if (!failure) {
        try {
            finishRestore(folder);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        try {
            undoUnfinishedRestore(folder);
        } catch (...) {
            // The marker stays: the opening below tries again, and shows why when it cannot.
            scope.invalidateDatabase();
            throw;
        }
    }
    // Reached with either the restored files or the old ones in place. The scope lets go of the
    // database closed above, and the next use opens whichever files are there. The failure is
    // passed on after this, so a caller that catches it can already open the data again.
    scope.invalidateDatabase();
    if (failure)
        std::rethrow_exception(failure);
}

// The layout and the messenger are made before the first rebuild, which adds its page to that
// layout. The backup listing starts last: the page appears at once without the list and is rebuilt
// when the entries arrive. The error is logged here once; those given later to setFailure are not
// recorded by this class.
StartupRecoveryScreen::StartupRecoveryScreen(AppScope& scope, std::exception_ptr error,
                                             std::optional<QString> stack, bool loading,
                                             std::function<void()> retry, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_error(error), m_loading(loading), m_retry(std::move(retry)) {
    setObjectName(QStringLiteral("startup-failure"));
    setAutoFillBackground(true);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_messenger = new SnackMessenger(this);
    m_scope.errorLog().record(error, stack, QStringLiteral("obrir les dades en arrencar"));
    rebuild();
    runDetached(loadAutoBackups());
}

// Leaves m_busy and the listed backups alone, so a retry that fails again neither cancels a
// running restore nor makes the list disappear.
void StartupRecoveryScreen::setFailure(std::exception_ptr error, bool loading, int retries) {
    m_error = error;
    m_loading = loading;
    m_retries = retries;
    rebuild();
}

// A folder that cannot be read is no reason to show a second error on this page. The failure
// becomes an empty list, and rebuild then leaves the section out.
QCoro::Task<void> StartupRecoveryScreen::loadAutoBackups() {
    QPointer<StartupRecoveryScreen> self(this);
    QList<AutoBackupEntry> entries;
    try {
        const QString folder = m_scope.local<StartupFolders>().defaultBackupFolder();
        const AutoBackups::StorePtr store = std::make_shared<LocalFolderStore>(folder);
        entries = co_await AutoBackups::list(store);
    } catch (...) {
        entries.clear();
    }
    // The screen may have been destroyed during the listing, for instance after a retry that
    // worked. No member may be touched before this test.
    if (!self)
        co_return;
    // Takes the first four in the order the listing gave them: of nine entries, the first four; of
    // two, both.
    m_autoBackups = entries.mid(0, 4);
    // Set after a failed listing too. It means that the attempt is over, not that backups were
    // found.
    m_autoBackupsLoaded = true;
    rebuild();
}

void StartupRecoveryScreen::say(const QString& text) {
    if (m_messenger)
        showSnackOn(m_messenger, text);
}

// The clipboard belongs to the application, so the report is copied even if the screen went away
// while it was being put together. The confirmation needs the screen and is skipped then.
QCoro::Task<void> StartupRecoveryScreen::copyDetail() {
    QPointer<StartupRecoveryScreen> self(this);
    auto reporting = m_scope.errorLog().supportReport();
    const QString report = co_await reporting;
    QGuiApplication::clipboard()->setText(report);
    if (self)
        // A build without a support address has nowhere to name.
        say(supportAddress().isEmpty()
                ? QStringLiteral("Copiat.")
                : QStringLiteral("Copiat. Enganxa'l en un correu a ") + supportAddress() + QLatin1Char('.'));
}

// Shared by both kinds of backup, which differ just in the source they pass. The source is taken
// by value on purpose: a coroutine lambda reads its captures from the lambda object, and this copy
// keeps that object alive while it is awaited. The method does not test m_busy itself; it relies
// on the page offering no restore while one runs.
QCoro::Task<void>
StartupRecoveryScreen::restore(std::function<QCoro::Task<std::optional<QByteArray>>()> source) {
    QPointer<StartupRecoveryScreen> self(this);
    // The scope and the folder are taken into locals before the first wait, because the later
    // steps still need them when the screen, and m_scope with it, is gone.
    AppScope& scope = m_scope;
    const std::optional<QString> folder = scope.local<StartupFolders>().databaseFolder();
    if (!folder || !self)
        co_return;
    // Every exit after m_busy is set has to go through this, or the page would stay locked. The
    // rebuild is part of it, since the buttons read m_busy when they are created and at no other
    // time.
    const auto clearBusy = [self] {
        if (!self)
            return;
        self->m_busy = false;
        self->rebuild();
    };
    // Set and drawn before the first wait, so a second click finds the buttons disabled while the
    // file is picked or downloaded.
    m_busy = true;
    rebuild();
    std::optional<QByteArray> bytes;
    std::exception_ptr failure;
    try {
        bytes = co_await source();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self) {
            const auto backup = findBackupException(failure);
            say(backup ? backupErrorMessage(catalan(), backup->kind())
                       : catalan().backupReadFailed(friendlyError(failure, catalan())));
        }
        clearBusy();
        co_return;
    }
    // No bytes and no failure means there is nothing to restore, such as a choice that was
    // cancelled. The page returns to normal without a message.
    if (!bytes || !self) {
        clearBusy();
        co_return;
    }
    std::shared_ptr<const BackupData> data;
    // Decoded before the question is asked, since the question shows the summary of the backup. A
    // damaged file therefore stops here with the current database still untouched. Both handlers
    // leave data null, which is what the test below looks at.
    try {
        data = std::make_shared<const BackupData>(decodeBackup(*bytes));
    } catch (const BackupException& e) {
        say(backupErrorMessage(catalan(), e.kind()));
    } catch (...) {
        say(QStringLiteral("El fitxer està malmès o incomplet. No s'ha canviat res."));
    }
    if (!data) {
        clearBusy();
        co_return;
    }
    try {
        const QString message = backupConfirmMessage(
            catalan(), data->summary(),
            QStringLiteral(
                "Les dades d'ara, que no s'obren, no s'esborren de seguida: es guarden a part en aquest "
                "aparell durant 30 dies. Si feies servir la sincronia, després l'hauràs de tornar a "
                "connectar."));
        auto confirming = confirmDialog(this, QStringLiteral("Restaura la còpia"),
                                        QStringLiteral("Vols restaurar aquesta còpia?"), false, message);
        const bool confirmed = co_await confirming;
        // The dialog is one more wait during which the screen can go. Without it, or without a
        // yes, nothing has been moved yet and the restore ends here.
        if (!self || !confirmed) {
            clearBusy();
            co_return;
        }
        // From here on the files change. The screen may be destroyed while this runs and the
        // restore still goes to its end, working on the scope, the data and the folder held here.
        auto restoring = restoreInsteadOfBrokenData(scope, data, *folder);
        co_await restoring;
        showAppNotice();
    } catch (...) {
        // The variable is null up to this point, because a failed read has already returned. A
        // value below can only come from the confirmation or the restore.
        failure = std::current_exception();
    }
    if (failure) {
        // Logged through the local scope, so the failure is recorded even when there is no screen
        // left to say it on.
        scope.errorLog().record(failure, std::nullopt, QStringLiteral("restaurar en arrencar"));
        if (self)
            say(startupRestoreFailedMessage(catalan(), failure));
    }
    clearBusy();
}

// Builds the whole page again from the members. Anything that must survive a change, such as the
// busy state or the list, has to live in a member, because widgets and their state are lost here.
void StartupRecoveryScreen::rebuild() {
    if (m_page) {
        // A click on a button of this page can lead straight here, through restore or a retry.
        // Deleting the page at once would destroy the button while its signal is still being
        // handled, so it is taken out, hidden and deleted later by the event loop.
        m_outer->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(m_page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    if (m_busy) {
        auto* progress = new QProgressBar(m_page);
        progress->setObjectName(QStringLiteral("startup-busy"));
        // Equal minimum and maximum make Qt show a bar that moves without a percentage, as the
        // length of a restore is not known.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(4);
        pageLayout->addWidget(progress);
    }
    const ScrollColumn page = scrollColumn({.maxWidth = 520, .spacing = 12, .fill = false}, m_page);
    pageLayout->addWidget(page.scroll, 1);
    QVBoxLayout* column = page.layout;
    column->setContentsMargins(24, 32, 24, 32);
    // This stretch and the one at the end share the spare height, which centres the content when
    // the window is taller than the page.
    column->addStretch();
    auto* icon = new QLabel(page.column);
    setThemeIcon(icon, AppIcon::error, &ColorScheme::error, 56);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addWidget(textLabel(
        QStringLiteral("No s'han pogut obrir les dades"),
        {.style = &TextStyles::headlineSmall, .color = &ColorScheme::onSurface, .alignment = Qt::AlignCenter},
        page.column, QStringLiteral("startup-title")));
    column->addWidget(textLabel(
        catalan().startupReason(friendlyError(m_error, catalan())),
        {.style = &TextStyles::bodyLarge, .color = &ColorScheme::onSurface, .alignment = Qt::AlignCenter},
        page.column, QStringLiteral("startup-reason")));
    column->addWidget(textLabel(
        QStringLiteral(
            "Les dades no s'han esborrat. Sovint es resol tornant-ho a provar d'aquí a un moment (per "
            "exemple, si l'antivirus o un programa de còpies tenia el fitxer obert) o reiniciant "
            "l'aparell."),
        {.color = &ColorScheme::onSurfaceVariant, .alignment = Qt::AlignCenter}, page.column));
    column->addSpacing(8);
    // While an opening is under way the spinner stands in place of the button, so a second retry
    // cannot be started on top of the first.
    if (m_loading) {
        auto* spinner = new Spinner(page.column);
        spinner->setObjectName(QStringLiteral("startup-retrying"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        auto* retry = pushButton(QStringLiteral("Torna-ho a provar"), {.kind = ButtonKind::filled},
                                 page.column, QStringLiteral("startup-retry"));
        followTheme(retry, [](QWidget* w) {
            static_cast<QPushButton*>(w)->setIcon(
                makeIcon(AppIcon::refresh, currentTheme().scheme.onPrimary, 20));
        });
        // Disabled during a restore, so that this button does not ask for the database to be
        // opened while its files are being swapped.
        retry->setEnabled(!m_busy);
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_retry)
                m_retry();
        });
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    // Held back on the first failure, when m_retries is 0, and during a retry. With one failed
    // retry and nothing loading it appears.
    if (m_retries > 0 && !m_loading)
        column->addWidget(
            // Without a support address there is nobody to write to.
            textLabel(supportAddress().isEmpty()
                          ? QStringLiteral("Encara no s'han pogut obrir. Si continua passant, pots restaurar "
                                           "una còpia de seguretat.")
                          : QStringLiteral("Encara no s'han pogut obrir. Si continua passant, pots restaurar "
                                           "una còpia de seguretat o escriure'ns."),
                      {.color = &ColorScheme::error, .alignment = Qt::AlignCenter}, page.column,
                      QStringLiteral("startup-still-failing")));
    column->addSpacing(16);
    column->addWidget(new SettingsSectionTitle(QStringLiteral("Restaurar una còpia"), page.column));
    column->addWidget(textLabel(
        QStringLiteral(
            "Si les dades s'han fet malbé, pots recuperar les d'una còpia de seguretat. Les d'ara no "
            "s'esborren de seguida: es guarden a part en aquest aparell durant 30 dies, i després "
            "s'esborren soles."),
        {.color = &ColorScheme::onSurfaceVariant}, page.column));
    auto* fromFile = pushButton(QStringLiteral("Restaura un fitxer de còpia"),
                                {.kind = ButtonKind::outlined, .symbol = QStringLiteral("file_open")},
                                page.column, QStringLiteral("startup-restore-file"));
    fromFile->setEnabled(!m_busy);
    connect(fromFile, &QPushButton::clicked, this, [this] {
        QPointer<StartupRecoveryScreen> self(this);
        std::function<QCoro::Task<std::optional<QByteArray>>()> source =
            [self]() -> QCoro::Task<std::optional<QByteArray>> {
            // The guard covers a screen that is gone by the time the source runs. An empty result
            // is then treated by restore like a choice that was cancelled.
            if (!self)
                co_return std::nullopt;
            co_return co_await backupFiles(self->m_scope).pick(self);
        };
        runDetached(restore(source));
    });
    column->addWidget(fromFile, 0, Qt::AlignLeft);
    // An empty list stands for three cases: the listing has not ended, it failed, or there are no
    // backups. The title is left out with the group in all of them.
    if (!m_autoBackups.isEmpty()) {
        column->addWidget(textLabel(QStringLiteral("Còpies automàtiques d'aquest ordinador"),
                                    {.style = &TextStyles::titleSmall, .color = &ColorScheme::onSurface},
                                    page.column));
        auto* group = new SettingsGroup({}, QMargins(0, 0, 0, 0), page.column);
        group->setObjectName(QStringLiteral("startup-auto-backups"));
        for (const AutoBackupEntry& entry : m_autoBackups) {
            std::function<void()> action;
            // While a restore runs the action stays empty, so the tile is given nothing to start.
            // The rebuild at the end of the restore makes new tiles with their actions.
            if (!m_busy)
                action = [this, entry] {
                    const QString folder = m_scope.local<StartupFolders>().defaultBackupFolder();
                    // Captures the folder and the entry by value and not the screen, so the
                    // download does not need the page, whose tiles are replaced as soon as restore
                    // sets the busy state.
                    std::function<QCoro::Task<std::optional<QByteArray>>()> source =
                        [folder, entry]() -> QCoro::Task<std::optional<QByteArray>> {
                        const auto store = std::make_shared<LocalFolderStore>(folder);
                        co_return co_await store->downloadFile(entry.name);
                    };
                    runDetached(restore(source));
                };
            auto* tile = new BackupEntryTile(entry.time, action, group);
            tile->setObjectName(QStringLiteral("startup-backup-") + entry.name);
            group->addChild(tile);
        }
        column->addWidget(group);
    }
    auto* copy = pushButton(QStringLiteral("Copia el detall per al suport"),
                            {.kind = ButtonKind::text, .symbol = QStringLiteral("content_copy")}, page.column,
                            QStringLiteral("startup-copy-detail"));
    // Not tied to m_busy, unlike the restore buttons: the report can be copied while a restore is
    // running.
    connect(copy, &QPushButton::clicked, this, [this] { runDetached(copyDetail()); });
    column->addWidget(copy, 0, Qt::AlignLeft);
    if (!supportAddress().isEmpty())
        column->addWidget(textLabel(
            QStringLiteral("Si alguna cosa no funciona, enganxa'l en un correu a ") + supportAddress() +
                QStringLiteral(". Diu què ha fallat, sense cap dada dels alumnes."),
            {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, page.column));
    column->addStretch();
    m_outer->addWidget(m_page);
}

} // namespace brevalo
