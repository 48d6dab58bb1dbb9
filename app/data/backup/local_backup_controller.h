#pragma once

// The weekly automatic backups into a folder of this computer: when to look, which folder, and
// one folder job at a time.

#include "data/app_folder.h"
#include "data/backup/auto_backups.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace brevalo {

struct LocalBackupStatus {
    bool lastFailed = false; // the last attempt to write into the folder failed
    bool operator==(const LocalBackupStatus&) const = default;
};

inline const QString kLocalBackupFolderName = QStringLiteral("Còpies de seguretat");

class LocalBackupController : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The store over a folder (a LocalFolderStore by default).
        std::function<AutoBackups::StorePtr(const QString& folder)> openFolder;
        // The default folder (`defaultLocalBackupDir` by default).
        std::function<QString()> defaultFolder;
        AutoBackups::Clock clock;
        std::chrono::milliseconds firstLook{30'000};
        std::chrono::milliseconds interval{21'600'000};
        bool startTimers = true;
    };

    LocalBackupController(AppDatabase& database, Options options, QObject* parent = nullptr);
    ~LocalBackupController() override;

    LocalBackupStatus status() const { return m_status; }

    // One attempt through the queue; failures of the folder or the backup only set lastFailed.
    QCoro::Task<void> backupIfDue();
    // The chosen folder, else the default one.
    QCoro::Task<QString> folder();
    // None: back to the default folder. Forgets the last backup time, then makes one when due.
    QCoro::Task<void> setFolder(std::optional<QString> path);
    QCoro::Task<void> setEnabled(bool enabled);
    QCoro::Task<QList<AutoBackupEntry>> list();
    QCoro::Task<QList<AutoBackupEntry>> listOwn();
    QCoro::Task<BackupData> read(AutoBackupEntry entry);
    QCoro::Task<void> deleteOwn();

    AutoBackups::StorePtr openStore(const QString& folder) const;

    // The data folder's "Còpies de seguretat"; the files of the previous data folder's one move in.
    static QString defaultLocalBackupDir(const AppFolders& folders = appFolders());
    // The path or its nearest existing ancestor folder; none when no part of it exists.
    static std::optional<QString> nearestExistingFolder(const QString& path);

Q_SIGNALS:
    void statusChanged();

private:
    QCoro::Task<void> oneAtATime(std::function<QCoro::Task<void>()> job);
    QCoro::Task<void> attempt();
    void publish(bool lastFailed);

    QPointer<AppDatabase> m_database;
    Options m_options;
    // Shared with the jobs in flight, which may outlive a controller replaced meanwhile.
    std::shared_ptr<AutoBackups> m_backups;
    LocalBackupStatus m_status;
    // The folder whose leftovers of interrupted copies were cleared since the program started.
    QString m_swept;
    QFuture<void> m_tail;
    QTimer m_first;
    QTimer m_periodic;
};

} // namespace brevalo
