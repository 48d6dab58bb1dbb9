#pragma once

#include "data/repositories/settings_repository.h"
#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <functional>

class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace brevalo {

class AppScope;
class AsyncValueView;
class ListTile;
class SnackMessenger;
namespace student_form {
class SwitchToggle;
}

// "Última còpia: 03/02/2025", or "Última còpia: mai": the latest of the manual, Drive and local
// backups, leaving out moments more than a day ahead of `now`.
QString lastBackupLine(const AppSettings& settings, const QDateTime& now);

// The body of the settings page for the live settings record ("settings-body"). Names are saved
// 600 ms after the last keystroke, on Enter and when the page closes; a change arriving meanwhile
// does not overwrite what the teacher is typing.
class SettingsBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 600;

    SettingsBody(AppScope& scope, const AppSettings& settings, QWidget* parent = nullptr);
    ~SettingsBody() override;

    // A new record arrived (the settings changed anywhere).
    void setSettings(const AppSettings& settings);
    // Saves the pending names now.
    void flush();
    const QHash<QString, QString>& pendingNames() const { return m_pending; }
    // Where the sync section goes, between the appearance and the data sections.
    QVBoxLayout* syncSectionSlot() const { return m_syncSlot; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // Saves the pending names; a failure shows on `messenger`, when there is one.
    void flushTo(QPointer<SnackMessenger> messenger);
    void onProfileChanged(const QString& key, const QString& text);
    void run(std::function<void(Db&)> write);
    QCoro::Task<void> runAction(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> loadDemo();
    QCoro::Task<void> copySupportDetail();
    QCoro::Task<void> showWhereIsData();

    AppScope& m_scope;
    AppSettings m_settings;
    QLineEdit* m_teacher;
    QLineEdit* m_school;
    QRadioButton* m_catalan;
    QRadioButton* m_numeric;
    student_form::SwitchToggle* m_missingAsZero;
    QRadioButton* m_themeSystem;
    QRadioButton* m_themeLight;
    QRadioButton* m_themeDark;
    ListTile* m_backupTile;
    QVBoxLayout* m_syncSlot;
    QHash<QString, QString> m_pending;
    QTimer m_saveTimer;
};

// "Ajustos" ("settings-screen").
class SettingsScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit SettingsScreen(AppScope& scope, QWidget* parent = nullptr);
    SettingsBody* body() const;

private:
    void refresh();
    AppScope& m_scope;
    AsyncValueView* m_view;
};

} // namespace brevalo
