#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/db.h"
#include "data/tables/tables.h"
#include "domain/attendance_rules.h"

#include <QList>
#include <QString>

#include <optional>

namespace brevalo {

// The bulk attendance writes that have an undo, and the live day counts of a group's history.
// The synchronous forms run on the caller's session (joining its transaction); failures reach the
// caller and leave nothing of their transaction written.
class AttendanceQueries {
public:
    explicit AttendanceQueries(AppDatabase& database) : m_database(&database) {}

    // Marks present the given students that have no mark in that list; answers their ids,
    // ascending (what the undo hands back to removePresentMarks).
    static QList<qint64> markAllPresent(Db& db, const QString& day, qint64 groupId, qint64 session,
                                        const QList<qint64>& studentIds);
    // Removes the marks of those students that are still present and have no note.
    static int removePresentMarks(Db& db, const QString& day, qint64 groupId, qint64 session,
                                  const QList<qint64>& studentIds);
    // Removes the group's marks of the day (one list, or both without a session) and answers them
    // as they were.
    static QList<AttendanceRecord> clearDay(Db& db, qint64 groupId, const QString& day,
                                            std::optional<qint64> session);
    // Writes the rows back as they were (same ids), replacing any mark that took their place;
    // rows of students or groups that no longer exist are skipped. Answers how many were written.
    static int restore(Db& db, const QList<AttendanceRecord>& records);

    // The rows of (count, day, status) of list 0, or of every list, of a group.
    static QList<DayStatusCount> dayStatusCounts(Db& db, qint64 groupId, std::optional<qint64> session);
    static QList<DayCounts> dayCounts(Db& db, qint64 groupId);
    static QList<DayCounts> dayCountsBySession(Db& db, qint64 groupId);

    QFuture<QList<qint64>> markAllPresent(const QString& day, qint64 groupId, qint64 session,
                                          const QList<qint64>& studentIds) const;
    QFuture<int> removePresentMarks(const QString& day, qint64 groupId, qint64 session,
                                    const QList<qint64>& studentIds) const;
    QFuture<QList<AttendanceRecord>> clearDay(qint64 groupId, const QString& day,
                                              std::optional<qint64> session) const;
    QFuture<int> restore(const QList<AttendanceRecord>& records) const;

    // Live day counts of list 0 only, and with morning and afternoon counts.
    Stream<QList<DayCounts>> watchDayCounts(qint64 groupId) const;
    Stream<QList<DayCounts>> watchDayCountsBySession(qint64 groupId) const;

private:
    AppDatabase* m_database;
};

} // namespace brevalo
