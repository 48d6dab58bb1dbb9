/*
 * Plays random edits on several device databases, syncs them through one shared store, and judges
 * the outcome against a ledger of its own. While the steps run, act() makes an edit and the record
 * functions read back from the database what was stored, with its change or deletion time. Then
 * run() syncs the devices in rounds until they agree, and lostWrites() and revivedRows() compare
 * the ledger with the data device 1 exports. That export is taken once and kept, so an object
 * serves a single run().
 */
#pragma once

// Random histories on several devices that sync in random orders through one store in memory;
// afterwards every device must hold the same data, no write that the merge rules make win may be
// lost, and no deleted row may come back without a reason the rules give. Shared by the tests
// (a fixed list of seeds) and the long run in bench/.

#include "data/sync/change_tracking.h"
#include "support/sync_devices.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <memory>
#include <vector>

namespace brevalo::test {

class SyncConvergence {
public:
    // `devices` must be at least 1: run() draws an index below the count, and agree() takes the
    // first device as the one to compare with.
    SyncConvergence(quint32 seed, int devices) : m_rng(seed) {
        // Index 0 becomes id "00…01" of 32 characters, which the messages call device 1. The zero
        // padding makes the order of the ids as text the same as their order as numbers.
        for (int i = 0; i < devices; ++i) {
            m_devices.push_back(std::make_unique<SyncDevice>());
            // Distinct, ordered ids make ties reproducible in kind.
            m_devices.back()->setDeviceId(QStringLiteral("%1").arg(i + 1, 32, 10, QLatin1Char('0')));
        }
    }

    // Runs `steps` random actions, syncing now and then, then syncs every device until they agree.
    // Answers the problems found, empty when none.
    QStringList run(int steps) {
        // It is enough that the variable is set, whatever its value. The trace then prints the
        // groups of each device after each step.
        const bool trace = qEnvironmentVariableIsSet("BREVALO_SYNC_TRACE");
        for (int i = 0; i < steps; ++i) {
            // value() builds its texts from the step, so this must be set before act() runs.
            m_step = i;
            // The device is drawn before the kind of step. Another order, or one more draw, gives
            // a different history for the same seed.
            const int who = m_rng.bounded(int(m_devices.size()));
            // About one step in five syncs the drawn device; the others make one edit on it. A
            // step does one or the other, so edits pile up unsynced on several devices and
            // conflict later.
            const bool sync = m_rng.bounded(5) == 0;
            if (sync)
                device(who).sync(m_store);
            else
                act(who);
            if (trace) {
                qInfo("step %d device %d %s", i, who, sync ? "sync" : "act");
                for (size_t k = 0; k < m_devices.size(); ++k) {
                    auto st = d(int(k))->prepare("SELECT uid, name, subject, sync_updated_at, sync_device, "
                                                 "sync_field_times FROM \"groups\"");
                    while (st.executeStep())
                        qInfo("  dev%d %s %s %s %lld %s %s", int(k), st.getColumn(0).getText(),
                              st.getColumn(1).getText(), st.getColumn(2).getText(),
                              (long long)st.getColumn(3).getInt64(), st.getColumn(4).getText(),
                              st.getColumn(5).getText());
                }
            }
        }
        QStringList problems;
        bool agreed = false;
        // The devices sync one after another, so what the last one brings to the store can reach
        // the first only in the next round. The loop ends at the first agreement; six rounds
        // without one count as a failure.
        for (int round = 0; round < 6 && !agreed; ++round) {
            for (auto& d : m_devices)
                d->sync(m_store);
            agreed = agree();
        }
        if (!agreed)
            problems << describeDifference();
        // Both checks run even when the devices disagree; they then speak for device 1 alone.
        problems << lostWrites() << revivedRows();
        return problems;
    }

    // The index counts from 0 and is not checked against the number of devices.
    SyncDevice& device(int i) { return *m_devices[size_t(i)]; }
    // Counts the calls of act(), also those that found no row to work on; steps that synced are
    // not in it.
    int actions() const { return m_actions; }

private:
    // One recorded value of one field. The stamp is the change time of the whole row, read just
    // after the write.
    struct Write {
        QString value;
        qint64 stamp;
    };
    using Key = QString; // table|key|field

    SyncDevice& d(int i) { return *m_devices[size_t(i)]; }

    // The first column of the rows, in the order the query gives them.
    QList<qint64> ids(SyncDevice& dev, const QString& sql) {
        QList<qint64> out;
        auto st = dev->prepare(sql);
        while (st.executeStep())
            out << st.getColumn(0).getInt64();
        return out;
    }
    // A random id among those the query finds. With no rows it answers none and takes no number
    // from the generator.
    std::optional<qint64> pick(SyncDevice& dev, const QString& sql) {
        const auto all = ids(dev, sql);
        if (all.isEmpty())
            return std::nullopt;
        return all[m_rng.bounded(int(all.size()))];
    }
    // False when the statement threw; the caller must then record nothing, since the row is still
    // there.
    bool tryExec(SyncDevice& dev, const QString& sql) {
        try {
            dev.exec(sql);
            return true;
        } catch (const std::exception&) {
            return false; // the app would not offer it (a rubric in use, say)
        }
    }
    // Names the step and the device, so that a problem report shows where a value came from: step
    // 12 on device index 1 writes "v12-1". A step makes one edit at most, so no two steps share a
    // text.
    QString value(int device) { return QStringLiteral("v%1-%2").arg(m_step).arg(device); }

    // Notes the value a field now holds, with its change time, after a write of this device.
    qint64 stampOf(SyncDevice& dev, const QString& table, qint64 id) {
        // act() reads this before and after an update of a term's days: an unchanged stamp means
        // that the update changed nothing worth recording.
        return dev.integer(
            QStringLiteral("SELECT sync_updated_at FROM %1 WHERE id = %2").arg(quoted(table)).arg(id));
    }
    // Call it right after the write, before another statement or a sync touches the row, as it
    // reads value and stamp back from the database. `field` is the name in the exported row and
    // `column` the one in the table, such as "firstName" and "first_name".
    void record(SyncDevice& dev, const QString& table, qint64 id, const QString& field,
                const QString& column) {
        const QString key =
            dev.text(QStringLiteral("SELECT uid FROM %1 WHERE id = %2").arg(quoted(table)).arg(id));
        const qint64 stamp = dev.integer(
            QStringLiteral("SELECT sync_updated_at FROM %1 WHERE id = %2").arg(quoted(table)).arg(id));
        const QString v =
            dev.text(QStringLiteral("SELECT %1 FROM %2 WHERE id = %3").arg(column, quoted(table)).arg(id));
        // The key reads "students|<uid>|firstName". Writes to the same field from several devices
        // gather in one list, in the order of the steps and not of their stamps.
        m_writes[table + "|" + key + "|" + field] << Write{v, stamp};
        // The latest stamp of the row over its recorded fields, which revivedRows() needs to tell
        // a later change from a bare return.
        m_rowWrites[table + "|" + key] = std::max(m_rowWrites.value(table + "|" + key), stamp);
    }
    // A grade is keyed by its activity and its student, "<activity uid>|<student uid>", because
    // the ids of rows belong to one database and can differ between devices.
    void recordGrade(SyncDevice& dev, qint64 activity, qint64 student) {
        const QString where =
            QStringLiteral("activity_id = %1 AND student_id = %2").arg(activity).arg(student);
        const QString key = dev.text("SELECT (SELECT uid FROM activities WHERE id = activity_id) || '|' || "
                                     "(SELECT uid FROM students WHERE id = student_id) FROM grades WHERE " +
                                     where);
        const qint64 stamp = dev.integer("SELECT sync_updated_at FROM grades WHERE " + where);
        m_writes["grades|" + key + "|score"]
            << Write{dev.text("SELECT score FROM grades WHERE " + where), stamp};
        m_rowWrites["grades|" + key] = std::max(m_rowWrites.value("grades|" + key), stamp);
    }
    // Call it after the DELETE, with a key read before it: the time comes from the tombstone the
    // deletion left. When the same row is deleted on several devices, the latest time stays.
    void recordDeletion(const QString& table, const QString& key, SyncDevice& dev) {
        const qint64 at = dev.integer(
            QStringLiteral(
                "SELECT deleted_at FROM sync_tombstones WHERE table_name = '%1' AND sync_key = '%2'")
                .arg(table, key));
        // Without a tombstone time above 0 nothing is noted, so the row is not judged as deleted.
        if (at > 0)
            m_deletions[table + "|" + key] = std::max(m_deletions.value(table + "|" + key), at);
    }

    // The rows a deletion takes with it through the cascades (they get no tombstone of their own).
    QStringList below(SyncDevice& dev, const QString& categoriesWhere, const QString& studentsWhere) {
        // Must run before the DELETE, while the rows and the uids that make their keys can still
        // be read. A caller passes "0" as the condition of a branch the deletion does not touch,
        // which matches no row.
        QStringList keys;
        // Rows without a key are left out; a null would otherwise become the bare prefix.
        const auto collect = [&](const QString& prefix, const QString& sql) {
            auto st = dev->prepare(sql);
            while (st.executeStep())
                if (!st.getColumn(0).isNull())
                    keys << prefix + QString::fromUtf8(st.getColumn(0).getText());
        };
        // Activities hang from categories, so a condition on a group or a term reaches them
        // through their category.
        const QString activities =
            "SELECT id FROM activities WHERE category_id IN (SELECT id FROM categories WHERE " +
            categoriesWhere + ")";
        collect("activities|", "SELECT uid FROM activities WHERE id IN (" + activities + ")");
        collect("students|", "SELECT uid FROM students WHERE " + studentsWhere);
        // A grade goes when either its activity or its student goes, hence the OR.
        collect(
            "grades|",
            "SELECT (SELECT uid FROM activities WHERE id = activity_id) || '|' || (SELECT uid FROM students "
            "WHERE id = student_id) FROM grades WHERE activity_id IN (" +
                activities + ") OR student_id IN (SELECT id FROM students WHERE " + studentsWhere + ")");
        return keys;
    }
    // Gives the rows below a parent the parent's own deletion time, so recordDeletion() must have
    // run for that parent first. They stay apart from m_deletions because revivedRows() walks that
    // one, and these rows may return with their parent.
    void recordCascade(const QStringList& keys, const QString& table, const QString& key) {
        const qint64 at = m_deletions.value(table + "|" + key);
        for (const auto& k : keys)
            m_cascaded[k] = std::max(m_cascaded.value(k), at);
    }

    // Makes one random edit on one device and notes it in the ledger. A draw from 0 to 19 picks
    // the kind, so a kind with more case labels comes up more often: grades are set in 3 of 20.
    // When the table needed is empty, the step does nothing. New categories and activities, photos
    // and settings are not recorded, so the checks for lost writes and revived rows do not cover
    // them.
    void act(int i) {
        SyncDevice& dev = d(i);
        ++m_actions;
        const QString v = value(i);
        switch (m_rng.bounded(20)) {
        case 0:
        case 1:
            dev.exec(QStringLiteral("INSERT INTO \"groups\" (name) VALUES ('%1')").arg(v));
            // The row just inserted has the highest id of its table.
            record(dev, "groups", dev.integer("SELECT max(id) FROM \"groups\""), "name", "name");
            return;
        case 2:
            if (const auto g = pick(dev, "SELECT id FROM \"groups\"")) {
                dev.exec(QStringLiteral("UPDATE \"groups\" SET name = '%1' WHERE id = %2").arg(v).arg(*g));
                record(dev, "groups", *g, "name", "name");
            }
            return;
        case 3:
            if (const auto g = pick(dev, "SELECT id FROM \"groups\"")) {
                dev.exec(QStringLiteral("UPDATE \"groups\" SET subject = '%1' WHERE id = %2").arg(v).arg(*g));
                record(dev, "groups", *g, "subject", "subject");
            }
            return;
        case 4:
            // A further draw makes this rare: 1/20 times 1/3, one action in 60. A group takes its
            // students, activities and grades with it, so frequent deletions would leave little to
            // compare.
            if (m_rng.bounded(3) == 0)
                if (const auto g = pick(dev, "SELECT id FROM \"groups\"")) {
                    // The uid and the rows below are read first, then the row is deleted, then the
                    // tombstone is read; the last two calls also keep this order, as the second
                    // uses the time the first one noted.
                    const QString uid =
                        dev.text(QStringLiteral("SELECT uid FROM \"groups\" WHERE id = %1").arg(*g));
                    // The same condition serves twice, on the `group_id` of categories and on that
                    // of students.
                    const QStringList cascade = below(dev, QStringLiteral("group_id = %1").arg(*g),
                                                      QStringLiteral("group_id = %1").arg(*g));
                    dev.exec(QStringLiteral("DELETE FROM \"groups\" WHERE id = %1").arg(*g));
                    recordDeletion("groups", uid, dev);
                    recordCascade(cascade, "groups", uid);
                }
            return;
        case 5:
        case 6:
            if (const auto g = pick(dev, "SELECT id FROM \"groups\"")) {
                dev.exec(QStringLiteral("INSERT INTO students (group_id, first_name) VALUES (%1, '%2')")
                             .arg(*g)
                             .arg(v));
                record(dev, "students", dev.integer("SELECT max(id) FROM students"), "firstName",
                       "first_name");
            }
            return;
        case 7:
            if (const auto s = pick(dev, "SELECT id FROM students")) {
                const bool notes = m_rng.bounded(2) == 0;
                dev.exec(QStringLiteral("UPDATE students SET %1 = '%2' WHERE id = %3")
                             .arg(notes ? "notes" : "first_name", v)
                             .arg(*s));
                record(dev, "students", *s, notes ? "notes" : "firstName", notes ? "notes" : "first_name");
            }
            return;
        case 8:
            if (const auto s = pick(dev, "SELECT id FROM students")) {
                const QString uid =
                    dev.text(QStringLiteral("SELECT uid FROM students WHERE id = %1").arg(*s));
                // No category matches "0", so this gives the student and the student's grades. The
                // student's own key is in the list too, with the same time as its deletion, which
                // changes nothing in lostWrites().
                const QStringList cascade =
                    below(dev, QStringLiteral("0"), QStringLiteral("id = %1").arg(*s));
                dev.exec(QStringLiteral("DELETE FROM students WHERE id = %1").arg(*s));
                recordDeletion("students", uid, dev);
                recordCascade(cascade, "students", uid);
            }
            return;
        case 9:
            if (const auto g = pick(dev, "SELECT id FROM \"groups\"")) {
                // The terms can all have been deleted by earlier steps; 0 then stands for none,
                // and no category is made.
                const qint64 term = ids(dev, "SELECT id FROM terms ORDER BY id").value(0, 0);
                if (!term)
                    return;
                dev.exec(
                    QStringLiteral("INSERT INTO categories (group_id, term_id, name) VALUES (%1, %2, 'B%3')")
                        .arg(*g)
                        .arg(term)
                        .arg(v));
                const qint64 c = dev.integer("SELECT max(id) FROM categories");
                // Half of the new activities ask for a rubric; while there is none, they become
                // numeric as well.
                const auto rubric = m_rng.bounded(2) ? pick(dev, "SELECT id FROM rubrics") : std::nullopt;
                // Type and rubric go together: "rubric" with an id, or "numeric" with NULL, which
                // is why the last value stands without quotes.
                dev.exec(
                    QStringLiteral(
                        "INSERT INTO activities (category_id, name, day, type, rubric_id) VALUES (%1, '%2', "
                        "'2025-01-10', '%3', %4)")
                        .arg(c)
                        .arg(v, rubric ? "rubric" : "numeric", rubric ? QString::number(*rubric) : "NULL"));
            }
            return;
        case 10:
        case 11:
        case 12: {
            // Both picks are made before the check, so the generator moves on for each table that
            // has rows, even if the other is empty.
            const auto a = pick(dev, "SELECT id FROM activities");
            const auto s = pick(dev, "SELECT id FROM students");
            if (!a || !s)
                return;
            // From 0.0 to 10.0 in tenths: a draw of 73 gives 7.3.
            const double score = m_rng.bounded(101) / 10.0;
            // A pair of activity and student holds one grade, so a second one for the pair
            // replaces the score instead of failing.
            dev.exec(
                QStringLiteral(
                    "INSERT INTO grades (activity_id, student_id, score) VALUES (%1, %2, %3) ON CONFLICT "
                    "(activity_id, student_id) DO UPDATE SET score = excluded.score")
                    .arg(*a)
                    .arg(*s)
                    .arg(score + m_step * 1e-6));
            recordGrade(dev, *a, *s);
            return;
        }
        case 13:
            if (const auto gr = pick(dev, "SELECT id FROM grades")) {
                // Must be built as recordGrade() does, activity first: the tombstone is looked up
                // by this key, and lostWrites() matches it with the recorded scores.
                const QString key =
                    dev.text(QStringLiteral(
                                 "SELECT (SELECT uid FROM activities WHERE id = activity_id) || '|' || "
                                 "(SELECT uid FROM students WHERE id = student_id) FROM grades WHERE id = %1")
                                 .arg(*gr));
                dev.exec(QStringLiteral("DELETE FROM grades WHERE id = %1").arg(*gr));
                recordDeletion("grades", key, dev);
            }
            return;
        case 14:
            if (m_rng.bounded(2) == 0) {
                dev.exec(QStringLiteral("INSERT INTO rubrics (name) VALUES ('R%1')").arg(v));
                record(dev, "rubrics", dev.integer("SELECT max(id) FROM rubrics"), "name", "name");
            } else if (const auto r = pick(dev, "SELECT id FROM rubrics")) {
                const QString uid = dev.text(QStringLiteral("SELECT uid FROM rubrics WHERE id = %1").arg(*r));
                // A refused deletion leaves the rubric in place, so it must not enter the ledger.
                if (tryExec(dev, QStringLiteral("DELETE FROM rubrics WHERE id = %1").arg(*r)))
                    recordDeletion("rubrics", uid, dev);
            }
            return;
        case 15:
            if (const auto t = pick(dev, "SELECT id FROM terms")) {
                if (m_rng.bounded(2) == 0) {
                    dev.exec(
                        QStringLiteral("UPDATE terms SET name = '%1' WHERE id = %2").arg(v.left(40)).arg(*t));
                    record(dev, "terms", *t, "name", "name");
                } else {
                    // From 1 to 28, a day that each month has. A draw of 4 gives day 5, padded to
                    // "05": the term runs from 2024-09-05 to 2024-12-05, its start before its end.
                    const int day = 1 + int(m_rng.bounded(28));
                    const qint64 before = stampOf(dev, "terms", *t);
                    dev.exec(
                        QStringLiteral(
                            "UPDATE terms SET start_day = '2024-09-%1', end_day = '2024-12-%1' WHERE id = %2")
                            .arg(day, 2, 10, QLatin1Char('0'))
                            .arg(*t));
                    if (stampOf(dev, "terms", *t) == before)
                        return; // the same days again: nothing changed
                    // One statement wrote both days, so both are recorded with the same stamp.
                    record(dev, "terms", *t, "startDay", "start_day");
                    record(dev, "terms", *t, "endDay", "end_day");
                }
            }
            return;
        case 16:
            if (m_rng.bounded(4) == 0)
                if (const auto t = pick(dev, "SELECT id FROM terms")) {
                    const QString uid =
                        dev.text(QStringLiteral("SELECT uid FROM terms WHERE id = %1").arg(*t));
                    // A term takes its categories' activities and their grades, but no students.
                    const QStringList cascade =
                        below(dev, QStringLiteral("term_id = %1").arg(*t), QStringLiteral("0"));
                    dev.exec(QStringLiteral("DELETE FROM terms WHERE id = %1").arg(*t));
                    recordDeletion("terms", uid, dev);
                    recordCascade(cascade, "terms", uid);
                }
            return;
        case 17:
            if (const auto s = pick(dev, "SELECT id FROM students")) {
                if (m_rng.bounded(3) == 0) {
                    dev.exec(QStringLiteral("DELETE FROM student_photos WHERE student_id = %1").arg(*s));
                    return;
                }
                auto st =
                    dev->prepare("INSERT INTO student_photos (student_id, bytes) VALUES (?, ?) ON CONFLICT "
                                 "(student_id) DO UPDATE SET bytes = excluded.bytes");
                const QByteArray bytes = ("foto " + v).toUtf8();
                st.bind(1, static_cast<int64_t>(*s));
                st.bind(2, bytes.constData(), int(bytes.size()));
                st.exec();
            }
            return;
        case 18:
            dev.exec(QStringLiteral(
                         "INSERT INTO settings (key, value) VALUES ('teacherName', '%1') ON CONFLICT (key) "
                         "DO UPDATE SET value = excluded.value")
                         .arg(v));
            return;
        default:
            if (const auto a = pick(dev, "SELECT id FROM activities")) {
                dev.exec(QStringLiteral("UPDATE activities SET name = '%1' WHERE id = %2").arg(v).arg(*a));
                record(dev, "activities", *a, "name", "name");
            }
            return;
        }
    }

    // Compares each device with the first, the fingerprint before the export, which is made only
    // if the fingerprints match. A single device agrees with itself.
    bool agree() {
        const QString fingerprint = localSyncFingerprint(*d(0));
        const SyncState first = d(0).exported();
        for (size_t i = 1; i < m_devices.size(); ++i)
            if (localSyncFingerprint(*d(int(i))) != fingerprint || !d(int(i)).exported().sameDataAs(first))
                return false;
        return true;
    }

    QStringList describeDifference() {
        QStringList out;
        const SyncState first = d(0).exported();
        for (size_t i = 1; i < m_devices.size(); ++i) {
            const SyncState other = d(int(i)).exported();
            for (const auto& [name, rows] : first.tables) {
                // A table the other device's export lacks counts as one with no rows.
                const auto* theirs = other.rowsOf(name);
                const size_t n = theirs ? theirs->size() : 0;
                // With different counts the rows no longer pair up by position, so the counts
                // alone are reported.
                if (n != rows.size()) {
                    out << QStringLiteral("device %1: %2 has %3 rows, device 1 has %4")
                               .arg(i + 1)
                               .arg(name)
                               .arg(n)
                               .arg(rows.size());
                    continue;
                }
                // Rows are paired by their place in the export, so this relies on both exports
                // listing them in the same order.
                for (size_t r = 0; r < n; ++r)
                    if (!sameJson(rows[r], (*theirs)[r]))
                        out << QStringLiteral("device %1: %2 differs: %3 / %4")
                                   .arg(i + 1)
                                   .arg(name, QString::fromStdString(rows[r].dump()),
                                        QString::fromStdString((*theirs)[r].dump()));
            }
            if (first.tombstones != other.tombstones)
                out << QStringLiteral("device %1: tombstones differ").arg(i + 1);
            if (!(first.photos == other.photos))
                out << QStringLiteral("device %1: photos differ").arg(i + 1);
            if (out.isEmpty())
                out << QStringLiteral("device %1: fingerprints differ").arg(i + 1);
        }
        return out;
    }

    // The value of a field of the row a key names on device 1 after the last sync; none when the
    // row is not there.
    std::optional<QString> currentValue(const QString& table, const QString& key, const QString& field) {
        // The first call exports device 1 and indexes its rows by "table|key"; later calls reuse
        // them. A call before the last sync would fix an outdated state for both checks.
        if (!m_final) {
            m_final = d(0).exported();
            for (const auto& [name, rows] : m_final->tables)
                for (const auto& row : rows)
                    if (const auto k = SyncEngine::keyOf(*syncTableByName(name), row))
                        m_index.insert(name + "|" + *k, &row);
        }
        const SyncJson* row = m_index.value(table + "|" + key);
        if (!row)
            return std::nullopt;
        // A row without this field, or with null in it, gives an empty text, which differs from
        // the none of a missing row.
        const auto it = row->find(field.toStdString());
        if (it == row->end() || it->is_null())
            return QString();
        // 17 digits are enough to give back the same double, but they are not the shortest text:
        // 7.3 comes out as "7.2999999999999998".
        if (it->is_number_float())
            return QString::number(it->get<double>(), 'g', 17);
        return it->is_string() ? QString::fromStdString(it->get<std::string>())
                               : QString::fromStdString(it->dump());
    }

    // For each recorded field, finds the latest write that no deletion wiped and expects device 1
    // to hold its value. With writes at 5 and 9 and a deletion at 7, the one at 9 must stand.
    QStringList lostWrites() {
        QStringList out;
        for (auto it = m_writes.cbegin(); it != m_writes.cend(); ++it) {
            // The key of a grade has a bar of its own, so the middle parts are joined again:
            // "grades|A|S|score" gives the table "grades", the key "A|S" and the field "score".
            const QStringList parts = it.key().split('|');
            const QString field = parts.last();
            const QString table = parts.first();
            const QString key = parts.mid(1, parts.size() - 2).join('|');
            qint64 best = -1;
            int ties = 0;
            QString winner;
            // A deletion wipes the writes before it; a later change brings back the row as that
            // device held it, so only writes after the last deletion are sure to stand.
            const qint64 deleted =
                std::max(m_deletions.value(table + "|" + key, -1), m_cascaded.value(table + "|" + key, -1));
            for (const auto& w : *it) {
                // A write with the very time of the deletion counts as wiped too.
                if (w.stamp <= deleted)
                    continue;
                // A later stamp also clears the ties counted so far, as they were between older
                // writes.
                if (w.stamp > best) {
                    best = w.stamp;
                    winner = w.value;
                    ties = 0;
                } else if (w.stamp == best && w.value != winner) {
                    ++ties;
                }
            }
            // Two values with one stamp leave the winner to a rule the ledger does not follow, so
            // such a field is not judged; nor is one whose writes were all wiped.
            if (ties || best < 0)
                continue;
            const auto now = currentValue(table, key, field);
            if (!now)
                continue; // deleted since, as the rules allow
            // Scores are compared as numbers, since the recorded text and the 17 digits of
            // currentValue() can spell the same score differently.
            const bool same =
                table == "grades" ? qAbs(now->toDouble() - winner.toDouble()) < 1e-9 : *now == winner;
            if (!same) {
                QStringList writes;
                for (const auto& w : *it)
                    writes << QStringLiteral("%1@%2").arg(w.value).arg(w.stamp);
                out << QStringLiteral(
                           "lost write: %1 holds %2, the latest write (%3) was %4; writes %5; row %6")
                           .arg(it.key(), *now)
                           .arg(best)
                           .arg(winner, writes.join(' '),
                                QString::fromStdString(m_index.value(table + "|" + key)->dump()));
            }
        }
        return out;
    }

    // Judges the rows that were deleted and are there again. With a deletion at 50, a row changed
    // at 40 is a problem; one changed at 60 is fine if the ledger has a write after 50, and
    // otherwise needs one of the exceptions below.
    QStringList revivedRows() {
        QStringList out;
        for (auto it = m_deletions.cbegin(); it != m_deletions.cend(); ++it) {
            // Cuts at the first bar only, because the key of a grade contains another.
            const int bar = it.key().indexOf('|');
            const QString table = it.key().left(bar);
            const QString key = it.key().mid(bar + 1);
            if (!currentValue(table, key, "updatedAt"))
                continue;
            const qint64 at = currentValue(table, key, "updatedAt")->toLongLong();
            if (at <= it.value()) {
                out << QStringLiteral("deleted row came back without a later change: %1").arg(it.key());
                continue;
            }
            if (m_rowWrites.value(it.key()) > it.value())
                continue; // changed after its deletion somewhere
            // Kept by the rules and re-stamped: a rubric in use, a default term with newer data.
            if (table == "rubrics" || (table == "terms" && key.startsWith("term-default-")))
                continue;
            out << QStringLiteral("deleted row came back: %1").arg(it.key());
        }
        return out;
    }

    // The one source of the random choices, started from the seed.
    QRandomGenerator m_rng;
    std::vector<std::unique_ptr<SyncDevice>> m_devices;
    MemorySyncTransport m_store;
    // Filled by act() through the record functions and read by the two checks once the devices
    // have settled.
    QHash<Key, QList<Write>> m_writes;
    QHash<QString, qint64> m_rowWrites;
    // The latest deletion time of a row, by "table|key".
    QHash<QString, qint64> m_deletions;
    // Rows gone with a deleted parent: they come back with it when a later change keeps the parent.
    QHash<QString, qint64> m_cascaded;
    // Must not be assigned again once m_index is filled, because the index points into its rows.
    std::optional<SyncState> m_final;
    QHash<QString, const SyncJson*> m_index;
    int m_step = 0;
    int m_actions = 0;
};

} // namespace brevalo::test
