/*
 * Checks the table descriptions and row types: the CREATE TABLE text, the checks made before a
 * write, the defaults of stored rows, the JSON and text forms, the foreign-key actions and the
 * registry of tables. A companion carries just the fields a test sets; insertInto stores it and
 * returns the number the tests use as the row's id, and selectRows reads rows back as typed
 * values. Tests that touch stored data open their own SchemaDb, so ids don't carry over from one
 * test to the next. That database isn't empty: term 1 and point reason 1 are used without being
 * inserted here.
 */
#include "data/tables/row_json.h"
#include "data/tables/table_ops.h"
#include "data/tables/tables.h"
#include "schema_test_support.h"

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::schema_test;

namespace {

// Gives the text of the InvalidDataFailure a write raises, or a null string, which compares equal
// to QString(), when the write goes through. A different kind of failure, such as SQLite refusing
// the row, isn't turned into text. An accepted insert leaves its row in the table, which later
// counts have to allow for.
template <class I> QString refusal(Db& db, const I& insertable, bool insert = true) {
    try {
        // The update's condition matches no row, so the data stays as it is and just the check of
        // the companion is put to the test.
        if (insert)
            insertInto(db, insertable);
        else
            updateWhere(db, insertable, "1 = 0");
    } catch (const InvalidDataFailure& e) {
        return e.message();
    }
    return {};
}

// Sets the name alone, the one field of a group that is required on insert; the other columns come
// out as the defaults test describes.
qint64 addGroup(Db& db, const QString& name = "1r A") {
    GroupsCompanion g;
    g.name = name;
    return insertInto(db, g);
}

// The group must exist, because foreign keys are enforced: the cascade test passes group 999 to
// get a SqliteFailure.
qint64 addStudent(Db& db, qint64 group, const QString& name = "Anna") {
    StudentsCompanion s;
    s.groupId = group;
    s.firstName = name;
    return insertInto(db, s);
}

} // namespace

// Two statements are compared whole, so a changed column order, default or constraint shows up as
// a text difference; the other tables are probed for single clauses.
TEST(TablesRowsTest, CreateStatementsFollowTheCommonForm) {
    EXPECT_EQ(
        ClassGroup::table().createSql(),
        "CREATE TABLE IF NOT EXISTS \"groups\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \"name\" "
        "TEXT "
        "NOT NULL, \"subject\" TEXT NOT NULL DEFAULT '', \"color\" INTEGER NOT NULL DEFAULT 4281944491, "
        "\"archived\" INTEGER NOT NULL DEFAULT 0 CHECK (\"archived\" IN (0, 1)), \"sort_order\" INTEGER NOT "
        "NULL "
        "DEFAULT 0, \"created_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS "
        "INTEGER)), \"uid\" TEXT NULL, \"sync_updated_at\" INTEGER NULL, \"sync_device\" TEXT NULL, "
        "\"sync_field_times\" TEXT NULL);");
    // A link table has no id column. Its key spans two columns, so it stands as a constraint after
    // the last column instead of beside one of them.
    EXPECT_EQ(
        RubricCriterionLink::table().createSql(),
        "CREATE TABLE IF NOT EXISTS \"rubric_criterion_links\" (\"activity_id\" INTEGER NOT NULL REFERENCES "
        "activities (id) ON DELETE CASCADE, \"rubric_criterion_id\" INTEGER NOT NULL REFERENCES "
        "rubric_criteria "
        "(id) ON DELETE CASCADE, \"criterion_id\" INTEGER NOT NULL REFERENCES evaluation_criteria (id) ON "
        "DELETE CASCADE, \"sync_updated_at\" INTEGER NULL, \"sync_device\" TEXT NULL, PRIMARY KEY "
        "(\"activity_id\", \"rubric_criterion_id\"));");
    // This constraint is what makes the second insert of the same grade fail in the defaults test.
    EXPECT_TRUE(Grade::table().createSql().endsWith(", UNIQUE (\"activity_id\", \"student_id\"));"));
    // The name groups is quoted inside the reference too, unlike activities or rubrics; GROUPS is
    // also a keyword in SQLite.
    EXPECT_TRUE(
        Student::table().createSql().contains("\"group_id\" INTEGER NOT NULL REFERENCES \"groups\" (id) ON "
                                              "DELETE CASCADE"));
    // RESTRICT keeps a rubric from being deleted while an activity uses it; the cascade test
    // relies on this.
    EXPECT_TRUE(Activity::table().createSql().contains("REFERENCES rubrics (id) ON DELETE RESTRICT"));
    // The registry test walks its own list of 24 tables and would not notice a further one, so
    // this count is what catches a table added without a description there.
    EXPECT_EQ(allTables().size(), 24);
}

TEST(TablesRowsTest, IntegrityCheckRefusesWithTheFixedTexts) {
    SchemaDb s;
    Db& db = *s;
    // The value stays absent, which is different from null: absent means that the companion says
    // nothing about the column.
    SettingsCompanion noValue;
    noValue.key = QStringLiteral("teacherName");
    EXPECT_EQ(
        refusal(db, noValue),
        "Sorry, SettingsCompanion(key: Value(teacherName), value: Value.absent(), syncUpdatedAt: "
        "Value.absent(), "
        "syncDevice: Value.absent(), rowid: Value.absent()) cannot be used for that because: \n• value: This "
        "value was required, but isn't present\n");
    // The same companion is accepted as an update, where an absent field isn't demanded.
    EXPECT_EQ(refusal(db, noValue, false), QString());

    // An empty message means the name is accepted. The 80 accented letters show that the limit
    // counts characters and not stored bytes, since in UTF-8 they take 160 bytes.
    const struct {
        QString name;
        QString message;
    } lengths[] = {
        {QString(80, u'é'), {}},
        {QString(81, u'a'), "Must at most be 80 characters long."},
        {QString(), "Must at least be 1 characters long."},
    };
    for (const auto& c : lengths) {
        GroupsCompanion g;
        g.name = c.name;
        const QString text = refusal(db, g);
        // Just the end of the text is compared, because the message opens with the whole companion
        // printed out.
        if (c.message.isEmpty())
            EXPECT_EQ(text, QString());
        else
            EXPECT_TRUE(text.endsWith("• name: " + c.message + "\n")) << text.toStdString();
    }

    // With nothing set, the problems are gathered into one message instead of stopping at the
    // first. They follow column order, so studentId comes directly before groupId.
    PointEventsCompanion empty;
    const QString text = refusal(db, empty);
    EXPECT_TRUE(text.contains("\n• studentId: This value was required, but isn't present\n• groupId: "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("• day: This value was required")) << text.toStdString();

    // The last argument is false here and true for the attendance record below. With false, the
    // missing name is not reported, while the explicit null for subject still is.
    EXPECT_EQ(
        integrityIssues(ClassGroup::table(), {{"subject", SqlValue{}}}, false),
        QList<IntegrityIssue>({{"subject", "This column is not nullable and doesn't have a default value. "
                                           "Null fields thus can't be inserted."}}));
    // The status of an attendance record is left to SQLite's NOT NULL.
    AttendanceRecordsCompanion a;
    a.studentId = 1;
    a.groupId = 1;
    a.day = QStringLiteral("2025-01-01");
    // The status is not set, yet no issue comes back, although the registry test lists status
    // among the required fields of this table. A null status is therefore stopped by SQLite and
    // not by this check.
    EXPECT_TRUE(integrityIssues(AttendanceRecord::table(), a.toColumns(), true).isEmpty());
    // Of the three names tried, only the one with 80 letters was stored; the refused ones never
    // reached the table.
    EXPECT_EQ(integer(db, "SELECT count(*) FROM groups"), 1);
}

TEST(TablesRowsTest, DefaultsAreStoredAndRowsReadBack) {
    SchemaDb s;
    Db& db = *s;
    // Taken before the insert and in whole seconds, because createdAt is stored in whole seconds
    // too. A start time with milliseconds could lie after the stored value, for example 10.7
    // against 10.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const qint64 group = addGroup(db);
    const ClassGroup g = selectRows<ClassGroup>(db, "WHERE id = ?", {group}).first();
    EXPECT_EQ(g.subject, "");
    EXPECT_EQ(g.color, 4281944491);
    EXPECT_FALSE(g.archived);
    EXPECT_EQ(g.sortOrder, 0);
    EXPECT_GE(g.createdAt.toSecsSinceEpoch(), before);
    EXPECT_EQ(g.createdAt.toMSecsSinceEpoch() % 1000, 0);
    // The uid column has no default in the CREATE statement and the companion doesn't set it, yet
    // the stored row has one of 32 characters. The assertion stops the test here if it is missing,
    // since the next line dereferences it.
    ASSERT_TRUE(g.uid.has_value());
    EXPECT_EQ(g.uid->size(), 32);

    // A category refers to both a group and a term, so both rows have to exist before it is
    // inserted.
    TermsCompanion t;
    t.name = QStringLiteral("T");
    t.startDay = QStringLiteral("2025-01-01");
    t.endDay = QStringLiteral("2025-02-01");
    const qint64 term = insertInto(db, t);
    CategoriesCompanion c;
    c.groupId = group;
    c.termId = term;
    c.name = QStringLiteral("Exàmens");
    const GradeCategory cat = selectRows<GradeCategory>(db, "WHERE id = ?", {insertInto(db, c)}).first();
    EXPECT_EQ(cat.weight, 0.0);
    EXPECT_EQ(cat.kind, CategoryKind::standard);
    EXPECT_EQ(cat.pointsBase, 5.0);
    EXPECT_EQ(cat.pointValue, 0.5);

    // Date-times are stored as whole seconds.
    ActivitiesCompanion act;
    act.categoryId = cat.id;
    act.name = QStringLiteral("Examen");
    act.day = QStringLiteral("2025-01-10");
    GradesCompanion gr;
    gr.activityId = insertInto(db, act);
    gr.studentId = addStudent(db, group);
    // The 750 milliseconds are there to be lost: 10:15:30.750 goes in and 10:15:30 comes back.
    gr.updatedAt = QDateTime(QDate(2025, 1, 10), QTime(10, 15, 30, 750));
    insertInto(db, gr);
    const Grade grade = selectRows<Grade>(db).first();
    EXPECT_EQ(grade.updatedAt, QDateTime(QDate(2025, 1, 10), QTime(10, 15, 30)));
    EXPECT_EQ(grade.status, GradeStatus::normal);
    EXPECT_FALSE(grade.score.has_value());
    // The companion itself is complete, so it passes the check before the insert and SQLite's
    // UNIQUE constraint is what refuses it. Hence SqliteFailure and not InvalidDataFailure.
    EXPECT_THROW(insertInto(db, gr), SqliteFailure); // unique (activity, student)

    const Activity a = selectRows<Activity>(db).first();
    EXPECT_EQ(a.maxScore, 10.0);
    EXPECT_EQ(a.weight, 1.0);
    EXPECT_EQ(a.type, ActivityType::numeric);
    EXPECT_FALSE(a.rubricId.has_value());

    // The first update shows that the row accepts 1, so the failure of the second comes from the
    // CHECK on the value 2.
    db.exec("UPDATE point_reasons SET archived = 1 WHERE id = 1");
    EXPECT_THROW(db.exec("UPDATE point_reasons SET archived = 2 WHERE id = 1"), SqliteFailure);
    // SQLite stores the unknown status without complaint. The failure comes when the row is read
    // and the text matches no enum name.
    db.exec("UPDATE grades SET status = 'Exempt'");
    EXPECT_THROW(selectRows<Grade>(db), InvalidDataFailure);
}

TEST(TablesRowsTest, JsonFormsRoundTrip) {
    ClassGroup g;
    g.id = 3;
    g.name = QStringLiteral("2n B");
    // The largest unsigned 32-bit number, 2^32 - 1; a signed 32-bit field would turn it negative
    // on the way.
    g.color = 4294967295;
    g.createdAt = QDateTime::fromSecsSinceEpoch(1700000000);
    const auto j = rowToJson(g);
    // JSON holds date-times in milliseconds, so 1700000000 seconds become 1700000000000, whereas
    // the database holds seconds. Comparing the dumped text also fixes the order of the keys,
    // which follows the columns and isn't alphabetical.
    EXPECT_EQ(j.dump(),
              R"({"id":3,"name":"2n B","subject":"","color":4294967295,"archived":false,"sortOrder":0,)"
              R"("createdAt":1700000000000,"uid":null,"syncUpdatedAt":null,"syncDevice":null,)"
              R"("syncFieldTimes":null})");
    EXPECT_EQ(rowFromJson<ClassGroup>(j), g);
    EXPECT_EQ(qHash(rowFromJson<ClassGroup>(j)), qHash(g));

    // The sync fields are left out and read as null. The score is written as the integer 8 and
    // still has to arrive as a double.
    const auto grade = rowFromJson<Grade>(nlohmann::json::parse(
        R"({"id":1,"activityId":2,"studentId":3,"score":8,"status":"notSubmitted","comment":"",)"
        R"("updatedAt":1000})"));
    EXPECT_EQ(*grade.score, 8.0);
    EXPECT_EQ(grade.status, GradeStatus::notSubmitted);
    EXPECT_EQ(grade.updatedAt.toSecsSinceEpoch(), 1);
    EXPECT_EQ(rowToJson(grade)["updatedAt"], 1000);
    EXPECT_EQ(grade.toString(),
              "Grade(id: 1, activityId: 2, studentId: 3, score: 8, status: GradeStatus.notSubmitted, "
              "comment: , updatedAt: " +
                  grade.updatedAt.toString(Qt::ISODateWithMs) +
                  ", syncUpdatedAt: null, syncDevice: null, syncFieldTimes: null)");

    // The score is missing in every case too, but it is a nullable field; the second text names
    // the fault each case is about.
    const struct {
        const char* json;
        const char* why;
    } bad[] = {
        {R"({"id":1,"activityId":2,"studentId":3,"status":"late","comment":"","updatedAt":1})",
         "unknown enum name"},
        {R"({"id":1,"activityId":2,"studentId":3,"status":"normal","updatedAt":1})", "missing comment"},
        {R"({"id":1,"activityId":2,"studentId":null,"status":"normal","comment":"","updatedAt":1})",
         "null student"},
    };
    for (const auto& b : bad)
        EXPECT_THROW(rowFromJson<Grade>(nlohmann::json::parse(b.json)), InvalidDataFailure) << b.why;

    StudentPhoto p1{5, QByteArray("\x01\xff", 2), QDateTime::fromSecsSinceEpoch(10), std::nullopt,
                    std::nullopt};
    StudentPhoto p2 = p1;
    // Builds a second buffer with the same contents, so equality and hash can't succeed just
    // because both photos share one buffer.
    p2.bytes = QByteArray(p1.bytes.constData(), p1.bytes.size());
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(qHash(p1), qHash(p2));
    // Bytes are written as unsigned numbers: \xff gives 255 and not -1.
    EXPECT_EQ(rowToJson(p1)["bytes"].dump(), "[1,255]");

    SettingEntry e{"gradeScale", "catalan", std::nullopt, std::nullopt};
    EXPECT_EQ(e.toString(),
              "SettingEntry(key: gradeScale, value: catalan, syncUpdatedAt: null, syncDevice: null)");
    // Null fields of a row become absent ones in the companion, so the insert leaves them to the
    // column.
    const SettingsCompanion c = toCompanion(e);
    EXPECT_FALSE(c.syncUpdatedAt.has_value());
    EXPECT_EQ(*c.value, "catalan");

    CompetenciesCompanion absent, presentNull;
    // This sets the field to a null value, while in the other companion it isn't set at all. The
    // two must stay distinct, in the hash as well, because one writes NULL and the other leaves
    // the column out.
    presentNull.studentId = std::optional<qint64>();
    EXPECT_NE(absent, presentNull);
    EXPECT_NE(qHash(absent), qHash(presentNull));
    ActivityCompetenciesCompanion link;
    link.activityId = 1;
    EXPECT_TRUE(link.toString().endsWith(", rowid: Value.absent())"));
    EXPECT_FALSE(rowToJson(ActivityCompetency{}).contains("id"));
    AttendanceRecord r;
    EXPECT_FALSE(rowToJson(r).contains("uid"));
}

// The raw inserts rely on the first category, activity and rubric getting id 1, since later
// statements refer to them by that number.
TEST(TablesRowsTest, DeletesCascadeRestrictAndSetNull) {
    SchemaDb s;
    Db& db = *s;
    const qint64 group = addGroup(db);
    const qint64 student = addStudent(db, group);
    db.exec(QStringLiteral("INSERT INTO student_photos (student_id, bytes) VALUES (%1, x'00')").arg(student));
    db.exec(QStringLiteral("INSERT INTO student_comments (student_id, term_id, body) VALUES (%1, 1, 'bé')")
                .arg(student));
    db.exec(
        QStringLiteral("INSERT INTO point_events (student_id, group_id, reason_id, label, value, day) VALUES "
                       "(%1, %2, 1, 'Participa', 1, '2025-01-01')")
            .arg(student)
            .arg(group));
    db.exec("INSERT INTO rubrics (name) VALUES ('R')");
    db.exec(
        QStringLiteral("INSERT INTO categories (group_id, term_id, name) VALUES (%1, 1, 'B')").arg(group));
    db.exec("INSERT INTO activities (category_id, name, day, type, rubric_id) VALUES (1, 'A', '2025-01-02', "
            "'rubric', 1)");
    // Refused because the activity still uses the rubric; the same statement succeeds further
    // down, once the activity is gone.
    EXPECT_THROW(db.exec("DELETE FROM rubrics"), SqliteFailure);
    EXPECT_THROW(addStudent(db, 999), SqliteFailure);

    db.exec("DELETE FROM point_reasons WHERE id = 1");
    // The event outlives its reason because the reference is set to null and the label is stored
    // in the event itself: 'null' joined to 'Participa'.
    EXPECT_EQ(column(db, "SELECT coalesce(reason_id, 'null') || label FROM point_events"),
              QStringList{"nullParticipa"});

    // The delete goes two steps deep: the term takes its categories along, and these take their
    // activities.
    db.exec("DELETE FROM terms WHERE id = 1");
    EXPECT_EQ(integer(db, "SELECT count(*) FROM student_comments"), 0);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM activities"), 0);
    db.exec("DELETE FROM rubrics");
    db.exec(QStringLiteral("DELETE FROM \"groups\" WHERE id = %1").arg(group));
    for (const char* t : {"students", "student_photos", "point_events"})
        EXPECT_EQ(integer(db, QStringLiteral("SELECT count(*) FROM %1").arg(t)), 0) << t;
}

TEST(TablesRowsTest, RegistryMatchesTheTableDescriptions) {
    // Required fields and length limits are compared as lists, so they must be written in column
    // order.
    const struct {
        const char* table;
        QStringList required;
        QList<QPair<QString, int>> limits;
    } tables[] = {
        {"groups", {"name"}, {{"name", 80}}},
        {"students", {"groupId", "firstName"}, {{"firstName", 80}}},
        {"student_photos", {"bytes"}, {}},
        {"terms", {"name", "startDay", "endDay"}, {{"name", 40}}},
        {"categories", {"groupId", "termId", "name"}, {{"name", 60}}},
        {"rubrics", {"name"}, {{"name", 80}}},
        {"activities", {"categoryId", "name", "day"}, {{"name", 80}}},
        {"grades", {"activityId", "studentId"}, {}},
        {"rubric_levels", {"rubricId", "name", "score"}, {{"name", 40}}},
        {"rubric_criteria", {"rubricId", "name"}, {{"name", 80}}},
        {"rubric_assessments", {"activityId", "studentId", "criterionId", "levelId"}, {}},
        {"competencies", {"groupId", "code"}, {{"code", 20}}},
        {"activity_competencies", {"activityId", "competencyId"}, {}},
        {"activity_student_competencies", {"activityId", "studentId", "competencyId"}, {}},
        {"evaluation_criteria", {"competencyId", "code"}, {{"code", 20}}},
        {"activity_evaluation_criteria", {"activityId", "criterionId"}, {}},
        {"rubric_criterion_links", {"activityId", "rubricCriterionId", "criterionId"}, {}},
        {"point_reasons", {"label", "value"}, {{"label", 40}}},
        {"point_events", {"studentId", "groupId", "label", "value", "day"}, {}},
        {"attendance_records", {"studentId", "groupId", "day", "status"}, {}},
        {"student_comments", {"studentId", "termId"}, {}},
        {"settings", {"key", "value"}, {}},
        {"sync_tombstones", {"syncTable", "syncKey", "deletedAt"}, {}},
        {"sync_control", {}, {}},
    };
    // Advances with the list above, which therefore has to keep the order of allTables().
    // Comparing pointers also shows that the lookup by name returns the registry's own object and
    // not a copy.
    int i = 0;
    for (const auto& t : tables) {
        const TableInfo* info = tableByName(t.table);
        ASSERT_NE(info, nullptr) << t.table;
        EXPECT_EQ(info, allTables()[i++]) << t.table;
        QStringList required;
        QList<QPair<QString, int>> limits;
        for (const auto& c : info->columns) {
            if (info->requiredOnInsert(c))
                required << c.fieldName;
            // A maximum of zero means no limit, so such columns are left out: the label of a point
            // reason is limited to 40, that of a point event is not.
            if (c.maxLength)
                limits.append({c.fieldName, c.maxLength});
        }
        EXPECT_EQ(required, t.required) << t.table;
        EXPECT_EQ(limits, t.limits) << t.table;
    }
    EXPECT_EQ(Term::table().columns.size(), 9);
    EXPECT_EQ(GradeCategory::table().columns.size(), 13);
    EXPECT_EQ(Activity::table().columns.size(), 15);
    EXPECT_EQ(Grade::table().columns.size(), 10);
    EXPECT_EQ(SyncTombstone::table().columns.first().fieldName, "syncTable");
    // The settings companion prints a rowid field above, in keeping with the true value here.
    EXPECT_FALSE(StudentPhoto::table().hasRowidValue());
    EXPECT_TRUE(SettingEntry::table().hasRowidValue());
}
