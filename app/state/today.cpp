#include "state/today.h"

#include "domain/days.h"

#include <QGuiApplication>
#include <QTimeZone>

namespace brevalo {

QDateTime nextDayCheck(const QDateTime& now) {
    const QDate tomorrow = now.date().addDays(1);
    if (now.timeSpec() == Qt::TimeZone)
        return QDateTime(tomorrow, QTime(0, 0, 1), now.timeZone());
    // Local time (or an offset) needs no time-zone object: building the system's reads its zone
    // files, at every start.
    return QDateTime(tomorrow, QTime(0, 0, 1), now.timeSpec(), now.offsetFromUtc());
}

TodayNotifier::TodayNotifier(Clock clock, QObject* parent) : QObject(parent), m_clock(std::move(clock)) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TodayNotifier::refresh);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    m_value = computeToday();
}

QString TodayNotifier::computeToday() {
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const qint64 ms = now.msecsTo(nextDayCheck(now));
    // Timers cannot wait longer than an int of milliseconds; a day always fits.
    m_timer.start(int(std::clamp<qint64>(ms, 0, 48LL * 3600 * 1000)));
    return dayKey(now.date());
}

void TodayNotifier::refresh() {
    const QString key = computeToday();
    if (key == m_value)
        return;
    m_value = key;
    Q_EMIT changed(m_value);
}

} // namespace brevalo
