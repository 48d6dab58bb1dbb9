#include "data/tables/row_cursor.h"

#include "data/tables/table_ops.h"
#include "data/tables/tables.h"
#include "schema_test_support.h"

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::schema_test;

namespace {

// Every row of the table read by the cursor, as the bulk reads do.
template <class R> QList<R> cursorRows(Db& db) {
    RowCursor rows(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoted(R::table().sqlName)));
    const QList<int> positions = rows.positions(R::table());
    LocalTimes times;
    QList<R> out;
    while (rows.next())
        out.append(cursorRow<R>(rows, positions, &times));
    return out;
}

template <class R> void expectSameRows(Db& db) {
    const QList<R> mapped = selectRows<R>(db, QStringLiteral("ORDER BY rowid"));
    ASSERT_FALSE(mapped.isEmpty()) << R::table().sqlName.toStdString();
    EXPECT_TRUE(cursorRows<R>(db) == mapped) << R::table().sqlName.toStdString();
}

} // namespace

// The cursor gives the rows the row mapper gives: nulls, every enumeration, texts with accents,
// dates, booleans and the change-tracking columns.
TEST(RowCursor, ReadsTheRowsTheRowMapperReads) {
    SchemaDb file;
    Db& db = *file;
    db.exec(QStringLiteral(
        "INSERT INTO groups (id, name, archived, uid, sync_device) VALUES (1, '1r A', 1, 'g-1', 'pc'), "
        "(2, 'Ànec', 0, NULL, NULL);"
        "INSERT INTO students (id, group_id, first_name, last_name, support_plan) VALUES "
        "(1, 1, 'Àlex', 'Puig', 1), (2, 1, 'Núria', '', 0), (3, 2, 'Pau', 'Mas', 0);"
        "INSERT INTO terms (id, name, start_day, end_day) VALUES (9, '1r', '2024-09-09', '2024-12-20');"
        "INSERT INTO categories (id, group_id, term_id, name, kind) VALUES (1, 1, 9, 'Exàmens', "
        "'standard'), (2, 1, 9, 'Punts', 'dailyPoints');"
        "INSERT INTO rubrics (id, name) VALUES (4, 'Rúbrica');"
        "INSERT INTO activities (id, category_id, name, day, type, rubric_id, created_at) VALUES "
        "(1, 1, 'Examen', '2024-10-01', 'numeric', NULL, 1700000000), "
        "(2, 1, 'Treball', '2024-10-02', 'rubric', 4, 1700000000);"
        "INSERT INTO grades (activity_id, student_id, score, status, comment, updated_at, sync_updated_at, "
        "sync_device, sync_field_times) VALUES (1, 1, 7.25, 'normal', 'Molt bé', 1700000001, 5, 'pc', "
        "'{\"score\":5}'), (1, 2, NULL, 'notSubmitted', '', 1700000002, NULL, NULL, NULL), "
        "(1, 3, NULL, 'exempt', 'Exempt·a', 1700000001, NULL, NULL, NULL);"
        "INSERT INTO attendance_records (student_id, group_id, day, session, status, justified, note) VALUES "
        "(1, 1, '2024-10-01', 0, 'present', 0, ''), (1, 1, '2024-10-02', 1, 'late', 1, 'Metge'), "
        "(2, 1, '2024-10-01', 0, 'absent', 1, '');"
        "INSERT INTO student_photos (student_id, bytes) VALUES (1, x'00ff10'), (2, x'');"));
    expectSameRows<ClassGroup>(db);
    expectSameRows<Student>(db);
    expectSameRows<Term>(db);
    expectSameRows<GradeCategory>(db);
    expectSameRows<Activity>(db);
    expectSameRows<Grade>(db);
    expectSameRows<AttendanceRecord>(db);
    expectSameRows<StudentPhoto>(db);
}

// A stored name the enumeration lacks fails the read, as it does through the row mapper.
TEST(RowCursor, RefusesAnUnknownEnumerationName) {
    SchemaDb file;
    Db& db = *file;
    db.exec(QStringLiteral("INSERT INTO groups (id, name) VALUES (1, 'A');"
                           "INSERT INTO students (id, group_id, first_name) VALUES (1, 1, 'A');"
                           "INSERT INTO attendance_records (student_id, group_id, day, status) VALUES "
                           "(1, 1, '2024-10-01', 'Present');"));
    EXPECT_THROW(selectRows<AttendanceRecord>(db), InvalidDataFailure);
    EXPECT_THROW(cursorRows<AttendanceRecord>(db), InvalidDataFailure);
}

TEST(RowCursor, FailsWithTheDatabaseError) {
    SchemaDb file;
    EXPECT_THROW(RowCursor(*file, QStringLiteral("SELECT * FROM no_such_table")), SqliteFailure);
}

// A statement kept for the next read of the same text is not taken after the table it reads was
// made again with its columns in another order: "*" names the columns of the schema it was
// prepared under until it steps.
TEST(RowCursor, ReadsRightAfterItsTableIsMadeAgain) {
    SchemaDb file;
    Db& db = *file;
    db.exec(QStringLiteral("INSERT INTO groups (id, name, archived, uid) VALUES (1, '1r A', 1, 'g-1'), "
                           "(2, 'Ànec', 0, 'g-2')"));
    const QList<ClassGroup> before = selectRows<ClassGroup>(db, QStringLiteral("ORDER BY id"));
    ASSERT_EQ(before.size(), 2);

    QStringList columns;
    {
        RowCursor info(db, QStringLiteral("SELECT name FROM pragma_table_info('groups') ORDER BY cid DESC"));
        while (info.next())
            columns << quoted(info.text(0));
    }
    db.exec(QStringLiteral("PRAGMA foreign_keys = OFF; PRAGMA legacy_alter_table = ON; "
                           "CREATE TABLE reversed AS SELECT %1 FROM groups; "
                           "DROP TABLE groups; ALTER TABLE reversed RENAME TO groups")
                .arg(columns.join(QStringLiteral(", "))));

    EXPECT_TRUE(selectRows<ClassGroup>(db, QStringLiteral("ORDER BY id")) == before);
}
