#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

namespace brevalo {

// Today's day key. It changes one second after local midnight and when the app comes back to the
// foreground on another day; watchers hear of it once a day, never on a repeated refresh.
class TodayNotifier : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit TodayNotifier(Clock clock, QObject* parent = nullptr);

    QString value() const { return m_value; }
    // Recomputes the key (re-arming the midnight timer) and announces it only when it differs.
    void refresh();
    // Milliseconds until the timer fires (tests).
    int msUntilNextCheck() const { return m_timer.isActive() ? m_timer.remainingTime() : -1; }

Q_SIGNALS:
    void changed(const QString& dayKey);

private:
    QString computeToday();

    Clock m_clock;
    QTimer m_timer;
    QString m_value;
};

// The instant at which the day after `now` is surely under way: its 00:00:01, local time.
QDateTime nextDayCheck(const QDateTime& now);

} // namespace brevalo
