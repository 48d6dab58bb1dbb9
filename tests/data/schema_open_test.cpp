/*
 * Checks what openSchema makes of a database file in different states: new, complete, with an
 * altered trigger, blocked by a foreign table, half created, or written by a newer version. The
 * tests of existing files prepare the state through one connection in an inner scope, let it close
 * and open the same path again, so only what reached the file counts. A finished file has version
 * 5, while a failed creation leaves 0. The remaining tests cover the school year of the seeded
 * terms and the tables a delete reaches.
 */
#include "base/app_error.h"
#include "data/schema/defaults.h"
#include "data/sync/change_tracking.h"
#include "data/sync/sync_settings.h"
#include "schema_test_support.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::schema_test;

TEST(SchemaOpenTest, NewFileHasTheWholeSchemaAndTheSeeds) {
    SchemaDb s;
    Db& db = *s;
    EXPECT_EQ(db.userVersion(), 5);
    // Ordering by rowid follows the order of creation, so the tables must also be created in the
    // order of allTables().
    const QStringList tables =
        column(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                   "'sqlite_%' ORDER BY rowid");
    QStringList expected;
    for (const TableInfo* t : allTables())
        expected << t->sqlName;
    EXPECT_EQ(tables, expected);
    // SQLite stores no SQL text for the indexes it makes itself for keys and unique constraints,
    // so the null test leaves those out. The uid indexes are checked by name next.
    EXPECT_EQ(
        integer(db,
                "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND name NOT "
                "LIKE '%_uid'"),
        10);
    EXPECT_EQ(
        column(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '%_uid' ORDER BY name"),
        QStringList({"activities_uid", "categories_uid", "competencies_uid", "evaluation_criteria_uid",
                     "groups_uid", "point_events_uid", "point_reasons_uid", "rubric_criteria_uid",
                     "rubric_levels_uid", "rubrics_uid", "students_uid", "terms_uid"}));
    // With three triggers for each tracked table, 66 means 22 tables.
    EXPECT_EQ(integer(db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'sync_%'"),
              66);
    EXPECT_EQ(column(db, "SELECT id || ',' || applying FROM sync_control"), QStringList{"0,0"});
    // Kept for later: the seeded rows must carry this same id as their sync_device.
    const QString device = text(db, "SELECT value FROM settings WHERE key = 'deviceId'");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(device).hasMatch()) << device.toStdString();

    // The uids say 2024-25 because SchemaDb opens with a clock at 10 March 2025 by default. In
    // SQL, joining with a null gives null, so a missing value in one column would turn the whole
    // entry into "<null>".
    EXPECT_EQ(
        column(db,
               "SELECT uid || '|' || name || '|' || start_day || '|' || end_day || '|' || sort_order FROM "
               "terms ORDER BY id"),
        QStringList({"term-default-2024-25-0|1r trimestre|2024-09-01|2024-12-23|0",
                     "term-default-2024-25-1|2n trimestre|2025-01-07|2025-03-31|1",
                     "term-default-2024-25-2|3r trimestre|2025-04-01|2025-06-30|2"}));
    EXPECT_EQ(
        column(db,
               "SELECT uid || '|' || label || '|' || value || '|' || emoji || '|' || sort_order || '|' || "
               "archived FROM point_reasons ORDER BY id"),
        QStringList({"reason-default-0|Participa|1|🙋|0|0", "reason-default-1|Feina ben feta|1|✅|1|0",
                     "reason-default-2|Ajuda un company|1|🤝|2|0",
                     "reason-default-3|No porta el material|-1|🎒|3|0",
                     "reason-default-4|No ha fet els deures|-1|📓|4|0",
                     "reason-default-5|Distreu la classe|-1|🔇|5|0"}));
    // The counts equal the numbers of seeded rows, 3 and 6, so each seed must have the time 0 and
    // not that of the clock.
    for (const char* table : {"terms", "point_reasons"}) {
        EXPECT_EQ(integer(db, QStringLiteral(
                                  "SELECT count(*) FROM %1 WHERE sync_updated_at = 0 AND sync_device = '%2'")
                                  .arg(table, device)),
                  QString(table) == "terms" ? 3 : 6);
    }
    EXPECT_EQ(integer(db, "SELECT count(*) FROM sync_tombstones"), 0);
    // SQLite keeps this setting per connection and not in the file, so it shows what opening did
    // to this connection.
    EXPECT_EQ(integer(db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(integer(db, "PRAGMA secure_delete"), 1);
}

// The school year turns on 1 July: 30 June 2025 still belongs to 2024-25, the next day to 2025-26.
// The 2099 case checks that the second year is cut to two digits, giving 00.
TEST(SchemaOpenTest, SeededTermUidsFollowTheSchoolYear) {
    const struct {
        QDate day;
        const char* first;
    } cases[] = {
        {QDate(2025, 6, 30), "term-default-2024-25-0"},
        {QDate(2025, 7, 1), "term-default-2025-26-0"},
        {QDate(2099, 10, 1), "term-default-2099-00-0"},
    };
    for (const auto& c : cases) {
        // One minute before midnight, a shift to a time zone further east would already move 30
        // June into the next school year.
        SchemaDb s(QDateTime(c.day, QTime(23, 59)));
        EXPECT_EQ(text(*s, "SELECT uid FROM terms ORDER BY id LIMIT 1"), QString(c.first)) << c.first;
    }
    // The third term of 2025-26 falls in the second calendar year, hence 2026.
    const auto terms = defaultTerms(QDate(2025, 7, 1));
    EXPECT_EQ(*terms[2].startDay, "2026-04-01");
    EXPECT_EQ(*terms[2].endDay, "2026-06-30");
}

TEST(SchemaOpenTest, ReopeningChangesNothingAndRepairsAlteredTriggers) {
    TempDir dir;
    const QString path = dir.file("notara.sqlite");
    QString fingerprint;
    {
        Db db(path);
        openSchema(db);
        fingerprint = localSyncFingerprint(db);
        db.exec("DROP TRIGGER sync_grades_update");
        // The replacement keeps the name, so looking for a missing trigger would not notice it;
        // the SQL text has to be compared.
        db.exec("CREATE TRIGGER sync_grades_update AFTER UPDATE ON grades BEGIN SELECT 1; END");
    }
    Db db(path);
    openSchema(db);
    // The definitions come in threes per table. Entry 12 * 3 + 1 = 37 is the second of the table
    // at position 12, the update trigger of grades.
    const auto wanted = syncTriggerDefinitions();
    EXPECT_EQ(text(db, "SELECT sql FROM sqlite_master WHERE name = 'sync_grades_update'"),
              wanted[12 * 3 + 1].second);
    EXPECT_EQ(localSyncFingerprint(db), fingerprint);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM terms"), 3);
}

TEST(SchemaOpenTest, FailedCreationLeavesAFileThatOpensLater) {
    TempDir dir;
    const QString path = dir.file("notara.sqlite");
    {
        Db db(path);
        // A foreign table in the way makes the create step fail part-way, at the seeding.
        db.exec("CREATE TABLE terms (x INTEGER)");
        EXPECT_THROW(openSchema(db), SqliteFailure);
        EXPECT_EQ(db.userVersion(), 0);
        // groups is absent although the failure came only at the seeding, so the tables made
        // before it were undone as well.
        EXPECT_EQ(integer(db, "SELECT count(*) FROM sqlite_master WHERE name = 'groups'"), 0);
        db.exec("DROP TABLE terms");
    }
    Db db(path);
    openSchema(db);
    EXPECT_EQ(db.userVersion(), 5);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM point_reasons"), 6);
}

TEST(SchemaOpenTest, NewerFileIsRefusedAndLeftUntouched) {
    TempDir dir;
    const QString path = dir.file("notara.sqlite");
    {
        // Version 6 is just one above the current 5, the closest case that must be refused.
        Db db(path);
        db.exec("CREATE TABLE future (x INTEGER); INSERT INTO future VALUES (42); PRAGMA user_version = 6");
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    {
        Db db(path);
        // A try block instead of EXPECT_THROW, because the message is examined too.
        try {
            openSchema(db);
            FAIL() << "a version-6 file was opened";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains("versió més nova")) << e.message().toStdString();
        }
        EXPECT_EQ(db.userVersion(), 6);
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the bytes also catches changes no query would show, such as a switch to
    // write-ahead logging, which SQLite records in the file header.
    EXPECT_EQ(f.readAll(), before);
}

TEST(SchemaOpenTest, PropagationRulesFollowTheCascades) {
    EXPECT_EQ(propagationRules().size(), 33);
    const auto& first = propagationRules().first();
    EXPECT_EQ(first.parent + ">" + first.child, "groups>students");
    const QSet<QString> fromGroup = tablesTouchedByDelete("groups");
    for (const char* t :
         {"students", "categories", "student_photos", "grades", "activities", "rubric_assessments",
          "competencies", "evaluation_criteria", "rubric_criterion_links", "attendance_records",
          "point_events", "student_comments", "activity_student_competencies"})
        EXPECT_TRUE(fromGroup.contains(t)) << t;
    // Activities refer to a rubric through rubric_id, so deleting a group removes the activities
    // and leaves the rubric.
    EXPECT_FALSE(fromGroup.contains("rubrics"));
    // The set includes the table the delete starts from.
    EXPECT_EQ(tablesTouchedByDelete("point_reasons"), QSet<QString>({"point_reasons", "point_events"}));
    EXPECT_EQ(allSchemaEntities().size(), 34);
    EXPECT_EQ(allSchemaEntities()[24].name, "students_group");
    ASSERT_NE(schemaEntityByName("grades"), nullptr);
    // The lookup is case-sensitive, unlike table names in SQLite itself.
    EXPECT_EQ(schemaEntityByName("Grades"), nullptr);
}

TEST(SchemaOpenTest, HalfCreatedFileOfAnEarlierVersionOpens) {
    // Earlier versions created the schema step by step and set the version last: a crash in
    // between left a file at version 0 with tables, indices and even the seeds in it.
    TempDir dir;
    const QString path = dir.file("notara.sqlite");
    {
        Db db(path);
        // A full open followed by resetting the version imitates the crash at its latest point,
        // with everything written but the version. The counts below show that the seeds are not
        // inserted twice.
        openSchema(db);
        db.setUserVersion(0);
    }
    Db db(path);
    openSchema(db);
    EXPECT_EQ(db.userVersion(), 5);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM terms"), 3);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM point_reasons"), 6);
}
