#include "data/sync/sync_merge_run.h"

#include <sqlite3.h>

#include <memory>
#include <unordered_map>

namespace brevalo {

namespace {

struct SyncWrite {
    const SyncWinner* winner = nullptr;
    SyncBinds values;
    // The data columns it writes, one bit each: the statement's shape.
    quint64 shape = 0;
    std::optional<qint64> tombstoneAt;
    const QString& key() const { return winner->key; }
    const SyncJson& data() const { return winner->data(); }
};

} // namespace

// ---- statements -------------------------------------------------------------------------------

QString guardSql() {
    return QStringLiteral(" AND IFNULL(sync_updated_at, 0) = ? AND IFNULL(sync_device, '') = ?");
}

namespace {

QStringList columnsOf(const SyncColumnValues& values) {
    QStringList out;
    for (const auto& [c, v] : values)
        out << c;
    return out;
}

} // namespace

QString insertSql(const QString& table, const QStringList& columns) {
    QStringList names, marks;
    for (const auto& c : columns) {
        names << quoted(c);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING")
        .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

QString insertSql(const QString& table, const SyncColumnValues& values) {
    return insertSql(table, columnsOf(values));
}

QString updateSql(const QString& table, const QStringList& columns, bool guarded) {
    QStringList sets;
    for (const auto& c : columns)
        sets << quoted(c) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
               .arg(quoted(table), sets.join(QStringLiteral(", "))) +
           (guarded ? guardSql() : QString());
}

QString updateSql(const QString& table, const SyncColumnValues& values, bool guarded) {
    return updateSql(table, columnsOf(values), guarded);
}

int bindValues(SQLite::Statement& st, const SyncColumnValues& values, int from) {
    for (const auto& [c, v] : values)
        bindValue(st, from++, v);
    return from;
}

int execChanges(Db& db, SQLite::Statement& st) {
    Q_UNUSED(db);
    try {
        return st.exec();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

bool isOrdinaryWriteFailure(const std::exception& e) {
    if (const auto* f = dynamic_cast<const SqliteFailure*>(&e)) {
        const int code = f->primaryCode();
        return code == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH || code == SQLITE_TOOBIG ||
               code == SQLITE_RANGE || code == SQLITE_ERROR;
    }
    return dynamic_cast<const FormatFailure*>(&e) != nullptr;
}

namespace {

// Prepared statements of one batch, reused by their text, or by their shape for the winners' writes.
class Statements {
public:
    explicit Statements(Db& db) : m_db(db) {}
    SQLite::Statement& get(const QString& sql) {
        return ready(m_cache[sql], [&] { return sql; });
    }
    template <class MakeSql> SQLite::Statement& shaped(bool update, quint64 shape, MakeSql&& makeSql) {
        return ready((update ? m_updates : m_inserts)[shape], makeSql);
    }

private:
    template <class MakeSql>
    SQLite::Statement& ready(std::unique_ptr<SQLite::Statement>& slot, MakeSql&& makeSql) {
        if (!slot)
            slot = std::make_unique<SQLite::Statement>(m_db.prepare(makeSql()));
        // A statement whose last step failed reports that failure again on reset: it is known.
        slot->tryReset();
        slot->clearBindings();
        return *slot;
    }

    Db& m_db;
    std::unordered_map<QString, std::unique_ptr<SQLite::Statement>> m_cache;
    std::unordered_map<quint64, std::unique_ptr<SQLite::Statement>> m_inserts;
    std::unordered_map<quint64, std::unique_ptr<SQLite::Statement>> m_updates;
};

int runInsert(Db& db, Statements& sts, const QString& table, const SyncWrite& w) {
    auto& st = sts.shaped(false, w.shape, [&] { return insertSql(table, w.values.columns()); });
    w.values.bind(st);
    return execChanges(db, st);
}

int runUpdate(Db& db, Statements& sts, const QString& table, const SyncWrite& w) {
    auto& st = sts.shaped(true, w.shape, [&] { return updateSql(table, w.values.columns(), true); });
    int i = w.values.bind(st);
    const SyncLocalRow& local = *w.winner->local;
    st.bind(i++, static_cast<int64_t>(local.rowid));
    st.bind(i++, static_cast<int64_t>(local.updatedAt()));
    st.bind(i, std::string(local.deviceBytes()));
    return execChanges(db, st);
}

// One row's write: an ordinary failure is reported and stepped over; answers the rows changed,
// or none when it failed.
template <class F> std::optional<int> writeOne(SyncMergeRun& run, const QString& what, F&& action) {
    try {
        return action();
    } catch (const std::exception& e) {
        if (!isOrdinaryWriteFailure(e))
            throw;
        run.result.notice(SyncNotice::dataSkipped,
                          QStringLiteral("%1: no s'ha pogut aplicar (%2)").arg(what, failureText(e)));
        return std::nullopt;
    }
}

} // namespace

// ---- winners ----------------------------------------------------------------------------------

const SyncUidIndex& SyncEngine::uidMap(SyncMergeRun& run, const QString& table) {
    auto it = run.uids.find(table);
    if (it == run.uids.end()) {
        SyncUidIndex map;
        auto st =
            m_db.prepare(QStringLiteral("SELECT id, uid FROM %1 WHERE uid IS NOT NULL").arg(quoted(table)));
        while (st.executeStep())
            map.insert(std::string_view(st.getColumn(1).getText()), st.getColumn(0).getInt64());
        it = run.uids.insert(table, std::move(map));
    }
    return *it;
}

void SyncEngine::applyWinners(SyncMergeRun& run, const SyncTableLayout& layout,
                              std::vector<SyncWinner>& winners) {
    if (winners.empty())
        return;
    const SyncTableDef& def = *layout.def;
    const SyncUidLookup uids = [&](const QString& table) -> const SyncUidIndex& {
        return uidMap(run, table);
    };
    std::vector<SyncWrite> inserts, updates;
    for (const SyncWinner& w : winners) {
        const SyncJson& data = w.data();
        const qint64 t = jsonInt(data, "updatedAt").value_or(0);
        const auto deleted = run.tombstoneAt(def.name, w.key);
        if (!w.local && deleted && *deleted >= t)
            continue;
        reviveRestrictedParents(run, layout, data);
        SyncRowShape shape;
        auto values = columnBinds(run, layout, w.key, data, uids, &shape);
        if (!values)
            continue;
        if (w.local && sameAsLocalRow(layout, data, shape.nulledParents, *w.local))
            continue;
        if (w.local)
            dropUnchangedLinks(layout, *w.local, *values, shape.columns);
        appendWinnerStamps(*values, layout, data, t);
        if (!w.local) {
            if (def.keyedByUid())
                values->ownText(syncStampColumns().uid, w.key.toStdString());
            inserts.push_back({&w, std::move(*values), shape.columns, deleted});
        } else {
            updates.push_back({&w, std::move(*values), shape.columns, std::nullopt});
        }
    }
    if (inserts.empty() && updates.empty())
        return;

    Statements sts(m_db);
    std::vector<int> insertChanges(inserts.size(), 0), updateChanges(updates.size(), 0);
    std::vector<bool> insertFailed(inserts.size(), false), updateFailed(updates.size(), false);
    try {
        // The batch as one savepoint, so that a failure part-way leaves nothing to count twice.
        m_db.transaction([&] {
            for (size_t i = 0; i < inserts.size(); ++i)
                insertChanges[i] = runInsert(m_db, sts, def.name, inserts[i]);
            for (size_t i = 0; i < updates.size(); ++i)
                updateChanges[i] = runUpdate(m_db, sts, def.name, updates[i]);
        });
    } catch (const std::exception& e) {
        if (!isOrdinaryWriteFailure(e))
            throw;
        for (size_t i = 0; i < inserts.size(); ++i) {
            const auto n = writeOne(run, syncRowLabel(def, inserts[i].key()),
                                    [&] { return runInsert(m_db, sts, def.name, inserts[i]); });
            insertFailed[i] = !n;
            insertChanges[i] = n.value_or(0);
        }
        for (size_t i = 0; i < updates.size(); ++i) {
            const auto n = writeOne(run, syncRowLabel(def, updates[i].key()),
                                    [&] { return runUpdate(m_db, sts, def.name, updates[i]); });
            updateFailed[i] = !n;
            updateChanges[i] = n.value_or(0);
        }
    }

    // Only rows really written count: an insert that met an existing row, or an update whose
    // row changed after it was read, changed nothing; the next run merges them again.
    QList<const SyncWrite*> clearTombstones;
    for (size_t i = 0; i < inserts.size(); ++i) {
        if (insertFailed[i] || insertChanges[i] == 0)
            continue;
        run.result.inserted += 1;
        const qint64 t = jsonInt(inserts[i].data(), "updatedAt").value_or(0);
        run.inserted[def.name].insert(inserts[i].key(), t);
        if (inserts[i].tombstoneAt)
            clearTombstones << &inserts[i];
    }
    for (size_t i = 0; i < updates.size(); ++i) {
        if (updateFailed[i] || updateChanges[i] == 0)
            continue;
        run.result.updated += 1;
        if (updates[i].winner->merged)
            run.result.merged += 1;
        updates[i].winner->local->written = &updates[i].data();
    }
    if (!inserts.empty())
        run.uids.remove(def.name);
    if (!clearTombstones.isEmpty()) {
        auto& st = sts.get(QStringLiteral(
            "DELETE FROM sync_tombstones WHERE table_name = ? AND sync_key = ? AND deleted_at < ?"));
        for (const SyncWrite* w : clearTombstones) {
            st.reset();
            st.bind(1, def.name.toStdString());
            st.bind(2, w->key().toStdString());
            st.bind(3, static_cast<int64_t>(jsonInt(w->data(), "updatedAt").value_or(0)));
            execChanges(m_db, st);
            run.tombstones[def.name].remove(w->key());
        }
    }
}

// ---- tombstones -------------------------------------------------------------------------------

void SyncEngine::applyTombstones(SyncMergeRun& run, const SyncTableLayout& layout,
                                 const QList<SyncLocalRow>& rows,
                                 const QList<QPair<SyncTombstoneEntry, std::optional<qint64>>>& entries) {
    if (rows.isEmpty() && entries.isEmpty())
        return;
    const QString& table = layout.name();
    auto del = m_db.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(table)) + guardSql());
    for (const auto& row : rows) {
        del.reset();
        del.bind(1, static_cast<int64_t>(row.rowid));
        del.bind(2, static_cast<int64_t>(row.updatedAt()));
        del.bind(3, row.device().toStdString());
        // A row changed since it was read stays; its tombstone below is then not recorded.
        run.result.deleted += execChanges(m_db, del);
    }
    auto rec = m_db.prepare(
        QStringLiteral(
            "INSERT INTO sync_tombstones (table_name, sync_key, deleted_at) SELECT ?, ?, ? WHERE NOT EXISTS "
            "(SELECT 1 FROM %1 WHERE rowid = ?) ON CONFLICT (table_name, sync_key) DO UPDATE SET "
            "deleted_at = excluded.deleted_at WHERE excluded.deleted_at > sync_tombstones.deleted_at")
            .arg(quoted(table)));
    for (const auto& [e, rowid] : entries) {
        rec.reset();
        rec.bind(1, e.table.toStdString());
        rec.bind(2, e.key.toStdString());
        rec.bind(3, static_cast<int64_t>(e.deletedAt));
        if (rowid)
            rec.bind(4, static_cast<int64_t>(*rowid));
        else
            rec.bind(4);
        if (execChanges(m_db, rec) > 0) {
            run.result.tombstonesAdded += 1;
            run.tombstones[e.table].insert(e.key, e.deletedAt);
        }
    }
}

void SyncEngine::restamp(SyncMergeRun& run, const SyncTableLayout& layout, const SyncLocalRow& row,
                         qint64 deletedAt) {
    SyncColumnValues values = {{QStringLiteral("sync_updated_at"), laterStamp(run.now, deletedAt)},
                               {QStringLiteral("sync_device"), run.deviceId}};
    if (layout.hasFieldTimes())
        values.append(
            {QStringLiteral("sync_field_times"), encodeFieldTimes(frozenFieldTimes(layout, row.json()))});
    auto st = m_db.prepare(updateSql(layout.name(), values, true));
    int i = bindValues(st, values);
    st.bind(i++, static_cast<int64_t>(row.rowid));
    st.bind(i++, static_cast<int64_t>(row.updatedAt()));
    st.bind(i, row.device().toStdString());
    run.result.updated += execChanges(m_db, st);
}

// ---- restrict parents and pending rows --------------------------------------------------------

void SyncEngine::reviveRestrictedParents(SyncMergeRun& run, const SyncTableLayout& layout,
                                         const SyncJson& row) {
    const SyncTableDef& def = *layout.def;
    for (const auto& p : def.parents) {
        if (p.onDelete != ParentDelete::restrict)
            continue;
        const auto it = row.find(p.field.toStdString());
        if (it == row.end() || !it->is_string())
            continue;
        const QString uid = qstr(it->get_ref<const std::string&>());
        if (uidMap(run, p.table).find(it->get_ref<const std::string&>()))
            continue;
        const auto deleted = run.tombstoneAt(p.table, uid);
        const SyncJson* remote = run.remoteRow(p.table, uid);
        if (!deleted || !remote)
            continue;
        bool othersHere = true;
        for (const auto& q : def.parents) {
            if (q.onDelete != ParentDelete::cascade)
                continue;
            const auto v = row.find(q.field.toStdString());
            if (v != row.end() && v->is_string() &&
                !uidMap(run, q.table).find(v->get_ref<const std::string&>()))
                othersHere = false;
        }
        if (othersHere && revive(run, p.table, uid, *remote, *deleted))
            uidMap(run, p.table);
    }
}

bool SyncEngine::revive(SyncMergeRun& run, const QString& table, const QString& uid, const SyncJson& remote,
                        qint64 tombstoneAt) {
    const SyncTableLayout& layout = syncLayout(table);
    const SyncUidLookup uids = [&](const QString& t) -> const SyncUidIndex& { return uidMap(run, t); };
    auto values = columnBinds(run, layout, uid, remote, uids);
    if (!values)
        return false;
    const SyncStampColumns& names = syncStampColumns();
    values->ownText(names.uid, uid.toStdString());
    values->integer(names.updatedAt, laterStamp(run.now, tombstoneAt));
    values->ownText(names.device, run.deviceId.toStdString());
    if (layout.hasFieldTimes())
        appendFieldTimes(*values, frozenFieldTimes(layout, remote));
    const auto written = writeOne(run, syncRowLabel(*layout.def, uid), [&] {
        auto st = m_db.prepare(insertSql(table, values->columns()));
        values->bind(st);
        return execChanges(m_db, st);
    });
    if (!written)
        return false;
    run.result.inserted += *written;
    auto del =
        m_db.prepare(QStringLiteral("DELETE FROM sync_tombstones WHERE table_name = ? AND sync_key = ?"));
    del.bind(1, table.toStdString());
    del.bind(2, uid.toStdString());
    execChanges(m_db, del);
    run.tombstones[table].remove(uid);
    run.uids.remove(table);
    run.result.notice(
        SyncNotice::rubricKept,
        syncRowLabel(*layout.def, uid) +
            QStringLiteral(": s'havia esborrat aquí, però un altre aparell la fa servir: es recupera"));
    const auto waiting = run.pending.take({table, uid});
    for (const auto& p : waiting)
        retryPending(run, p);
    return true;
}

void SyncEngine::retryPending(SyncMergeRun& run, const SyncPending& pending) {
    const SyncTableDef& def = *pending.def;
    const SyncTableLayout& layout = syncLayout(def);
    const qint64 t = jsonInt(pending.data, "updatedAt").value_or(0);
    const auto deleted = run.tombstoneAt(def.name, pending.key);
    if (deleted && *deleted >= t)
        return;
    for (const auto& p : def.parents)
        run.uids.remove(p.table);
    const SyncUidLookup uids = [&](const QString& table) -> const SyncUidIndex& {
        return uidMap(run, table);
    };
    auto values = columnBinds(run, layout, pending.key, pending.data, uids);
    if (!values)
        return;
    appendWinnerStamps(*values, layout, pending.data, t);
    if (def.keyedByUid())
        values->ownText(syncStampColumns().uid, pending.key.toStdString());
    const auto written = writeOne(run, syncRowLabel(def, pending.key), [&] {
        auto st = m_db.prepare(insertSql(def.name, values->columns()));
        values->bind(st);
        return execChanges(m_db, st);
    });
    if (!written || *written == 0)
        return;
    run.result.inserted += 1;
    run.inserted[def.name].insert(pending.key, t);
    run.uids.remove(def.name);
    if (deleted) {
        auto del =
            m_db.prepare(QStringLiteral("DELETE FROM sync_tombstones WHERE table_name = ? AND sync_key = ?"));
        del.bind(1, def.name.toStdString());
        del.bind(2, pending.key.toStdString());
        execChanges(m_db, del);
        run.tombstones[def.name].remove(pending.key);
    }
}

void SyncEngine::reportPending(SyncMergeRun& run) {
    QList<const SyncPending*> left;
    for (const auto& list : run.pending)
        for (const auto& p : list)
            left << &p;
    std::sort(left.begin(), left.end(),
              [](const SyncPending* a, const SyncPending* b) { return a->order < b->order; });
    for (const auto* p : left)
        run.result.notice(SyncNotice::dataSkipped, p->message);
    run.pending.clear();
}

void SyncEngine::pruneTombstones(qint64 timeMs) {
    auto st = m_db.prepare(
        QStringLiteral("DELETE FROM sync_tombstones WHERE deleted_at < ? "
                       "AND NOT (table_name = 'terms' AND sync_key LIKE 'term-default-%') "
                       "AND NOT (table_name = 'point_reasons' AND sync_key LIKE 'reason-default-%')"));
    st.bind(1, static_cast<int64_t>(timeMs - 15552000LL * 1000));
    execChanges(m_db, st);
}

} // namespace brevalo
