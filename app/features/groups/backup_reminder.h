#pragma once

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QObject>

#include <optional>

class QLabel;

namespace brevalo {

class AppScope;
struct AppSettings;

// Why the home page nags about backups: how many whole days since the latest backup that counts
// (none when there is none), and whether the only recent copies lie on this computer.
struct BackupReminder {
    std::optional<qint64> days;
    bool away = false;
    bool operator==(const BackupReminder&) const = default;
};

// The latest of the times, leaving out missing ones and those more than a day after `now`.
std::optional<QDateTime> latestBackupAt(const QList<std::optional<QDateTime>>& times, const QDateTime& now);

// None while the latest backup is at most 14 days old or there are no students.
std::optional<BackupReminder> backupReminderFor(const std::optional<QDateTime>& latest, const QDateTime& now,
                                                int studentCount);
// Local automatic copies count only in a folder the teacher chose or with sync set up.
std::optional<BackupReminder> backupReminderForSettings(const AppSettings& settings, const QDateTime& now,
                                                        int studentCount);

// Whether the teacher hid the reminder; it stays hidden until the app ends (not stored).
class BackupReminderDismissed : public QObject {
    Q_OBJECT
public:
    // The one flag of the running app (kept by the scope).
    static BackupReminderDismissed& of(AppScope& scope);

    bool value() const { return m_dismissed; }
    void dismiss();

Q_SIGNALS:
    void changed();

private:
    using QObject::QObject;
    bool m_dismissed = false;
};

// The reminder's card ("backup-reminder"): title, explanation, "Fes una còpia" ("backup-now") and
// the close button ("backup-dismiss").
class BackupReminderCard : public QFrame {
    Q_OBJECT
public:
    BackupReminderCard(AppScope& scope, const BackupReminder& reminder, QWidget* parent = nullptr);

    QString title() const;
    QString explanation() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AppScope& m_scope;
    QLabel* m_title;
    QLabel* m_text;
    bool m_pressedByPointer = false;
    bool m_leaving = false; // closed, keeping its place until the pointer has gone
};

// The card's title and explanation for a reminder.
QString backupReminderTitle(const BackupReminder& reminder);
QString backupReminderExplanation(const BackupReminder& reminder, bool syncConfigured);

} // namespace brevalo
