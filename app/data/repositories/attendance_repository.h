#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/db.h"
#include "data/tables/tables.h"
#include "domain/enums.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace brevalo {

// The daily attendance marks: one row per student, day and list of the day (session 0 is the only
// or morning list, 1 the afternoon list); a student without a row is unmarked. Holds the app's
// database and nothing else; the synchronous operations run on the caller's session so that they
// can join its transaction. Failures reach the caller unchanged.
class AttendanceRepository {
public:
    explicit AttendanceRepository(AppDatabase& database) : m_database(&database) {}
    AppDatabase& database() const { return *m_database; }

    // The group's marks of both lists from firstDay to lastDay, both included, by day.
    static QList<AttendanceRecord> getGroupRecords(Db& db, qint64 groupId, const QString& firstDay,
                                                   const QString& lastDay);
    Stream<QList<AttendanceRecord>> watchGroupRecords(qint64 groupId, const QString& firstDay,
                                                      const QString& lastDay) const;

    // Student id to mark, for one list of one day.
    static QMap<qint64, AttendanceRecord> getDay(Db& db, qint64 groupId, const QString& day, qint64 session);
    Stream<QMap<qint64, AttendanceRecord>> watchDay(qint64 groupId, const QString& day, qint64 session) const;

    // All the student's marks, newest day first.
    static QList<AttendanceRecord> getStudentRecords(Db& db, qint64 studentId);
    Stream<QList<AttendanceRecord>> watchStudentRecords(qint64 studentId) const;

    // None removes the mark. A changed mark keeps its note and group; moving it to present clears
    // the excuse, any other status keeps it.
    static void setStatus(Db& db, const QString& day, qint64 groupId, qint64 session,
                          std::optional<AttendanceStatus> status, qint64 studentId);
    // Both answer the number of rows changed (0 when the mark is gone).
    static int setJustified(Db& db, qint64 recordId, bool justified);
    static int setNote(Db& db, qint64 recordId, const QString& note);

    // Marks present those of the students that have no mark in that list yet, in the given order;
    // answers how many were added. Existing marks are never changed.
    static int markAllPresent(Db& db, const QString& day, qint64 groupId, qint64 session,
                              const QList<qint64>& studentIds);
    // Removes the group's marks of the day: of one list, or of both when no session is given.
    static int clearDay(Db& db, qint64 groupId, const QString& day,
                        std::optional<qint64> session = std::nullopt);

private:
    AppDatabase* m_database;
};

} // namespace brevalo
