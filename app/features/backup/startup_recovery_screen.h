#pragma once

#include "data/backup/backup_data.h"
#include "formats/backup/auto_backup_name.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace brevalo {

class AppLocalizations;
class AppScope;
class SnackMessenger;

// What the root view shows when the data do not open ("startup-failure"): why, a retry, and
// restoring a backup file or one of the newest automatic backups of the default folder. It keeps
// its state across retries; the root view updates it with `setFailure`.
class StartupRecoveryScreen : public QWidget {
    Q_OBJECT
public:
    StartupRecoveryScreen(AppScope& scope, std::exception_ptr error, std::optional<QString> stack,
                          bool loading, std::function<void()> retry, QWidget* parent = nullptr);

    void setFailure(std::exception_ptr error, bool loading, int retries);
    bool isBusy() const { return m_busy; }
    const QList<AutoBackupEntry>& autoBackups() const { return m_autoBackups; }
    bool autoBackupsLoaded() const { return m_autoBackupsLoaded; }

private:
    void rebuild();
    QCoro::Task<void> loadAutoBackups();
    QCoro::Task<void> restore(std::function<QCoro::Task<std::optional<QByteArray>>()> source);
    QCoro::Task<void> copyDetail();
    void say(const QString& text);

    AppScope& m_scope;
    std::exception_ptr m_error;
    bool m_loading;
    int m_retries = 0;
    std::function<void()> m_retry;
    QVBoxLayout* m_outer;
    QWidget* m_page = nullptr;
    SnackMessenger* m_messenger;
    bool m_busy = false;
    QList<AutoBackupEntry> m_autoBackups;
    bool m_autoBackupsLoaded = false;
};

// Closes the database, sets its files aside, restores `data` into a new database there and opens
// it; when the restore fails, the set-aside files come back before the failure is passed on. The
// restore is marked as begun until the new database is whole, so that one the program did not live
// to finish is undone by the next opening too.
QCoro::Task<void> restoreInsteadOfBrokenData(AppScope& scope, std::shared_ptr<const BackupData> data,
                                             QString folder);

// The text of a failed start-up restore.
QString startupRestoreFailedMessage(const AppLocalizations& l10n, std::exception_ptr failure);

} // namespace brevalo
