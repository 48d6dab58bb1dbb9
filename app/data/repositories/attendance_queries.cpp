/*
 * Bulk attendance writes paired with their undo, and per-day status totals for a group. The ids
 * answered by markAllPresent are the input of removePresentMarks, and the rows answered by
 * clearDay are the input of restore. The work is done in static methods that take a Db; the const
 * methods with the same names queue those on the database and hand back a future, and the watch
 * methods wrap the count queries in a stream. Counts flow from one grouped query through
 * groupDayCounts, and the two-list form also goes through mergeSessionDayCounts.
 */
#include "data/repositories/attendance_queries.h"

#include "data/repositories/attendance_repository.h"
#include "data/repositories/gradebook_support.h"
#include "data/tables/table_ops.h"

#include <QSet>

#include <algorithm>

namespace brevalo {

// The unmarked ids are worked out here, ahead of the repository's own filter, because the
// repository answers only a count and the undo needs the ids. With students 7, 3, 3 given and 7
// already marked, one row is added and the answer is [3].
QList<qint64> AttendanceQueries::markAllPresent(Db& db, const QString& day, qint64 groupId, qint64 session,
                                                const QList<qint64>& studentIds) {
    // The set drops repeated ids, so a student given twice appears once in the answer.
    const QSet<qint64> given(studentIds.begin(), studentIds.end());
    if (given.isEmpty())
        return {};
    // Reading the day and inserting share one transaction, so the ids answered are those that the
    // repository, which reads the day again, finds unmarked too.
    return db.transaction([&] {
        const auto marked = AttendanceRepository::getDay(db, groupId, day, session);
        QList<qint64> toMark;
        for (qint64 id : given)
            if (!marked.contains(id))
                toMark << id;
        // A QSet has no stable order; sorting makes the answer the same for the same input.
        std::sort(toMark.begin(), toMark.end());
        if (!toMark.isEmpty())
            AttendanceRepository::markAllPresent(db, day, groupId, session, toMark);
        return toMark;
    });
}

int AttendanceQueries::removePresentMarks(Db& db, const QString& day, qint64 groupId, qint64 session,
                                          const QList<qint64>& studentIds) {
    if (studentIds.isEmpty())
        return 0;
    // The binds must follow the order of the placeholders: group, day, session, one per student
    // id, then the status. A new condition in the SQL needs its value at the matching place here.
    QList<SqlValue> binds{groupId, day, session};
    for (qint64 id : studentIds)
        binds << id;
    binds << enumName(AttendanceStatus::present);
    // The status and note conditions spare marks edited since the bulk marking: a student moved to
    // late, or still present but given a note, stays when the rest is undone.
    return executeSql(db,
                      QStringLiteral("DELETE FROM %1 WHERE group_id = ? AND day = ? AND session = ? "
                                     "AND student_id IN (%2) AND status = ? AND note = ''")
                          .arg(AttendanceRecord::table().sqlName, sqlPlaceholders(studentIds.size())),
                      binds);
}

QList<AttendanceRecord> AttendanceQueries::clearDay(Db& db, qint64 groupId, const QString& day,
                                                    std::optional<qint64> session) {
    // The rows are read before the delete and in the same transaction, so the list answered
    // matches what is removed. Both steps choose rows by the same group, day and optional session;
    // a filter changed in one must change in the other, or the undo would put back too much or too
    // little.
    return db.transaction([&] {
        QList<AttendanceRecord> rows =
            session ? selectRows<AttendanceRecord>(
                          db, QStringLiteral("WHERE group_id = ? AND day = ? AND session = ?"),
                          {groupId, day, *session})
                    : selectRows<AttendanceRecord>(db, QStringLiteral("WHERE group_id = ? AND day = ?"),
                                                   {groupId, day});
        AttendanceRepository::clearDay(db, groupId, day, session);
        return rows;
    });
}

int AttendanceQueries::restore(Db& db, const QList<AttendanceRecord>& records) {
    if (records.isEmpty())
        return 0;
    return db.transaction([&] {
        // The ids are collected first so that one lookup per table settles which students and
        // groups still exist, instead of two lookups per record.
        QSet<qint64> studentIds;
        QSet<qint64> groupIds;
        for (const AttendanceRecord& r : records) {
            studentIds.insert(r.studentId);
            groupIds.insert(r.groupId);
        }
        const QSet<qint64> students = gradebook_detail::existingIds(db, Student::table().sqlName, studentIds);
        const QSet<qint64> groups = gradebook_detail::existingIds(db, ClassGroup::table().sqlName, groupIds);
        StatementCache cache(db);
        int written = 0;
        for (const AttendanceRecord& r : records) {
            if (!students.contains(r.studentId) || !groups.contains(r.groupId))
                continue;
            // Replace mode removes a row that holds the same id, or the same student, day and
            // session, before writing. A mark made after the clearing therefore gives way to the
            // restored one.
            insertColumns(cache, AttendanceRecord::table(), r.toColumns(), r.toString(),
                          InsertMode::InsertOrReplace);
            // Skipped records are not counted: three records, one of them from a deleted group,
            // answer 2.
            ++written;
        }
        return written;
    });
}

QList<DayStatusCount> AttendanceQueries::dayStatusCounts(Db& db, qint64 groupId,
                                                         std::optional<qint64> session) {
    // The test is whether a session was passed, not its value, so session 0 takes the filtered
    // form. That form selects a constant 0 as fourth column to give both queries the same four
    // columns for the loop below.
    const QString sql = (session ? QStringLiteral("SELECT day, status, COUNT(id), 0 FROM %1 "
                                                  "WHERE group_id = ? AND session = ? GROUP BY day, status")
                                 : QStringLiteral("SELECT day, status, COUNT(id), session FROM %1 "
                                                  "WHERE group_id = ? GROUP BY day, session, status"))
                            .arg(AttendanceRecord::table().sqlName);
    auto st = db.prepare(sql);
    bindAll(st, session ? QList<SqlValue>{groupId, *session} : QList<SqlValue>{groupId});
    QList<DayStatusCount> rows;
    try {
        while (st.executeStep()) {
            const auto status =
                tryEnumFromName<AttendanceStatus>(QString::fromStdString(st.getColumn(1).getString()));
            // A stored status that matches no enum name stops the whole read; skipping the row
            // would leave the day's total too low without a sign of it.
            if (!status)
                throw UnknownEnumName(QStringLiteral("AttendanceStatus"),
                                      QString::fromStdString(st.getColumn(1).getString()));
            DayStatusCount row;
            row.day = QString::fromStdString(st.getColumn(0).getString());
            row.status = *status;
            row.count = st.getColumn(2).isNull() ? 0 : st.getColumn(2).getInt64();
            row.session = st.getColumn(3).getInt64();
            rows << row;
        }
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return rows;
}

QList<DayCounts> AttendanceQueries::dayCounts(Db& db, qint64 groupId) {
    // The 0 becomes an optional that holds 0, which limits the counts to that list; std::nullopt
    // would count both lists.
    return groupDayCounts(dayStatusCounts(db, groupId, 0));
}

QList<DayCounts> AttendanceQueries::dayCountsBySession(Db& db, qint64 groupId) {
    QList<DayStatusCount> morning;
    QList<DayStatusCount> afternoon;
    // Session 0 goes to the morning and any other value to the afternoon. Each half is grouped by
    // day on its own before merging, so 20 present in the morning and 18 in the afternoon of one
    // day are not added up to 38 beforehand.
    for (const DayStatusCount& row : dayStatusCounts(db, groupId, std::nullopt))
        (row.session == 0 ? morning : afternoon) << row;
    return mergeSessionDayCounts(groupDayCounts(morning), groupDayCounts(afternoon));
}

QFuture<QList<qint64>> AttendanceQueries::markAllPresent(const QString& day, qint64 groupId, qint64 session,
                                                         const QList<qint64>& studentIds) const {
    // The leading Db argument selects the static overload, so this does not call itself. Capturing
    // by value copies the day and the id list, which the caller may have released by the time the
    // work runs; the other future forms below rely on the same.
    return m_database->run([=](Db& db) { return markAllPresent(db, day, groupId, session, studentIds); });
}

QFuture<int> AttendanceQueries::removePresentMarks(const QString& day, qint64 groupId, qint64 session,
                                                   const QList<qint64>& studentIds) const {
    return m_database->run([=](Db& db) { return removePresentMarks(db, day, groupId, session, studentIds); });
}

QFuture<QList<AttendanceRecord>> AttendanceQueries::clearDay(qint64 groupId, const QString& day,
                                                             std::optional<qint64> session) const {
    return m_database->run([=](Db& db) { return clearDay(db, groupId, day, session); });
}

QFuture<int> AttendanceQueries::restore(const QList<AttendanceRecord>& records) const {
    return m_database->run([=](Db& db) { return restore(db, records); });
}

Stream<QList<DayCounts>> AttendanceQueries::watchDayCounts(qint64 groupId) const {
    // The counts read only the attendance table, so it is the only one named; a query that joins
    // another table would need that one added here.
    return m_database->watch<QList<DayCounts>>(TableSet::of<AttendanceRecord>(),
                                               [groupId](Db& db) { return dayCounts(db, groupId); });
}

Stream<QList<DayCounts>> AttendanceQueries::watchDayCountsBySession(qint64 groupId) const {
    return m_database->watch<QList<DayCounts>>(TableSet::of<AttendanceRecord>(),
                                               [groupId](Db& db) { return dayCountsBySession(db, groupId); });
}

} // namespace brevalo
