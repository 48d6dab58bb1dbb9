/*
 * Generates the SQL triggers that stamp local inserts, updates and deletes in the synced tables,
 * installs them, and gives rows without sync data their uids and stamps. The trigger text is
 * derived from the table registry; ensureSyncTriggers compares it with what the database stores
 * and rebuilds on a difference. The triggers share the sync_control row, through which
 * setSyncApplying silences them, the device id in the settings, and sync_tombstones, where deletes
 * are recorded. localSyncFingerprint condenses the stamps into one text. backfillSyncMetadata
 * matches rows to the default terms and reasons first, then fills what is still null.
 */
#include "data/sync/change_tracking.h"

#include "data/settings_keys.h"

#include "data/schema/defaults.h"
#include "data/sync/sync_settings.h"
#include "domain/days.h"

#include <QMap>

#include <utility>
#include <vector>

namespace brevalo {

namespace {

// Milliseconds since 1970 in UTC: 2440587.5 is the Julian day of that epoch and a day has 86400000
// ms.
const QString kNow = QStringLiteral("CAST(ROUND((julianday('now') - 2440587.5) * 86400000.0) AS INTEGER)");
// A stamp is never written past the last one a backup or another device reads.
QString bounded(const QString& stamp) {
    return QStringLiteral("MIN(%1, %2)").arg(kLatestStamp).arg(stamp);
}
// A subquery, not a value: the device id is looked up when a trigger fires, so the triggers can be
// created before the id exists.
const QString kDevice =
    QStringLiteral("(SELECT value FROM settings WHERE key = '%1')").arg(settingKey::deviceId.name());
// A missing control row counts as not applying, so tracking is on by default.
const QString kActive = QStringLiteral("COALESCE((SELECT applying FROM sync_control WHERE id = 0), 0) = 0");
// Left out of the data columns, so that writing only these does not count as an edit. The
// triggers' own updates rely on that not to set off the update trigger.
const QStringList kSyncColumns = {QStringLiteral("uid"), QStringLiteral("sync_updated_at"),
                                  QStringLiteral("sync_device"), QStringLiteral("sync_field_times")};

QString filterList(const QStringList& values) {
    QStringList q;
    for (const auto& v : values)
        q << sqlText(v);
    return q.join(QStringLiteral(", "));
}

// Looks up by SQL column name, unlike SyncTableDef::parentByField, which takes the name of the
// sync field. Null when the column is no link.
const SyncParent* parentOfColumn(const SyncTableDef& synced, const QString& column) {
    for (const auto& p : synced.parents)
        if (p.column == column)
            return &p;
    return nullptr;
}

// OLD.c IS NOT NEW.c; a SET NULL link that went to NULL because its parent is gone is no change.
QString changedSql(const SyncTableDef& synced, const QString& column) {
    // IS NOT also compares nulls, where <> would give null. For a SET NULL link, going from 7 to
    // NULL while row 7 still exists is an edit by the user; once row 7 is gone it is the effect of
    // its delete and leaves the stamp alone.
    const QString c = quoted(column);
    const QString base = QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
    const SyncParent* p = parentOfColumn(synced, column);
    if (!p || p->onDelete != ParentDelete::setNull)
        return base;
    return QStringLiteral("(%1 AND NOT (NEW.%2 IS NULL AND NOT EXISTS (SELECT 1 FROM %3 WHERE id = OLD.%2)))")
        .arg(base, c, quoted(p->table));
}

// An SQL expression for the uid of a row that has none: 16 random bytes as 32 lowercase hex
// digits, except for daily-points categories.
QString newUidSql(const SyncTableDef& synced, const QString& alias) {
    const QString random = QStringLiteral("lower(hex(randomblob(16)))");
    if (synced.name != QLatin1String("categories"))
        return random;
    // The one daily-points block of a group and term has the same uid on every device.
    const QString g = QStringLiteral("(SELECT uid FROM \"groups\" WHERE id = %1.group_id)").arg(alias);
    const QString t = QStringLiteral("(SELECT uid FROM \"terms\" WHERE id = %1.term_id)").arg(alias);
    const QString daily = QStringLiteral("'daily-' || %1 || '-' || %2").arg(g, t);
    // With group uid a1 and term uid b2 this gives daily-a1-b2. A missing uid would turn the whole
    // concatenation into NULL, and a second block of the same pair would break the unique index on
    // uid, so both cases fall back to a random uid.
    return QStringLiteral(
               "(CASE WHEN %1.kind = 'dailyPoints' AND %2 IS NOT NULL AND %3 IS NOT NULL AND NOT EXISTS "
               "(SELECT 1 FROM \"categories\" WHERE uid = %4) THEN %4 ELSE %5 END)")
        .arg(alias, g, t, daily, random);
}

bool hasFieldTimes(const SyncTableDef& synced) {
    return synced.table().hasColumn(QStringLiteral("sync_field_times"));
}

// The body runs in a fixed order: give the row its uid, stamp it, then drop the tombstone of the
// same key, which the stamp has to read first.
QString insertTrigger(const SyncTableDef& synced) {
    const QString t = quoted(synced.name);
    const QString where = QStringLiteral(" WHERE rowid = NEW.rowid;");
    QString body;
    QString key;
    if (synced.keyedByUid()) {
        body += QStringLiteral("UPDATE %1 SET uid = COALESCE(NEW.uid, %2)")
                    .arg(t, newUidSql(synced, QStringLiteral("NEW"))) +
                where + QLatin1Char(' ');
        // NEW still holds the uid as it was inserted, possibly null, so the key is read back from
        // the row updated just before.
        key = QStringLiteral("(SELECT uid FROM %1 WHERE rowid = NEW.rowid)").arg(t);
    } else {
        key = syncKeySql(synced, QStringLiteral("NEW"));
    }
    const QString tomb = QStringLiteral("table_name = %1 AND sync_key = %2").arg(sqlText(synced.name), key);
    // The stamp must be later than an earlier deletion of the same key even if the clock is
    // behind: with the clock at 1000 and a tombstone at 5000 the row gets 5001. The COALESCEs are
    // needed because SQLite's MAX of several arguments is NULL as soon as one of them is.
    body +=
        QStringLiteral("UPDATE %1 SET sync_updated_at = %2, sync_device = %3")
            .arg(t,
                 bounded(QStringLiteral("MAX(%1, COALESCE(NEW.sync_updated_at + 1, 0), "
                                        "COALESCE((SELECT deleted_at + 1 FROM sync_tombstones WHERE %2), 0))")
                             .arg(kNow, tomb)),
                 kDevice);
    // Without field times, each field counts as being as old as the row's stamp, which is right
    // for a new row.
    if (hasFieldTimes(synced))
        body += QStringLiteral(", sync_field_times = NULL");
    body += where;
    body += QStringLiteral(" DELETE FROM sync_tombstones WHERE %1;").arg(tomb);
    return QStringLiteral(
               "CREATE TRIGGER \"sync_%1_insert\" AFTER INSERT ON %2 FOR EACH ROW WHEN %3 BEGIN %4 END")
        .arg(synced.name, t, kActive, body);
}

// Fires only on a real change of a data column or a lost uid. Its own UPDATE writes sync columns
// alone and leaves a uid in place, so the condition is false for it and the trigger does not set
// itself off.
QString updateTrigger(const SyncTableDef& synced) {
    const QString t = quoted(synced.name);
    QStringList changes;
    for (const auto& c : syncDataColumnNames(synced.name))
        changes << changedSql(synced, c);
    // A write that sets the uid to null also has to fire, so that the old uid is put back below.
    if (synced.keyedByUid())
        changes << QStringLiteral("NEW.uid IS NULL");
    QStringList sets;
    if (synced.keyedByUid())
        sets << QStringLiteral("uid = COALESCE(NEW.uid, OLD.uid, %1)")
                    .arg(newUidSql(synced, QStringLiteral("NEW")));
    // Moves forward at each edit even when the clock has gone back: a row at 1000 edited with the
    // clock at 900 gets 1001.
    sets << QStringLiteral("sync_updated_at = %1")
                .arg(bounded(QStringLiteral("MAX(%1, COALESCE(OLD.sync_updated_at, 0) + 1)").arg(kNow)));
    sets << QStringLiteral("sync_device = %1").arg(kDevice);
    const auto fields = syncFieldColumns(synced);
    if (!fields.isEmpty()) {
        QStringList members;
        // Unchanged fields keep their older time; changed ones become null and drop out, which
        // means "as new as the row". Take a row at 100 with fields a and b: editing a at 200
        // stores {b:100}, then editing b at 300 stores {a:200}. The json_valid test comes first
        // because json_extract raises an error on malformed text, which would abort the user's own
        // write.
        for (const auto& [column, field] : fields)
            members
                << QStringLiteral(
                       "%1, CASE WHEN %2 THEN NULL ELSE COALESCE(CASE WHEN json_valid(OLD.sync_field_times) "
                       "THEN json_extract(OLD.sync_field_times, %3) END, OLD.sync_updated_at, 0) END")
                       .arg(sqlText(field), changedSql(synced, column),
                            sqlText(QStringLiteral("$.") + field));
        // json_patch onto an empty object removes the null members; if nothing is left, the column
        // becomes NULL rather than '{}'.
        sets << QStringLiteral("sync_field_times = NULLIF(json_patch('{}', json_object(%1)), '{}')")
                    .arg(members.join(QStringLiteral(", ")));
    }
    return QStringLiteral(
               "CREATE TRIGGER \"sync_%1_update\" AFTER UPDATE ON %2 FOR EACH ROW WHEN %3 AND (%4) BEGIN "
               "UPDATE %2 SET %5 WHERE rowid = NEW.rowid; END")
        .arg(synced.name, t, kActive, changes.join(QStringLiteral(" OR ")), sets.join(QStringLiteral(", ")));
}

// Records a tombstone for a row deleted on its own. Rows swept away by the cascade of a parent get
// none, since the parent's delete stands for them.
QString deleteTrigger(const SyncTableDef& synced) {
    const QString t = quoted(synced.name);
    QStringList conditions{kActive};
    for (const auto& p : synced.parents) {
        // A parent that is part of the key needs no condition here: once it is gone its uid reads
        // as NULL, so the whole key is NULL and the final WHERE drops the tombstone.
        if (p.onDelete != ParentDelete::cascade || synced.key.contains(p.field))
            continue;
        const QString exists = QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE id = OLD.%2)")
                                   .arg(quoted(p.table), quoted(p.column));
        // An optional link may be null in a row deleted directly, and that must not be taken for a
        // vanished parent.
        conditions << (p.optional ? QStringLiteral("(OLD.%1 IS NULL OR %2)").arg(quoted(p.column), exists)
                                  : exists);
    }
    // Where a table is synced for certain keys only, deleting a row with another key leaves no
    // tombstone.
    if (synced.keyFilter)
        conditions << QStringLiteral("OLD.%1 IN (%2)")
                          .arg(quoted(synced.key.first()), filterList(*synced.keyFilter));
    const QString key = syncKeySql(synced, QStringLiteral("OLD"));
    // The stamp is at least one above the row's last one, so the deletion is later than the edit
    // it follows, whatever the clock says.
    return QStringLiteral(
               "CREATE TRIGGER \"sync_%1_delete\" AFTER DELETE ON %2 FOR EACH ROW WHEN %3 BEGIN "
               "INSERT OR REPLACE INTO sync_tombstones (table_name, sync_key, deleted_at) SELECT %4, %5, "
               "%6 WHERE %5 IS NOT NULL; END")
        .arg(synced.name, t, conditions.join(QStringLiteral(" AND ")), sqlText(synced.name), key,
             bounded(QStringLiteral("MAX(%1, COALESCE(OLD.sync_updated_at, 0) + 1)").arg(kNow)));
}

// Binds strings as UTF-8 text and any other value as a 64-bit integer, so a null variant would be
// stored as 0 and a fraction would be lost. SQLite numbers parameters from 1, hence i + 1.
void execute(Db& db, const QString& sql, const QList<QVariant>& binds = {}) {
    auto st = db.prepare(sql);
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant& v = binds[i];
        if (v.typeId() == QMetaType::QString)
            st.bind(i + 1, v.toString().toStdString());
        else
            st.bind(i + 1, static_cast<int64_t>(v.toLongLong()));
    }
    try {
        st.exec();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

} // namespace

// Makes an SQL string literal, doubling inner quotes: l'hora becomes 'l''hora'.
QString sqlText(const QString& s) {
    QString e = s;
    e.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + e + QLatin1Char('\'');
}

// `alias` is the row the key is taken from, NEW or OLD inside a trigger. Links enter the key as
// the parent's uid instead of the local id, so a key made of two links reads uidA|uidB. One NULL
// part makes the whole key NULL, which the delete trigger depends on.
QString syncKeySql(const SyncTableDef& synced, const QString& alias) {
    if (synced.keyedByUid())
        return alias + QStringLiteral(".uid");
    QStringList parts;
    for (const auto& field : synced.key) {
        if (const SyncParent* p = synced.parentByField(field))
            parts << QStringLiteral("(SELECT uid FROM %1 WHERE id = %2.%3)")
                         .arg(quoted(p->table), alias, p->column);
        else
            parts << alias + QLatin1Char('.') + quoted(field);
    }
    return parts.join(QStringLiteral(" || '|' || "));
}

// `table` must be a registered table. The local id stays in the list, unlike in syncFieldColumns.
QStringList syncDataColumnNames(const QString& table) {
    QStringList out;
    for (const auto& c : tableByName(table)->columns)
        if (!kSyncColumns.contains(c.sqlName))
            out << c.sqlName;
    return out;
}

// Pairs of SQL column and sync field name for the fields that carry a time of their own. A link
// takes the field name of its parent entry. Key fields are left out because they identify the row,
// and a table without sync_field_times gives an empty list.
QList<QPair<QString, QString>> syncFieldColumns(const SyncTableDef& synced) {
    QList<QPair<QString, QString>> out;
    if (!hasFieldTimes(synced))
        return out;
    for (const auto& c : synced.table().columns) {
        if (c.sqlName == QLatin1String("id") || kSyncColumns.contains(c.sqlName))
            continue;
        const SyncParent* p = parentOfColumn(synced, c.sqlName);
        const QString field = p ? p->field : syncFieldName(c.sqlName);
        if (!synced.key.contains(field))
            out.append({c.sqlName, field});
    }
    return out;
}

// This text is both executed and compared byte for byte with what the database stores, so any
// change of wording, even of a space, makes ensureSyncTriggers rebuild the triggers in existing
// files.
QList<QPair<QString, QString>> syncTriggerDefinitions() {
    // The definitions follow from the table registry alone: built once per process.
    static const QList<QPair<QString, QString>> definitions = [] {
        QList<QPair<QString, QString>> out;
        for (const auto& synced : syncTables()) {
            out.append({QStringLiteral("sync_%1_insert").arg(synced.name), insertTrigger(synced)});
            out.append({QStringLiteral("sync_%1_update").arg(synced.name), updateTrigger(synced)});
            out.append({QStringLiteral("sync_%1_delete").arg(synced.name), deleteTrigger(synced)});
        }
        return out;
    }();
    return definitions;
}

namespace {

// The wanted triggers as UTF-8 (name, definition) pairs in name order, built once per process, so
// that the stored ones are checked by comparing bytes as they are stepped.
const std::vector<std::pair<QByteArray, QByteArray>>& wantedTriggers() {
    // The map puts the triggers in byte order of their names, whatever the order of the registry,
    // so they can be walked side by side with the sorted query.
    static const std::vector<std::pair<QByteArray, QByteArray>> wanted = [] {
        QMap<QByteArray, QByteArray> byName;
        for (const auto& [name, sql] : syncTriggerDefinitions())
            byName.insert(name.toUtf8(), sql.toUtf8());
        std::vector<std::pair<QByteArray, QByteArray>> out;
        out.reserve(size_t(byName.size()));
        for (auto it = byName.cbegin(); it != byName.cend(); ++it)
            out.emplace_back(it.key(), it.value());
        return out;
    }();
    return wanted;
}

// The view points into SQLite's own memory and holds only until the statement steps again or ends.
QByteArrayView columnBytes(const SQLite::Column& column) {
    return {static_cast<const char*>(column.getBlob()), column.getBytes()};
}

} // namespace

// Walks the stored and the wanted triggers in parallel and writes nothing when they agree, which
// keeps the usual call read-only.
void ensureSyncTriggers(Db& db) {
    const auto& wanted = wantedTriggers();
    // Filled to the end even after a mismatch, because a rebuild drops each stored sync trigger,
    // including those no longer wanted.
    QStringList present;
    bool same = true;
    {
        // Name order as memcmp of UTF-8, the same as QMap<QByteArray> orders the wanted ones.
        auto st = db.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND "
                                            "name LIKE 'sync\\_%' ESCAPE '\\' ORDER BY name COLLATE BINARY"));
        size_t i = 0;
        while (st.executeStep()) {
            const SQLite::Column name = st.getColumn(0);
            const SQLite::Column sql = st.getColumn(1);
            if (same && (i >= wanted.size() || columnBytes(name) != QByteArrayView(wanted[i].first) ||
                         columnBytes(sql) != QByteArrayView(wanted[i].second)))
                same = false;
            ++i;
            present.append(QString::fromUtf8(name.getText()));
        }
        // Catches wanted triggers missing at the end: two stored ones that match the first two of
        // three leave i at 2.
        same = same && i == wanted.size();
    }
    if (same)
        return;
    // One transaction, so a failure halfway brings the former triggers back instead of leaving
    // some tables untracked.
    db.transaction([&] {
        for (const QString& name : present)
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoted(name)));
        for (const auto& [name, sql] : syncTriggerDefinitions())
            db.exec(sql);
    });
}

// Can be run again on a database that already has these parts: an existing control row keeps its
// state, and existing indices are left alone. The unique indices can be made before the
// back-filling, since SQLite lets any number of NULL uids coexist.
void installSyncSchema(Db& db) {
    db.exec(QStringLiteral("INSERT OR IGNORE INTO sync_control (id, applying) VALUES (0, 0)"));
    for (const auto& synced : syncTables())
        if (synced.keyedByUid())
            db.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1_uid ON %2 (uid)")
                        .arg(synced.name, quoted(synced.name)));
    ensureSyncTriggers(db);
    ensureDeviceId(db);
}

// A missing row reads as false, in line with the condition inside the triggers.
bool isSyncApplying(Db& db) {
    auto st = db.prepare(QStringLiteral("SELECT applying FROM sync_control WHERE id = 0"));
    return st.executeStep() && st.getColumn(0).getInt64() != 0;
}

// While this is on, the triggers neither stamp nor leave tombstones, so the caller must write the
// sync columns itself and switch it off again. The flag is stored in the database, not in memory,
// so it stays as set until changed.
void setSyncApplying(Db& db, bool applying) {
    execute(
        db,
        QStringLiteral("INSERT INTO sync_control (id, applying) VALUES (0, ?) ON CONFLICT (id) DO UPDATE SET "
                       "applying = excluded.applying"),
        {qint64(applying ? 1 : 0)});
}

// For each table gives count, sum and latest stamp: rows stamped 5 and 7 give 2:12:7, an empty
// table 0:0:0. An edit shows in the sum, an insert or a delete in the count. The parts follow the
// order of syncTables(), so a change in the registry changes the text too.
QString localSyncFingerprint(Db& db) {
    QStringList groups;
    for (const auto& synced : syncTables()) {
        QString where;
        // Rows outside the synced keys must not make the data look changed.
        if (synced.keyFilter)
            where = QStringLiteral(" WHERE %1 IN (%2)")
                        .arg(quoted(synced.key.first()), filterList(*synced.keyFilter));
        // Summing the residues keeps SQLite's SUM clear of overflow.
        groups << QStringLiteral(
                      "(SELECT COUNT(*) || ':' || (COALESCE(SUM(sync_updated_at % 4294967296), 0) % "
                      "4294967296) || ':' || COALESCE(MAX(sync_updated_at), 0) FROM %1%2)")
                      .arg(quoted(synced.name), where);
    }
    // Tombstones count as well, so a deletion recorded or cleared alters the text too.
    groups << QStringLiteral(
        "(SELECT COUNT(*) || ':' || (COALESCE(SUM(deleted_at % 4294967296), 0) % 4294967296) "
        "|| ':' || COALESCE(MAX(deleted_at), 0) FROM sync_tombstones)");
    // A single statement reads all the tables, so the parts describe the same state of the data.
    auto st = db.prepare(QStringLiteral("SELECT ") + groups.join(QStringLiteral(" || '|' || ")) +
                         QStringLiteral(" AS f"));
    st.executeStep();
    return QString::fromUtf8(st.getColumn(0).getText());
}

// ---- back-filling -----------------------------------------------------------------------------

namespace {

QSet<QString> usedUids(Db& db, const QString& table) {
    QSet<QString> used;
    auto st = db.prepare(QStringLiteral("SELECT uid FROM %1 WHERE uid IS NOT NULL").arg(quoted(table)));
    while (st.executeStep())
        used.insert(QString::fromUtf8(st.getColumn(0).getText()));
    return used;
}

// A term that has no uid yet, with its days kept as stored text so they compare directly with the
// defaults.
struct TermCandidate {
    qint64 id;
    QString name, startDay, endDay;
    qint64 sortOrder;
};

// True when the row still equals the default term at position i of the school year it belongs to,
// whichever year that is.
bool pristineTerm(const TermCandidate& row, int i) {
    if (row.sortOrder != i)
        return false;
    QDate start;
    try {
        start = parseDayKeyDate(row.startDay);
    } catch (const DayKeyFormatError&) {
        return false;
    }
    // The first term starts in the year the course begins, the later ones in the next: a second
    // term starting in 2025 is compared with the defaults of September 2024.
    const int y = start.year() - (i > 0 ? 1 : 0);
    const TermsCompanion d = defaultTerms(QDate(y, 9, 1)).at(i);
    return row.name == *d.name && row.startDay == *d.startDay && row.endDay == *d.endDay;
}

// Gives the default terms their fixed uids in place of random ones. Rows that match no default
// keep a null uid for the caller to fill.
void assignDefaultTerms(Db& db, qint64 t, const QString& device, const QDateTime& now) {
    const auto defaults = defaultTerms(now);
    const QSet<QString> used = usedUids(db, QStringLiteral("terms"));
    QList<TermCandidate> rows;
    auto st = db.prepare(QStringLiteral(
        "SELECT id, name, start_day, end_day, sort_order FROM terms WHERE uid IS NULL ORDER BY id"));
    while (st.executeStep())
        rows.append({st.getColumn(0).getInt64(), QString::fromUtf8(st.getColumn(1).getText()),
                     QString::fromUtf8(st.getColumn(2).getText()),
                     QString::fromUtf8(st.getColumn(3).getText()), st.getColumn(4).getInt64()});

    std::optional<TermCandidate> match[3];
    // Names are tried for all three terms before positions, so a row bearing the name of one
    // default is not taken first for the position of another. A renamed term is then still found
    // by its sort order.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 3; ++i) {
            if (match[i] || used.contains(defaultTermUid(i)))
                continue;
            QList<int> candidates;
            for (int r = 0; r < rows.size(); ++r)
                if (pass == 0 ? rows[r].name == *defaults[i].name : rows[r].sortOrder == i)
                    candidates << r;
            if (candidates.isEmpty())
                continue;
            int pick = candidates.first();
            // Among several matches the one in the default position wins, otherwise the one with
            // the lowest id.
            for (int r : candidates)
                if (rows[r].sortOrder == i) {
                    pick = r;
                    break;
                }
            // Taken out of the list, so that no row can stand for two defaults.
            match[i] = rows.takeAt(pick);
        }
    }
    // If terms with course uids are present, a missing default is not recorded as deleted.
    bool courseUids = false;
    for (const auto& u : used)
        courseUids = courseUids || courseOfTermUid(u).has_value();
    for (int i = 0; i < 3; ++i) {
        const QString u = defaultTermUid(i);
        if (!match[i]) {
            // The stamps rank the cases: 1 for a missing default, 2 for an untouched one, the
            // back-fill time for an edited one. By stamp, an untouched term is thus newer than
            // this deletion and older than a real edit. OR IGNORE keeps a tombstone already there.
            if (!used.contains(u) && !courseUids)
                execute(
                    db,
                    QStringLiteral("INSERT OR IGNORE INTO sync_tombstones (table_name, sync_key, deleted_at) "
                                   "VALUES (?, ?, ?)"),
                    {QStringLiteral("terms"), u, qint64(1)});
        } else {
            // Writes sync columns only, so the update trigger, if already installed, does not
            // replace these stamps.
            execute(
                db,
                QStringLiteral("UPDATE terms SET uid = ?, sync_updated_at = ?, sync_device = ? WHERE id = ?"),
                {u, pristineTerm(*match[i], i) ? qint64(2) : t, device, match[i]->id});
        }
    }
}

// Works like the terms, but a reason is recognised by label and value together, with no second try
// by position: one with a changed label or value counts as the teacher's own.
void assignDefaultReasons(Db& db, qint64 t, const QString& device) {
    const QSet<QString> used = usedUids(db, QStringLiteral("point_reasons"));
    struct Row {
        qint64 id;
        QString label;
        qint64 value;
        QString emoji;
        qint64 sortOrder, archived;
    };
    QList<Row> rows;
    auto st = db.prepare(QStringLiteral("SELECT id, label, value, emoji, sort_order, archived FROM "
                                        "point_reasons WHERE uid IS NULL ORDER BY id"));
    while (st.executeStep())
        rows.append({st.getColumn(0).getInt64(), QString::fromUtf8(st.getColumn(1).getText()),
                     st.getColumn(2).getInt64(), QString::fromUtf8(st.getColumn(3).getText()),
                     st.getColumn(4).getInt64(), st.getColumn(5).getInt64()});
    const auto& defaults = defaultPointReasons();
    for (int i = 0; i < defaults.size(); ++i) {
        const QString uid = defaultReasonUid(i);
        if (used.contains(uid))
            continue;
        QList<int> candidates;
        for (int r = 0; r < rows.size(); ++r)
            if (rows[r].label == *defaults[i].label && rows[r].value == *defaults[i].value)
                candidates << r;
        if (candidates.isEmpty()) {
            // A missing reason is stamped with the back-fill time, not 1 as for terms, so its
            // deletion is newer than the 2 of an untouched copy.
            execute(db,
                    QStringLiteral("INSERT OR IGNORE INTO sync_tombstones (table_name, sync_key, deleted_at) "
                                   "VALUES (?, ?, ?)"),
                    {QStringLiteral("point_reasons"), uid, t});
            continue;
        }
        int pick = candidates.first();
        for (int r : candidates)
            if (rows[r].sortOrder == i) {
                pick = r;
                break;
            }
        const Row row = rows.takeAt(pick);
        // Label and value already match, so only the other three columns can show an edit.
        const bool pristine = row.emoji == *defaults[i].emoji && row.sortOrder == i && row.archived == 0;
        execute(db,
                QStringLiteral(
                    "UPDATE point_reasons SET uid = ?, sync_updated_at = ?, sync_device = ? WHERE id = ?"),
                {uid, pristine ? qint64(2) : t, device, row.id});
    }
}

} // namespace

// Fills nulls and leaves existing uids, stamps and devices as they are. `now` selects the school
// year of the default terms, while `timestampMs` is the stamp given to rows, the current time if
// absent.
void backfillSyncMetadata(Db& db, std::optional<qint64> timestampMs, const QDateTime& now) {
    const qint64 t = timestampMs.value_or(QDateTime::currentMSecsSinceEpoch());
    const QString d = ensureDeviceId(db);
    // Both must run before the loop: they look for rows with a null uid, and after it there are
    // none left to recognise as defaults.
    assignDefaultTerms(db, t, d, now);
    assignDefaultReasons(db, t, d);
    for (const auto& synced : syncTables()) {
        const QString table = quoted(synced.name);
        // randomblob is evaluated anew for each row, so one statement gives them different uids.
        if (synced.keyedByUid())
            db.exec(QStringLiteral("UPDATE %1 SET uid = lower(hex(randomblob(16))) WHERE uid IS NULL")
                        .arg(table));
        // The stamps set above for the defaults are no longer null and stay.
        execute(db,
                QStringLiteral("UPDATE %1 SET sync_updated_at = ? WHERE sync_updated_at IS NULL").arg(table),
                {t});
        execute(db, QStringLiteral("UPDATE %1 SET sync_device = ? WHERE sync_device IS NULL").arg(table),
                {d});
    }
}

} // namespace brevalo
