/*
 * Shows the automatic backups kept in a folder of this computer, with their switch, the folder
 * buttons and a row per backup that restores it. rebuild throws the listing away and builds it
 * anew from the settings, the controller's status and the members filled by the last load. reload
 * starts a numbered read of the folder, and the newest number wins. Changes and restores go
 * through run, which sets m_busy, waits for the job, reports its failure and reads the folder
 * again. Coroutines watch the section through a QPointer because it may be deleted while they
 * wait.
 */
#include "features/backup/local_backups_section.h"

#include "data/repositories/settings_repository.h"
#include "features/backup/backup_files.h"
#include "features/backup/local_backups.h"
#include "features/students/student_form/student_form_widgets.h"
#include "features/sync/sync_controllers.h"
#include "features/sync/sync_texts.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "platform/native_services.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/progress_dialog.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/settings_widgets.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brevalo {

namespace {

const QString kRestoringText =
    QStringLiteral("Restaurant la còpia… Pot trigar una estona: no tanquis l'app.");

} // namespace

LocalBackupsSection::LocalBackupsSection(AppScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope) {
    setObjectName(QStringLiteral("local-backups-section"));
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    connect(&m_scope.settings(), &LiveBase::changed, this, [this] {
        // Settings that arrive after the section was made: the folder has not been read yet.
        const auto settings = m_scope.settings().value();
        // Until a first listing is done, a settings change starts the read; later changes just
        // redraw, since statusChanged and the end of a job read the folder again. The m_loading
        // test keeps several changes in a row from starting a read each.
        if (settings && settings->localBackupEnabled && m_listingsDone == 0 && !m_loading)
            reload();
        else
            rebuild();
    });
    connect(&localBackupController(m_scope), &LocalBackupController::statusChanged, this,
            [this] { reload(); });
    // Drawn here first, because reload returns without drawing when the settings have not arrived
    // or the switch is off.
    rebuild();
    reload();
}

void LocalBackupsSection::reload() {
    const auto settings = m_scope.settings().value();
    if (!settings || !settings->localBackupEnabled)
        return;
    // Set before the redraw so that it includes the spinner. The new number passed to load makes
    // reads still under way stale.
    m_loading = true;
    rebuild();
    runDetached(load(++m_generation));
}

// Reads the folder's path, then its entries, and shows them unless a newer reload has started.
// With reads 4 and 5 under way, read 4 finds m_generation at 5 and leaves the members alone,
// m_loading included, so the spinner stays for read 5.
QCoro::Task<void> LocalBackupsSection::load(int generation) {
    QPointer<LocalBackupsSection> self(this);
    QString folder;
    QList<AutoBackupEntry> entries;
    bool failed = false;
    try {
        // Asked for again after the wait: a retry may have rebuilt the controller meanwhile.
        folder = co_await localBackupController(m_scope).folder();
        // Checked before m_scope is used again: the section may have been deleted during the wait,
        // and its members with it.
        if (!self)
            co_return;
        entries = co_await localBackupController(m_scope).list();
    } catch (...) {
        failed = true;
    }
    if (!self || generation != m_generation)
        co_return;
    // Here asking for the folder failed, not just listing it. The folder in the settings is shown
    // instead; if none was chosen the path stays empty, and the buttons that need it are disabled.
    if (folder.isEmpty() && failed) {
        const auto settings = m_scope.settings().value();
        folder = settings && settings->localBackupDir ? *settings->localBackupDir : QString();
    }
    m_folder = folder;
    m_entries = entries;
    m_listFailed = failed;
    m_loading = false;
    // A failed read counts too: the first wait is over and the listing can show the failure text.
    ++m_listingsDone;
    rebuild();
    // Sent after the redraw, so a listener finds the new rows in place.
    Q_EMIT listed();
}

void LocalBackupsSection::run(std::function<QCoro::Task<void>()> job) {
    runDetached(runJob(std::move(job)));
}

// Runs one action with the controls disabled. job is a parameter, so this coroutine's frame keeps
// it until the action ends; a coroutine lambda still reads its captures from the closure after a
// wait.
QCoro::Task<void> LocalBackupsSection::runJob(std::function<QCoro::Task<void>()> job) {
    QPointer<LocalBackupsSection> self(this);
    m_busy = true;
    rebuild();
    std::exception_ptr failure;
    try {
        co_await job();
    } catch (...) {
        // Kept and not let through, or m_busy would stay true and the controls disabled.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showErrorOn(SnackMessenger::of(this), catalan(), failure);
    // Cleared before the redraw so that the controls come back enabled. rebuild is called as well
    // as reload, which returns early when the switch is off, as it is just after the backups were
    // turned off. If the change failed, the redraw also puts the switch back to the stored
    // setting.
    m_busy = false;
    reload();
    rebuild();
}

void LocalBackupsSection::rebuild() {
    // A control pressed is disabled while its action runs: the focus comes back to it after.
    m_focus.before(m_listing);
    buildListing();
    m_focus.after(m_listing);
}

void LocalBackupsSection::buildListing() {
    // The click or toggle that led here may come from a control inside the old listing, so it is
    // deleted later, from the event loop, and not in the middle of its own signal. Hiding it at
    // once keeps both listings from showing together.
    if (m_listing) {
        m_body->removeWidget(m_listing);
        m_listing->hide();
        m_listing->deleteLater();
    }
    m_listing = new QWidget(this);
    auto* column = new QVBoxLayout(m_listing);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_body->addWidget(m_listing);
    const auto settings = m_scope.settings().value();
    // Until the settings are loaded the section stays an empty widget.
    if (!settings)
        return;
    column->addWidget(
        new SettingsSectionTitle(QStringLiteral("Còpies automàtiques en aquest ordinador"), m_listing));
    auto* about = textLabel(
        QStringLiteral(
            "Cada setmana es desa sola una còpia en una carpeta d'aquest ordinador, i se'n guarden les 8 "
            "últimes. No cal la sincronia. Si tries una carpeta d'un disc USB o d'un altre disc, les "
            "còpies se salven encara que s'espatlli l'ordinador."),
        {.color = &ColorScheme::onSurfaceVariant}, m_listing, QStringLiteral("local-backups-about"));
    about->setContentsMargins(20, 0, 20, 0);
    column->addWidget(about);
    auto* toggle =
        new student_form::SwitchTile(QStringLiteral("Fes còpies automàtiques"), QString(), m_listing);
    toggle->setObjectName(QStringLiteral("local-backups-switch"));
    // Named, so that the focus finds it again in the section built anew.
    toggle->toggle()->setObjectName(QStringLiteral("local-backups-switch-toggle"));
    toggle->setContentsMargins(16, 4, 16, 4); // inside its card, as the rows of the other cards
    // Set before the signal is connected. Afterwards it would fire toggled for a switch that is
    // on, which would call setEnabled and rebuild the listing from within its own building.
    toggle->setChecked(settings->localBackupEnabled);
    toggle->setEnabled(!m_busy);
    connect(toggle->toggle(), &QAbstractButton::toggled, this, [this](bool on) {
        // Looked up when the switch is moved, as the controller may have been made anew since this
        // listing was built.
        LocalBackupController* controller = &localBackupController(m_scope);
        run([controller, on]() -> QCoro::Task<void> { co_await controller->setEnabled(on); });
    });
    column->addWidget(new SettingsGroup({toggle}, QMargins(0, 0, 0, 0), m_listing));
    // With the backups off the section ends after the switch's card: no folder, no buttons, no
    // list.
    if (!settings->localBackupEnabled)
        return;

    auto* inner = new QVBoxLayout();
    inner->setContentsMargins(20, 0, 20, 0);
    inner->setSpacing(8);
    column->addLayout(inner);
    // An empty path counts as none chosen: the default wording is used and the button back to the
    // app's folder is left out.
    const bool chosen = settings->localBackupDir && !settings->localBackupDir->isEmpty();
    const QString folder = QDir::toNativeSeparators(m_folder);
    inner->addWidget(
        textLabel(chosen ? catalan().localBackupFolder(folder) : catalan().localBackupFolderDefault(folder),
                  {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, m_listing,
                  QStringLiteral("local-backups-folder")));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    auto* change = pushButton(QStringLiteral("Canvia la carpeta"),
                              {.kind = ButtonKind::text, .symbol = QStringLiteral("folder")}, m_listing,
                              QStringLiteral("local-backups-change"));
    // The path is unknown until a read has delivered it, and both buttons start from it. Opening
    // the folder stays possible during a job, as it changes no setting.
    change->setEnabled(!m_busy && !m_folder.isEmpty());
    connect(change, &QPushButton::clicked, this, [this] { runDetached(changeFolder(m_folder)); });
    buttons->addWidget(change);
    auto* open = pushButton(QStringLiteral("Obre la carpeta"),
                            {.kind = ButtonKind::text, .symbol = QStringLiteral("folder_open")}, m_listing,
                            QStringLiteral("local-backups-open"));
    open->setEnabled(!m_folder.isEmpty());
    connect(open, &QPushButton::clicked, this, [this] { runDetached(openFolder(m_folder)); });
    buttons->addWidget(open);
    if (chosen) {
        auto* back = pushButton(QStringLiteral("Torna a la carpeta de l'app"), {.kind = ButtonKind::text},
                                m_listing, QStringLiteral("local-backups-default"));
        back->setEnabled(!m_busy);
        connect(back, &QPushButton::clicked, this, [this] {
            LocalBackupController* controller = &localBackupController(m_scope);
            // nullopt stands for the app's own folder, where a path would record a choice.
            run([controller]() -> QCoro::Task<void> { co_await controller->setFolder(std::nullopt); });
        });
        buttons->addWidget(back);
    }
    buttons->addStretch(1);
    // The spinner stands at the end of the buttons' row, no taller than they are, and the last
    // listing stays until the new one is read: a new listing moves no "Restaura" under the pointer.
    if (m_loading) {
        auto* spinner = new Spinner(m_listing);
        spinner->setObjectName(QStringLiteral("local-backups-loading"));
        buttons->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    inner->addLayout(buttons);
    if (localBackupController(m_scope).status().lastFailed)
        inner->addWidget(textLabel(
            QStringLiteral("No s'ha pogut desar l'última còpia en aquesta carpeta. Si és en un disc "
                           "extern, connecta'l: es tornarà a provar sol."),
            {.color = &ColorScheme::error}, m_listing, QStringLiteral("local-backups-failed")));
    // The first read has delivered nothing yet, so the text for an empty folder could be untrue.
    if (m_loading && m_listingsDone == 0)
        return;
    // Tested before the empty case: a failed read leaves the entries empty too, and would pass for
    // a folder without backups.
    if (m_listFailed) {
        inner->addWidget(textLabel(QStringLiteral("No s'ha pogut llegir la carpeta de les còpies."),
                                   {.color = &ColorScheme::onSurfaceVariant}, m_listing,
                                   QStringLiteral("local-backups-unreadable")));
    } else if (m_entries.isEmpty()) {
        inner->addWidget(textLabel(
            QStringLiteral("Encara no n'hi ha cap en aquesta carpeta: la primera es farà d'aquí a "
                           "una estona."),
            {.color = &ColorScheme::onSurfaceVariant}, m_listing, QStringLiteral("local-backups-empty")));
    } else {
        auto* group = new SettingsGroup({}, QMargins(0, 0, 0, 0), m_listing);
        group->setObjectName(QStringLiteral("local-backups-list"));
        for (const AutoBackupEntry& entry : m_entries) {
            // During a job the row gets an empty function, so no second restore starts from it.
            // The entry is captured by value because the next load replaces m_entries.
            std::function<void()> action;
            if (!m_busy)
                action = [this, entry] { runDetached(restore(entry)); };
            auto* tile = new BackupEntryTile(entry.time, action, group);
            tile->setObjectName(QStringLiteral("local-backup-") + entry.name);
            group->addChild(tile);
        }
        column->addWidget(group);
    }
}

// Reads and checks the chosen backup, asks, and then restores it as a job. Reading and asking come
// before run, so m_busy stays unset when the teacher says no.
QCoro::Task<void> LocalBackupsSection::restore(AutoBackupEntry entry) {
    QPointer<LocalBackupsSection> self(this);
    AppScope& scope = m_scope;
    std::shared_ptr<BackupData> data;
    try {
        auto reading = localBackupController(scope).read(entry);
        data = std::make_shared<BackupData>(co_await reading);
    } catch (...) {
        if (!self)
            co_return;
        const auto backup = findBackupException(std::current_exception());
        showSnack(this, backup ? backupErrorMessage(catalan(), backup->kind())
                               : QStringLiteral("No s'ha pogut llegir la carpeta de les còpies."));
        co_return;
    }
    if (!self)
        co_return; // the page went while the file was read: nothing is said or restored
    bool merges = false;
    try {
        // Throws for a backup of schemaVersion 1 while an account is connected, so such a file is
        // refused before the question is asked. Otherwise the result goes on to the question.
        merges = restoreMerges(scope, *data);
    } catch (const BackupException& e) {
        showSnack(this, backupErrorMessage(catalan(), e.kind()));
        co_return;
    }
    const bool confirmed = co_await confirmBackupRestore(this, data->summary(), merges);
    if (!self || !confirmed)
        co_return;
    std::shared_ptr<const BackupData> restored = data;
    // The job holds the data and the scope itself and the section through a QPointer, so clearing
    // the terms at the end does not depend on the section still being there.
    run([self, &scope, restored]() -> QCoro::Task<void> {
        std::function<QCoro::Task<void>()> work = [&scope, restored]() -> QCoro::Task<void> {
            co_await restoreBackupFile(scope, restored);
        };
        try {
            co_await runWithProgress(self, kRestoringText, work);
        } catch (...) {
            const auto backup = findBackupException(std::current_exception());
            // This failure and a BackupException are told here, and co_return then ends the job
            // normally. Thrown on, they would get a second message from runJob.
            if (!backup && isAutoBackupSyncFailed(std::current_exception())) {
                if (self)
                    showSnack(self, restoreSyncFailedMessage(syncController(scope).status()));
                co_return;
            }
            // Goes on to runJob, which catches it, shows it and enables the controls again.
            if (!backup)
                throw;
            if (self)
                showSnack(self, backupErrorMessage(catalan(), backup->kind()));
            co_return;
        }
        // Reached after a successful restore. The terms picked earlier refer to the data from
        // before it.
        scope.selectedTerms().clear();
        if (self)
            showSnack(self, QStringLiteral("S'han restaurat les dades"));
    });
}

QCoro::Task<void> LocalBackupsSection::openFolder(QString path) {
    QPointer<LocalBackupsSection> self(this);
    bool opened = false;
    try {
        NativeServices* services = NativeServices::instance();
        // mkpath creates the folder if it does not exist yet, and also returns true when it is
        // already there. Missing services, a failed mkpath and an exception leave opened false and
        // lead to the same message.
        if (services && QDir().mkpath(path)) {
            auto opening = services->openUrl(QUrl::fromLocalFile(path));
            opened = co_await opening;
        }
    } catch (...) {
        opened = false;
    }
    if (self && !opened)
        showSnack(self, QStringLiteral("No s'ha pogut obrir la carpeta."));
}

QCoro::Task<void> LocalBackupsSection::changeFolder(QString path) {
    QPointer<LocalBackupsSection> self(this);
    // The chooser gets an empty start path when no existing folder is found.
    const QString start = LocalBackupController::nearestExistingFolder(path).value_or(QString());
    std::optional<QString> chosen;
    try {
        NativeServices* services = NativeServices::instance();
        // Thrown into the handler below, so a missing service gives the same message as a chooser
        // that failed to open.
        if (!services)
            throw NativeChannelFailure(QStringLiteral("unavailable"), QStringLiteral("No folder picker"));
        auto picking =
            services->chooseFolder(this, QStringLiteral("Tria on es desen les còpies automàtiques"), start);
        chosen = co_await picking;
    } catch (...) {
        if (self)
            showSnack(self, QStringLiteral("No s'ha pogut obrir el selector de carpetes."));
        co_return;
    }
    // Cancelling, or picking the folder already in use, starts no job. cleanPath evens out the
    // spelling first: /copies/ and /copies count as the same folder.
    if (!self || !chosen || chosen->isEmpty() || QDir::cleanPath(*chosen) == QDir::cleanPath(path))
        co_return;
    LocalBackupController* controller = &localBackupController(m_scope);
    const QString folder = *chosen;
    run([controller, folder]() -> QCoro::Task<void> { co_await controller->setFolder(folder); });
}

} // namespace brevalo
