#pragma once

#include "formats/backup/backup_error.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brevalo {

class AppScope;

// "/settings/backup": writing a backup file of all data, restoring one, and the automatic backups
// ("backup-screen").
class BackupScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit BackupScreen(AppScope& scope, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    bool isRestoring() const { return m_restoring; }

private:
    void refresh();
    void followSync();
    QCoro::Task<void> exportNow();
    QCoro::Task<void> restoreFromFile();
    QCoro::Task<void> showError(BackupError kind);

    AppScope& m_scope;
    QProgressBar* m_progress;
    QLabel* m_last;
    QLabel* m_restoreHint;
    QPushButton* m_export;
    QPushButton* m_restore;
    bool m_busy = false;
    bool m_restoring = false;
    QMetaObject::Connection m_syncConnection;
};

// The error dialog of a restore ("backup-error-dialog"): "No es pot restaurar" and the kind's text.
QCoro::Task<void> showBackupErrorDialog(QWidget* context, BackupError kind);

} // namespace brevalo
