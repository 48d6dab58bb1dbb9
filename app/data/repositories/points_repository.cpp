/*
 * Reads and writes point reasons and point events, mostly with one statement per call on the
 * caller's session. Each watch wraps the matching read: it names the table it depends on and hands
 * over a function that runs the query, so a watched list and a fetched one share filter and order.
 * Reordering is the one write here that takes several statements and opens a transaction itself.
 */
#include "data/repositories/points_repository.h"

#include "data/tables/table_ops.h"

namespace brevalo {

namespace {

const QString kReasons = QStringLiteral("point_reasons");
const QString kEvents = QStringLiteral("point_events");

} // namespace

QList<PointReason> PointsRepository::getReasons(Db& db, bool includeArchived) {
    return selectRows<PointReason>(
        db, includeArchived ? QStringLiteral("ORDER BY sort_order ASC, id ASC")
                            : QStringLiteral("WHERE archived = 0 ORDER BY sort_order ASC, id ASC"));
}

Stream<QList<PointReason>> PointsRepository::watchReasons(bool includeArchived) const {
    return m_database->watch<QList<PointReason>>(TableSet::of<PointReason>(),
                                                 [=](Db& db) { return getReasons(db, includeArchived); });
}

// Fields absent from the changes stay unset in the companion, so archiving a reason with only
// archived given leaves its label, value and emoji alone.
int PointsRepository::updateReason(Db& db, qint64 reasonId, const PointReasonChanges& changes) {
    PointReasonsCompanion reason;
    if (changes.label)
        reason.label = changes.label->trimmed();
    if (changes.value)
        reason.value = *changes.value;
    if (changes.emoji)
        reason.emoji = changes.emoji->trimmed();
    if (changes.archived)
        reason.archived = *changes.archived;
    return updateWhere(db, reason, QStringLiteral("id = ?"), {reasonId});
}

int PointsRepository::deleteReason(Db& db, qint64 reasonId) {
    return executeSql(db, QStringLiteral("DELETE FROM point_reasons WHERE id = ?"), {reasonId});
}

// For the list 7, 3, 9 with stored orders 0, 2, 1, reason 7 is left alone, 3 gets 1 and 9 gets 2.
// An id listed twice ends at its later position, and an unknown id matches no row. A reason left
// out may share its order with a listed one; getReasons then sorts the two by id.
void PointsRepository::reorderReasons(Db& db, const QList<qint64>& reasonIds) {
    db.transaction([&] {
        auto st = db.prepare(
            QStringLiteral("UPDATE point_reasons SET sort_order = ? WHERE id = ? AND sort_order <> ?"));
        try {
            for (qsizetype i = 0; i < reasonIds.size(); ++i) {
                // SQLite refuses new bindings on a statement that has been stepped, so the reset
                // must come before bindAll.
                st.reset();
                bindAll(st, {qint64(i), reasonIds.at(i), qint64(i)});
                st.exec();
            }
        } catch (const SQLite::Exception& e) {
            rethrowSqlite(e);
        }
    });
}

// The event stores its own copy of label and value, so later edits to the reason do not alter
// points already given.
qint64 PointsRepository::addPoint(Db& db, const QString& day, qint64 groupId, const QString& label,
                                  std::optional<qint64> reasonId, qint64 studentId, qint64 value) {
    PointEventsCompanion event;
    event.studentId = studentId;
    event.groupId = groupId;
    event.reasonId.emplace(reasonId); // present, possibly null
    event.label = label.trimmed();
    event.value = value;
    event.day = day;
    return insertInto(db, event);
}

// Nothing of the event is kept here: a caller that offers undo must already hold the whole
// PointEvent for PointsActions::restorePoint.
int PointsRepository::deletePoint(Db& db, qint64 eventId) {
    return executeSql(db, QStringLiteral("DELETE FROM point_events WHERE id = ?"), {eventId});
}

// Days are compared as strings, so both bounds must be written in the same form as the stored
// days. The same day twice selects that one day; a first day after the last selects nothing.
// Events with equal times come with the higher id first.
QList<PointEvent> PointsRepository::getGroupPoints(Db& db, qint64 groupId, const QString& firstDay,
                                                   const QString& lastDay) {
    return selectRows<PointEvent>(db,
                                  QStringLiteral("WHERE group_id = ? AND day >= ? AND day <= ? "
                                                 "ORDER BY created_at DESC, id DESC"),
                                  {groupId, firstDay, lastDay});
}

Stream<QList<PointEvent>> PointsRepository::watchGroupPoints(qint64 groupId, const QString& firstDay,
                                                             const QString& lastDay) const {
    return m_database->watch<QList<PointEvent>>(
        TableSet::of<PointEvent>(), [=](Db& db) { return getGroupPoints(db, groupId, firstDay, lastDay); });
}

// The day outranks the time of entry: a point entered today for an earlier day is listed under
// that earlier day.
QList<PointEvent> PointsRepository::getStudentPoints(Db& db, qint64 studentId) {
    return selectRows<PointEvent>(
        db, QStringLiteral("WHERE student_id = ? ORDER BY day DESC, created_at DESC"), {studentId});
}

Stream<QList<PointEvent>> PointsRepository::watchStudentPoints(qint64 studentId) const {
    return m_database->watch<QList<PointEvent>>(TableSet::of<PointEvent>(),
                                                [=](Db& db) { return getStudentPoints(db, studentId); });
}

} // namespace brevalo
