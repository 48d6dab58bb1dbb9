/*
 * Merges a decoded remote sync state into the local tables, then exports what this device should
 * upload. prepare drives it: stamps too far ahead are pulled back, merge folds the remote rows in,
 * and the export is compared with the remote state. merge first decides row by row through
 * decideRows and resolve; only then does it apply winners, tombstones, two repairs and photos, in
 * that order, with sync triggers muted. SyncMergeRun carries the remote state, cached local rows,
 * tombstones and result between the steps. Winners point into those rows, so both sides must stay
 * put until they are applied.
 */
#include "data/sync/change_tracking.h"
#include "data/sync/sync_merge_run.h"
#include "data/sync/sync_settings.h"
#include "domain/school_year.h"

#include <QSet>

#include <sqlite3.h>

#include <limits>

namespace brevalo {

namespace {

// Whole-row order: later stamp, then greater device id, then greater content.
bool remoteWins(const SyncJson& remote, const SyncLocalRow& local) {
    const qint64 rt = jsonInt(remote, "updatedAt").value_or(0);
    const qint64 lt = local.updatedAt();
    if (rt != lt)
        return rt > lt;
    const int devices = compareDevices(jsonDevice(remote), local.deviceBytes());
    if (devices != 0)
        return devices > 0;
    // Same stamp and same device: identical content answers false, so an unchanged row is not
    // written again. Otherwise the greater content wins, which lets two devices comparing the same
    // pair settle on the same row.
    if (local.sameContentAs(remote))
        return false;
    return SyncEngine::contentOf(remote) > SyncEngine::contentOf(local.json());
}

// The merge writes with the sync triggers muted, yet SQLite still starts each trigger to check the
// mute on every row written. When every trigger is one of ours they are turned off on this
// connection for the writes instead, and back on afterwards, whatever happens.
class MergeTriggerPause {
public:
    explicit MergeTriggerPause(Db& db) : m_handle(db.handle()) {
        auto st = db.prepare(QStringLiteral(
            "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name NOT LIKE "
            "'sync\\_%' ESCAPE '\\')"));
        // One foreign trigger is enough to leave all of them on, since the switch covers the whole
        // connection. m_was then stays 0 and the destructor changes nothing.
        if (st.executeStep() && st.getColumn(0).getInt64() != 0)
            return;
        // Passing -1 only reads the current setting into m_was. If triggers were already off, it
        // stays 0 and the destructor does not turn them on.
        sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &m_was);
        if (m_was)
            sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    }
    ~MergeTriggerPause() {
        if (m_was)
            sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    }
    MergeTriggerPause(const MergeTriggerPause&) = delete;
    MergeTriggerPause& operator=(const MergeTriggerPause&) = delete;

private:
    sqlite3* m_handle;
    int m_was = 0;
};

bool plausibleStamp(const SyncJson& stamp, qint64 latest) {
    // An unsigned JSON number is compared unsigned, because one above the signed 64-bit range
    // could turn negative as qint64 and so pass as an early stamp.
    if (stamp.is_number_unsigned())
        return stamp.get<quint64>() <= quint64(latest);
    return stamp.get<qint64>() <= latest;
}

std::optional<qint64> timeIn(const SyncJson& times, const std::string& field) {
    const auto it = times.find(field);
    if (it == times.end())
        return std::nullopt;
    return it->get<qint64>();
}

// Stamps an earlier build took in far past any clock: the devices that skip them would never get
// the row again, so it counts as edited now and moves on from there.
void restampFarAhead(Db& db, qint64 now) {
    const qint64 latest = latestTakenStamp(now);
    QStringList tables;
    for (const auto& def : syncTables())
        tables << def.name;
    tables << QStringLiteral("sync_tombstones");
    const auto column = [](const QString& table) {
        return table == QLatin1String("sync_tombstones") ? QStringLiteral("deleted_at")
                                                         : QStringLiteral("sync_updated_at");
    };
    // Tables are probed first, so when no stamp is too far ahead nothing is written and the
    // triggers are not muted.
    QStringList found;
    for (const QString& table : tables) {
        auto st = db.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2 > ?)")
                                 .arg(quoted(table), column(table)));
        st.bind(1, static_cast<int64_t>(latest));
        if (st.executeStep() && st.getColumn(0).getInt64() != 0)
            found << table;
    }
    if (found.isEmpty())
        return;
    withSyncApplying(db, [&] {
        for (const QString& table : found) {
            const SyncTableDef* def = syncTableByName(table);
            // The field times are cleared along with the stamp because they may lie just as far
            // ahead. resolve then takes the row's new stamp for fields without a time of their
            // own. The tombstone table has no such column.
            const bool fieldTimes = def && def->table().hasColumn(QStringLiteral("sync_field_times"));
            auto st =
                db.prepare(QStringLiteral("UPDATE %1 SET %2 = ?%3 WHERE %2 > ?")
                               .arg(quoted(table), column(table),
                                    fieldTimes ? QStringLiteral(", sync_field_times = NULL") : QString()));
            st.bind(1, static_cast<int64_t>(now));
            st.bind(2, static_cast<int64_t>(latest));
            execChanges(db, st);
        }
    });
}

} // namespace

SyncEngine::SyncEngine(Db& db, PhotoHashCache hashCache) : m_db(db), m_hashes(std::move(hashCache)) {}

SyncEngine::~SyncEngine() = default;

SyncPrepared SyncEngine::prepare(const QDateTime& now, const std::optional<QByteArray>& remote) {
    SyncPrepared out;
    std::optional<SyncState> state;
    // Runs even without a remote state, so that the export below does not carry stamps other
    // devices would skip.
    restampFarAhead(m_db, now.toMSecsSinceEpoch());
    if (remote) {
        state = SyncState::decode(*remote, kSyncSchemaVersion);
        out.result = merge(*state, now);
        // Capped at this device's clock, so a state whose creation time lies in the future cannot
        // move the pruning limit past now.
        pruneTombstones(std::min(state->createdAt, now.toMSecsSinceEpoch()));
    }
    SyncPhotoEntries pending;
    for (const auto& d : out.result.photoDownloads)
        pending.emplace_back(d.uid, d.meta);
    // Exported after the merge, so the state holds the merged rows. The photos still to be
    // downloaded are passed along as pending, since their bytes are not here yet.
    SyncExport exported = exportWithFingerprint(now, pending);
    if (!state || !exported.state.sameDataAs(*state))
        out.upload = exported.state.encode();
    for (const auto& [uid, meta] : exported.state.photos)
        out.statePhotos.insert(uid, meta.hash);
    out.localPhotos = exported.localPhotos;
    out.fingerprint = exported.fingerprint;
    out.hashes = m_hashes;
    return out;
}

SyncMergeResult SyncEngine::merge(const SyncState& state, const QDateTime& now) {
    // Name the real cause: a newer format is not a newer schema.
    if (state.formatVersion > kSyncFormatVersion)
        throw SyncStateException(SyncStateError::newerVersion,
                                 QStringLiteral("format %1").arg(state.formatVersion));
    if (state.schemaVersion > kSyncSchemaVersion)
        throw SyncStateException(SyncStateError::newerVersion,
                                 QStringLiteral("esquema %1").arg(state.schemaVersion));

    SyncMergeRun run{
        state, {}, now.toMSecsSinceEpoch(), ensureDeviceId(m_db), readTombstones(), {}, {}, {}, {}, 0, {}};
    // Only warns: the steps below walk the known tables, so rows under other names are never
    // reached. Photos travel in the state's own photo list, so a student_photos entry among the
    // tables counts as unknown too.
    for (const auto& [name, rows] : state.tables) {
        const SyncTableDef* def = syncTableByName(name);
        if (!def || name == QLatin1String("student_photos"))
            run.result.notice(SyncNotice::dataSkipped,
                              QStringLiteral("Taula desconeguda a l'estat remot: ") + name);
    }
    checkClock(run);

    QSet<QString> tombstoneTables;
    for (const auto& t : state.tombstones)
        tombstoneTables.insert(t.table);
    // A table with tombstones but no remote rows is loaded as well, because mergeTombstones needs
    // its local rows. Tables the state does not mention are not loaded here.
    for (const auto& def : syncTables()) {
        if (def.name == QLatin1String("student_photos"))
            continue;
        const auto* rows = state.rowsOf(def.name);
        if ((rows && !rows->empty()) || tombstoneTables.contains(def.name))
            localRows(run, def);
    }
    if (!state.photos.empty() || tombstoneTables.contains(QStringLiteral("student_photos")))
        localPhotoHashes();

    // Every decision is taken before the first row is written, so each one sees the local rows as
    // they were and not half merged.
    std::vector<std::pair<const SyncTableDef*, std::vector<SyncWinner>>> decisions;
    for (const auto& def : syncTables())
        if (def.name != QLatin1String("student_photos"))
            decisions.emplace_back(&def, decideRows(run, def));

    if (m_beforeWriting)
        m_beforeWriting();

    withSyncApplying(m_db, [&] {
        const MergeTriggerPause paused(m_db);
        // Replaces the set read for the decisions, so the steps below start from the tombstones as
        // they stand once writing begins.
        run.tombstones = readTombstones();
        for (auto& [def, winners] : decisions)
            applyWinners(run, syncLayout(*def), winners);
        reportPending(run);
        // Comes after the winners, so a tombstone is weighed against the row as the merge left it,
        // including rows it has just inserted.
        mergeTombstones(run);
        fixDuplicateDailyPoints(run);
        dropSeededDuplicateTerms(run);
        mergePhotos(run);
    });
    // The result is a member of a local, which the compiler does not move by itself on return;
    // without std::move it would be copied.
    return std::move(run.result);
}

void SyncEngine::checkClock(SyncMergeRun& run) {
    qint64 max = 0;
    for (const auto& [name, rows] : run.state.tables)
        for (const auto& row : rows)
            max = std::max(max, jsonInt(row, "updatedAt").value_or(0));
    for (const auto& t : run.state.tombstones)
        max = std::max(max, t.deletedAt);
    // Warns only beyond one full hour: a newest stamp 60 minutes ahead passes, one 61 minutes
    // ahead is reported. Nothing is dropped here; decideRows and mergeTombstones refuse the
    // impossible stamps one by one.
    if (run.now + 3600 * 1000 < max)
        run.result.notice(
            SyncNotice::clockAhead,
            QStringLiteral("L'estat remot té canvis amb una hora %1 minuts per davant del rellotge "
                           "d'aquest aparell: algun aparell (potser aquest) no té l'hora bé")
                .arg((max - run.now) / 60000));
}

SyncRowsByKey& SyncEngine::localRows(SyncMergeRun& run, const SyncTableDef& def) {
    // Loaded once per run and then shared, which also keeps loadRows from raising its notices
    // twice. After forgetRows the next call loads again, so a reference held from before must not
    // be used.
    auto it = run.rows.find(def.name);
    if (it == run.rows.end())
        it = run.rows.insert(def.name, loadRows(def, &run.result));
    return *it;
}

std::vector<SyncWinner> SyncEngine::decideRows(SyncMergeRun& run, const SyncTableDef& def) {
    std::vector<SyncWinner> winners;
    const auto* remote = run.state.rowsOf(def.name);
    if (!remote || remote->empty())
        return winners;
    const SyncTableLayout& layout = syncLayout(def);
    SyncRowsByKey& local = localRows(run, def);
    const std::string filterField = def.keyFilter ? def.key.first().toStdString() : std::string();
    for (const SyncJson& row : *remote) {
        const auto key = syncKeyOf(layout, row);
        if (!key) {
            run.result.notice(SyncNotice::dataSkipped, def.name + QStringLiteral(": fila remota sense clau"));
            continue;
        }
        // Rows outside the allowed keys are passed over without a notice. The filter looks at the
        // first key field alone.
        if (def.keyFilter) {
            const auto v = row.find(filterField);
            if (v == row.end() || !v->is_string() ||
                !def.keyFilter->contains(qstr(v->get_ref<const std::string&>())))
                continue;
        }
        const auto stamp = row.find("updatedAt");
        // A row may lack a device, but one that is present and not text, null included, drops the
        // row just as a bad stamp does.
        const auto device = row.find("device");
        // A stamp far past any clock would leave the row no room to move on: its edits, one step
        // each, would soon pass the last stamp a backup or another device reads.
        if (stamp == row.end() || !stamp->is_number_integer() ||
            !plausibleStamp(*stamp, latestTakenStamp(run.now)) ||
            (device != row.end() && !device->is_string())) {
            run.result.notice(SyncNotice::dataSkipped,
                              QStringLiteral("%1 %2: fila remota sense hora de canvi").arg(def.name, *key));
            continue;
        }
        const auto found = local.constFind(*key);
        if (found == local.constEnd()) {
            // The row is unknown here, perhaps because it was deleted. A tie goes to the
            // tombstone: with a deletion at 500, a remote row stamped 500 stays out and one
            // stamped 501 is inserted.
            const auto deleted = run.tombstoneAt(def.name, *key);
            if (deleted && *deleted >= stamp->get<qint64>())
                continue;
            winners.push_back({*key, &row, std::nullopt, nullptr, false});
            continue;
        }
        std::optional<SyncJson> merged;
        if (resolve(run, layout, row, *found, merged)) {
            const bool isMerged = merged.has_value();
            // Holds pointers to the remote row and the cached local row, not copies. Reloading
            // this table's rows before applyWinners would leave the second one dangling.
            winners.push_back({*key, &row, std::move(merged), &*found, isMerged});
        }
    }
    return winners;
}

bool SyncEngine::resolve(SyncMergeRun& run, const SyncTableLayout& layout, const SyncJson& remote,
                         const SyncLocalRow& local, std::optional<SyncJson>& merged) {
    // Answers whether the local row must be rewritten, and fills `merged` only when both sides
    // contribute. Say local is stamped 200 with name at 60 and weight at 200, and remote 100 with
    // name at 100 and weight at 50. If both fields differ and are units of their own, name comes
    // from remote, weight stays local, and the merged row is stamped 201.
    const bool wins = remoteWins(remote, local);
    const qint64 b = jsonInt(remote, "updatedAt").value_or(0);
    const qint64 lt = local.updatedAt();
    // Merging by field needs units to decide on, rows from different edits and some difference in
    // content. Without one of these the whole-row order decides alone.
    const bool fieldPath = !layout.fieldUnits.empty() &&
                           (b != lt || compareDevices(jsonDevice(remote), local.deviceBytes()) != 0) &&
                           !local.sameContentAs(remote);
    if (!fieldPath)
        return wins;

    const SyncJson rft = fieldTimesOf(layout, remote);
    const SyncJson lft = local.fieldTimes(layout);
    enum class Unit { equal, remote, local };
    std::vector<Unit> decided;
    bool anyRemote = false;
    bool anyLocal = false;
    for (const auto& unit : layout.fieldUnits) {
        bool equal = true;
        for (const auto& f : unit) {
            const auto r = remote.find(f);
            // A field the remote row does not carry is no difference, so it cannot overwrite
            // anything. A field missing only on the local side does count as one.
            if (r != remote.end() && !local.sameField(f, *r).value_or(false))
                equal = false;
        }
        if (equal) {
            decided.push_back(Unit::equal);
            continue;
        }
        // The fields of a unit move together, and its newest field time speaks for all of them:
        // remote times 10 and 70 beat local 60 and 20, so both fields come from remote. A field
        // without a time counts as edited at its row's stamp.
        qint64 rtime = std::numeric_limits<qint64>::min();
        qint64 ltime = std::numeric_limits<qint64>::min();
        for (const auto& f : unit) {
            rtime = std::max(rtime, timeIn(rft, f).value_or(b));
            ltime = std::max(ltime, timeIn(lft, f).value_or(lt));
        }
        // On equal times the whole-row order decides, so tied units of one row all go to the same
        // side.
        const bool remoteUnit = rtime != ltime ? rtime > ltime : wins;
        decided.push_back(remoteUnit ? Unit::remote : Unit::local);
        (remoteUnit ? anyRemote : anyLocal) = true;
    }
    // With one side taking all the differing units no mixed row is needed: the local row stays, or
    // the remote row is taken whole with `merged` left empty.
    if (!anyRemote)
        return false;
    if (!anyLocal)
        return true;

    // Starts from the local row, so members outside the field units keep their local values.
    SyncJson out = local.json();
    SyncJson times = SyncJson::object();
    for (size_t u = 0; u < layout.fieldUnits.size(); ++u)
        for (const auto& f : layout.fieldUnits[u]) {
            const qint64 g = timeIn(rft, f).value_or(b);
            const qint64 l = timeIn(lft, f).value_or(lt);
            const auto r = remote.find(f);
            if (decided[u] == Unit::remote && r != remote.end()) {
                out[f] = *r;
                times[f] = g;
            } else {
                // An equal field keeps the later of the two times: local 30 and remote 80 give 80.
                // A field kept from the local side retains its local time, which still says when
                // that value was set.
                times[f] = (decided[u] != Unit::equal || l >= g) ? l : g;
            }
        }
    // One past both stamps, so the merged row beats either source in the whole-row order. Taking
    // the minimum before adding keeps the result at or below kLatestStamp.
    out["updatedAt"] = std::min(std::max(lt, b), kLatestStamp - 1) + 1;
    out["device"] = run.deviceId.toStdString();
    out["fieldTimes"] = std::move(times);
    merged = std::move(out);
    return true;
}

// ---- remote tombstones ------------------------------------------------------------------------

void SyncEngine::mergeTombstones(SyncMergeRun& run) {
    QHash<QString, QList<SyncTombstoneEntry>> byTable;
    QStringList unknown;
    for (const auto& t : run.state.tombstones) {
        if (!syncTableByName(t.table)) {
            // Reported once per table, however many of its tombstones the state holds.
            if (!unknown.contains(t.table)) {
                unknown << t.table;
                run.result.notice(SyncNotice::dataSkipped,
                                  QStringLiteral("Làpides d'una taula desconeguda: ") + t.table);
            }
            continue;
        }
        byTable[t.table] << t;
    }
    for (const auto& def : tombstoneOrder()) {
        const auto entries = byTable.value(def.name);
        if (entries.isEmpty())
            continue;
        const SyncTableLayout& layout = syncLayout(def);
        const bool photos = def.name == QLatin1String("student_photos");
        SyncRowsByKey photoRowsHere;
        if (photos) {
            photoRowsHere = photoRows();
        } else {
            // The cached rows were read before the winners were applied and lack those inserted
            // since. If a tombstone names one of them, the cache is dropped so that localRows
            // below reads the table again.
            const auto inserted = run.inserted.value(def.name);
            for (const auto& e : entries)
                if (inserted.contains(e.key)) {
                    run.forgetRows(def.name);
                    break;
                }
        }
        SyncRowsByKey& rows = photos ? photoRowsHere : localRows(run, def);
        const bool restrictTarget = restrictTargetTables().contains(def.name);
        const QString defaultPrefix = def.name == QLatin1String("terms") ? QStringLiteral("term-default-")
                                      : def.name == QLatin1String("point_reasons")
                                          ? QStringLiteral("reason-default-")
                                          : QString();
        QList<SyncLocalRow> deletes;
        QList<QPair<SyncTombstoneEntry, std::optional<qint64>>> records;
        for (const auto& e : entries) {
            if (def.keyFilter && !def.keyFilter->contains(e.key))
                continue;
            if (e.deletedAt > latestTakenStamp(run.now)) {
                run.result.notice(
                    SyncNotice::dataSkipped,
                    QStringLiteral("%1 %2: làpida amb una hora impossible").arg(def.name, e.key));
                continue;
            }
            std::optional<qint64> deletedRow;
            if (const auto current = run.currentRow(rows, e.key)) {
                const SyncLocalRow& local = *current;
                // A tie deletes, matching decideRows: a row stamped 500 goes with a tombstone of
                // 500, while one stamped 501 stays.
                if (e.deletedAt < local.updatedAt())
                    continue;
                QString reason;
                SyncNotice kind = SyncNotice::rubricKept;
                // Two reasons keep a row despite a later tombstone: another row refers to it
                // through a restricting link, or it is a default term or reason with newer data
                // below it.
                if (restrictTarget && restrictedBy(def.name, local.rowid)) {
                    reason = QStringLiteral("es fa servir");
                } else if (!defaultPrefix.isEmpty() && e.key.startsWith(defaultPrefix) &&
                           changedBelow(def.name, local.rowid, e.deletedAt)) {
                    reason = QStringLiteral("aquí té dades posteriors a l'esborrat");
                    kind = SyncNotice::termKept;
                }
                if (!reason.isEmpty()) {
                    // The kept row is stamped anew against the deletion time, and the tombstone is
                    // not recorded, since the row lives on here.
                    restamp(run, layout, local, e.deletedAt);
                    run.result.notice(
                        kind,
                        QStringLiteral("%1 %2: no s'ha esborrat perquè %3").arg(def.name, e.key, reason));
                    continue;
                }
                deletes << local;
                deletedRow = local.rowid;
                rows.remove(e.key);
            }
            // Checked after the row was queued for deletion: a tombstone already known at the same
            // time or later saves only the new record, not the delete.
            const auto known = run.tombstoneAt(def.name, e.key);
            if (known && *known >= e.deletedAt)
                continue;
            records.append({e, deletedRow});
        }
        applyTombstones(run, layout, deletes, records);
    }
}

bool SyncEngine::restrictedBy(const QString& table, qint64 rowid) {
    for (const auto& child : syncTables())
        for (const auto& p : child.parents) {
            if (p.table != table || p.onDelete != ParentDelete::restrict)
                continue;
            // One referring row in any restricting link is enough; cascading links are left to
            // changedBelow.
            auto st = m_db.prepare(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE %2 = ?")
                                       .arg(quoted(child.name), p.column));
            st.bind(1, static_cast<int64_t>(rowid));
            if (st.executeStep() && st.getColumn(0).getInt64() > 0)
                return true;
        }
    return false;
}

bool SyncEngine::changedBelow(const QString& table, qint64 rowid, qint64 deletedAt) {
    // Walks the cascade children keyed by uid, level by level; the selection grows as a sub-select.
    std::function<bool(const QString&, const QString&)> walk = [&](const QString& parent,
                                                                   const QString& selection) {
        for (const auto& child : syncTables()) {
            for (const auto& p : child.parents) {
                if (p.table != parent || p.onDelete != ParentDelete::cascade)
                    continue;
                // The selection starts as "?" for the row itself. One level down it reads SELECT
                // id FROM child WHERE link IN (?), so each level nests the one above and the
                // single placeholder stays innermost.
                const QString from =
                    QStringLiteral("%1 WHERE %2 IN (%3)").arg(quoted(child.name), p.column, selection);
                auto st = m_db.prepare(
                    QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 AND sync_updated_at > ?) AS n")
                        .arg(from));
                // The row id is bound first because its placeholder stands before the stamp
                // comparison. That comparison is strict: a child changed exactly at the deletion
                // time, or with no stamp, does not hold the row back.
                int index = 1;
                if (selection.contains(QLatin1Char('?')))
                    st.bind(index++, static_cast<int64_t>(rowid));
                st.bind(index, static_cast<int64_t>(deletedAt));
                if (st.executeStep() && st.getColumn(0).getInt64() != 0)
                    return true;
                // The next level selects by id, so only children keyed by uid are followed. Their
                // cascading links must form no cycle, or the walk would not end.
                if (child.keyedByUid() && walk(child.name, QStringLiteral("SELECT id FROM ") + from))
                    return true;
            }
        }
        return false;
    };
    return walk(table, QStringLiteral("?"));
}

// ---- repairs ----------------------------------------------------------------------------------

void SyncEngine::fixDuplicateDailyPoints(SyncMergeRun& run) {
    const SyncTableLayout& layout = syncLayout(QStringLiteral("categories"));
    QList<QPair<qint64, qint64>> pairs;
    {
        // The pairs are collected first and the statement is closed by the block, so the updates
        // below do not change a table still being read.
        auto st =
            m_db.prepare(QStringLiteral("SELECT group_id, term_id FROM categories WHERE kind = ? GROUP BY "
                                        "group_id, term_id HAVING COUNT(*) > 1"));
        st.bind(1, "dailyPoints");
        while (st.executeStep())
            pairs.append({st.getColumn(0).getInt64(), st.getColumn(1).getInt64()});
    }
    for (const auto& [group, term] : pairs) {
        struct Block {
            qint64 id;
            QString uid;
            SyncJson row;
        };
        QList<Block> blocks;
        auto st = m_db.prepare(
            QStringLiteral("SELECT id, uid, sync_updated_at AS t, sync_field_times AS ft FROM "
                           "categories WHERE group_id = ? AND term_id = ? AND kind = ? ORDER BY uid"));
        st.bind(1, static_cast<int64_t>(group));
        st.bind(2, static_cast<int64_t>(term));
        st.bind(3, "dailyPoints");
        qint64 latest = 0;
        while (st.executeStep()) {
            const qint64 t = st.getColumn(2).isNull() ? 0 : st.getColumn(2).getInt64();
            // Holds just the stamp and the field times, enough to work out the times written with
            // the changed kind.
            SyncJson row = {{"updatedAt", t}};
            if (!st.getColumn(3).isNull())
                row["fieldTimes"] = std::string(st.getColumn(3).getText());
            blocks.append(
                {st.getColumn(0).getInt64(),
                 st.getColumn(1).isNull() ? QString() : QString::fromUtf8(st.getColumn(1).getText()), row});
            latest = std::max(latest, t);
        }
        // The first block whose uid starts with daily- stays; without one it is the first by uid
        // order. Devices holding the same blocks therefore keep the same one.
        int keeper = 0;
        for (int i = 0; i < blocks.size(); ++i)
            if (blocks[i].uid.startsWith(QLatin1String("daily-"))) {
                keeper = i;
                break;
            }
        for (int i = 0; i < blocks.size(); ++i) {
            if (i == keeper)
                continue;
            auto up =
                m_db.prepare(QStringLiteral("UPDATE categories SET kind = 'standard', sync_updated_at = ?, "
                                            "sync_device = ?, sync_field_times = ? WHERE rowid = ?"));
            // The new stamp takes in the latest stamp of all blocks in the pair, the kept one
            // included, not just that of the block being changed.
            const SyncColumnValues values = {
                {QStringLiteral("sync_updated_at"), laterStamp(run.now, latest)},
                {QStringLiteral("sync_device"), run.deviceId},
                {QStringLiteral("sync_field_times"),
                 encodeFieldTimes(frozenFieldTimes(layout, blocks[i].row, "kind"))},
                {QStringLiteral("id"), blocks[i].id}};
            bindValues(up, values);
            execChanges(m_db, up);
            run.result.updated += 1;
            run.result.notice(
                SyncNotice::dailyBlockConverted,
                QStringLiteral("categories %1: hi havia dos blocs de feina diària al mateix grup i "
                               "trimestre; aquest passa a ser un bloc normal")
                    .arg(blocks[i].uid));
        }
    }
    // The blocks were changed directly in the table, so cached category rows may be out of date.
    run.forgetRows(QStringLiteral("categories"));
}

void SyncEngine::dropSeededDuplicateTerms(SyncMergeRun& run) {
    struct TermRow {
        qint64 id;
        std::optional<QString> uid;
        QString start, end;
        qint64 at;
        bool used;
        int year;
    };
    QList<TermRow> terms;
    auto st = m_db.prepare(QStringLiteral(
        "SELECT id, uid, start_day, end_day, sync_updated_at AS at, (EXISTS (SELECT 1 FROM categories WHERE "
        "term_id = terms.id) OR EXISTS (SELECT 1 FROM student_comments WHERE term_id = terms.id)) AS used "
        "FROM terms"));
    while (st.executeStep()) {
        const QString start = QString::fromUtf8(st.getColumn(2).getText());
        // A term whose start day gives no course is left out altogether, neither dropped nor
        // counted as an overlap.
        const auto year = tryCourseOfDay(start);
        if (!year)
            continue;
        terms.append({st.getColumn(0).getInt64(),
                      st.getColumn(1).isNull()
                          ? std::nullopt
                          : std::optional<QString>(QString::fromUtf8(st.getColumn(1).getText())),
                      start, QString::fromUtf8(st.getColumn(3).getText()),
                      st.getColumn(4).isNull() ? 0 : st.getColumn(4).getInt64(),
                      st.getColumn(5).getInt64() != 0, *year});
    }
    for (const auto& t : terms) {
        // Only a term nobody has touched may go: no categories or comments refer to it, its stamp
        // is 0 or NULL, and its uid is one that names a course.
        if (!t.uid || t.used || t.at != 0 || !courseOfTermUid(t.uid))
            continue;
        bool overlapped = false;
        for (const auto& o : terms)
            if (o.id != t.id && o.year == t.year && isOldDefaultTermUid(o.uid) && o.start <= t.end &&
                t.start <= o.end)
                overlapped = true;
        if (!overlapped)
            continue;
        auto del = m_db.prepare(QStringLiteral("DELETE FROM terms WHERE id = ?"));
        del.bind(1, static_cast<int64_t>(t.id));
        execChanges(m_db, del);
        auto tomb = m_db.prepare(
            QStringLiteral("INSERT INTO sync_tombstones (table_name, sync_key, deleted_at) "
                           "VALUES ('terms', ?, ?) ON CONFLICT (table_name, sync_key) DO NOTHING"));
        tomb.bind(1, t.uid->toStdString());
        // The deletion time of 1 holds back only copies stamped 0 or 1. A copy edited elsewhere
        // has a later stamp and still comes in, and an existing tombstone is left as it is.
        tomb.bind(2, static_cast<int64_t>(1));
        execChanges(m_db, tomb);
        // Keeps the run's tombstones in step with the table for the steps that follow.
        if (!run.tombstoneAt(QStringLiteral("terms"), *t.uid))
            run.tombstones[QStringLiteral("terms")].insert(*t.uid, 1);
        run.result.deleted += 1;
    }
}

} // namespace brevalo
