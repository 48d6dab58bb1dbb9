/*
 * Builds database files in the shape of schema versions 1 to 4, opens them with the current code
 * and checks that they arrive at version 5 with their data intact. makeOldFile creates the tables,
 * fills them and closes its connection, so a test that opens the returned path starts from the
 * file alone. expectCurrentSchema then compares the result with the live table and trigger
 * definitions. Two further tests cover running the upgrade steps a second time and a failure
 * halfway, which must leave the old version usable.
 */
#include "base/app_error.h"
#include "data/schema/migrations.h"
#include "data/sync/change_tracking.h"
#include "data/tables/tables.h"
#include "schema_test_support.h"

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::schema_test;

namespace {

// The schema of an older version, as the current tables less what that version lacked.
void buildOldSchema(Db& db, int version) {
    const QStringList curriculum = {"evaluation_criteria", "activity_evaluation_criteria",
                                    "rubric_criterion_links"};
    for (const TableInfo* t : allTables()) {
        const QString n = t->sqlName;
        // Three ages of tables: one is missing in every old version, the curriculum ones below
        // version 3, the two sync ones only in version 1. A version 2 file, for example, has
        // sync_tombstones but no evaluation_criteria.
        if (n == "activity_student_competencies" || (version < 3 && curriculum.contains(n)) ||
            (version < 2 && (n == "sync_tombstones" || n == "sync_control")))
            continue;
        QStringList leaveOut;
        if (n == "students")
            leaveOut << "support_plan";
        if (n == "competencies")
            leaveOut << "student_id" << (version < 3 ? "origin" : "");
        if (version < 4)
            leaveOut << "sync_field_times";
        // The conditions add up, so a version 1 table loses these three as well as
        // sync_field_times. The names are passed for every table, even one such as sync_tombstones
        // that has no such columns.
        if (version < 2)
            leaveOut << "uid"
                     << "sync_updated_at"
                     << "sync_device";
        db.exec(t->createSql(leaveOut));
    }
    // Indices come after all tables, since SQLite refuses an index on a table that does not exist;
    // for the same reason those on the criteria tables are held back below version 3.
    for (const auto& i : schemaIndices())
        if (version >= 3 || !i.sql.contains("evaluation_criteria"))
            db.exec(i.sql);
    if (version >= 3) {
        // What the version-2 move to change tracking left behind, with an outdated trigger.
        db.exec("INSERT INTO sync_control (id, applying) VALUES (0, 0)");
        // A unique index in SQLite accepts several NULLs, so addOldRows can insert its rows
        // without a uid first and number them afterwards.
        for (const auto& s : syncTables())
            if (s.keyedByUid())
                db.exec(QStringLiteral("CREATE UNIQUE INDEX %1_uid ON \"%1\" (uid)").arg(s.name));
        db.exec("INSERT INTO settings (key, value) VALUES ('deviceId', 'd0d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0')");
        // The body does nothing, so an upgrade that kept a trigger merely because its name is
        // taken would fail the text comparison in expectCurrentSchema.
        db.exec("CREATE TRIGGER sync_groups_insert AFTER INSERT ON \"groups\" BEGIN SELECT 1; END");
    }
}

// Parents come before children, and the links rely on the first row of an empty table getting id
// 1. Terms have sort orders 0 and 2 and reasons 0 and 1, so some defaults are untouched, some
// altered and some absent, which the version 1 test tells apart.
void addOldRows(Db& db, int version) {
    db.exec(R"(
        INSERT INTO "groups" (name) VALUES ('1r A');
        INSERT INTO students (group_id, first_name) VALUES (1, 'Anna');
        INSERT INTO terms (name, start_day, end_day, sort_order) VALUES
            ('1r trimestre', '2024-09-01', '2024-12-23', 0), ('Tercer', '2025-04-01', '2025-06-30', 2);
        INSERT INTO categories (group_id, term_id, name) VALUES (1, 1, 'Exàmens');
        INSERT INTO activities (category_id, name, day) VALUES (1, 'Examen', '2025-01-10');
        INSERT INTO grades (activity_id, student_id, score) VALUES (1, 1, 7.5);
        INSERT INTO point_reasons (label, value, emoji, sort_order) VALUES
            ('Participa', 1, '🙋', 0), ('Feina ben feta', 1, '⭐', 1);
        INSERT INTO point_events (student_id, group_id, reason_id, label, value, day)
            VALUES (1, 1, 1, 'Participa', 1, '2025-01-10');
        INSERT INTO attendance_records (student_id, group_id, day, status) VALUES (1, 1, '2025-01-10', 'absent');
        INSERT INTO student_comments (student_id, term_id, body) VALUES (1, 1, 'Bé');
        INSERT INTO competencies (group_id, code) VALUES (1, 'C1');
        INSERT INTO settings (key, value) VALUES ('teacherName', 'Marta');
    )");
    if (version >= 3) {
        for (const auto& s : syncTables()) {
            // A table that this version did not have yet reports no columns and cannot be updated.
            if (existingColumns(db, s.name).isEmpty())
                continue;
            // The rowid keeps uids distinct within a table, as the unique index demands: the first
            // student becomes 'students-1'. Tables not keyed by uid get only the stamp and the
            // device.
            const QString uid =
                s.keyedByUid() ? QStringLiteral("uid = '%1-' || rowid, ").arg(s.name) : QString();
            db.exec(QStringLiteral("UPDATE \"%1\" SET %2sync_updated_at = 1000, sync_device = 'old'")
                        .arg(s.name, uid));
        }
        db.exec("INSERT INTO sync_tombstones VALUES ('groups', 'gone', 900)");
    }
    db.setUserVersion(version);
}

QString makeOldFile(const TempDir& dir, int version) {
    const QString path = dir.file(QStringLiteral("v%1.sqlite").arg(version));
    Db db(path);
    buildOldSchema(db, version);
    addOldRows(db, version);
    return path;
}

// Expects the rows of addOldRows and adds a group of its own at the end, so checks on the stamps
// of all rows must run before it.
void expectCurrentSchema(Db& db) {
    EXPECT_EQ(db.userVersion(), 5);
    for (const TableInfo* t : allTables()) {
        QSet<QString> wanted;
        for (const auto& c : t->columns)
            wanted.insert(c.sqlName);
        // Comparing sets finds columns left over as well as missing ones, but ignores their order,
        // which differs when a column is added later.
        EXPECT_EQ(existingColumns(db, t->sqlName), wanted) << t->sqlName.toStdString();
    }
    const auto defs = syncTriggerDefinitions();
    // The total catches stale triggers under other names, which the comparison by name below would
    // not notice.
    EXPECT_EQ(integer(db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 66);
    for (const auto& [name, sql] : defs)
        EXPECT_EQ(text(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(name)), sql);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE '%_uid'"),
              12);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM sqlite_master WHERE name = 'criteria_competency'"), 1);
    // The whole column is compared, so a second control row fails just as a flag left at 1 does.
    EXPECT_EQ(column(db, "SELECT id || ',' || applying FROM sync_control"), QStringList{"0,0"});
    // The data are still there, and new writes are tracked.
    EXPECT_EQ(text(db, "SELECT name FROM \"groups\""), "1r A");
    // The old row was inserted without a status; 'normal' is the column's default.
    EXPECT_EQ(text(db, "SELECT score || status FROM grades"), "7.5normal");
    EXPECT_EQ(text(db, "SELECT body FROM student_comments"), "Bé");
    EXPECT_EQ(text(db, "SELECT value FROM settings WHERE key = 'teacherName'"), "Marta");
    EXPECT_EQ(text(db, "SELECT status FROM attendance_records"), "absent");
    // Joining with NULL gives NULL in SQL, hence the coalesce. An upgraded competency has an empty
    // origin and no student, which reads ".null".
    EXPECT_EQ(text(db, "SELECT origin || '.' || coalesce(student_id, 'null') FROM competencies"), ".null");
    EXPECT_EQ(integer(db, "SELECT support_plan FROM students"), 0);
    db.exec("INSERT INTO \"groups\" (name) VALUES ('nou')");
    EXPECT_EQ(text(db, "SELECT length(uid) FROM \"groups\" WHERE name = 'nou'"), "32");
}

} // namespace

TEST(SchemaUpgradeTest, VersionOneGetsTheWholeChangeTracking) {
    TempDir dir;
    const QString path = makeOldFile(dir, 1);
    // Taken right around openSchema, so that the time the upgrade stamps on rows must fall between
    // the two.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    Db db(path);
    openSchema(db);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const QString device = text(db, "SELECT value FROM settings WHERE key = 'deviceId'");
    EXPECT_EQ(device.size(), 32);

    // The stamp of the second term is read from the database itself, so this checks its uid only;
    // the range checks below cover the time. The first term still equals its default and gets the
    // low stamp 2.
    EXPECT_EQ(column(db, "SELECT uid || ':' || sync_updated_at FROM terms ORDER BY id"),
              QStringList({"term-default-0:2", QStringLiteral("term-default-2:%1")
                                                   .arg(integer(db, "SELECT "
                                                                    "sync_updated_at "
                                                                    "FROM terms WHERE "
                                                                    "id = 2"))}));
    const qint64 t = integer(db, "SELECT sync_updated_at FROM terms WHERE id = 2");
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
    EXPECT_EQ(column(db, "SELECT uid || ':' || sync_updated_at FROM point_reasons ORDER BY id"),
              QStringList({"reason-default-0:2", QStringLiteral("reason-default-1:%1").arg(t)}));
    // Defaults absent from the old file count as deleted: the term with sort order 1, and reasons
    // 2 to 5, as addOldRows has only 0 and 1.
    QStringList tombstones{"terms|term-default-1|1"};
    for (int i = 2; i < 6; ++i)
        tombstones << QStringLiteral("point_reasons|reason-default-%1|%2").arg(i).arg(t);
    EXPECT_EQ(
        column(
            db,
            "SELECT table_name || '|' || sync_key || '|' || deleted_at FROM sync_tombstones ORDER BY rowid"),
        tombstones);

    for (const auto& s : syncTables()) {
        const QString table = QStringLiteral("\"%1\"").arg(s.name);
        // IS NOT also counts a NULL device as wrong, where <> would let it pass. The row holding
        // the device id itself is exempt.
        EXPECT_EQ(integer(db, QStringLiteral("SELECT count(*) FROM %1 WHERE (sync_device IS NOT '%2' OR "
                                             "sync_updated_at NOT IN (2, %3))%4")
                                  .arg(table, device)
                                  .arg(t)
                                  .arg(s.name == "settings" ? " AND key <> 'deviceId'" : "")),
                  0)
            << s.name.toStdString();
        // Terms and reasons carry the fixed default uids checked above; all other rows need a
        // generated one and the time of the upgrade.
        if (s.keyedByUid() && s.name != "terms" && s.name != "point_reasons") {
            EXPECT_EQ(integer(db, QStringLiteral(
                                      "SELECT count(*) FROM %1 WHERE length(uid) = 32 AND uid = lower(uid) "
                                      "AND sync_updated_at = %2")
                                      .arg(table)
                                      .arg(t)),
                      integer(db, QStringLiteral("SELECT count(*) FROM %1").arg(table)))
                << s.name.toStdString();
        }
    }
    expectCurrentSchema(db);
}

TEST(SchemaUpgradeTest, VersionsTwoToFourKeepTheirData) {
    for (int version : {2, 3, 4}) {
        SCOPED_TRACE(version);
        TempDir dir;
        const QString path = makeOldFile(dir, version);
        Db db(path);
        openSchema(db);
        expectCurrentSchema(db);
        // A version 2 file has the sync columns, but addOldRows leaves them NULL, so the upgrade
        // must fill them in.
        if (version == 2) {
            // Rows without sync values get them; the untouched default term its fixed uid.
            EXPECT_EQ(text(db, "SELECT uid || ':' || sync_updated_at FROM terms WHERE id = 1"),
                      "term-default-0:2");
            EXPECT_EQ(
                integer(db,
                        "SELECT count(*) FROM grades WHERE sync_updated_at IS NULL OR sync_device IS NULL"),
                0);
        } else {
            // Change stamps and tombstones stay as they were.
            EXPECT_EQ(column(db, "SELECT DISTINCT sync_updated_at || sync_device FROM terms"),
                      QStringList{"1000old"});
            EXPECT_EQ(text(db, "SELECT uid FROM students"), "students-1");
            // The default term with sort order 1 is missing here too, yet no tombstone is added
            // for it, unlike from version 1.
            EXPECT_EQ(column(db, "SELECT sync_key FROM sync_tombstones"), QStringList{"gone"});
            EXPECT_EQ(text(db, "SELECT value FROM settings WHERE key = 'deviceId'"),
                      "d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0");
        }
    }
}

TEST(SchemaUpgradeTest, StepsRunTwiceChangeNothing) {
    TempDir dir;
    Db db(makeOldFile(dir, 2));
    db.transaction([&] { upgradeSchema(db, 2); });
    // SQLite raises this number with every schema change, so an equal value later shows that not
    // even a drop and identical re-creation took place.
    const qint64 cookie = integer(db, "PRAGMA schema_version");
    db.transaction([&] {
        createCurriculumTables(db);
        addCompetencyOrigin(db);
        createSupportPlanTable(db);
        addSyncFieldTimes(db);
        addSupportPlanColumns(db);
        ensureSyncTriggers(db);
    });
    EXPECT_EQ(integer(db, "PRAGMA schema_version"), cookie);
}

TEST(SchemaUpgradeTest, FailedUpgradeRollsEverythingBack) {
    TempDir dir;
    const QString path = makeOldFile(dir, 2);
    {
        Db db(path);
        // Two rows with one uid: the unique index of the change tracking cannot be built.
        db.exec("UPDATE \"groups\" SET uid = 'dup'; INSERT INTO \"groups\" (name, uid) VALUES ('B', 'dup')");
        EXPECT_THROW(openSchema(db), SqliteFailure);
        // The version number, a new table and a new column are checked separately, since a partial
        // rollback could leave any one of them behind.
        EXPECT_EQ(db.userVersion(), 2);
        EXPECT_TRUE(existingColumns(db, "evaluation_criteria").isEmpty());
        EXPECT_FALSE(existingColumns(db, "students").contains("support_plan"));
        // With the duplicate gone the same file can be upgraded, which the second connection below
        // proves.
        db.exec("UPDATE \"groups\" SET uid = NULL WHERE name = 'B'");
    }
    Db db(path);
    openSchema(db);
    EXPECT_EQ(db.userVersion(), 5);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM sqlite_master WHERE name = 'evaluation_criteria'"), 1);
}
