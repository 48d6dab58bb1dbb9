#pragma once

// The only owner of synchronisation in the app: when a run starts (every 10 minutes, 20 s after
// the last change, on resume, a flush on exit), how its outcome becomes the status the teacher
// sees, the weekly Drive backup after a run, and the account and exclusive operations (connect,
// disconnect, restores, wipe, erasing the Drive data) that must never overlap a run.

#include "base/error_log.h"
#include "data/app_database.h"
#include "data/backup/auto_backups.h"
#include "data/drive/google_auth.h"
#include "data/sync/sync_service.h"
#include "features/sync/sync_status.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace brevalo {

// Thrown by a merging restore when the sync run before it did not end idle without an issue.
class AutoBackupSyncFailed : public Failure {
public:
    AutoBackupSyncFailed() : Failure(QStringLiteral("la sincronia d'abans ha fallat")) {}
    QString typeName() const override { return QStringLiteral("AutoBackupSyncFailed"); }
};

bool isAutoBackupSyncFailed(const std::exception_ptr& failure);

// A transport for one piece of work and the function that closes its network client.
struct OpenedTransport {
    std::shared_ptr<SyncTransport> transport;
    std::function<void()> close;
};
using TransportFactory = std::function<QCoro::Task<OpenedTransport>(std::shared_ptr<GoogleDriveAuth>)>;

class SyncController : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    struct Options {
        std::shared_ptr<GoogleDriveAuth> auth; // none: sign-in is not available here
        TransportFactory openTransport;        // the Drive transport through the system proxy by default
        Clock clock;
        std::chrono::milliseconds periodic{600'000};
        std::chrono::milliseconds afterChange{20'000};
        std::chrono::milliseconds quiet{3'000};
        std::chrono::milliseconds exitLimit{10'000};
        qint64 autoBackupBackOffSecs = 6 * 3600;
        bool startTimers = true;
    };

    SyncController(AppDatabase& database, ErrorLog& errorLog, Options options, QObject* parent = nullptr);
    ~SyncController() override;

    const SyncStatus& status() const { return m_status; }
    QCoro::Task<void> started();
    bool keepsLogin() const;

    QCoro::Task<void> syncNow();
    void resumed();
    void paused();
    // Waits at most the exit limit; never fails.
    QCoro::Task<void> flushBeforeExit();

    QCoro::Task<void> connectAccount();
    void cancelConnect();
    bool canCancelConnect() const;
    QCoro::Task<void> disconnectAccount();
    QCoro::Task<bool> restoreMerges(std::shared_ptr<const BackupData> backup);
    QCoro::Task<void> restoreBackupFile(std::shared_ptr<const BackupData> backup);
    QCoro::Task<void> restoreAutoBackup(std::shared_ptr<const BackupData> backup);
    QCoro::Task<void> wipeAll();
    QCoro::Task<void> eraseDrive();
    QCoro::Task<QList<AutoBackupEntry>> autoBackups();
    QCoro::Task<BackupData> downloadAutoBackup(AutoBackupEntry entry);

    void dismissNotices();
    // The notice merge: `current` itself when nothing new arrived.
    SyncNoticeMap mergeNotices(const SyncNoticeMap& current,
                               const QList<QPair<SyncNotice, QStringList>>& report);

    static constexpr int kMaxNoticesPerKind = 20;

Q_SIGNALS:
    void statusChanged();
    // Kinds that the notices did not hold before and now do.
    void noticesArrived(QList<SyncNotice> kinds);

private:
    void setStatus(SyncStatus status);
    QDateTime now() const;
    AppDatabase& database();
    // The database this controller works on is gone or closed: nothing may sync.
    bool databaseClosed() const;
    QCoro::Task<void> startUp();
    void onTablesChanged(const QSet<QString>& tables);
    void schedule();
    QCoro::Task<void> scheduleIfPending();
    QCoro::Task<bool> localChangesPending();
    QCoro::Task<void> checkAccount();
    QCoro::Task<bool> accountKept();
    QCoro::Task<void> runOnce();
    QCoro::Task<SyncStatus> syncAndBackUp();
    QCoro::Task<SyncStatus> driveErased();
    bool autoBackupDue() const;
    QCoro::Task<void> waitForWork();
    QCoro::Task<void> reviewTerms();
    QCoro::Task<void> forgetPermission();
    void setDisconnected();
    QCoro::Task<void> mergingRestore(std::shared_ptr<const BackupData> backup);
    QCoro::Task<void> forgetSyncStateNow();
    // Runs the action as an exclusive operation.
    QCoro::Task<void> exclusive(std::function<QCoro::Task<void>()> action);
    // Runs the action on a transport of its own, closed afterwards; not exclusive by itself.
    using TransportPtr = std::shared_ptr<SyncTransport>;
    QCoro::Task<void> withTransport(std::function<QCoro::Task<void>(TransportPtr)> action);
    QFuture<void> beginWork();
    void endWork();

    QPointer<AppDatabase> m_database;
    ErrorLog& m_errorLog;
    Options m_options;
    std::unique_ptr<SyncService> m_service;
    std::unique_ptr<AutoBackups> m_autoBackups;
    SyncStatus m_status;
    QTimer m_periodic;
    QTimer m_changeTimer;
    bool m_running = false;
    bool m_exclusive = false;
    int m_generation = 0;
    std::shared_ptr<QPromise<void>> m_workPromise;
    QFuture<void> m_work;
    std::optional<QDateTime> m_quietUntil;
    bool m_changedDuringRun = false;
    bool m_wrongAccount = false;
    bool m_connecting = false;
    std::optional<QDateTime> m_autoBackupFailedAt;
    QSet<SyncNotice> m_muted;
    QMap<SyncNotice, QSet<QString>> m_dismissed;
    QMap<SyncNotice, QSet<QString>> m_skippedSinceDismissal;
    QFuture<void> m_started;
};

// The Drive transport through the system proxy, over the auth's access tokens.
TransportFactory driveTransportFactory();
QCoro::Task<OpenedTransport> openDriveTransport(std::shared_ptr<GoogleDriveAuth> auth);

} // namespace brevalo
