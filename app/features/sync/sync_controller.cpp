/*
 * Keeps the local database in step with Drive: start-up reads the stored account and login, then
 * syncs run on a timer, after local changes, on return to the foreground and on request. The
 * m_running flag and the m_work future serialise the work: syncNow() joins a run under way, while
 * exclusive() waits for it and then holds the same flag for restores, wipes and erasures. A run
 * passes through runOnce() and syncAndBackUp(), whose outcome setStatus() publishes. After a wait,
 * m_generation shows whether an exclusive action has overtaken a coroutine, and a QPointer whether
 * the controller still lives.
 */
#include "features/sync/sync_controller.h"

#include "base/failures.h"
#include "base/while_alive.h"
#include "data/backup/backup_restore.h"
#include "data/course_terms/course_terms_review.h"
#include "data/settings_keys.h"
#include "data/sync/change_tracking.h"
#include "data/sync/sync_settings.h"
#include "data/sync/sync_tables.h"

#include <QGuiApplication>
#include <QPromise>

#include <qcoro/qcorofuture.h>

namespace brevalo {

namespace {

// The synchronised tables whose changes start a run: all but the photos.
const QSet<QString>& syncedTableNames() {
    // Built once, at the first call; later calls share the same set.
    static const QSet<QString> names = [] {
        QSet<QString> out;
        for (const SyncTableDef& def : syncTables())
            if (def.table().sqlName != QLatin1String("student_photos"))
                out.insert(def.table().sqlName);
        return out;
    }();
    return names;
}

// Rethrows to get at the type behind the pointer; what does not derive from std::exception gets a
// fixed text. The pointer must not be null, since rethrowing a null one is undefined.
QString textOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return failureText(e);
    } catch (...) {
        return QStringLiteral("error desconegut");
    }
}

} // namespace

// Lets a caller that holds just an exception_ptr tell mergingRestore()'s refusal, when the sync
// before it did not succeed, from other failures. The pointer must not be null.
bool isAutoBackupSyncFailed(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AutoBackupSyncFailed&) {
        return true;
    } catch (...) {
        return false;
    }
}

TransportFactory driveTransportFactory() {
    return [](std::shared_ptr<GoogleDriveAuth> auth) { return openDriveTransport(std::move(auth)); };
}

// Without a usable auth it stops early in the unavailable phase: no service, no timer connections
// and no start-up. Methods that use m_service or m_autoBackups therefore rely on the phase having
// been checked first.
SyncController::SyncController(AppDatabase& database, ErrorLog& errorLog, Options options, QObject* parent)
    : QObject(parent), m_database(&database), m_errorLog(errorLog), m_options(std::move(options)) {
    // An already finished future stands in for "no work yet", so that awaiting m_work or m_started
    // before anything has begun returns at once.
    QPromise<void> done;
    done.start();
    done.finish();
    m_work = done.future();
    m_started = m_work;
    if (!m_options.auth || !m_options.auth->isAvailable()) {
        m_status = SyncStatus::of(SyncPhase::unavailable);
        return;
    }
    // A factory given in the options wins over the Drive one.
    if (!m_options.openTransport)
        m_options.openTransport = driveTransportFactory();
    m_service = std::make_unique<SyncService>(database, m_options.clock);
    m_autoBackups = std::make_unique<AutoBackups>(database, settingKey::autoBackupAt, false, m_options.clock);
    // syncNow() needs the idle phase, so nothing syncs until startUp() has settled the account.
    m_status = SyncStatus::of(SyncPhase::starting);
    m_periodic.setInterval(m_options.periodic);
    QObject::connect(&m_periodic, &QTimer::timeout, this, [this] { QCoro::connect(syncNow(), this, [] {}); });
    // Single shot, and restarted by schedule(): the interval counts from the latest change, not
    // from the first.
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(m_options.afterChange);
    QObject::connect(&m_changeTimer, &QTimer::timeout, this,
                     [this] { QCoro::connect(syncNow(), this, [] {}); });
    QObject::connect(&database, &AppDatabase::tablesChanged, this, &SyncController::onTablesChanged);
    if (m_options.startTimers) {
        m_periodic.start();
        // The cast gives null under a plain QCoreApplication, which has no foreground or
        // background states to follow.
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(gui, &QGuiApplication::applicationStateChanged, this,
                             [this](Qt::ApplicationState state) {
                                 if (state == Qt::ApplicationActive)
                                     resumed();
                                 else if (state == Qt::ApplicationSuspended)
                                     paused();
                             });
    }
    auto startedPromise = std::make_shared<QPromise<void>>();
    startedPromise->start();
    m_started = startedPromise->future();
    // Queued, so that startUp() begins from the event loop, after the constructor has returned and
    // the creator has had the chance to connect to the signals.
    QMetaObject::invokeMethod(
        this,
        [this, startedPromise] {
            // Finished on startUp()'s early returns as well, so started() is released whether or
            // not an account was found.
            QCoro::connect(startUp(), this, [startedPromise] { startedPromise->finish(); });
        },
        Qt::QueuedConnection);
}

SyncController::~SyncController() = default;

QDateTime SyncController::now() const {
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

// Throws instead of handing out a dangling reference once the database object is gone. Coroutines
// call it inside their try blocks where that should count as an ordinary failure.
AppDatabase& SyncController::database() {
    if (!m_database)
        throw AppError(QStringLiteral("La base de dades ja no hi és"));
    return *m_database;
}

bool SyncController::keepsLogin() const {
    return !m_options.auth || m_options.auth->keepsLogin();
}

// Compares kinds, not messages: going from one skipped-data message to two emits statusChanged()
// alone, while a kind absent before also emits noticesArrived(). The new kinds are collected
// before m_status is overwritten, and the signals go out after it, so their receivers read the new
// status.
void SyncController::setStatus(SyncStatus status) {
    QList<SyncNotice> arrived;
    for (auto it = status.notices.cbegin(); it != status.notices.cend(); ++it)
        if (!m_status.notices.contains(it.key()))
            arrived.append(it.key());
    m_status = std::move(status);
    Q_EMIT statusChanged();
    if (!arrived.isEmpty())
        Q_EMIT noticesArrived(arrived);
}

// Waits on a local copy of the future, which lives in the coroutine's frame and not in the
// controller.
QCoro::Task<void> SyncController::started() {
    QFuture<void> start = m_started;
    co_await start;
}

bool SyncController::databaseClosed() const {
    return !m_database || m_database->isClosed();
}

// Settles the first status: no stored account gives disconnected; an account whose login came back
// gives idle and a first sync; an account without its login gives idle with needsReconnect.
QCoro::Task<void> SyncController::startUp() {
    QPointer<SyncController> self(this);
    // Closed before the start came round (a restore under way, the program ending): the data are
    // not there to sync, and a new controller comes with the next database.
    if (databaseClosed())
        co_return;
    try {
        // exclusive() raises the number. If it differs after a wait, a restore, a wipe or a new
        // connection came in between and its status must stand.
        const int generation = m_generation;
        auto reading = database().run([](Db& db) { return readSyncLocalState(db); });
        const SyncLocalState local = co_await reading;
        if (!self || generation != m_generation)
            co_return;
        if (!local.account || local.account->isEmpty()) {
            setStatus(SyncStatus::of(SyncPhase::disconnected));
            co_return;
        }
        std::optional<QString> restored;
        // Bound before the wait, so that the handler can log without going through a controller
        // that may be gone.
        ErrorLog& log = m_errorLog;
        try {
            restored = co_await m_options.auth->restore();
        } catch (...) {
            // Asked to connect again, as when no login was kept.
            log.record(std::current_exception(), std::nullopt, QStringLiteral("sincronia: compte desat"));
        }
        if (!self || generation != m_generation)
            co_return;
        // Set when a login came back for another account. With A stored and B restored it is true
        // and blocks syncNow(); with A stored and nothing restored it stays false, and both cases
        // show needsReconnect.
        m_wrongAccount = restored && *restored != *local.account;
        SyncStatus next = SyncStatus::of(SyncPhase::idle);
        next.account = local.account;
        next.lastSyncAt = local.lastAt;
        if (restored != local.account)
            next.issue = SyncIssue::needsReconnect;
        setStatus(next);
        if (restored == local.account)
            QCoro::connect(syncNow(), this, [] {});
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        m_errorLog.record(failure, std::nullopt, QStringLiteral("sincronia en obrir"));
        // A status set by something else in the meantime is not overwritten by this late failure.
        if (self && m_status.phase == SyncPhase::starting)
            setStatus(SyncStatus::of(SyncPhase::disconnected)
                          .withIssue(SyncIssue::failed, describeErrorForLog(failure)));
    }
}

// Decides whether a local change leads to a sync, and when: now being timed, after the current
// run, or after a look at the fingerprint.
void SyncController::onTablesChanged(const QSet<QString>& tables) {
    if (m_status.phase == SyncPhase::unavailable)
        return;
    // Comes before the filter on synchronised tables, and also during a run, because the stored
    // account lives in the settings and may have been removed there.
    if (tables.contains(QStringLiteral("settings")))
        QCoro::connect(checkAccount(), this, [] {});
    if (!tables.intersects(syncedTableNames()))
        return;
    // The run's own writes can arrive here too. The change is just noted, and runOnce() has the
    // fingerprint checked once it ends.
    if (m_running) {
        m_changedDuringRun = true;
        return;
    }
    // Shortly after a run or an exclusive action, a notification may still concern what that work
    // wrote. The fingerprint decides, so that a sync does not set off another one without need.
    if (m_quietUntil && now() < *m_quietUntil) {
        QCoro::connect(scheduleIfPending(), this, [] {});
        return;
    }
    if (m_status.phase == SyncPhase::idle || m_status.phase == SyncPhase::syncing)
        schedule();
}

// Starting an active timer restarts it, which gathers a burst of edits into one run.
void SyncController::schedule() {
    m_changeTimer.start();
}

// Schedules a run if the data differ from the last synced state. The phase is tested before and
// after the read, as the account may be disconnected while it is pending.
QCoro::Task<void> SyncController::scheduleIfPending() {
    QPointer<SyncController> self(this);
    const auto connected = [this] {
        return m_status.phase == SyncPhase::idle || m_status.phase == SyncPhase::syncing;
    };
    if (!connected())
        co_return;
    const bool pending = co_await localChangesPending();
    if (!self || !pending || !connected())
        co_return;
    if (m_running)
        m_changedDuringRun = true;
    else
        schedule();
}

// Compares the fingerprint of the present data with the stored one inside a single database job. A
// failed read counts as nothing pending, so it does not start a run.
QCoro::Task<bool> SyncController::localChangesPending() {
    try {
        auto reading = database().run([](Db& db) {
            return localSyncFingerprint(db) != readSyncLocalState(db).fingerprint.value_or(QString());
        });
        co_return co_await reading;
    } catch (...) {
        co_return false;
    }
}

// Notices that the stored account has disappeared from the settings and follows with the status
// and the login. It stands aside during an exclusive action, which may rewrite the account itself.
QCoro::Task<void> SyncController::checkAccount() {
    QPointer<SyncController> self(this);
    if (!m_status.account || m_exclusive)
        co_return;
    const int generation = m_generation;
    std::optional<QString> stored;
    try {
        auto reading = database().run([](Db& db) { return readSyncAccount(db); });
        stored = co_await reading;
    } catch (...) {
        m_errorLog.record(std::current_exception(), std::nullopt, QStringLiteral("sincronia: compte"));
        co_return;
    }
    // Everything is tested again after the read: an exclusive action that began or finished
    // meanwhile makes the value read out of date.
    if (!self || m_exclusive || generation != m_generation || (stored && !stored->isEmpty()) ||
        !m_status.account)
        co_return;
    // The timer stops and the status changes before the login is dropped, so no sync can start
    // during that last wait.
    m_changeTimer.stop();
    setStatus(SyncStatus::of(SyncPhase::disconnected));
    co_await forgetPermission();
}

// An unreadable setting counts as kept: a passing database error must not disconnect the account.
QCoro::Task<bool> SyncController::accountKept() {
    try {
        auto reading = database().run([](Db& db) { return readSyncAccount(db); });
        const std::optional<QString> stored = co_await reading;
        co_return stored && !stored->isEmpty();
    } catch (...) {
        co_return true;
    }
}

// Loops because another job may have begun between the end of the awaited one and this coroutine's
// return. The caller must set m_running without waiting in between, as exclusive() does.
QCoro::Task<void> SyncController::waitForWork() {
    QPointer<SyncController> self(this);
    while (self && m_running) {
        QFuture<void> work = m_work;
        co_await work;
    }
}

// A fresh promise for each job; those already waiting hold the earlier future and are not
// affected.
QFuture<void> SyncController::beginWork() {
    m_workPromise = std::make_shared<QPromise<void>>();
    m_workPromise->start();
    m_work = m_workPromise->future();
    return m_work;
}

// Callers clear m_running first, so that a waiter released here finds the controller free. The
// future carries no exception: whoever joined the job learns its outcome from the status.
void SyncController::endWork() {
    if (m_workPromise) {
        m_workPromise->finish();
        m_workPromise.reset();
    }
}

// Callers arriving during a run share it instead of starting a second. Since exclusive() sets
// m_running too, calling this from inside an exclusive action would wait for itself. Outside the
// idle phase, with the wrong account or a closed database, it returns without an error.
QCoro::Task<void> SyncController::syncNow() {
    if (m_running) {
        QFuture<void> work = m_work;
        co_await work;
        co_return;
    }
    if (m_status.phase != SyncPhase::idle || m_wrongAccount || databaseClosed())
        co_return;
    co_await runOnce();
}

// Carries one run from the flag to the published status. There is no wait before beginWork(), so a
// second syncNow() finds either no run or a complete one to join.
QCoro::Task<void> SyncController::runOnce() {
    QPointer<SyncController> self(this);
    m_running = true;
    m_changedDuringRun = false;
    m_changeTimer.stop();
    beginWork();
    setStatus(m_status.withPhase(SyncPhase::syncing));
    std::exception_ptr failure;
    SyncStatus next;
    try {
        next = co_await syncAndBackUp();
        if (!self)
            co_return;
        // The account may have been removed while the run was writing its state; what it stored is
        // then forgotten again. An erased Drive is left out because driveErased() has already done
        // this.
        if (next.issue != SyncIssue::driveErased) {
            const bool kept = co_await accountKept();
            if (!self)
                co_return;
            if (!kept) {
                co_await forgetSyncStateNow();
                next = SyncStatus::of(SyncPhase::disconnected);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The flag, the quiet period and the future are settled before the rethrow, so that a failure
    // does not leave others waiting. The quiet period counts from the end of the run, not from its
    // start.
    m_running = false;
    m_quietUntil = now().addMSecs(m_options.quiet.count());
    endWork();
    if (failure)
        std::rethrow_exception(failure);
    setStatus(next);
    // Changes made during the run may or may not have been included in it, so the fingerprint is
    // checked before another is scheduled.
    if (m_changedDuringRun) {
        m_changedDuringRun = false;
        co_await scheduleIfPending();
    }
}

// Does the sync, the review of terms and the weekly backup over one transport, and turns failures
// into a status with an issue instead of throwing them.
QCoro::Task<SyncStatus> SyncController::syncAndBackUp() {
    QPointer<SyncController> self(this);
    // The controller can go (the scope closing) while any of the waits below is pending: nothing
    // of it is touched after a wait until it is known to live.
    const SyncStatus gone = SyncStatus::of(SyncPhase::disconnected);
    const bool kept = co_await accountKept();
    if (!self || !kept)
        co_return gone;
    // Closes the transport on whichever path leaves the coroutine. It is declared outside the try,
    // so the transport stays open through driveErased() as well.
    struct Closer {
        std::function<void()> close;
        ~Closer() {
            if (close)
                close();
        }
    } closer;
    std::exception_ptr failure;
    SyncReport report;
    // A transport that cannot be opened, or an outcome that cannot be read, fails the run like
    // any other failure: the status must not stay "syncing".
    try {
        const OpenedTransport opened = co_await m_options.openTransport(m_options.auth);
        closer.close = opened.close;
        if (!self)
            co_return gone;
        report = co_await m_service->syncOnce(opened.transport);
        if (!self)
            co_return gone;
        const SyncMergeResult& r = report.result;
        // The terms are reviewed when the merge changed something here: one deletion and nothing
        // else gives 1 and a review, while a run that just uploaded gives 0 and skips it.
        if (r.inserted + r.updated + r.deleted + r.tombstonesAdded > 0) {
            co_await reviewTerms();
            if (!self)
                co_return gone;
        }
        // The backup follows a successful sync, and the account is read again because it may have
        // been removed during the upload.
        if (autoBackupDue()) {
            const bool stillKept = co_await accountKept();
            if (!self)
                co_return gone;
            if (stillKept) {
                try {
                    const AutoBackups::StorePtr store = opened.transport;
                    co_await m_autoBackups->maybeBackup(store);
                    if (!self)
                        co_return gone;
                    // A failed backup does not fail the sync. Its time is kept instead: it raises
                    // the warning in the status and holds back the next attempts until a backup
                    // call succeeds.
                    m_autoBackupFailedAt.reset();
                } catch (...) {
                    if (!self)
                        co_return gone;
                    m_autoBackupFailedAt = now();
                }
            }
        }
        // whileAlive() yields nothing when the controller goes during the read, so the test on the
        // result replaces the usual one on self.
        auto reading = whileAlive(this, database().run([](Db& db) { return readSyncLocalState(db); }));
        const std::optional<SyncLocalState> read = co_await reading;
        if (!read)
            co_return gone;
        const SyncLocalState& local = *read;
        // Built on the current status, so the account carries over; the issue of an earlier run is
        // cleared.
        SyncStatus next = m_status.withPhase(SyncPhase::idle).withIssue(std::nullopt);
        next.lastSyncAt = local.lastAt;
        next.autoBackupFailed = m_autoBackupFailedAt.has_value();
        next.notices = mergeNotices(m_status.notices, report.notices);
        next.pendingPhotos = report.pendingPhotos;
        co_return next;
    } catch (...) {
        failure = std::current_exception();
    }
    // C++ does not allow co_await inside a handler, so the failure is kept and sorted out here.
    if (!self)
        co_return gone;
    const SyncStatus idle = m_status.withPhase(SyncPhase::idle);
    try {
        std::rethrow_exception(failure);
    } catch (const DriveException& e) {
        // Indexed by the numeric value of DriveProblem: 0 gives offline, 1 needsReconnect, 3
        // failed. The order must follow the enumerators, and a new one needs an entry here.
        static const SyncIssue issues[] = {SyncIssue::offline, SyncIssue::needsReconnect,
                                           SyncIssue::storageFull, SyncIssue::failed};
        co_return idle.withIssue(issues[int(e.problem())], e.detail());
    } catch (const SyncStateException& e) {
        if (e.error() != SyncStateError::erased)
            co_return idle.withIssue(e.error() == SyncStateError::newerVersion ? SyncIssue::newerVersion
                                                                               : SyncIssue::failed,
                                     e.toString());
    } catch (...) {
        co_return idle.withIssue(SyncIssue::failed, textOf(failure));
    }
    // Reached just for SyncStateError::erased, the one case above that does not return; the wait
    // has to stand outside the handler.
    co_return co_await driveErased();
}

// Treats data erased on Drive as a disconnection, keeping the local records. The status is
// published before the waits so that it is visible at once; runOnce() sets the same one again at
// the end.
QCoro::Task<SyncStatus> SyncController::driveErased() {
    m_changeTimer.stop();
    m_wrongAccount = false;
    m_autoBackupFailedAt.reset();
    const SyncStatus erased = SyncStatus::of(SyncPhase::disconnected).withIssue(SyncIssue::driveErased);
    setStatus(erased);
    co_await forgetSyncStateNow();
    ErrorLog& log = m_errorLog;
    try {
        co_await m_options.auth->disconnect();
    } catch (...) {
        log.record(std::current_exception(), std::nullopt, QStringLiteral("sincronia: desconnexió"));
    }
    co_return erased;
}

// Logs a failure instead of throwing, so that the run calling it can still end and publish its
// status.
QCoro::Task<void> SyncController::forgetSyncStateNow() {
    ErrorLog& log = m_errorLog;
    try {
        auto forgetting = database().run([](Db& db) { forgetSyncState(db); });
        co_await forgetting;
    } catch (...) {
        log.record(std::current_exception(), std::nullopt, QStringLiteral("sincronia: oblidar l'estat"));
    }
}

// Says whether maybeBackup() may be asked again after a failure. With a back-off of 3600 s and a
// failure at 10:00, 10:30 gives 1800 and waits, and 11:00 gives 3600 and goes ahead. A time before
// the failure means the clock was set back, and also goes ahead.
bool SyncController::autoBackupDue() const {
    if (!m_autoBackupFailedAt)
        return true;
    const QDateTime at = now();
    return at < *m_autoBackupFailedAt || m_autoBackupFailedAt->secsTo(at) >= m_options.autoBackupBackOffSecs;
}

// A failure is logged and swallowed: the sync, restore or wipe that called it has already done its
// main work.
QCoro::Task<void> SyncController::reviewTerms() {
    try {
        const QDateTime at = now();
        auto reviewing = database().run([at](Db& db) { reviewCourseTerms(db, at); });
        co_await reviewing;
    } catch (...) {
        m_errorLog.record(std::current_exception(), std::nullopt, QStringLiteral("trimestres de cada curs"));
    }
}

// Avoids a sync at each brief switch of window: 59 s after the last one nothing happens, 61 s
// after it one starts. Without a previous sync it goes straight ahead.
void SyncController::resumed() {
    if (!m_status.lastSyncAt || m_status.lastSyncAt->msecsTo(now()) > 60'000)
        QCoro::connect(syncNow(), this, [] {});
}

// A suspended program may not come back, so pending changes go up as they would before exit.
// Nobody waits for this one.
void SyncController::paused() {
    QCoro::connect(flushBeforeExit(), this, [] {});
}

// Returns when the pending changes are up or exitLimit has passed, whichever is first. The limit
// does not cancel the upload; it just stops the wait.
QCoro::Task<void> SyncController::flushBeforeExit() {
    QPointer<SyncController> self(this);
    auto flushed = std::make_shared<QPromise<void>>();
    flushed->start();
    // Shared, because the timer and the flush both call settle and either may do so after this
    // coroutine has ended. The flag makes the second call do nothing.
    auto settled = std::make_shared<bool>(false);
    const auto settle = [flushed, settled] {
        if (!*settled) {
            *settled = true;
            flushed->finish();
        }
    };
    QTimer::singleShot(m_options.exitLimit, this, settle);
    const auto flush = [this, self, &log = m_errorLog]() -> QCoro::Task<void> {
        try {
            co_await waitForWork();
            if (!self || m_status.phase != SyncPhase::idle || m_wrongAccount)
                co_return;
            // An active timer already proves that there is a change to send, which spares the
            // fingerprint read. Without it, the read finds changes that were not scheduled.
            const bool timerPending = m_changeTimer.isActive();
            const bool pending = timerPending || co_await localChangesPending();
            if (self && pending)
                co_await syncNow();
        } catch (...) {
            // The program ends all the same; the changes go up at its next start.
            log.record(std::current_exception(), std::nullopt, QStringLiteral("sincronia abans de tancar"));
        }
    };
    QCoro::connect(flush(), this, settle);
    QFuture<void> done = flushed->future();
    co_await done;
}

// ---- account and exclusive operations ----------------------------------------------------------

QCoro::Task<void> SyncController::exclusive(std::function<QCoro::Task<void>()> action) {
    // Runs the action alone: it waits for the current job, then holds m_running so that syncs and
    // other exclusive actions queue behind it. The action must not call syncNow() or exclusive(),
    // which would wait for this very job.
    QPointer<SyncController> self(this);
    co_await waitForWork();
    m_running = true;
    m_exclusive = true;
    // Makes a start-up, a sign-in or an account check that is now suspended give up publishing
    // what it read before.
    ++m_generation;
    m_changeTimer.stop();
    beginWork();
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    // The flags are released before the failure is passed on; otherwise later syncs would wait for
    // a job that has ended.
    if (self) {
        m_running = false;
        m_exclusive = false;
        m_quietUntil = now().addMSecs(m_options.quiet.count());
        endWork();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Skipped while a sign-in is under way, since disconnecting then would drop the login being
// obtained. A failure is logged, as the local side is already disconnected.
QCoro::Task<void> SyncController::forgetPermission() {
    if (m_connecting || !m_options.auth)
        co_return;
    ErrorLog& log = m_errorLog;
    try {
        co_await m_options.auth->disconnect();
    } catch (...) {
        log.record(std::current_exception(), std::nullopt, QStringLiteral("sincronia: desconnexió"));
    }
}

// The unavailable phase is left as it is: without an auth there is nothing to connect again.
void SyncController::setDisconnected() {
    m_changeTimer.stop();
    if (m_status.phase != SyncPhase::unavailable)
        setStatus(SyncStatus::of(SyncPhase::disconnected));
}

// Signs in, stores the account under exclusive(), then syncs. A cancelled or failed sign-in goes
// back to the status from before, with connectFailed added in the second case.
QCoro::Task<void> SyncController::connectAccount() {
    QPointer<SyncController> self(this);
    if (m_connecting || m_status.phase == SyncPhase::connecting || m_status.phase == SyncPhase::unavailable)
        co_return;
    // The phase turns to connecting only after waitForWork(), so this flag is what stops a second
    // call during that wait.
    m_connecting = true;
    // Clears the flag on each way out of the coroutine, and does nothing if the controller has
    // gone.
    struct Clear {
        QPointer<SyncController> self;
        ~Clear() {
            if (self)
                self->m_connecting = false;
        }
    } clear{self};
    co_await waitForWork();
    if (!self)
        co_return;
    // Taken after the wait, so that a cancelled sign-in goes back to the outcome of the run just
    // finished and not to "syncing".
    const SyncStatus before = m_status;
    const int generation = m_generation;
    setStatus(before.withPhase(SyncPhase::connecting).withIssue(std::nullopt));
    QString email;
    std::exception_ptr failed;
    bool cancelled = false;
    try {
        email = co_await m_options.auth->connect();
    } catch (const GoogleAuthCancelled&) {
        cancelled = true;
    } catch (const GoogleAuthFailed& e) {
        failed = std::current_exception();
        if (self && generation == m_generation)
            setStatus(before.withIssue(SyncIssue::connectFailed, e.toString()));
    } catch (...) {
        failed = std::current_exception();
        // If an exclusive action, such as a wipe, ran during the sign-in, its status stays and
        // this one is dropped.
        if (self && generation == m_generation)
            setStatus(before.withIssue(SyncIssue::connectFailed, textOf(failed)));
    }
    if (cancelled) {
        if (self && generation == m_generation)
            setStatus(before);
        co_return;
    }
    if (failed || !self)
        co_return;
    try {
        auto local = std::make_shared<SyncLocalState>();
        const std::function<QCoro::Task<void>()> store = [this, email, local]() -> QCoro::Task<void> {
            auto storing = database().run([email](Db& db) {
                // The state is returned as it was before saving, to tell a reconnection from a
                // change of account. With A stored, signing in as B forgets A's sync state first;
                // signing in as A keeps it.
                SyncLocalState read = readSyncLocalState(db);
                if (read.account && !read.account->isEmpty() && *read.account != email)
                    forgetSyncState(db);
                saveSyncAccount(db, email);
                return read;
            });
            *local = co_await storing;
        };
        co_await exclusive(store);
        if (!self)
            co_return;
        m_wrongAccount = false;
        m_autoBackupFailedAt.reset();
        // The last sync time and the notices belong to the account, so they carry over just when
        // it is the same one.
        const bool same = local->account == email;
        SyncStatus next = SyncStatus::of(SyncPhase::idle);
        next.account = email;
        if (same) {
            next.lastSyncAt = local->lastAt;
            next.notices = before.notices;
        }
        setStatus(next);
        co_await syncNow();
    } catch (...) {
        if (self)
            setStatus(before.withIssue(SyncIssue::connectFailed, textOf(std::current_exception())));
    }
}

// Asks the auth to stop; connectAccount() restores the status when its wait ends with
// GoogleAuthCancelled.
void SyncController::cancelConnect() {
    if (m_status.phase != SyncPhase::connecting)
        return;
    if (m_options.auth)
        m_options.auth->cancelConnect();
}

bool SyncController::canCancelConnect() const {
    return m_options.auth && m_options.auth->canCancelConnect();
}

// A failure to drop the login is logged and the local state is forgotten all the same, but a
// failure to forget it is thrown and leaves the status unchanged. A run under way is not waited
// for: runOnce() reads the stored account again when it ends.
QCoro::Task<void> SyncController::disconnectAccount() {
    QPointer<SyncController> self(this);
    ErrorLog& log = m_errorLog;
    try {
        co_await m_options.auth->disconnect();
    } catch (...) {
        log.record(std::current_exception(), std::nullopt, QStringLiteral("sincronia: desconnexió"));
    }
    auto forgetting = database().run([](Db& db) { forgetSyncState(db); });
    co_await forgetting;
    if (!self)
        co_return;
    m_changeTimer.stop();
    m_wrongAccount = false;
    m_autoBackupFailedAt.reset();
    setStatus(SyncStatus::of(SyncPhase::disconnected));
}

// Tells beforehand which way restoreBackupFile() will go: false replaces the data, true merges.
// With an account, schema version 1 throws and 2 gives true, the same limit as in
// mergingRestore().
QCoro::Task<bool> SyncController::restoreMerges(std::shared_ptr<const BackupData> backup) {
    co_await started();
    if (m_status.phase == SyncPhase::unavailable || !m_status.account)
        co_return false;
    if (backup->schemaVersion > 1)
        co_return true;
    throw BackupException(BackupError::predatesSync);
}

QCoro::Task<void> SyncController::restoreBackupFile(std::shared_ptr<const BackupData> backup) {
    // Until start-up has finished, the status has no account yet and a connected user would get
    // the replacing restore.
    co_await started();
    if (m_status.phase != SyncPhase::unavailable && m_status.account) {
        co_await mergingRestore(backup);
        co_return;
    }
    const std::function<QCoro::Task<void>()> action = [this, backup]() -> QCoro::Task<void> {
        co_await restoreBackup(database(), backup);
        co_await reviewTerms();
    };
    co_await exclusive(action);
    // No account is connected on this path, so a login left behind is dropped too.
    co_await forgetPermission();
}

QCoro::Task<void> SyncController::restoreAutoBackup(std::shared_ptr<const BackupData> backup) {
    co_await mergingRestore(backup);
}

// Syncs, restores and syncs again, keeping the account. The first sync ensures that the restore
// starts from data in step with Drive; if it cannot, nothing is restored.
QCoro::Task<void> SyncController::mergingRestore(std::shared_ptr<const BackupData> backup) {
    QPointer<SyncController> self(this);
    if (backup->schemaVersion < 2)
        throw BackupException(BackupError::predatesSync);
    // Waiting first makes syncNow() start a new run. Alone, it might join one that began before
    // the latest edits.
    co_await waitForWork();
    co_await syncNow();
    if (!self)
        co_return;
    // syncNow() returns quietly when it cannot run and reports failures in the status, so success
    // has to be read from there. A wrong account is caught by its needsReconnect issue.
    if (m_status.phase != SyncPhase::idle || m_status.issue)
        throw AutoBackupSyncFailed();
    const std::optional<QString> account = m_status.account;
    const std::function<QCoro::Task<void>()> action = [this, backup, account]() -> QCoro::Task<void> {
        // Read before the restore and written back after it, like the account, so that the
        // following sync does not depend on what the backup holds for them.
        auto reading = database().run([](Db& db) { return readSyncLocalState(db).erasuresSeen; });
        const std::optional<QSet<QString>> seen = co_await reading;
        co_await restoreBackup(database(), backup, true);
        auto keeping = database().run([account, seen](Db& db) {
            if (account)
                saveSyncAccount(db, *account);
            if (seen)
                saveSyncErasuresSeen(db, *seen);
        });
        co_await keeping;
        co_await reviewTerms();
    };
    co_await exclusive(action);
    if (!self)
        co_return;
    // The last sync time is left out, since the restored data have not been synced yet; the sync
    // below fills it in.
    SyncStatus next = SyncStatus::of(SyncPhase::idle);
    next.account = account;
    next.notices = m_status.notices;
    setStatus(next);
    co_await syncNow();
}

// Erases the local data and then lets go of the login; it does not touch what is on Drive. The
// terms are reviewed inside the same exclusive action, before a sync can start.
QCoro::Task<void> SyncController::wipeAll() {
    const std::function<QCoro::Task<void>()> action = [this]() -> QCoro::Task<void> {
        co_await wipeAllData(database());
        co_await reviewTerms();
    };
    co_await exclusive(action);
    m_wrongAccount = false;
    setDisconnected();
    co_await forgetPermission();
}

// Opens a transport for one action and closes it before passing on a failure. It does not take
// m_running itself, so a caller that must not overlap a sync wraps it in exclusive(), as
// eraseDrive() does.
QCoro::Task<void> SyncController::withTransport(std::function<QCoro::Task<void>(TransportPtr)> action) {
    // Refused before opening, as the login at hand would reach another account's Drive.
    if (m_wrongAccount)
        throw DriveException(DriveProblem::unauthorized, QStringLiteral("un altre compte"));
    const OpenedTransport opened = co_await m_options.openTransport(m_options.auth);
    std::exception_ptr failure;
    try {
        co_await action(opened.transport);
    } catch (...) {
        failure = std::current_exception();
    }
    if (opened.close)
        opened.close();
    if (failure)
        std::rethrow_exception(failure);
}

// Erases the data on Drive and disconnects, leaving the local records in place.
QCoro::Task<void> SyncController::eraseDrive() {
    QPointer<SyncController> self(this);
    co_await started();
    if (m_status.phase == SyncPhase::unavailable || !m_status.account)
        throw DriveException(DriveProblem::unauthorized, QStringLiteral("sense compte"));
    const std::function<QCoro::Task<void>()> action = [this]() -> QCoro::Task<void> {
        const std::function<QCoro::Task<void>(TransportPtr)> erase = [this](TransportPtr transport) {
            return m_service->eraseRemote(transport);
        };
        // The remote side goes first: if it fails, the exception skips the forgetting and the
        // account stays connected, so the user can try again.
        co_await withTransport(erase);
        auto forgetting = database().run([](Db& db) { forgetSyncState(db); });
        co_await forgetting;
    };
    co_await exclusive(action);
    if (!self)
        co_return;
    m_wrongAccount = false;
    m_autoBackupFailedAt.reset();
    setDisconnected();
    co_await forgetPermission();
}

// The action passed to withTransport() returns nothing, so the list comes back through a shared
// pointer. It may run beside a sync, over a transport of its own.
QCoro::Task<QList<AutoBackupEntry>> SyncController::autoBackups() {
    auto entries = std::make_shared<QList<AutoBackupEntry>>();
    const std::function<QCoro::Task<void>(TransportPtr)> listing =
        [entries](TransportPtr transport) -> QCoro::Task<void> {
        const AutoBackups::StorePtr store = transport;
        *entries = co_await AutoBackups::list(store);
    };
    co_await withTransport(listing);
    co_return *entries;
}

// Fetches the backup without restoring it; restoreAutoBackup() takes the result. The entry is
// copied into the action, which uses it after the transport has opened.
QCoro::Task<BackupData> SyncController::downloadAutoBackup(AutoBackupEntry entry) {
    auto data = std::make_shared<BackupData>();
    const std::function<QCoro::Task<void>(TransportPtr)> downloading =
        [data, entry](TransportPtr transport) -> QCoro::Task<void> {
        const AutoBackups::StorePtr store = transport;
        *data = co_await AutoBackups::download(store, entry);
    };
    co_await withTransport(downloading);
    co_return *data;
}

// ---- notices -------------------------------------------------------------------------------------

SyncNoticeMap SyncController::mergeNotices(const SyncNoticeMap& current,
                                           const QList<QPair<SyncNotice, QStringList>>& report) {
    // Stays empty until a kind really changes, so a report with nothing new returns the current
    // map as it is.
    std::optional<SyncNoticeMap> changed;
    for (const auto& [kind, messages] : report) {
        if (m_muted.contains(kind))
            continue;
        // Leaves out repetitions within the report and messages the user has already dismissed.
        QStringList fresh;
        for (const QString& m : messages)
            if (!fresh.contains(m) && !m_dismissed.value(kind).contains(m))
                fresh.append(m);
        const QStringList list = current.value(kind);
        // Skips the kind when its messages are already on show, and also when none is left after
        // the filter, as all_of is true for an empty list.
        if (std::all_of(fresh.cbegin(), fresh.cend(), [&list](const QString& m) { return list.contains(m); }))
            continue;
        // The list shown is cut to a maximum, but this set is not, so that a dismissal also covers
        // the messages that were cut. An empty list starts a new count.
        if (kind == SyncNotice::dataSkipped) {
            if (list.isEmpty())
                m_skippedSinceDismissal.remove(kind);
            for (const QString& m : fresh)
                m_skippedSinceDismissal[kind].insert(m);
        }
        // Repeated messages move to the end and the oldest are cut. With a maximum of 3, [a, b, c]
        // and a report of [b, d] give [a, c, b, d], then [c, b, d].
        QStringList next;
        for (const QString& m : list)
            if (!fresh.contains(m))
                next.append(m);
        next.append(fresh);
        if (next.size() > kMaxNoticesPerKind)
            next = next.mid(next.size() - kMaxNoticesPerKind);
        if (!changed)
            changed = current;
        changed->insert(kind, next);
    }
    return changed ? *changed : current;
}

// What a dismissal means depends on the kind: clockAhead is muted from then on, dataSkipped
// silences those exact messages, and other kinds come back if a later run reports them. This
// memory is held in the controller's own members.
void SyncController::dismissNotices() {
    if (m_status.notices.isEmpty())
        return;
    for (auto it = m_status.notices.cbegin(); it != m_status.notices.cend(); ++it) {
        if (it.key() == SyncNotice::clockAhead) {
            m_muted.insert(it.key());
        } else if (it.key() == SyncNotice::dataSkipped) {
            for (const QString& m : it.value())
                m_dismissed[it.key()].insert(m);
            // take() also empties the set, so the next count begins from zero.
            m_dismissed[it.key()].unite(m_skippedSinceDismissal.take(it.key()));
        }
    }
    SyncStatus next = m_status;
    next.notices.clear();
    setStatus(next);
}

} // namespace brevalo
