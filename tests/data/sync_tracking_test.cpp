/*
 * Checks the bookkeeping that lets a later sync find out what changed on this device. Plain SQL
 * writes go into a fresh database, where triggers stamp the rows with a uid, time and device and
 * record deletions as tombstones; writes made inside withSyncApplying() pass untracked. The tests
 * then read those columns, the tombstones and the fingerprint computed from the tracked data. The
 * last ones cover the table descriptions behind the triggers and the sync state kept in the
 * settings table.
 */
#include "base/app_error.h"
#include "data/sync/change_tracking.h"
#include "data/sync/sync_settings.h"
#include "schema_test_support.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::schema_test;

namespace {

// With a stored time beyond the clock, the next stamp has to come from the old value plus one, so
// tests can expect exact numbers.
const qint64 kFuture = 4102444800000; // 2100-01-01, above any real change time

class SyncTrackingTest : public ::testing::Test {
protected:
    SchemaDb s;
    // The order of these members matters: the reference needs the schema object, and the device id
    // is read through the reference. The id already exists in a fresh database.
    Db& db = *s;
    QString device = text(db, "SELECT value FROM settings WHERE key = 'deviceId'");

    // The table name goes into the SQL as it is, so the caller must quote "groups", which is an
    // SQLite keyword.
    qint64 stamp(const QString& table, const QString& where) {
        return integer(db, QStringLiteral("SELECT sync_updated_at FROM %1 WHERE %2").arg(table, where));
    }
};

} // namespace

TEST_F(SyncTrackingTest, InsertsGetUidTimeAndDevice) {
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    db.exec("INSERT INTO \"groups\" (name) VALUES ('A'), ('B')");
    // A uid given by the writer is kept, and one is generated only where it is missing.
    db.exec("INSERT INTO \"groups\" (name, uid) VALUES ('C', 'chosen')");
    const QStringList uids = column(db, "SELECT uid FROM \"groups\" ORDER BY id");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(uids[0]).hasMatch());
    EXPECT_NE(uids[0], uids[1]);
    EXPECT_EQ(uids[2], "chosen");
    EXPECT_GE(stamp("\"groups\"", "name = 'A'"), before);
    EXPECT_LE(stamp("\"groups\"", "name = 'A'"), QDateTime::currentMSecsSinceEpoch() + 1);
    EXPECT_EQ(column(db, "SELECT DISTINCT sync_device FROM \"groups\""), QStringList{device});

    // A re-inserted key comes after its tombstone and takes it away.
    db.exec(QStringLiteral("INSERT INTO sync_tombstones VALUES ('groups', 'again', %1)").arg(kFuture));
    db.exec("INSERT INTO \"groups\" (name, uid) VALUES ('D', 'again')");
    // The new row must be later than the deletion at kFuture, or a merge would take the deletion
    // as the last word and drop the row again.
    EXPECT_GE(stamp("\"groups\"", "uid = 'again'"), kFuture + 1);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM sync_tombstones"), 0);

    // The daily-points block of a group and term has a fixed uid.
    db.exec("INSERT INTO categories (group_id, term_id, name, kind) VALUES (3, 1, 'Punts', 'dailyPoints')");
    // The uid is built from the group's uid "chosen" and the term's uid "term-default-2024-25-0".
    // Two devices that each create this block thus arrive at the same uid and do not end up with
    // two blocks.
    EXPECT_EQ(text(db, "SELECT uid FROM categories"), "daily-chosen-term-default-2024-25-0");
}

TEST_F(SyncTrackingTest, EverySynchronisedTableStampsItsInserts) {
    // Parents come before children, and the literal ids rely on empty tables that start at 1. The
    // second competency, with id 2, belongs to the student and is the one the student link uses.
    // Term 1 and reason 1 come with the fresh database.
    db.exec(R"(
        INSERT INTO "groups" (name) VALUES ('A');
        INSERT INTO students (group_id, first_name) VALUES (1, 'Anna');
        INSERT INTO student_photos (student_id, bytes) VALUES (1, x'ff');
        INSERT INTO rubrics (name) VALUES ('R');
        INSERT INTO rubric_levels (rubric_id, name, score) VALUES (1, 'Bé', 7.5);
        INSERT INTO rubric_criteria (rubric_id, name) VALUES (1, 'Ortografia');
        INSERT INTO categories (group_id, term_id, name) VALUES (1, 1, 'B');
        INSERT INTO activities (category_id, name, day, type, rubric_id) VALUES (1, 'Act', '2025-01-01', 'rubric', 1);
        INSERT INTO grades (activity_id, student_id, score) VALUES (1, 1, 5);
        INSERT INTO rubric_assessments (activity_id, student_id, criterion_id, level_id) VALUES (1, 1, 1, 1);
        INSERT INTO competencies (group_id, code) VALUES (1, 'CE1');
        INSERT INTO competencies (group_id, code, student_id) VALUES (1, 'P1', 1);
        INSERT INTO evaluation_criteria (competency_id, code) VALUES (1, '1.1');
        INSERT INTO activity_competencies (activity_id, competency_id) VALUES (1, 1);
        INSERT INTO activity_student_competencies (activity_id, student_id, competency_id) VALUES (1, 1, 2);
        INSERT INTO activity_evaluation_criteria (activity_id, criterion_id) VALUES (1, 1);
        INSERT INTO rubric_criterion_links (activity_id, rubric_criterion_id, criterion_id) VALUES (1, 1, 1);
        INSERT INTO point_events (student_id, group_id, reason_id, label, value, day)
            VALUES (1, 1, 1, 'Participa', 1, '2025-01-01');
        INSERT INTO attendance_records (student_id, group_id, day, status) VALUES (1, 1, '2025-01-01', 'late');
        INSERT INTO student_comments (student_id, term_id, body) VALUES (1, 1, 'Bé');
        INSERT INTO settings (key, value) VALUES ('teacherName', 'Marta');
    )");
    for (const auto& synced : syncTables()) {
        const QString table = QStringLiteral("\"%1\"").arg(synced.name);
        // Without this, a table missing from the script would pass the next check with zero rows.
        EXPECT_GT(integer(db, QStringLiteral("SELECT count(*) FROM %1").arg(table)), 0)
            << synced.name.toStdString();
        const QString uidTest = synced.keyedByUid() ? QStringLiteral(" OR uid IS NULL") : QString();
        // IS NOT also counts a null device as different, which <> would let through.
        EXPECT_EQ(integer(db, QStringLiteral(
                                  "SELECT count(*) FROM %1 WHERE sync_updated_at IS NULL OR sync_device IS "
                                  "NOT '%2'%3")
                                  .arg(table, device, uidTest)),
                  0)
            << synced.name.toStdString();
    }
    // Natural keys travel with the parents' uids.
    db.exec("DELETE FROM attendance_records; DELETE FROM rubric_criterion_links; DELETE FROM student_photos");
    const QString student = text(db, "SELECT uid FROM students");
    const QString activity = text(db, "SELECT uid FROM activities");
    // Attendance is keyed by student and day with a further part, the rubric link by activity and
    // rubric criterion, and the photo by its student alone. Ordering by rowid keeps the order of
    // the three deletions.
    EXPECT_EQ(column(db, "SELECT sync_key FROM sync_tombstones ORDER BY rowid"),
              QStringList({student + "|2025-01-01|0",
                           activity + "|" + text(db, "SELECT uid FROM rubric_criteria"), student}));
}

TEST_F(SyncTrackingTest, UpdatesStampOnlyRealChangesAndKeepFieldTimes) {
    // Muted, because otherwise the update would itself be stamped and the chosen time lost.
    withSyncApplying(db,
                     [&] { db.exec(QStringLiteral("UPDATE terms SET sync_updated_at = %1").arg(kFuture)); });
    // The name is set to the value it already has, and sync_device is not a data column, so
    // neither counts as a change.
    db.exec("UPDATE terms SET name = '1r trimestre', sync_device = 'x' WHERE id = 1"); // no data change
    EXPECT_EQ(stamp("terms", "id = 1"), kFuture);

    db.exec("UPDATE terms SET name = 'Primer' WHERE id = 1");
    EXPECT_EQ(stamp("terms", "id = 1"), kFuture + 1);
    EXPECT_EQ(text(db, "SELECT sync_device FROM terms WHERE id = 1"), device);
    // The map lists only the fields older than the row. The name has just changed, so its time is
    // the row's own and it is absent, while the other three keep kFuture.
    EXPECT_EQ(text(db, "SELECT sync_field_times FROM terms WHERE id = 1"),
              QStringLiteral("{\"startDay\":%1,\"endDay\":%1,\"sortOrder\":%1}").arg(kFuture));

    db.exec("UPDATE terms SET start_day = '2024-09-02' WHERE id = 1");
    EXPECT_EQ(stamp("terms", "id = 1"), kFuture + 2);
    const auto map =
        nlohmann::json::parse(text(db, "SELECT sync_field_times FROM terms WHERE id = 1").toStdString());
    // Now startDay is the newest field and leaves the map, and the name enters it with its
    // previous time, kFuture + 1. Comparing parsed JSON ignores the order of the keys.
    EXPECT_EQ(map, nlohmann::json::parse(QStringLiteral("{\"endDay\":%1,\"sortOrder\":%1,\"name\":%2}")
                                             .arg(kFuture)
                                             .arg(kFuture + 1)
                                             .toStdString()));
}

TEST_F(SyncTrackingTest, DeletionsLeaveTombstonesOnlyWhereTheyTravel) {
    db.exec("INSERT INTO \"groups\" (name, uid) VALUES ('A', 'g1')");
    db.exec("INSERT INTO students (group_id, first_name, uid) VALUES (1, 'Anna', 's1')");
    db.exec("INSERT INTO categories (group_id, term_id, name, uid) VALUES (1, 1, 'B', 'c1')");
    db.exec("INSERT INTO activities (category_id, name, day, uid) VALUES (1, 'Act', '2025-01-01', 'a1')");
    db.exec("INSERT INTO grades (activity_id, student_id, score) VALUES (1, 1, 7.5)");
    db.exec("INSERT INTO point_events (student_id, group_id, reason_id, label, value, day) VALUES (1, 1, 1, "
            "'P', 1, "
            "'2025-01-01')");
    db.exec(
        "INSERT INTO settings (key, value) VALUES ('themePreference', 'dark'), ('gradeScale', 'numeric')");

    db.exec("DELETE FROM grades");
    // A grade has no uid of its own in its key; the uids of its activity and student identify it
    // on other devices.
    EXPECT_EQ(column(db, "SELECT table_name || ':' || sync_key FROM sync_tombstones"),
              QStringList{"grades:a1|s1"});

    const qint64 eventStamp = stamp("point_events", "id = 1");
    db.exec("DELETE FROM point_reasons WHERE id = 1");
    EXPECT_EQ(integer(db, "SELECT count(*) FROM point_events WHERE reason_id IS NULL"), 1);
    // The foreign key clears the event's reason, but that is a consequence of deleting the reason
    // and not an edit of the event. The tombstone of the reason carries the change, so the event
    // keeps its time.
    EXPECT_EQ(stamp("point_events", "id = 1"), eventStamp);

    db.exec("DELETE FROM settings WHERE key IN ('themePreference', 'gradeScale')");
    db.exec("DELETE FROM \"groups\" WHERE id = 1");
    // Of the two settings only gradeScale travels, so themePreference leaves no tombstone.
    // Deleting the group also removes its student, block, activity and event by cascade, yet only
    // the group is recorded; the grade is listed because it was deleted directly earlier.
    EXPECT_EQ(
        column(db, "SELECT table_name || ':' || sync_key FROM sync_tombstones ORDER BY rowid"),
        QStringList({"grades:a1|s1", "point_reasons:reason-default-0", "settings:gradeScale", "groups:g1"}));
    EXPECT_EQ(integer(db, "SELECT count(*) FROM students"), 0);
}

TEST_F(SyncTrackingTest, MutedWritesAreNotTrackedAndTheFlagComesBack) {
    withSyncApplying(db, [&] {
        withSyncApplying(db, [&] { db.exec("INSERT INTO \"groups\" (name) VALUES ('Muted')"); });
        // The inner call has ended, but the outer one is still running, so the flag must return to
        // its previous value and not simply to off.
        EXPECT_TRUE(isSyncApplying(db));
        db.exec("DELETE FROM terms");
    });
    EXPECT_FALSE(isSyncApplying(db));
    // Both the uid and the time stay null for a muted insert, which gives "none" followed by "-".
    EXPECT_EQ(text(db, "SELECT coalesce(uid, 'none') || coalesce(sync_updated_at, '-') FROM \"groups\""),
              "none-");
    EXPECT_EQ(integer(db, "SELECT count(*) FROM sync_tombstones"), 0);

    EXPECT_THROW(withSyncApplying(db,
                                  [&] {
                                      db.exec("INSERT INTO \"groups\" (name) VALUES ('Lost')");
                                      throw AppError("no");
                                  }),
                 AppError);
    EXPECT_FALSE(isSyncApplying(db));
    // Only 'Muted' remains: the exception undid the insert of 'Lost' as well as restoring the
    // flag.
    EXPECT_EQ(integer(db, "SELECT count(*) FROM \"groups\""), 1);
    EXPECT_EQ(withSyncApplying(db, [&] { return 7; }), 7);
}

TEST_F(SyncTrackingTest, FingerprintAndTriggerCheck) {
    const QString f0 = localSyncFingerprint(db);
    // One part more than the 22 synchronised tables.
    EXPECT_EQ(f0.split('|').size(), 23);
    // Rows that come with a fresh database show up as the leading 3 and 6; their other numbers are
    // 0, so default data does not look like a local change.
    EXPECT_TRUE(f0.startsWith("0:0:0|3:0:0|0:0:0|6:0:0|")) << f0.toStdString();
    db.exec("INSERT INTO settings (key, value) VALUES ('themePreference', 'dark')");
    // A setting that stays on this device must not make the database look changed.
    EXPECT_EQ(localSyncFingerprint(db), f0);
    db.exec("INSERT INTO settings (key, value) VALUES ('schoolName', 'Escola')");
    const QString f1 = localSyncFingerprint(db);
    EXPECT_NE(f1, f0);
    db.exec("DELETE FROM settings WHERE key = 'schoolName'");
    EXPECT_NE(localSyncFingerprint(db), f1);

    const qint64 schemaCookie = integer(db, "PRAGMA schema_version");
    ensureSyncTriggers(db);
    // SQLite raises schema_version at each schema change, so an equal value proves that no trigger
    // was dropped or created again when all were already right.
    EXPECT_EQ(integer(db, "PRAGMA schema_version"), schemaCookie);
    const auto defs = syncTriggerDefinitions();
    // Three triggers for each of the 22 tables.
    ASSERT_EQ(defs.size(), 66);
    EXPECT_EQ(defs[0].first, "sync_groups_insert");
    EXPECT_EQ(defs[65].first, "sync_student_photos_delete");
}

TEST(SyncTablesTest, NamesKeysAndDefaultUids) {
    ASSERT_EQ(syncTables().size(), 22);
    // The lookup returns a pointer into the shared list and not a copy, so addresses can be
    // compared.
    EXPECT_EQ(syncTableByName("grades"), &syncTables()[12]);
    // Names match by exact case, and an unknown or empty name gives null.
    for (const char* missing : {"Grades", "sync_tombstones", ""})
        EXPECT_EQ(syncTableByName(missing), nullptr) << missing;
    int uidKeyed = 0;
    for (const auto& s : syncTables())
        uidKeyed += s.keyedByUid();
    EXPECT_EQ(uidKeyed, 12);
    const auto& events = *syncTableByName("point_events");
    ASSERT_EQ(events.parents.size(), 3);
    // The setNull rule is what leaves an event in place, without its reason, when the reason is
    // deleted.
    EXPECT_EQ(events.parents[2],
              (SyncParent{"reason_id", "reason", "point_reasons", true, ParentDelete::setNull}));
    EXPECT_EQ(syncTableByName("rubric_criterion_links")->parents[1].field, "rubricCriterion");
    EXPECT_EQ(restrictTargetTables(), QStringList{"rubrics"});
    EXPECT_EQ(tombstoneOrder().size(), 22);
    EXPECT_EQ(tombstoneOrder().first().name, "student_photos");
    EXPECT_EQ(tombstoneOrder()[20].name, "groups");
    // Rubrics are removed last because a restricted reference blocks the deletion of a rubric
    // still in use; deleting the groups first takes their activities away.
    EXPECT_EQ(tombstoneOrder().last().name, "rubrics");

    // Underscores are dropped and the next letter becomes a capital, with a double underscore
    // acting as one. The column updated_at is an exception, which keeps it apart from the
    // "updatedAt" that a synced row uses for its change time.
    const std::pair<const char*, const char*> names[] = {
        {"updated_at", "rowUpdatedAt"}, {"start_day", "startDay"}, {"_x", "X"}, {"id", "id"}, {"a__b", "aB"}};
    for (const auto& [column, field] : names)
        EXPECT_EQ(syncFieldName(column), field) << column;

    // The second year is cut to two digits with a leading zero, so 2100 becomes "00".
    EXPECT_EQ(courseTermUid(2099, 0), "term-default-2099-00-0");
    EXPECT_EQ(courseTermUid(2024, 2), "term-default-2024-25-2");
    EXPECT_EQ(courseOfTermUid(QString("term-default-2024-25-2")), 2024);
    EXPECT_EQ(courseOfTermUid(QString("term-default-2")), std::nullopt);
    // The first year needs all four digits to be read as a course.
    EXPECT_EQ(courseOfTermUid(QString("term-default-24-25-2")), std::nullopt);
    // The old form has a single number after the prefix, of any length; a course in between, no
    // number at all or no uid does not match.
    EXPECT_TRUE(isOldDefaultTermUid(QString("term-default-10")));
    EXPECT_FALSE(isOldDefaultTermUid(QString("term-default-2024-25-0")));
    EXPECT_FALSE(isOldDefaultTermUid(QString("term-default-")));
    EXPECT_FALSE(isOldDefaultTermUid(std::nullopt));
    // The activity and student columns are absent because they form the key, and the sync columns
    // because they are bookkeeping.
    EXPECT_EQ(syncFieldColumns(*syncTableByName("grades")),
              (QList<QPair<QString, QString>>{{"score", "score"},
                                              {"status", "status"},
                                              {"comment", "comment"},
                                              {"updated_at", "rowUpdatedAt"}}));
}

TEST_F(SyncTrackingTest, DeviceIdAndLocalState) {
    EXPECT_EQ(ensureDeviceId(db), device);
    // An empty id counts as none, so a new one is made and stored.
    db.exec("UPDATE settings SET value = '' WHERE key = 'deviceId'");
    const QString fresh = ensureDeviceId(db);
    EXPECT_EQ(fresh.size(), 32);
    EXPECT_NE(fresh, device);
    EXPECT_NE(newDeviceId(), newDeviceId());

    // Damaged values must not stop the reading: "abc" is no time and gives none, the entry with
    // text for a time is dropped while "a" stays, and the number 3 is taken as the text "3".
    db.exec("INSERT INTO settings (key, value) VALUES ('syncLastAt', 'abc'), ('syncPhotoGarbage', "
            "'{\"a\":5,\"b\":\"x\"}'), ('syncErasuresSeen', '[\"b\",3]')");
    SyncLocalState st = readSyncLocalState(db);
    EXPECT_FALSE(st.lastAt.has_value());
    EXPECT_EQ(st.photoGarbage, (QMap<QString, qint64>{{"a", 5}}));
    EXPECT_EQ(st.erasuresSeen, (QSet<QString>{"b", "3"}));
    EXPECT_EQ(decodePhotoGarbage(QString("[1]")), (QMap<QString, qint64>{}));
    EXPECT_EQ(decodeErasuresSeen(QString("{}")), QSet<QString>{});
    // A missing value stays distinct from an empty set, so "nothing ever stored" can be told from
    // "nothing seen".
    EXPECT_EQ(decodeErasuresSeen(std::nullopt), std::nullopt);

    saveSyncSuccess(db, QDateTime::fromMSecsSinceEpoch(1234), "fp", QString("rev"), true);
    saveSyncAccount(db, "mestra@example.org");
    st = readSyncLocalState(db);
    EXPECT_EQ(st.lastAt->toMSecsSinceEpoch(), 1234);
    EXPECT_EQ(st.remoteRevision, "rev");
    EXPECT_TRUE(st.pendingPhotos);
    saveSyncSuccess(db, QDateTime::fromMSecsSinceEpoch(1235), "fp2", std::nullopt);
    // Saving a success without a revision or pending photos deletes those two rows, so values from
    // the earlier run cannot linger.
    EXPECT_EQ(
        integer(db, "SELECT count(*) FROM settings WHERE key IN ('syncRemoteRevision', 'syncPendingPhotos')"),
        0);

    forgetSyncState(db);
    st = readSyncLocalState(db);
    EXPECT_FALSE(st.lastAt || st.account || st.fingerprint || st.erasuresSeen || st.pendingPhotos);
    EXPECT_TRUE(st.photoGarbage.isEmpty());
    // Forgetting the account and its progress keeps the device id, so rows already stamped with it
    // still count as this device's own.
    EXPECT_EQ(ensureDeviceId(db), fresh);
}
