/*
 * Reads and writes single attendance marks, and fills or clears a whole list of a day. The reads
 * are static queries that the watch methods reuse unchanged inside a stream over the attendance
 * table, so a live view and a direct read give the same rows. Writes rest on a mark being
 * identified by student, day and session: setStatus updates in place on that key, and
 * markAllPresent looks at the day first and inserts only what is absent. Updates of an existing
 * mark also renew its update time through now().
 */
#include "data/repositories/attendance_repository.h"

#include "data/tables/common_columns.h"
#include "data/tables/table_ops.h"

namespace brevalo {

namespace {

const QString kAttendance = QStringLiteral("attendance_records");

// An SQL expression with no bound values: its text goes into the statement, so the database works
// out the time when the statement runs.
SqlTerm now() {
    return SqlTerm{QStringLiteral(BREVALO_NOW), {}};
}

} // namespace

QList<AttendanceRecord> AttendanceRepository::getGroupRecords(Db& db, qint64 groupId, const QString& firstDay,
                                                              const QString& lastDay) {
    // Days are compared as text, so the range and the order hold only while the day strings sort
    // by date, as '2024-09-30' does before '2024-10-01'. Marks of the same day come in no set
    // order, and a firstDay after lastDay gives an empty list.
    return selectRows<AttendanceRecord>(db,
                                        QStringLiteral("WHERE group_id = ? AND day >= ? AND day <= ? "
                                                       "ORDER BY day ASC"),
                                        {groupId, firstDay, lastDay});
}

Stream<QList<AttendanceRecord>> AttendanceRepository::watchGroupRecords(qint64 groupId,
                                                                        const QString& firstDay,
                                                                        const QString& lastDay) const {
    return m_database->watch<QList<AttendanceRecord>>(TableSet::of<AttendanceRecord>(), [=](Db& db) {
        return getGroupRecords(db, groupId, firstDay, lastDay);
    });
}

QMap<qint64, AttendanceRecord> AttendanceRepository::getDay(Db& db, qint64 groupId, const QString& day,
                                                            qint64 session) {
    // Keying by student loses nothing, since a student has at most one mark per day and session. A
    // student missing from the map is unmarked in this group's list.
    QMap<qint64, AttendanceRecord> out;
    for (const AttendanceRecord& r : selectRows<AttendanceRecord>(
             db, QStringLiteral("WHERE group_id = ? AND day = ? AND session = ?"), {groupId, day, session}))
        out.insert(r.studentId, r);
    return out;
}

Stream<QMap<qint64, AttendanceRecord>> AttendanceRepository::watchDay(qint64 groupId, const QString& day,
                                                                      qint64 session) const {
    return m_database->watch<QMap<qint64, AttendanceRecord>>(
        TableSet::of<AttendanceRecord>(), [=](Db& db) { return getDay(db, groupId, day, session); });
}

QList<AttendanceRecord> AttendanceRepository::getStudentRecords(Db& db, qint64 studentId) {
    return selectRows<AttendanceRecord>(db, QStringLiteral("WHERE student_id = ? ORDER BY day DESC"),
                                        {studentId});
}

Stream<QList<AttendanceRecord>> AttendanceRepository::watchStudentRecords(qint64 studentId) const {
    return m_database->watch<QList<AttendanceRecord>>(
        TableSet::of<AttendanceRecord>(), [=](Db& db) { return getStudentRecords(db, studentId); });
}

void AttendanceRepository::setStatus(Db& db, const QString& day, qint64 groupId, qint64 session,
                                     std::optional<AttendanceStatus> status, qint64 studentId) {
    if (!status) {
        // The delete goes by the mark's key and leaves out the group, so it also removes a mark
        // that was recorded under another group. Without a matching mark it changes nothing.
        executeSql(
            db,
            QStringLiteral("DELETE FROM attendance_records WHERE student_id = ? AND day = ? AND session = ?"),
            {studentId, day, session});
        return;
    }
    AttendanceRecordsCompanion row;
    row.studentId = studentId;
    row.groupId = groupId;
    row.day = day;
    row.session = session;
    row.status = *status;
    // justified, note and updated_at take their defaults on a new mark.
    // Present clears the excuse; absent and late keep it. Note and group stay as they were.
    const auto update = AttendanceRecordsCompanion::custom({
        {QStringLiteral("status"), SqlTerm{QStringLiteral("excluded.status"), {}}},
        {QStringLiteral("justified"),
         SqlTerm{QStringLiteral("CASE WHEN excluded.status = 'present' THEN 0 ELSE justified END"), {}}},
        {QStringLiteral("updatedAt"), now()},
    });
    // The conflict columns must match a unique index of the table, or SQLite rejects the
    // statement. They are column names (student_id), whereas the update above is keyed by the
    // companion's names (updatedAt).
    upsertInto(db, row, {QStringLiteral("student_id"), QStringLiteral("day"), QStringLiteral("session")},
               update);
}

int AttendanceRepository::setJustified(Db& db, qint64 recordId, bool justified) {
    // The flag is bound as the integer 1 or 0. The status is not looked at, so the caller decides
    // which marks can carry an excuse.
    const auto update = AttendanceRecordsCompanion::custom({
        {QStringLiteral("justified"), SqlTerm{QStringLiteral("?"), {qint64(justified ? 1 : 0)}}},
        {QStringLiteral("updatedAt"), now()},
    });
    StatementCache cache(db);
    return updateColumns(cache, AttendanceRecord::table(), update.toColumns(), update.toString(),
                         QStringLiteral("id = ?"), {recordId});
}

int AttendanceRepository::setNote(Db& db, qint64 recordId, const QString& note) {
    // Trimming turns a note of blanks into the empty string, which is how a mark without a note is
    // recognised when AttendanceQueries::removePresentMarks undoes a bulk marking.
    const auto update = AttendanceRecordsCompanion::custom({
        {QStringLiteral("note"), SqlTerm{QStringLiteral("?"), {note.trimmed()}}},
        {QStringLiteral("updatedAt"), now()},
    });
    StatementCache cache(db);
    return updateColumns(cache, AttendanceRecord::table(), update.toColumns(), update.toString(),
                         QStringLiteral("id = ?"), {recordId});
}

int AttendanceRepository::markAllPresent(Db& db, const QString& day, qint64 groupId, qint64 session,
                                         const QList<qint64>& studentIds) {
    // The day is read inside the transaction that inserts, so the filter and the inserts see the
    // same marks. When the caller already has a transaction open, this one joins it.
    return db.transaction([&] {
        const auto marked = getDay(db, groupId, day, session);
        QList<qint64> kept;
        for (qint64 id : studentIds) {
            // The second test drops repeats within the input, which would otherwise insert the
            // same key twice. For students 5, 2, 5 with 2 already marked, kept is [5] and the
            // answer is 1.
            if (!marked.contains(id) && !kept.contains(id))
                kept.append(id);
        }
        StatementCache cache(db);
        for (qint64 id : kept) {
            AttendanceRecordsCompanion row;
            row.studentId = id;
            row.groupId = groupId;
            row.day = day;
            row.session = session;
            row.status = AttendanceStatus::present;
            insertColumns(cache, AttendanceRecord::table(), row.toColumns(), row.toString());
        }
        return int(kept.size());
    });
}

int AttendanceRepository::clearDay(Db& db, qint64 groupId, const QString& day,
                                   std::optional<qint64> session) {
    // Testing the optional itself matters: session 0 is a real list and must not fall through to
    // the delete below, which empties both.
    if (session)
        return executeSql(
            db,
            QStringLiteral("DELETE FROM attendance_records WHERE group_id = ? AND day = ? AND session = ?"),
            {groupId, day, *session});
    return executeSql(db, QStringLiteral("DELETE FROM attendance_records WHERE group_id = ? AND day = ?"),
                      {groupId, day});
}

} // namespace brevalo
