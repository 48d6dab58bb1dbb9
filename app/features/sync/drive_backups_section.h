#pragma once

#include "formats/backup/auto_backup_name.h"
#include "ui/desktop_conventions.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace brevalo {

class AppScope;
class SyncController;

// "Còpies automàtiques al Drive" ("drive-backups-section"): the weekly backups on Drive, a warning
// when the last one failed, the list, and restoring one through the sync controller.
class AutoBackupsSection : public QWidget {
    Q_OBJECT
public:
    explicit AutoBackupsSection(AppScope& scope, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void listed();

private:
    void rebuild();
    void buildContent();
    QCoro::Task<void> load();
    QCoro::Task<void> restore(AutoBackupEntry entry);

    AppScope& m_scope;
    QPointer<SyncController> m_controller;
    QVBoxLayout* m_body;
    QWidget* m_content = nullptr;
    RebuildFocus m_focus;
    enum class Listing { none, loading, failed, done } m_listing = Listing::none;
    QList<AutoBackupEntry> m_entries;
    bool m_busy = false;
};

} // namespace brevalo
