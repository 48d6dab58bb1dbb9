/*
 * Writes point reasons and point events where something must first be read from the database, such
 * as the last sort order, the missing defaults or whether a student is still in the group. The
 * writing methods that take a session keep that read and the write resting on it in one
 * transaction, so nothing can change between the two. The overloads that take an AppDatabase pass
 * the same work to its run() and answer with a future.
 */
#include "data/repositories/points_actions.h"

#include "data/schema/defaults.h"
#include "data/tables/table_ops.h"
#include "domain/points.h"

namespace brevalo {

namespace {

bool exists(Db& db, const QString& sql, const QList<SqlValue>& binds) {
    auto st = db.prepare(sql);
    bindAll(st, binds);
    try {
        return st.executeStep();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return false;
}

} // namespace

// The labels go to the planning rule in the order of defaultPointReasons(), so an index it answers
// points straight back into that list: indexes 0 and 2 copy the first and third defaults into the
// plan.
DefaultReasonsPlan planDefaultReasons(const QList<PointReason>& existing) {
    QList<ReasonState> states;
    states.reserve(existing.size());
    for (const PointReason& r : existing)
        states.append({r.id, r.label, r.archived});
    const QList<PointReasonsCompanion>& defaults = defaultPointReasons();
    QStringList labels;
    for (const PointReasonsCompanion& d : defaults)
        labels.append(*d.label);
    const DefaultReasonsIndexPlan indexes = planDefaultReasons(states, labels);
    DefaultReasonsPlan plan;
    for (const int i : indexes.insert)
        plan.insert.append(defaults.at(i));
    plan.unarchive = indexes.unarchive;
    return plan;
}

// MAX over an empty table is null, which COALESCE turns into -1 and the addition into 0; stored
// orders 0, 1 and 4 give 5. Read and insert belong in one transaction, or two reasons could get
// the same order.
qint64 PointsActions::nextReasonOrder(Db& db) {
    auto st = db.prepare(QStringLiteral("SELECT COALESCE(MAX(sort_order), -1) + 1 FROM point_reasons"));
    try {
        st.executeStep();
        return st.getColumn(0).getInt64();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
    return 0;
}

qint64 PointsActions::addReason(Db& db, const QString& emoji, const QString& label, qint64 value) {
    return db.transaction([&] {
        PointReasonsCompanion reason;
        reason.label = label.trimmed();
        reason.value = value;
        reason.emoji = emoji.trimmed();
        reason.sortOrder = nextReasonOrder(db);
        reason.archived = false;
        return insertInto(db, reason);
    });
}

int PointsActions::restoreDefaultReasons(Db& db) {
    return db.transaction([&] {
        const DefaultReasonsPlan plan = planDefaultReasons(selectRows<PointReason>(db));
        // Read once, then counted up here: after a last order of 6, two inserted defaults get 7
        // and 8. Unarchived reasons keep the order they had.
        qint64 order = plan.insert.isEmpty() ? 0 : nextReasonOrder(db);
        for (const PointReasonsCompanion& d : plan.insert) {
            PointReasonsCompanion reason;
            reason.label = d.label;
            reason.value = d.value;
            reason.emoji = d.emoji;
            reason.sortOrder = order++;
            reason.archived = false;
            insertInto(db, reason);
        }
        if (!plan.unarchive.isEmpty()) {
            QList<SqlValue> binds;
            for (const qint64 id : plan.unarchive)
                binds << id;
            executeSql(db,
                       QStringLiteral("UPDATE point_reasons SET archived = 0 WHERE id IN (%1)")
                           .arg(sqlPlaceholders(binds.size())),
                       binds);
        }
        return int(plan.insert.size() + plan.unarchive.size());
    });
}

bool PointsActions::restorePoint(Db& db, const PointEvent& event) {
    return db.transaction([&] {
        if (!exists(db, QStringLiteral("SELECT 1 FROM students WHERE id = ? AND group_id = ?"),
                    {event.studentId, event.groupId}))
            return false;
        PointEventsCompanion row = toCompanion(event);
        // emplace stores a null reason; assigning nullopt would instead leave the field unset, as
        // if no reason column had been given.
        if (event.reasonId &&
            !exists(db, QStringLiteral("SELECT 1 FROM point_reasons WHERE id = ?"), {*event.reasonId}))
            row.reasonId.emplace(std::nullopt);
        // A row that clashes with a stored one, such as a point already put back under its id, is
        // skipped; the answer is still true.
        insertInto(db, row, InsertMode::InsertOrIgnore);
        return true;
    });
}

QFuture<qint64> PointsActions::addReason(AppDatabase& database, const QString& emoji, const QString& label,
                                         qint64 value) {
    // Captured by value, because the job may run after the caller's strings are gone.
    return database.run([=](Db& db) { return addReason(db, emoji, label, value); });
}

QFuture<int> PointsActions::restoreDefaultReasons(AppDatabase& database) {
    return database.run([](Db& db) { return restoreDefaultReasons(db); });
}

QFuture<bool> PointsActions::restorePoint(AppDatabase& database, const PointEvent& event) {
    return database.run([event](Db& db) { return restorePoint(db, event); });
}

} // namespace brevalo
