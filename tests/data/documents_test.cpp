/*
 * Exercises three JSON documents kept in the settings table: attendance lists, esfer@ columns and
 * handover notes. The codec tests turn text into values and back without a database. The fixture
 * tests open a temporary database with the schema, add groups and students, and compare the raw
 * stored text after a write, a prune or a deletion. Entries are keyed by uid or, without one, by
 * "id:" and the row id, so the helpers can create both sorts of row. The last tests listen to live
 * values on an AppDatabase and count what arrives after each write.
 */
#include "base/app_error.h"
#include "data/app_database.h"
#include "data/db.h"
#include "data/documents/attendance_sessions.h"
#include "data/documents/esfera_columns.h"
#include "data/documents/handover_notes.h"
#include "data/documents/settings_document.h"
#include "data/schema/schema.h"
#include "data/settings_keys.h"
#include "support/qstring_printer.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <memory>

using namespace brevalo;

namespace {

// A database with the app's schema and helpers to add rows with a chosen uid (or none).
class DocumentsTest : public ::testing::Test {
protected:
    DocumentsTest() : m_db(std::make_unique<Db>(m_dir.file("t.sqlite"))) {
        // The schema gets a fixed clock, so nothing it derives from the time can differ between
        // runs.
        openSchema(*m_db, [] { return QDateTime(QDate(2025, 3, 10), QTime(10, 0)); });
    }

    Db& db() { return *m_db; }

    ClassGroup addGroup(const std::optional<QString>& uid) {
        // Without a uid the parameter stays unbound, which SQLite takes as NULL. That alone is not
        // enough, since a trigger may fill in a uid, so clearUid runs afterwards.
        auto st = db().prepare("INSERT INTO groups (name, uid) VALUES ('G', ?)");
        if (uid)
            st.bind(1, uid->toStdString());
        st.exec();
        ClassGroup group;
        // Read before clearUid, whose own insert into sync_control could replace the last row id.
        group.id = db().sql().getLastInsertRowid();
        if (!uid)
            clearUid("groups", group.id);
        group.uid = uid;
        return group;
    }

    Student addStudent(const ClassGroup& group, const std::optional<QString>& uid) {
        auto st = db().prepare("INSERT INTO students (group_id, first_name, uid) VALUES (?, 'S', ?)");
        // qint64 and int64_t can be distinct types of the same width; the cast settles which bind
        // overload is taken.
        st.bind(1, static_cast<int64_t>(group.id));
        if (uid)
            st.bind(2, uid->toStdString());
        st.exec();
        Student student;
        student.id = db().sql().getLastInsertRowid();
        student.groupId = group.id;
        if (!uid)
            clearUid("students", student.id);
        student.uid = uid;
        return student;
    }

    // A row from before change tracking: the triggers, muted, would otherwise give it a uid again.
    void clearUid(const char* table, qint64 id) {
        // The upsert works whether or not the control row exists yet. While applying is 1 the
        // triggers stay quiet, so the NULL written next survives.
        db().exec("INSERT INTO sync_control (id, applying) VALUES (0, 1) "
                  "ON CONFLICT (id) DO UPDATE SET applying = excluded.applying");
        // A table name cannot be a bound parameter, so it is put into the text; the callers pass
        // literals only.
        db().exec(QStringLiteral("UPDATE %1 SET uid = NULL WHERE id = %2").arg(QLatin1String(table)).arg(id));
        // Switched back at once, so that the writes of the test itself run with the triggers
        // active.
        db().exec("UPDATE sync_control SET applying = 0 WHERE id = 0");
    }

    // Makes a value in memory only, with no row in the database: writeEsferaColumns is handed its
    // competencies as an argument.
    Competency competency(qint64 id, const std::optional<QString>& uid) {
        Competency c;
        c.id = id;
        c.uid = uid;
        return c;
    }

    // Deletes by plain SQL and calls none of the document functions, so a test can see what a
    // later write or prune does with the entries left behind.
    void deleteRow(const char* table, qint64 id) {
        db().exec(QStringLiteral("DELETE FROM %1 WHERE id = %2").arg(QLatin1String(table)).arg(id));
    }

    // A missing row reads as nullopt, which lets the tests tell a deleted document from an empty
    // one such as "{}".
    std::optional<QString> setting(const QString& key) { return readSettingValue(db(), key); }
    void setSetting(const QString& key, const QString& value) { upsertSettingValue(db(), key, value); }

    // LIKE in SQLite ignores ASCII case, so a key starting with "HANDOVERNOTES." is listed too.
    // The pruning test relies on that to see that such a row survives.
    QStringList handoverRows() {
        QStringList keys;
        auto st = db().prepare("SELECT key FROM settings WHERE key LIKE 'handoverNotes.%' ORDER BY key");
        while (st.executeStep())
            keys << QString::fromUtf8(st.getColumn(0).getText());
        return keys;
    }

private:
    // Declared before m_db: the directory exists when the database file is opened, and the
    // database is destroyed before the directory object.
    test::TempDir m_dir;
    std::unique_ptr<Db> m_db;
};

// A QSet has no order, so comparing with it checks membership only; the order of the stored text
// is checked on the encoded string.
QSet<QString> keys(std::initializer_list<const char*> list) {
    QSet<QString> out;
    for (const char* k : list)
        out.insert(QString::fromUtf8(k));
    return out;
}

} // namespace

// ---- attendance lists ----------------------------------------------------------------------------

TEST_F(DocumentsTest, RowKeyIsUidElseRowId) {
    const ClassGroup withUid = addGroup(QStringLiteral("k"));
    const ClassGroup without = addGroup(std::nullopt);
    // The same rule holds for groups, competencies and students: the uid if there is one,
    // otherwise "id:" and the row id. A competency with id 4 and no uid thus gives "id:4".
    EXPECT_EQ(attendanceSessionsGroupKey(withUid), "k");
    EXPECT_EQ(attendanceSessionsGroupKey(without), QStringLiteral("id:%1").arg(without.id));
    EXPECT_EQ(esferaCompetencyKey(competency(4, std::nullopt)), "id:4");
    EXPECT_EQ(handoverStudentKey(addStudent(withUid, QStringLiteral("s"))), "s");
}

TEST(AttendanceSessionsCodecTest, DecodesTolerantly) {
    // Text that is absent, cut off or not a JSON object gives an empty set instead of an error.
    // Inside an object only a real JSON true counts: 1, "true", null and [true] are passed over,
    // and the valid entry "e" beside them is still read.
    const std::pair<std::optional<QString>, QSet<QString>> cases[] = {
        {std::nullopt, {}},
        {QString(), {}},
        {QStringLiteral("[\"a\"]"), {}},
        {QStringLiteral("{\"a\": tru"), {}},
        {QStringLiteral("null"), {}},
        {QStringLiteral("\"a\""), {}},
        {QStringLiteral("{\"a\":false,\"b\":true}"), keys({"b"})},
        {QStringLiteral("{\"a\":1,\"b\":\"true\",\"c\":null,\"d\":[true],\"e\":true}"), keys({"e"})},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(decodeAttendanceSessions(text), expected) << text.value_or("<none>").toStdString();
    EXPECT_EQ(encodeAttendanceSessions({}), "{}");
    // Keys are written in code unit order, so "Z" comes before "a" and "id:3" after "b". The set
    // itself has no order, and sorting gives equal sets equal text.
    EXPECT_EQ(encodeAttendanceSessions(keys({"b", "id:3", "a", "Z"})),
              "{\"Z\":true,\"a\":true,\"b\":true,\"id:3\":true}");
}

TEST_F(DocumentsTest, SwitchingGroupsWritesSortedPrunedDocument) {
    // Added as b, then a, so that the sorted result cannot come from insertion order.
    const ClassGroup b = addGroup(QStringLiteral("b"));
    const ClassGroup a = addGroup(QStringLiteral("a"));
    const ClassGroup three = addGroup(std::nullopt);
    for (const auto& group : {b, a, three})
        writeAttendanceSessions(db(), group, true);
    EXPECT_EQ(setting("attendanceSessions"),
              QStringLiteral("{\"a\":true,\"b\":true,\"id:%1\":true}").arg(three.id));

    // A deleted group's key goes on the next write for any group.
    deleteRow("groups", a.id);
    // One write drops two keys here: b is switched off, and a no longer has a row. Only the id key
    // of the third group is left.
    writeAttendanceSessions(db(), b, false);
    EXPECT_EQ(setting("attendanceSessions"), QStringLiteral("{\"id:%1\":true}").arg(three.id));

    // Switching off a group that was not listed still rewrites a clean document.
    setSetting("attendanceSessions", "{\"gone\":true,\"b\":1,");
    // The stored text is cut off and so decodes to no keys. The write replaces it with "{}" rather
    // than failing or leaving it as it was.
    writeAttendanceSessions(db(), b, false);
    EXPECT_EQ(setting("attendanceSessions"), "{}");
    EXPECT_TRUE(readAttendanceSessions(db()).isEmpty());
}

TEST_F(DocumentsTest, GroupWhoseUidChangedLosesItsOldKey) {
    const ClassGroup group = addGroup(QStringLiteral("old"));
    writeAttendanceSessions(db(), group, true);
    db().exec(QStringLiteral("UPDATE groups SET uid = 'new' WHERE id = %1").arg(group.id));
    ClassGroup renamed = group;
    renamed.uid = QStringLiteral("new");
    const ClassGroup other = addGroup(QStringLiteral("other"));
    // The prune compares stored keys with the keys the groups have now. After the uid change no
    // group answers to "old", so this write for another group drops it, and the flag is not
    // carried over to "new".
    writeAttendanceSessions(db(), other, true);
    EXPECT_EQ(readAttendanceSessions(db()), keys({"other"}));
}

// ---- esfer@ columns ----------------------------------------------------------------------------

TEST(EsferaColumnsCodecTest, ColumnsReadTolerantlyAndWriteCleanly) {
    // Damage is contained at the smallest level: a bad competency is dropped from its column, a
    // bad column from its group, and a group whose value is not a list from the map. In g1 the
    // kind must match exactly, case included, and the name must be a string, so three of the nine
    // items survive.
    const QString stored = QString::fromUtf8(R"({
      "g1": [
        {"name": "Nota", "kind": "subject", "competencies": ["x"]},
        {"name": "Bad1", "kind": "Subject"},
        {"name": "Bad2", "kind": "nope"},
        {"name": "Bad3", "kind": 5},
        {"name": 7, "kind": "empty"},
        {"kind": "empty"},
        "text",
        {"name": "CE", "kind": "competencies", "competencies": ["a", 3, "b", null]},
        {"name": "CE2", "kind": "competencies", "competencies": "a"}
      ],
      "g2": {"name": "x", "kind": "empty"},
      "g3": [{"name": "Bad", "kind": "EMPTY"}],
      "g4": []
    })");
    const EsferaColumnsMap map = decodeEsferaColumns(stored);
    // Of four groups, g2 is dropped because it holds an object instead of a list. g3 and g4 stay
    // with empty lists, in stored order.
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0].first, "g1");
    // Nota loses its competencies because its kind does not use them. CE keeps the strings "a" and
    // "b" out of four items, and CE2 has text where a list is needed, so its list is empty.
    const QList<EsferaColumnDef> expected = {
        {"Nota", EsferaColumnKind::subject, {}},
        {"CE", EsferaColumnKind::competencies, {"a", "b"}},
        {"CE2", EsferaColumnKind::competencies, {}},
    };
    EXPECT_EQ(map[0].second, expected);
    EXPECT_EQ(map[1].first, "g3");
    EXPECT_TRUE(map[1].second.isEmpty());
    // An entry with no usable columns and a missing entry look the same to the caller: both give
    // nullopt, never an empty list.
    EXPECT_EQ(esferaColumnsOf(map, "g3"), std::nullopt);
    EXPECT_EQ(esferaColumnsOf(map, "g4"), std::nullopt);
    EXPECT_EQ(esferaColumnsOf(map, "g2"), std::nullopt);
    EXPECT_EQ(esferaColumnsOf(map, "g1"), expected);

    // The competencies member is written for that kind alone, even when its list is empty; a
    // subject column has just name and kind.
    EXPECT_EQ(encodeEsferaColumns({map[0]}),
              "{\"g1\":[{\"name\":\"Nota\",\"kind\":\"subject\"},"
              "{\"name\":\"CE\",\"kind\":\"competencies\",\"competencies\":[\"a\",\"b\"]},"
              "{\"name\":\"CE2\",\"kind\":\"competencies\",\"competencies\":[]}]}");

    for (const char* text : {"", "[]", "{bad", "3"})
        EXPECT_TRUE(decodeEsferaColumns(QString::fromUtf8(text)).empty()) << text;
    EXPECT_TRUE(decodeEsferaColumns(std::nullopt).empty());

    // The order of the competencies is part of the value, as is the kind, so reordering them
    // counts as a change.
    const EsferaColumnDef ab{"C", EsferaColumnKind::competencies, {"a", "b"}};
    const EsferaColumnDef ba{"C", EsferaColumnKind::competencies, {"b", "a"}};
    EXPECT_NE(ab, ba);
    EXPECT_EQ(ab, (EsferaColumnDef{"C", EsferaColumnKind::competencies, {"a", "b"}}));
    EXPECT_NE(ab, (EsferaColumnDef{"C", EsferaColumnKind::subject, {"a", "b"}}));
}

TEST_F(DocumentsTest, WritingColumnsKeepsOrderTrimsAndDropsUnknownCompetencies) {
    const ClassGroup first = addGroup(QStringLiteral("first"));
    const ClassGroup second = addGroup(QStringLiteral("second"));
    const ClassGroup third = addGroup(QStringLiteral("third"));
    // Another group's entry keeps its stale competency keys; a deleted group's entry goes.
    setSetting("esferaColumns",
               QString::fromUtf8(R"({"gone":[{"name":"G","kind":"empty"}],)"
                                 R"("first":[{"name":"F","kind":"competencies","competencies":["stale"]}],)"
                                 R"("second":[{"name":"S","kind":"empty"}]})"));

    // One competency with a uid and one without, so the valid keys in the written columns are "c1"
    // and "id:2".
    const QList<Competency> competencies = {competency(1, QStringLiteral("c1")), competency(2, std::nullopt)};
    // Of "id:2", "zz", "c1", "id:2" only "zz" is unknown and goes; the order and the repeated key
    // are kept. Buida loses its only competency but stays as a column with an empty list.
    writeEsferaColumns(
        db(), third,
        QList<EsferaColumnDef>{{"  Mitjana \n", EsferaColumnKind::competencies, {"id:2", "zz", "c1", "id:2"}},
                               {"Buida", EsferaColumnKind::competencies, {"zz"}},
                               {" Nota", EsferaColumnKind::subject, {}}},
        competencies);
    // A group not yet in the document is added at the end. The stale key under "first" stays
    // because the competencies passed in belong to the group being written and say nothing about
    // the others.
    EXPECT_EQ(setting("esferaColumns"),
              QString::fromUtf8(
                  R"({"first":[{"name":"F","kind":"competencies","competencies":["stale"]}],)"
                  R"("second":[{"name":"S","kind":"empty"}],)"
                  R"("third":[{"name":"Mitjana","kind":"competencies","competencies":["id:2","c1","id:2"]},)"
                  R"({"name":"Buida","kind":"competencies","competencies":[]},)"
                  R"({"name":"Nota","kind":"subject"}]})"));

    // Rewriting a group keeps its place; none or an empty list removes only its entry.
    writeEsferaColumns(db(), first, QList<EsferaColumnDef>{{"X", EsferaColumnKind::empty, {}}}, {});
    EsferaColumnsMap map = readEsferaColumns(db());
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0].first, "first");
    EXPECT_EQ(map[0].second, (QList<EsferaColumnDef>{{"X", EsferaColumnKind::empty, {}}}));

    writeEsferaColumns(db(), second, QList<EsferaColumnDef>{}, {});
    writeEsferaColumns(db(), first, std::nullopt, {});
    map = readEsferaColumns(db());
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].first, "third");
    EXPECT_EQ(map[0].second.size(), 3);
}

// ---- handover notes ----------------------------------------------------------------------------

TEST(HandoverNotesCodecTest, DecodesTolerantlyAndEncodesGroupThenStudents) {
    // The two parts are read independently: a group text of the wrong type becomes empty while
    // valid students are kept, and a students member that is not an object leaves the group text
    // intact. A student whose note is not a string is skipped.
    const std::pair<std::optional<QString>, HandoverNotes> cases[] = {
        {std::nullopt, {}},
        {QString(), {}},
        {QStringLiteral("[1,2]"), {}},
        {QStringLiteral("{\"group\":"), {}},
        {QStringLiteral("{\"group\":5,\"students\":{\"b\":\"x\",\"a\":3,\"c\":\"y\"}}"),
         {"", {{"b", "x"}, {"c", "y"}}}},
        {QStringLiteral("{\"students\":[\"x\"],\"group\":\"g\"}"), {"g", {}}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(HandoverNotes::decode(text), expected) << text.value_or("<none>").toStdString();

    // "z" stands before "a" to show that students keep their given order, unlike the attendance
    // keys, which are sorted.
    const HandoverNotes notes{"Grup \"A\"", {{"z", "primer"}, {"a", "segon"}}};
    EXPECT_EQ(notes.encode(),
              "{\"group\":\"Grup \\\"A\\\"\",\"students\":{\"z\":\"primer\",\"a\":\"segon\"}}");
    EXPECT_EQ(HandoverNotes::decode(notes.encode()), notes);
    EXPECT_EQ(notes.of(QStringLiteral("a")), "segon");
    // An unknown student gives empty text, so a caller needs no separate check for a missing note.
    EXPECT_EQ(notes.of(QStringLiteral("q")), "");

    EXPECT_TRUE(HandoverNotes{}.isEmpty());
    // Whitespace counts as blank, for the group text and for each student. One text with content,
    // wherever it stands, is enough to make the notes not empty.
    EXPECT_TRUE((HandoverNotes{" \n", {{"a", "  "}}}.isEmpty()));
    EXPECT_FALSE((HandoverNotes{
        "",
        {{
             "a",
             " ",
         },
         {"b", "x"}}}.isEmpty()));
    EXPECT_FALSE((HandoverNotes{"g", {}}.isEmpty()));
}

TEST_F(DocumentsTest, WritingNotesTrimsDropsAndDeletesWhenBlank) {
    const ClassGroup group = addGroup(std::nullopt);
    const Student ana = addStudent(group, QStringLiteral("ana"));
    const Student pau = addStudent(group, std::nullopt);
    const QString pauKey = QStringLiteral("id:%1").arg(pau.id);
    // The key holds the group key and then the year, so each year has its own row.
    EXPECT_EQ(handoverNotesKey(group, 2024), QStringLiteral("handoverNotes.id:%1.2024").arg(group.id));

    const HandoverNotes notes{"\n Bon grup  ",
                              {{pauKey, " Llegeix poc\n"}, {"stranger", "Not here"}, {"ana", "   "}}};
    // Three reasons to drop or change text meet here: the texts are trimmed, "stranger" is not
    // among the students passed in, and ana's note is blank once trimmed. Only pau, stored under
    // an id key, is left.
    writeHandoverNotes(db(), group, 2024, notes, {ana, pau});
    EXPECT_EQ(setting(handoverNotesKey(group, 2024)),
              QStringLiteral("{\"group\":\"Bon grup\",\"students\":{\"%1\":\"Llegeix poc\"}}").arg(pauKey));
    EXPECT_EQ(readHandoverNotes(db(), group, 2024).of(pau), "Llegeix poc");
    EXPECT_TRUE(readHandoverNotes(db(), group, 2023).isEmpty());

    // Emptiness is judged after trimming and after dropping unknown students: "stranger" has real
    // text, yet nothing remains to store. The row is then deleted instead of being left with an
    // empty document.
    writeHandoverNotes(db(), group, 2024, HandoverNotes{" ", {{"ana", "\n"}, {"stranger", "x"}}}, {ana, pau});
    EXPECT_EQ(setting(handoverNotesKey(group, 2024)), std::nullopt);
    EXPECT_EQ(readHandoverNotes(db(), group, 2024), HandoverNotes{});
}

TEST_F(DocumentsTest, PruningDropsGoneGroupsAndStudents) {
    const ClassGroup kept = addGroup(QStringLiteral("k"));
    const ClassGroup gone = addGroup(QStringLiteral("g"));
    const Student stays = addStudent(kept, QStringLiteral("s1"));
    const Student leaves = addStudent(kept, QStringLiteral("s2"));
    // Only s2 has a note here, so once that student is gone the document is blank and its row has
    // to go as well.
    setSetting("handoverNotes.k.2023", R"({"group":"","students":{"s2":"només ell"}})");
    // s3 never had a row; the prune treats it like the deleted s2 and keeps s1 alone.
    setSetting("handoverNotes.k.2024", R"({"group":"","students":{"s1":"a","s2":"b","s3":"c"}})");
    // The unknown member "extra" would be lost if the notes were decoded and encoded again, so it
    // shows whether the row was rewritten.
    setSetting("handoverNotes.k.2025", R"({"group":"","students":{"s1":"intacte"},"extra":1})");
    setSetting("handoverNotes.g.2023", R"({"group":"x"})");
    // For a deleted group the key alone decides, so a document that cannot be read is removed too.
    setSetting("handoverNotes.g.2024", "malformed");
    // A bare LIKE on the prefix would take this row as well. The prune has to compare the prefix
    // with its case.
    setSetting("HANDOVERNOTES.zz.2024", "other setting");
    (void)stays;

    deleteRow("students", leaves.id);
    deleteRow("groups", gone.id);
    pruneHandoverNotes(db());

    EXPECT_EQ(handoverRows(),
              (QStringList{"HANDOVERNOTES.zz.2024", "handoverNotes.k.2024", "handoverNotes.k.2025"}));
    EXPECT_EQ(setting("handoverNotes.k.2024"), R"({"group":"","students":{"s1":"a"}})");
    // Nothing to remove: left exactly as stored.
    EXPECT_EQ(setting("handoverNotes.k.2025"), R"({"group":"","students":{"s1":"intacte"},"extra":1})");
}

TEST_F(DocumentsTest, PruningIsAllOrNothing) {
    addGroup(QStringLiteral("k"));
    setSetting("handoverNotes.gone.2024", R"({"group":"x"})");
    setSetting("handoverNotes.k.2024", R"({"group":"g","students":{"nobody":"x"}})");
    // The rewrite of the second document fails after the first was deleted.
    db().exec("CREATE TRIGGER refuse BEFORE UPDATE ON settings WHEN NEW.key = 'handoverNotes.k.2024' "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The failed update must undo the earlier deletion as well, so the prune needs one transaction
    // around all its changes. Without it the row of "gone" would be missing below.
    EXPECT_THROW(pruneHandoverNotes(db()), SqliteFailure);
    EXPECT_EQ(handoverRows(), (QStringList{"handoverNotes.gone.2024", "handoverNotes.k.2024"}));
}

TEST_F(DocumentsTest, DeletingAStudentOrGroupRemovesOnlyTheirNotes) {
    const ClassGroup group = addGroup(QStringLiteral("a"));
    // The key for uid "a.b" begins with "handoverNotes.a.", so matching group "a" by prefix alone
    // would also hit this group's notes.
    const ClassGroup dotted = addGroup(QStringLiteral("a.b"));
    const ClassGroup byId = addGroup(std::nullopt);
    const Student s1 = addStudent(group, QStringLiteral("s1"));
    addStudent(group, QStringLiteral("s2"));
    const QString byIdKey = QStringLiteral("id:%1").arg(byId.id);
    setSetting("handoverNotes.a.2023", R"({"group":"","students":{"s1":"x"}})");
    setSetting("handoverNotes.a.2024", R"({"group":"","students":{"s2":"y","s1":"x"}})");
    setSetting("handoverNotes.a.b.2024", R"({"group":"dotted","students":{"s1":"x"}})");
    setSetting(QStringLiteral("handoverNotes.%1.2024").arg(byIdKey), R"({"group":"by id"})");
    // A longer id that starts with the same digits: if the group's id is 3, this key has "id:32".
    // It must not be taken for the row of "id:3".
    setSetting(QStringLiteral("handoverNotes.%1.2024").arg(byIdKey + u'2'), R"({"group":"other id"})");

    // Called while the student's row still exists. The function gets only a row id, and for an id
    // without a row it does nothing, as the end of this test shows, so deleting the row first
    // would leave the notes behind.
    deleteStudentHandoverNotes(db(), s1.id);
    // s1 had the only note of 2023, so that row goes; in 2024 the note of s2 remains and the
    // document is rewritten. The "s1" under "a.b" belongs to another group and stays.
    EXPECT_EQ(setting("handoverNotes.a.2023"), std::nullopt);
    EXPECT_EQ(setting("handoverNotes.a.2024"), R"({"group":"","students":{"s2":"y"}})");
    EXPECT_EQ(setting("handoverNotes.a.b.2024"), R"({"group":"dotted","students":{"s1":"x"}})");

    deleteGroupHandoverNotes(db(), group.id);
    deleteGroupHandoverNotes(db(), byId.id);
    EXPECT_EQ(handoverRows(), (QStringList{"handoverNotes.a.b.2024",
                                           QStringLiteral("handoverNotes.%1.2024").arg(byIdKey + u'2')}));
    (void)dotted;

    // Rows that no longer exist: nothing happens.
    deleteStudentHandoverNotes(db(), 999);
    deleteGroupHandoverNotes(db(), 999);
    EXPECT_EQ(handoverRows().size(), 2);
}

// ---- live values -------------------------------------------------------------------------------

namespace {

// The live tests do not use the fixture: they reach their Db inside database.run, so this helper
// takes it as an argument.
ClassGroup insertGroup(Db& db, const QString& uid) {
    auto st = db.prepare("INSERT INTO groups (name, uid) VALUES ('G', ?)");
    st.bind(1, uid.toStdString());
    st.exec();
    ClassGroup group;
    group.id = db.sql().getLastInsertRowid();
    group.uid = uid;
    return group;
}

} // namespace

TEST(DocumentsWatchTest, AttendanceFlagIsEmittedOnlyWhenItChanges) {
    test::TempDir dir;
    AppDatabase database(dir.file("w.sqlite"),
                         schemaOpener([] { return QDateTime(QDate(2025, 3, 10), QTime()); }));
    const auto [first, second] = test::await(database.run([](Db& db) {
        return std::pair(insertGroup(db, QStringLiteral("g1")), insertGroup(db, QStringLiteral("g2")));
    }));
    // Declared before the subscription that appends to it, so the list is destroyed after the
    // subscription.
    QList<bool> flags;
    auto subscription = watchAttendanceSessions(database, QStringLiteral("g1")).listen([&](const bool& flag) {
        flags.append(flag);
    });
    // Listening first delivers the current value, here false because no list is stored. Waiting
    // for it separates it from the changes that follow.
    ASSERT_TRUE(test::pumpUntil([&] { return flags.size() == 1; }));
    EXPECT_EQ(flags, QList<bool>{false});

    // Both groups share one settings row, so this write changes the stored text while the flag of
    // g1 stays false.
    test::await(database.run([&](Db& db) { writeAttendanceSessions(db, second, true); }));
    // A value that should not come cannot be waited for. Draining lets the pending work finish, so
    // an extra emission would show in the next check.
    test::drain(database);
    EXPECT_EQ(flags, QList<bool>{false});

    test::await(database.run([&](Db& db) { writeAttendanceSessions(db, first, true); }));
    ASSERT_TRUE(test::pumpUntil([&] { return flags.size() == 2; }));
    EXPECT_EQ(flags, (QList<bool>{false, true}));
}

TEST(DocumentsWatchTest, EsferaColumnsFollowTheStoredDocument) {
    test::TempDir dir;
    AppDatabase database(dir.file("w.sqlite"),
                         schemaOpener([] { return QDateTime(QDate(2025, 3, 10), QTime()); }));
    const auto [first, second] = test::await(database.run([](Db& db) {
        return std::pair(insertGroup(db, QStringLiteral("g1")), insertGroup(db, QStringLiteral("g2")));
    }));
    using Columns = std::optional<QList<EsferaColumnDef>>;
    QList<Columns> seen;
    auto subscription =
        watchEsferaColumns(database, QStringLiteral("g1")).listen([&](const Columns& columns) {
            seen.append(columns);
        });
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 1; }));
    // With nothing stored the first value is nullopt, as from esferaColumnsOf.
    EXPECT_EQ(seen[0], std::nullopt);

    const QList<EsferaColumnDef> list = {{"Nota", EsferaColumnKind::subject, {}}};
    test::await(database.run([&](Db& db) { writeEsferaColumns(db, first, list, {}); }));
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], list);

    // Another group's change rewrites the document: the same list comes again.
    test::await(database.run([&](Db& db) { writeEsferaColumns(db, second, list, {}); }));
    // Unlike the attendance flag, equal values in a row are not filtered out here, so a listener
    // must cope with repeats.
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2], list);

    // Written past writeEsferaColumns, straight into the setting, and the listener still hears of
    // it. The only column has an unknown kind, so the list ends up empty and arrives as nullopt.
    test::await(database.run([&](Db& db) {
        upsertSettingValue(db, settingKey::esferaColumns, R"({"g1":[{"name":"x","kind":"bad"}]})");
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen[3], std::nullopt);
}
