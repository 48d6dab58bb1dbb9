/*
 * Merges hand-made remote states into a local database and checks the stored rows, the counters
 * and the notices about skipped data. row() builds one remote row with a stamp newer than those of
 * Seeded, so the remote side wins unless a test arranges otherwise. Seed rows go in through quiet
 * with stamps chosen by the test, while plain exec stands for an edit by the teacher, which the
 * device stamps itself.
 */
#include "data/sync/change_tracking.h"
#include "support/sync_devices.h"

#include <gtest/gtest.h>

using namespace brevalo;
using brevalo::test::quiet;
using brevalo::test::SyncDevice;

namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1750000000000);

// A device with one group "g", student "s" and activity "act" on the first default term.
struct Seeded : SyncDevice {
    // Ids are given explicitly so that the rows can link to each other, and term 1 must already
    // exist on a new device. The stamp 10 is older than the 50 of row().
    Seeded() {
        quiet(*this, R"(
            INSERT INTO "groups" (id, name, uid, sync_updated_at, sync_device) VALUES (1, 'G', 'g', 10, 'x');
            INSERT INTO students (id, group_id, first_name, uid, sync_updated_at, sync_device) VALUES (1, 1, 'Anna', 's', 10, 'x');
            INSERT INTO categories (id, group_id, term_id, name, uid, sync_updated_at, sync_device) VALUES (1, 1, 1, 'B', 'c', 10, 'x');
            INSERT INTO activities (id, category_id, name, day, uid, sync_updated_at, sync_device) VALUES (1, 1, 'A', '2025-01-01', 'act', 10, 'x');
        )");
    }
};

// The stamp and device are set first, so a caller can override them by naming the same key among
// the fields.
SyncJson row(std::initializer_list<std::pair<const std::string, SyncJson>> fields) {
    SyncJson r = SyncJson::object();
    r["updatedAt"] = 50;
    r["device"] = "remote";
    for (const auto& [k, v] : fields)
        r[k] = v;
    return r;
}

} // namespace

TEST(SyncApply, ParentLinksResolveOrReportWhyNot) {
    Seeded d;
    // One case per outcome: s2 lacks its required group, k1 leaves out an optional student, p1
    // names a reason that does not exist, and the grades have an unknown activity and a student
    // that is a number instead of a uid.
    const auto r = d.merge(test::remoteState({
                               {"students", {row({{"uid", "s2"}, {"firstName", "Pau"}})}},
                               {"competencies", {row({{"uid", "k1"}, {"group", "g"}, {"code", "CE1"}})}},
                               {"point_events",
                                {row({{"uid", "p1"},
                                      {"student", "s"},
                                      {"group", "g"},
                                      {"reason", "gone"},
                                      {"label", "Ajuda"},
                                      {"value", 1},
                                      {"day", "2025-01-02"}})}},
                               {"grades",
                                {row({{"activity", "nowhere"}, {"student", "s"}, {"score", 5.0}}),
                                 row({{"activity", "act"}, {"student", 7}, {"score", 5.0}})}},
                           }),
                           kNow);
    // A grade is named by activity|student. The notices come in the order of these keys, not in
    // the order the rows were sent: "act|7" precedes "nowhere|s".
    EXPECT_EQ(r.noticesOf(SyncNotice::dataSkipped),
              (QStringList{"students s2: falta group", "grades act|7: valor no vàlid a student",
                           "grades nowhere|s: el pare activity no hi és"}));
    EXPECT_EQ(d.integer("SELECT count(*) FROM students"), 1);
    EXPECT_EQ(d.integer("SELECT count(*) FROM grades"), 0);
    // An optional link left out, and a set-null link to a parent that is not here, write NULL.
    EXPECT_EQ(d.text("SELECT ifnull(student_id, 'null') FROM competencies WHERE uid = 'k1'"), "null");
    EXPECT_EQ(d.text("SELECT ifnull(reason_id, 'null') FROM point_events WHERE uid = 'p1'"), "null");
    // The competency and the point event; both landed in spite of their empty links.
    EXPECT_EQ(r.inserted, 2);
}

TEST(SyncApply, ValuesAreCheckedAgainstTheirColumns) {
    // An empty stored value means the row is refused whole, so looking up the group finds nothing.
    const struct {
        const char* what;
        SyncJson value; // the group's "archived"
        QString stored;
    } flags[] = {{"true", true, "1"}, {"zero", 0, "0"}, {"two", 2, ""}, {"text", "1", ""}};
    // The text "1" is refused for its type, although the notice shows it just like the number.
    const QStringList refused = {"groups g: valor no vàlid a archived (2)",
                                 "groups g: valor no vàlid a archived (1)"};
    for (const auto& c : flags) {
        SyncDevice d;
        const auto r = d.merge(
            test::remoteState({{"groups", {row({{"uid", "g"}, {"name", "G"}, {"archived", c.value}})}}}),
            kNow);
        EXPECT_EQ(d.text("SELECT archived FROM \"groups\" WHERE uid = 'g'"), c.stored) << c.what;
        if (c.stored.isEmpty()) {
            ASSERT_EQ(r.noticesOf(SyncNotice::dataSkipped).size(), 1) << c.what;
            EXPECT_TRUE(refused.contains(r.noticesOf(SyncNotice::dataSkipped)[0])) << c.what;
        }
    }
    Seeded d;
    // Both rows have the key act|s, yet each is judged by itself and gets its own notice: a status
    // outside the permitted ones, and a score sent as text.
    const auto r =
        d.merge(test::remoteState({{"grades",
                                    {row({{"activity", "act"}, {"student", "s"}, {"status", "lost"}}),
                                     row({{"activity", "act"}, {"student", "s"}, {"score", "5"}})}}}),
                kNow);
    EXPECT_EQ(r.noticesOf(SyncNotice::dataSkipped),
              (QStringList{"grades act|s: valor no vàlid a status (lost)",
                           "grades act|s: valor no vàlid a score (5)"}));
    EXPECT_EQ(d.integer("SELECT count(*) FROM grades"), 0);
}

TEST(SyncApply, RowsChangedAfterTheDecisionsAreLeftAndNotCounted) {
    Seeded d;
    // Pere's stamp 10 is older than the remote deletion at 20, so without the edit below he would
    // be deleted.
    quiet(d, "INSERT INTO students (id, group_id, first_name, uid, sync_updated_at, sync_device) VALUES (2, "
             "1, 'Pere', 's2', 10, 'x')");
    // The engine is made by hand because the hook has to be in place before merge starts.
    SyncEngine engine(*d);
    // The teacher edits Anna and Pere while the merge decides; the remote edit of Anna and the
    // remote deletion of Pere must then change nothing, and be counted as nothing.
    engine.setBeforeWriting([&] {
        d.exec("UPDATE students SET first_name = 'Anna Maria' WHERE id = 1");
        d.exec("UPDATE students SET notes = 'x' WHERE id = 2");
    });
    const auto r =
        engine.merge(test::remoteState({{"students",
                                         {row({{"uid", "s"}, {"group", "g"}, {"firstName", "Ana"}}),
                                          row({{"uid", "s3"}, {"group", "g"}, {"firstName", "Nou"}})}}},
                                       {{"students", "s2", 20}}),
                     kNow);
    EXPECT_EQ(d.text("SELECT first_name FROM students WHERE id = 1"), "Anna Maria");
    EXPECT_EQ(d.integer("SELECT count(*) FROM students WHERE uid = 's2'"), 1);
    // A tombstone recorded for a student who stays would contradict the row.
    EXPECT_EQ(d.integer("SELECT count(*) FROM sync_tombstones WHERE sync_key = 's2'"), 0);
    EXPECT_EQ(r.updated, 0);
    EXPECT_EQ(r.deleted, 0);
    EXPECT_EQ(r.tombstonesAdded, 0);
    // The new student s3 still arrives: only the decisions overtaken by a local edit are dropped,
    // not the whole merge.
    EXPECT_EQ(r.inserted, 1);
}

TEST(SyncApply, AFailingRowIsReportedAndTheOthersLand) {
    SyncDevice d;
    // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so g1 and g3
    // can still be written. A TEMP trigger belongs to this connection alone.
    d.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON \"groups\" WHEN NEW.name = 'boom' BEGIN SELECT "
           "RAISE(ABORT, 'no'); END");
    const auto r = d.merge(
        test::remoteState({{"groups",
                            {row({{"uid", "g1"}, {"name", "Un"}}), row({{"uid", "g2"}, {"name", "boom"}}),
                             row({{"uid", "g3"}, {"name", "Tres"}})}}}),
        kNow);
    EXPECT_EQ(d.text("SELECT group_concat(uid) FROM (SELECT uid FROM \"groups\" ORDER BY uid)"), "g1,g3");
    EXPECT_EQ(r.inserted, 2);
    ASSERT_EQ(r.noticesOf(SyncNotice::dataSkipped).size(), 1);
    // Only the beginning is compared, as the rest carries the error text.
    EXPECT_TRUE(r.noticesOf(SyncNotice::dataSkipped)[0].startsWith("groups g2: no s'ha pogut aplicar ("));
    // The merge wrote with the triggers muted, and left them live again.
    EXPECT_FALSE(isSyncApplying(*d));
    // The remote stamp survives; a live trigger would have put the local time in its place.
    EXPECT_EQ(d.integer("SELECT sync_updated_at FROM \"groups\" WHERE uid = 'g1'"), 50);
}

TEST(SyncApply, OldTombstonesArePrunedButNotThoseOfDefaults) {
    SyncDevice d;
    const qint64 now = kNow.toMSecsSinceEpoch();
    // The LL makes the product 64 bits wide: 181 days are 15,638,400,000 ms, far beyond a 32-bit
    // int.
    const qint64 old = now - 181LL * 24 * 3600 * 1000;
    // Old tombstones of defaults stay only in the table they belong to, so 'term-default-1' under
    // groups goes, as does the plain term 'x'. The last one is a second old and stays for its age.
    quiet(
        d,
        QStringLiteral(
            "INSERT INTO sync_tombstones VALUES ('terms', 'term-default-2020-21-0', %1), ('terms', 'x', %1), "
            "('point_reasons', 'reason-default-1', %1), ('groups', 'term-default-1', %1), ('groups', 'new', "
            "%2)")
            .arg(old)
            .arg(now - 1000));
    SyncEngine(*d).pruneTombstones(now);
    EXPECT_EQ(d.text("SELECT group_concat(table_name || ':' || sync_key, ' ') FROM (SELECT * FROM "
                     "sync_tombstones ORDER BY 1, 2)"),
              "groups:new point_reasons:reason-default-1 terms:term-default-2020-21-0");
}

TEST(SyncApply, TriggersNotOursStillRunAndOursStampAgainAfterTheMerge) {
    Seeded d;
    // Stands for a trigger that is not part of change tracking; it must fire during a merge, so
    // muting cannot mean switching off all triggers.
    d.exec("CREATE TABLE audit (what TEXT)");
    d.exec("CREATE TRIGGER audit_students AFTER INSERT ON students BEGIN INSERT INTO audit VALUES (NEW.uid); "
           "END");
    const auto newStudent = [](const char* uid) {
        return test::remoteState({{"students", {row({{"uid", uid}, {"group", "g"}, {"firstName", "Pau"}})}}});
    };
    EXPECT_EQ(d.merge(newStudent("s2"), kNow).inserted, 1);
    EXPECT_EQ(d.text("SELECT group_concat(what) FROM audit"), "s2");
    d.exec("DROP TRIGGER audit_students");
    // The same merge without a foreign trigger in the database must also keep the remote stamp 50.
    EXPECT_EQ(d.merge(newStudent("s3"), kNow).inserted, 1);
    EXPECT_EQ(d.integer("SELECT sync_updated_at FROM students WHERE uid = 's3'"), 50);
    // A local edit after the merge is stamped by this device again.
    d.exec("UPDATE students SET first_name = 'Berta' WHERE uid = 's3'");
    // The local stamp is the real clock in milliseconds, hence far above 50.
    EXPECT_GT(d.integer("SELECT sync_updated_at FROM students WHERE uid = 's3'"), 50);
    EXPECT_EQ(d.text("SELECT sync_device FROM students WHERE uid = 's3'"), d.deviceId());
}
