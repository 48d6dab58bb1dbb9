#pragma once

#include "formats/backup/auto_backup_name.h"
#include "ui/desktop_conventions.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace brevalo {

class AppScope;
class Spinner;

// The weekly automatic backups into a folder of this computer: the switch, the folder with its
// buttons, the files it holds and restoring one ("local-backups-section").
class LocalBackupsSection : public QWidget {
    Q_OBJECT
public:
    explicit LocalBackupsSection(AppScope& scope, QWidget* parent = nullptr);

    // Whether an action of the section is running.
    bool isBusy() const { return m_busy; }
    // Set by the listing in flight; the number of listings finished so far (tests wait on it).
    int listingsDone() const { return m_listingsDone; }

Q_SIGNALS:
    void listed();

private:
    void rebuild();
    void buildListing();
    void reload();
    void run(std::function<QCoro::Task<void>()> job);
    QCoro::Task<void> runJob(std::function<QCoro::Task<void>()> job);
    QCoro::Task<void> load(int generation);
    QCoro::Task<void> restore(AutoBackupEntry entry);
    QCoro::Task<void> openFolder(QString path);
    QCoro::Task<void> changeFolder(QString path);

    AppScope& m_scope;
    QVBoxLayout* m_body;
    QWidget* m_listing = nullptr;
    bool m_busy = false;
    RebuildFocus m_focus;
    bool m_loading = false;
    bool m_listFailed = false;
    QString m_folder;
    QList<AutoBackupEntry> m_entries;
    int m_generation = 0;
    int m_listingsDone = 0;
};

} // namespace brevalo
