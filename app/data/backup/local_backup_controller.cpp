/*
 * Looks after the automatic backups in a folder: timers or callers ask for an attempt, which reads
 * the settings, opens a store over the folder and hands it to the shared AutoBackups. Attempts,
 * folder changes and deletions wait in one queue, a chain of futures whose end is m_tail; listing
 * and reading bypass it. The controller may be destroyed while a coroutine is suspended, so after
 * a co_await its members are touched only once the QPointer has been checked.
 */
#include "data/backup/local_backup_controller.h"

#include "data/local_folder_store.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "data/tables/table_ops.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>

#include <qcoro/qcorofuture.h>

namespace brevalo {

// m_options is declared before m_backups, so the clock is already in place when AutoBackups takes
// it.
LocalBackupController::LocalBackupController(AppDatabase& database, Options options, QObject* parent)
    : QObject(parent), m_database(&database), m_options(std::move(options)),
      m_backups(std::make_shared<AutoBackups>(database, settingKey::localBackupAt, true, m_options.clock)) {
    if (!m_options.openFolder)
        m_options.openFolder = [](const QString& folder) -> AutoBackups::StorePtr {
            return std::make_shared<LocalFolderStore>(folder);
        };
    if (!m_options.defaultFolder)
        m_options.defaultFolder = [] { return defaultLocalBackupDir(); };
    // The queue starts with a finished future, so the first job has nothing to wait for.
    QPromise<void> done;
    done.start();
    done.finish();
    m_tail = done.future();
    const auto look = [this] { QCoro::connect(backupIfDue(), this, [] {}); };
    // Both timers start together: with the default options the looks come after 30 seconds, then
    // after 6 hours (21,600,000 ms), 12 hours and so on.
    m_first.setSingleShot(true);
    m_first.setInterval(m_options.firstLook);
    m_periodic.setInterval(m_options.interval);
    connect(&m_first, &QTimer::timeout, this, look);
    connect(&m_periodic, &QTimer::timeout, this, look);
    if (m_options.startTimers) {
        m_first.start();
        m_periodic.start();
    }
}

LocalBackupController::~LocalBackupController() = default;

AutoBackups::StorePtr LocalBackupController::openStore(const QString& folder) const {
    return m_options.openFolder(folder);
}

void LocalBackupController::publish(bool lastFailed) {
    m_status = LocalBackupStatus{lastFailed};
    // Listeners reload on every published state, also an equal one (a folder job ended).
    Q_EMIT statusChanged();
}

// Replaces m_tail before the first suspension, so jobs run in the order of the calls: with A
// running, B waits for A's future and C for B's. The job is held by value because a coroutine
// lambda reads its captures from the closure, which has to live until the job ends.
QCoro::Task<void> LocalBackupController::oneAtATime(std::function<QCoro::Task<void>()> job) {
    QPointer<LocalBackupController> self(this);
    QFuture<void> previous = m_tail;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_tail = done->future();
    try {
        co_await previous;
    } catch (...) {
        // A failed job never blocks the ones behind it.
    }
    std::exception_ptr failure;
    try {
        co_await job();
    } catch (...) {
        failure = std::current_exception();
    }
    // The next job is released before the failure goes on to this caller.
    done->finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QString> LocalBackupController::folder() {
    QPointer<LocalBackupController> self(this);
    if (!m_database)
        throw AppError(QStringLiteral("La base de dades ja no hi és"));
    auto reading = m_database->run([](Db& db) { return SettingsRepository::getSettings(db); });
    const AppSettings settings = co_await reading;
    // An empty path counts as none. A chosen folder is answered even when the controller is gone;
    // only the default needs its options.
    if (settings.localBackupDir && !settings.localBackupDir->isEmpty())
        co_return *settings.localBackupDir;
    if (!self)
        throw AppError(QStringLiteral("Les còpies automàtiques ja no hi són"));
    co_return m_options.defaultFolder();
}

QCoro::Task<void> LocalBackupController::attempt() {
    QPointer<LocalBackupController> self(this);
    if (!m_database)
        co_return;
    auto reading = m_database->run([](Db& db) { return SettingsRepository::getSettings(db); });
    const AppSettings settings = co_await reading;
    // When backups are switched off the attempt ends without publishing, so the last status stays.
    if (!self || !settings.localBackupEnabled)
        co_return;
    bool failed = false;
    try {
        const QString dir = co_await folder();
        if (!self)
            co_return;
        const AutoBackups::StorePtr store = openStore(dir);
        if (const auto local = std::dynamic_pointer_cast<LocalFolderStore>(store); local && m_swept != dir) {
            // A copy cut short when the program last ended leaves its temporary file: once it is
            // an hour old it goes at the first look, even in a week without a new copy.
            m_swept = dir;
            // A sweep that fails on the file system does not stop the backup, and is not repeated
            // for the same folder because m_swept is already set. Another kind of exception counts
            // as a failed attempt.
            try {
                co_await local->removeLeftovers(kAutoBackupPrefix);
            } catch (const FileSystemFailure&) {
            }
            if (!self)
                co_return;
        }
        const std::shared_ptr<AutoBackups> backups = m_backups;
        co_await backups->maybeBackup(store);
    } catch (...) {
        failed = true;
    }
    // An attempt that ends without an exception publishes false, which also clears an earlier
    // failure.
    if (self)
        publish(failed);
}

QCoro::Task<void> LocalBackupController::backupIfDue() {
    QPointer<LocalBackupController> self(this);
    auto job = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        co_await self->attempt();
    };
    co_await oneAtATime(job);
}

QCoro::Task<void> LocalBackupController::setFolder(std::optional<QString> path) {
    QPointer<LocalBackupController> self(this);
    QPointer<AppDatabase> database = m_database;
    // Captures the database and not the controller, so a choice still waiting in the queue is
    // written even if the controller goes first.
    auto job = [database, path]() -> QCoro::Task<void> {
        if (!database)
            co_return;
        auto writing = database->run([path](Db& db) {
            // One transaction, so a new folder is never left with the backup time of the old one.
            db.transaction([&] {
                if (path)
                    SettingsRepository::setValue(db, settingKey::localBackupDir, *path);
                else
                    SettingsRepository::removeValues(db, {settingKey::localBackupDir});
                SettingsRepository::removeValues(db, {settingKey::localBackupAt});
            });
        });
        co_await writing;
    };
    co_await oneAtATime(job);
    // Only after the job has ended: awaited inside it, the queue would wait for itself.
    if (self)
        co_await self->backupIfDue();
}

QCoro::Task<void> LocalBackupController::setEnabled(bool enabled) {
    QPointer<LocalBackupController> self(this);
    if (!m_database)
        co_return;
    auto writing = m_database->run(
        [enabled](Db& db) { SettingsRepository::setBool(db, settingKey::localBackupEnabled, enabled); });
    co_await writing;
    if (!self)
        co_return;
    // The attempt reads the setting again, so the write above has to be finished by now. Switching
    // off clears a failure shown before.
    if (enabled)
        co_await backupIfDue();
    else
        publish(false);
}

QCoro::Task<QList<AutoBackupEntry>> LocalBackupController::list() {
    QPointer<LocalBackupController> self(this);
    const QString dir = co_await folder();
    if (!self)
        throw AppError(QStringLiteral("Les còpies automàtiques ja no hi són"));
    const AutoBackups::StorePtr store = openStore(dir);
    co_return co_await AutoBackups::list(store);
}

QCoro::Task<QList<AutoBackupEntry>> LocalBackupController::listOwn() {
    QPointer<LocalBackupController> self(this);
    const QString dir = co_await folder();
    if (!self)
        throw AppError(QStringLiteral("Les còpies automàtiques ja no hi són"));
    const AutoBackups::StorePtr store = openStore(dir);
    const std::shared_ptr<AutoBackups> backups = m_backups;
    co_return co_await backups->listOwn(store);
}

QCoro::Task<BackupData> LocalBackupController::read(AutoBackupEntry entry) {
    QPointer<LocalBackupController> self(this);
    const QString dir = co_await folder();
    if (!self)
        throw AppError(QStringLiteral("Les còpies automàtiques ja no hi són"));
    const AutoBackups::StorePtr store = openStore(dir);
    co_return co_await AutoBackups::download(store, entry);
}

QCoro::Task<void> LocalBackupController::deleteOwn() {
    QPointer<LocalBackupController> self(this);
    // Queued, so it does not delete while an attempt of this controller is writing. A failure
    // skips the publish and reaches the caller.
    auto job = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        const QString dir = co_await self->folder();
        if (!self)
            co_return;
        const AutoBackups::StorePtr store = self->openStore(dir);
        const std::shared_ptr<AutoBackups> backups = self->m_backups;
        co_await backups->deleteOwn(store);
        if (self)
            self->publish(false);
    };
    co_await oneAtATime(job);
}

// Asking for the path is not a plain lookup: with a previous data folder, each call may move
// files.
QString LocalBackupController::defaultLocalBackupDir(const AppFolders& folders) {
    const QString dir = QDir(folders.dataDirectory).filePath(kLocalBackupFolderName);
    if (folders.previousDirectory)
        moveFolderContents(QDir(*folders.previousDirectory).filePath(kLocalBackupFolderName), dir);
    return dir;
}

std::optional<QString> LocalBackupController::nearestExistingFolder(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    QString current = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // Climbs one level a round: for /a/b/c with only /a present it tries c, then b, and returns
    // /a. A file does not count, so the folder holding it is returned. The climb ends with none at
    // a missing root, which is its own parent, and for a relative x/y once the parent is ".".
    for (;;) {
        const QFileInfo info(current);
        if (info.exists() && info.isDir())
            return QDir::toNativeSeparators(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current || parent.isEmpty() || parent == QLatin1String("."))
            return std::nullopt;
        current = parent;
    }
}

} // namespace brevalo
