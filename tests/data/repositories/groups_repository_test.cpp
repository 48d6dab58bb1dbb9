/*
 * Exercises the storage of groups, students and photos in two ways. The fixture tests call static
 * functions on one open connection and read the result back, often with plain SQL that goes past
 * the repository and so sees what is really stored. The watch tests use a live database instead: a
 * write runs in a transaction, listeners append what reaches them to lists, and the test pumps
 * until the expected number of values has arrived. Names are cleaned before they are stored,
 * updates touch the fields given, and the failing calls tested for leftovers leave no rows.
 */
#include "data/repositories/groups_repository.h"

#include "base/app_error.h"
#include "data/documents/handover_notes.h"
#include "data/schema_test_support.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace brevalo;

namespace {

using schema_test::integer;
using schema_test::SchemaFile;

using Repo = GroupsRepository;

struct GroupsRepositoryTest : ::testing::Test {
    SchemaFile file;
    Db& s = file.db;

    qint64 group(const QString& name = QStringLiteral("1r ESO A")) {
        return Repo::createGroup(s, name, QString(), 0xFF3949AB);
    }
    qint64 student(qint64 groupId, const QString& first, const QString& last = {}) {
        return Repo::addStudent(s, first, groupId, last);
    }
    QStringList names(qint64 groupId) {
        // The bar keeps a blank last name visible, as in "|Berta", and the list keeps the order in
        // which the repository returns the students.
        QStringList out;
        for (const Student& st : Repo::getStudents(s, groupId))
            out << st.lastName + QLatin1Char('|') + st.firstName;
        return out;
    }
    // The default condition is constantly true and counts the whole table. Both arguments become
    // part of the SQL text, so values inside a condition must already be quoted.
    qint64 count(const QString& table, const QString& where = QStringLiteral("1")) {
        return integer(s, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where));
    }
};

// A live database for the watches, with its own file.
struct LiveDb {
    // The order of these members matters: the database opens a file in dir and the repository
    // works on that database. Destruction runs the other way, from the repository back to the
    // directory.
    test::TempDir dir;
    AppDatabase database{dir.file(QStringLiteral("live.sqlite")), schemaOpener()};
    Repo repo{database};

    // Runs fn in a transaction and waits for its result, so a test can use a returned id at once.
    // Values for listeners are waited for separately, by pumping.
    template <class F> auto write(F fn) { return test::await(database.transaction(fn)); }
};

} // namespace

// ---- names --------------------------------------------------------------------------------------

TEST(ClipStoredNameTest, TrimsAndCutsAtEightyUnits) {
    // One unit short of the limit, so the eightieth unit is whatever a case puts after it.
    const QString a79(79, QLatin1Char('a'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    struct Case {
        QString input;
        QString expected;
        const char* what;
    };
    // The limit counts UTF-16 units, and blanks are trimmed both before and after the cut. 79
    // letters, a blank and five more make 85 units; the cut leaves the blank in last place and it
    // goes too, giving 79. An emoji that starts at unit 80 would be halved, so it is dropped
    // whole, while one at units 79 and 80 stays.
    const QList<Case> cases = {
        {QStringLiteral("  Grup  "), QStringLiteral("Grup"), "blanks around"},
        {QStringLiteral("   "), QString(), "blank"},
        {QString(80, QLatin1Char('b')), QString(80, QLatin1Char('b')), "exactly 80"},
        {QStringLiteral("  ") + QString(80, QLatin1Char('c')) + QStringLiteral("  "),
         QString(80, QLatin1Char('c')), "80 after trimming"},
        {a79 + QStringLiteral(" zzzzz"), a79, "85 with a blank as 80th"},
        {a79 + emoji + QStringLiteral("zz"), a79, "pair across the cut"},
        {QString(78, QLatin1Char('a')) + emoji + QStringLiteral("zz"), QString(78, QLatin1Char('a')) + emoji,
         "pair inside the cut"},
    };
    for (const auto& c : cases) {
        const QString got = clipStoredName(c.input);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_LE(got.size(), 80) << c.what;
        // An empty text has no last character to look at. For the others, a high surrogate at the
        // end would mean that a pair was cut in half.
        if (!got.isEmpty()) {
            EXPECT_FALSE(got.back().isHighSurrogate()) << c.what;
        }
    }
}

// ---- groups ---------------------------------------------------------------------------------------

TEST_F(GroupsRepositoryTest, CreatesGroupsAfterTheHighestOrder) {
    const qint64 first = Repo::createGroup(s, "  2n ESO B ", "  Matemàtiques ", 0xFF00897B);
    const ClassGroup g = *Repo::getGroup(s, first);
    EXPECT_EQ(g.name, "2n ESO B");
    EXPECT_EQ(g.subject, "Matemàtiques");
    EXPECT_EQ(g.color, qint64(0xFF00897B));
    EXPECT_EQ(g.sortOrder, 0);
    EXPECT_FALSE(g.archived);
    ASSERT_TRUE(g.uid);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(*g.uid).hasMatch()) << g.uid->toStdString();

    // Orders are set by hand to tell the highest order from the last group added and from the
    // number of groups: the archived group has 7 and the newest one 0, so the next group gets 8.
    // The archived group also counts among the four of countGroups.
    s.exec(QStringLiteral("UPDATE groups SET sort_order = 3 WHERE id = %1").arg(first));
    const qint64 archived = group("Arxivat");
    s.exec(QStringLiteral("UPDATE groups SET sort_order = 7, archived = 1 WHERE id = %1").arg(archived));
    group("Zero");
    s.exec("UPDATE groups SET sort_order = 0 WHERE name = 'Zero'");
    EXPECT_EQ(Repo::getGroup(s, group("Nou"))->sortOrder, 8);
    EXPECT_EQ(Repo::countGroups(s), 4);
}

TEST_F(GroupsRepositoryTest, AStageMarksTheUid) {
    // 32 hexadecimal digits follow a prefix for the stage; without a stage, as in the test above,
    // they stand alone.
    const struct {
        CurriculumStage stage;
        const char* prefix;
    } cases[] = {{CurriculumStage::eso, "eso-"},
                 {CurriculumStage::primary, "primaria-"},
                 {CurriculumStage::batxillerat, "batxillerat-"}};
    for (const auto& c : cases) {
        const qint64 id = Repo::createGroup(s, "G", "", 1, c.stage);
        const QString uid = Repo::getGroup(s, id)->uid.value_or(QString());
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^%1[0-9a-f]{32}$").arg(c.prefix)).match(uid).hasMatch())
            << uid.toStdString();
    }
}

TEST_F(GroupsRepositoryTest, ListsGroupsBySortOrderThenNameAndHidesArchived) {
    for (const char* n : {"b", "a", "C", "d"})
        group(n);
    // Three groups share order 0, so their names decide, and a is moved to order 1. It then comes
    // last although its name sorts before b: the order outranks the name.
    s.exec("UPDATE groups SET sort_order = 0");
    s.exec("UPDATE groups SET sort_order = 1 WHERE name = 'a'");
    const qint64 d = integer(s, "SELECT id FROM groups WHERE name = 'd'");
    EXPECT_EQ(Repo::updateGroup(s, d, {.archived = true}), 1);
    auto namesOf = [](const QList<ClassGroup>& groups) {
        QStringList out;
        for (const auto& g : groups)
            out << g.name;
        return out;
    };
    // Byte order: capitals before small letters.
    EXPECT_EQ(namesOf(Repo::getGroups(s)), QStringList({"C", "b", "a"}));
    EXPECT_EQ(namesOf(Repo::getGroups(s, true)), QStringList({"C", "b", "d", "a"}));
}

TEST_F(GroupsRepositoryTest, UpdatesOnlyWhatIsGiven) {
    const qint64 id = Repo::createGroup(s, "Nom", "Física", 5);
    const ClassGroup before = *Repo::getGroup(s, id);
    // With no field set there is nothing to write and the count of changed rows is 0. An id that
    // matches no group gives 0 as well, without an error.
    EXPECT_EQ(Repo::updateGroup(s, id, {}), 0);
    EXPECT_EQ(*Repo::getGroup(s, id), before);

    // The blank is trimmed before the cut, so 80 of the 90 letters are left and not 79.
    EXPECT_EQ(Repo::updateGroup(s, id, {.name = QStringLiteral(" ") + QString(90, QLatin1Char('n'))}), 1);
    EXPECT_EQ(Repo::updateGroup(s, id, {.color = 9, .subject = " Química "}), 1);
    const ClassGroup after = *Repo::getGroup(s, id);
    EXPECT_EQ(after.name, QString(80, QLatin1Char('n')));
    EXPECT_EQ(after.subject, "Química");
    EXPECT_EQ(after.color, 9);
    EXPECT_FALSE(after.archived);
    EXPECT_EQ(after.sortOrder, before.sortOrder);
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_EQ(Repo::updateGroup(s, id + 50, {.archived = true}), 0);
}

TEST_F(GroupsRepositoryTest, ABlankNameIsRefusedByTheStorageCheckAndWritesNothing) {
    // Trimming turns the blanks into an empty name, and the refusal arrives as InvalidDataFailure,
    // a different type from the SqliteFailure that a missing group causes.
    EXPECT_THROW(Repo::createGroup(s, "   ", "", 1), InvalidDataFailure);
    EXPECT_EQ(Repo::countGroups(s), 0);
    const qint64 g = group();
    // A last name does not make up for a blank first name.
    EXPECT_THROW(Repo::addStudent(s, " ", g, "Puig"), InvalidDataFailure);
    EXPECT_EQ(count("students"), 0);
}

TEST_F(GroupsRepositoryTest, DeletingAGroupTakesItsDataAndHandoverNotes) {
    const qint64 g = group("A");
    const qint64 other = group("B");
    const qint64 st = student(g, "Anna", "Puig");
    const qint64 kept = student(other, "Pere");
    Repo::setPhoto(s, st, "jpeg");
    const ClassGroup ga = *Repo::getGroup(s, g);
    const ClassGroup gb = *Repo::getGroup(s, other);
    // Notes lie in settings under a key made from the group and the year, apart from the group's
    // own rows. Two years are written to see that deleting takes both, and group B has notes for
    // 2024 too, which must stay.
    writeHandoverNotes(s, ga, 2024, {"Bon grup", {{handoverStudentKey(*Repo::getStudent(s, st)), "Llegeix"}}},
                       Repo::getStudents(s, g));
    writeHandoverNotes(s, ga, 2025, {"Segon any", {}}, {});
    writeHandoverNotes(s, gb, 2024, {"Altre", {{handoverStudentKey(*Repo::getStudent(s, kept)), "Ok"}}},
                       Repo::getStudents(s, other));
    s.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('attendanceSessions', '[\"%1\"]')")
               .arg(*ga.uid));
    s.exec(QStringLiteral("INSERT INTO point_events (student_id, group_id, label, value, day) "
                          "VALUES (%1, %2, 'Bé', 1, '2025-01-10')")
               .arg(st)
               .arg(g));

    Repo::deleteGroup(s, g);
    EXPECT_FALSE(Repo::getGroup(s, g));
    EXPECT_EQ(count("students", QStringLiteral("group_id = %1").arg(g)), 0);
    // Anna was the one student with a photo and points, so the whole tables can be counted here
    // and below.
    EXPECT_EQ(count("student_photos"), 0);
    EXPECT_EQ(count("point_events"), 0);
    EXPECT_EQ(count("settings", QStringLiteral("key = '%1'").arg(handoverNotesKey(ga, 2024))), 0);
    EXPECT_EQ(count("settings", QStringLiteral("key = '%1'").arg(handoverNotesKey(ga, 2025))), 0);
    EXPECT_EQ(readHandoverNotes(s, gb, 2024).group, "Altre");
    // Left for the next write of that document, which drops gone groups.
    EXPECT_EQ(count("settings", "key = 'attendanceSessions'"), 1);
    // Deleting a group that is gone changes nothing.
    EXPECT_NO_THROW(Repo::deleteGroup(s, g));
}

// ---- students -------------------------------------------------------------------------------------

TEST_F(GroupsRepositoryTest, AddsStudentsCleanedAndListsThemInStudentOrder) {
    const qint64 g = group();
    const qint64 id = Repo::addStudent(s, "  Júlia ", g, " Vidal  ", "  nota ", true);
    const Student j = *Repo::getStudent(s, id);
    EXPECT_EQ(j.firstName, "Júlia");
    EXPECT_EQ(j.lastName, "Vidal");
    EXPECT_EQ(j.notes, "nota");
    EXPECT_TRUE(j.supportPlan);
    EXPECT_EQ(j.sortOrder, 0);
    EXPECT_TRUE(j.uid);

    // The pairs are first name, then last name. Folding makes the three spellings of Alvarez
    // equal, so first names decide: anna and Anna are equal again and keep the order of their ids,
    // and Marc follows. The last pair shows that a first name is cut at 80 units while a last name
    // of 130 is kept whole.
    Repo::addStudents(s, g,
                      {{"Marc", "Àlvarez"},
                       {"  Berta", "  "},
                       {"anna", "Álvarez"},
                       {"Anna", "alvarez"},
                       {QString(90, QLatin1Char('x')), QString(130, QLatin1Char('y'))}});
    // An empty list is accepted and adds nobody.
    Repo::addStudents(s, g, {});
    // Folded last name, folded first name, then id; a blank last name first.
    EXPECT_EQ(names(g), QStringList({"|Berta", "Álvarez|anna", "alvarez|Anna", "Àlvarez|Marc", "Vidal|Júlia",
                                     QString(130, QLatin1Char('y')) + "|" + QString(80, QLatin1Char('x'))}));
    const Student berta = Repo::getStudents(s, g).first();
    EXPECT_EQ(berta.notes, "");
    EXPECT_FALSE(berta.supportPlan);
}

TEST_F(GroupsRepositoryTest, AddingToAMissingGroupFailsWholly) {
    const qint64 g = group();
    EXPECT_THROW(Repo::addStudent(s, "Anna", g + 10, ""), SqliteFailure);
    EXPECT_THROW(Repo::addStudents(s, g + 10, {{"A", ""}, {"B", ""}}), SqliteFailure);
    // One bad name stops the whole list.
    EXPECT_THROW(Repo::addStudents(s, g, {{"A", ""}, {"", "Buit"}}), InvalidDataFailure);
    // Zero also shows that A, which came before the bad name and was valid, is not left behind.
    EXPECT_EQ(count("students"), 0);
}

TEST_F(GroupsRepositoryTest, UpdatesStudentFieldsGiven) {
    const qint64 g = group();
    const qint64 id = Repo::addStudent(s, "Anna", g, "Puig", "nota");
    const Student before = *Repo::getStudent(s, id);
    // No fields given means no change, so the whole student still compares equal.
    Repo::updateStudent(s, id, {});
    EXPECT_EQ(*Repo::getStudent(s, id), before);
    // A blank text that is given is a value: the notes are emptied, while the last name, which is
    // not given, stays.
    Repo::updateStudent(s, id, {.firstName = " Anna Maria ", .notes = "  "});
    const Student after = *Repo::getStudent(s, id);
    EXPECT_EQ(after.firstName, "Anna Maria");
    EXPECT_EQ(after.lastName, "Puig");
    EXPECT_EQ(after.notes, "");
    EXPECT_EQ(after.groupId, g);
    // An unknown id is passed over quietly here, unlike when a student is added to an unknown
    // group.
    EXPECT_NO_THROW(Repo::updateStudent(s, id + 99, {.lastName = "X"}));
}

TEST_F(GroupsRepositoryTest, SupportPlanChangesDropPersonalChoicesOnlyWhenTheyMust) {
    struct Case {
        bool hadPlan;
        StudentChanges changes;
        bool choicesKept;
        const char* what;
    };
    // Choices survive when the plan is not among the changes, or when it is set for a student who
    // already has one. Setting it to false drops them even if it was false before.
    const QList<Case> cases = {
        {true, {.supportPlan = true}, true, "plan kept"},
        {false, {.supportPlan = true}, false, "plan added"},
        {true, {.supportPlan = false}, false, "plan removed"},
        {false, {.supportPlan = false}, false, "plan off again"},
        {true, {.firstName = "Nou", .lastName = "Nom"}, true, "names only"},
    };
    const qint64 g = group();
    // Relies on a term that the new schema brings with it.
    const qint64 term = integer(s, "SELECT MIN(id) FROM terms");
    s.exec(QStringLiteral(
               "INSERT INTO categories (group_id, term_id, name, kind) VALUES (%1, %2, 'B', 'standard')")
               .arg(g)
               .arg(term));
    // Category 1 here and activity 1 further down are the first rows of their tables in a new
    // file, which is why their ids can be written out.
    s.exec("INSERT INTO activities (category_id, name, day, type) VALUES (1, 'A', '2025-01-10', 'numeric')");
    for (const auto& c : cases) {
        const qint64 id = Repo::addStudent(s, "Anna", g, "", "", c.hadPlan);
        // The second placeholder stands twice, in the code and as the student, so student 5 would
        // get the code P5, and the codes differ between cases.
        s.exec(QStringLiteral("INSERT INTO competencies (group_id, code, student_id) VALUES (%1, 'P%2', %2)")
                   .arg(g)
                   .arg(id));
        const qint64 personal = s.sql().getLastInsertRowid();
        s.exec(QStringLiteral(
                   "INSERT INTO activity_student_competencies (activity_id, student_id, competency_id) "
                   "VALUES (1, %1, %2)")
                   .arg(id)
                   .arg(personal));
        Repo::updateStudent(s, id, c.changes);
        EXPECT_EQ(count("activity_student_competencies", QStringLiteral("student_id = %1").arg(id)),
                  c.choicesKept ? 1 : 0)
            << c.what;
        // The personal competency itself stays in all cases; what goes is its use in activities.
        EXPECT_EQ(count("competencies", QStringLiteral("student_id = %1").arg(id)), 1) << c.what;
        // A change of names alone carries no plan, so there is no value to compare with.
        if (c.changes.supportPlan) {
            EXPECT_EQ(Repo::getStudent(s, id)->supportPlan, *c.changes.supportPlan) << c.what;
        }
    }
}

TEST_F(GroupsRepositoryTest, DeletingAStudentTakesTheirNoteLinesAndPhoto) {
    const qint64 g = group();
    const qint64 a = student(g, "Anna");
    const qint64 b = student(g, "Biel");
    Repo::setPhoto(s, a, "x");
    const ClassGroup cg = *Repo::getGroup(s, g);
    // Both students have a line in the same notes, so the deletion has to take out one line and
    // keep the other and the text for the group.
    writeHandoverNotes(s, cg, 2024,
                       {"Grup",
                        {{handoverStudentKey(*Repo::getStudent(s, a)), "A"},
                         {handoverStudentKey(*Repo::getStudent(s, b)), "B"}}},
                       Repo::getStudents(s, g));
    Repo::deleteStudent(s, a);
    EXPECT_FALSE(Repo::getStudent(s, a));
    EXPECT_FALSE(Repo::getPhoto(s, a));
    const HandoverNotes notes = readHandoverNotes(s, cg, 2024);
    EXPECT_EQ(notes.group, "Grup");
    ASSERT_EQ(notes.students.size(), 1);
    EXPECT_EQ(notes.students.first().second, "B");
    EXPECT_NO_THROW(Repo::deleteStudent(s, a));
}

TEST_F(GroupsRepositoryTest, CopiesListedStudentsWithRepeatsAndPhotos) {
    const qint64 from = group("Origen");
    const qint64 to = group("Destí");
    const qint64 five = Repo::addStudent(s, "Anna", from, "Puig", "nota", true);
    const qint64 nine = student(from, "Biel");
    Repo::setPhoto(s, five, "photo-bytes");
    // Leaves an id that no longer has a student, for the list below.
    Repo::deleteStudent(s, nine);

    // The missing id is skipped and not counted, while five is copied once for each time it is
    // listed, which makes 2.
    EXPECT_EQ(Repo::copyStudents(s, {five, nine, five}, to), 2);
    const QList<Student> copies = Repo::getStudents(s, to);
    ASSERT_EQ(copies.size(), 2);
    // A copy takes the names and the photo. The notes and the support plan stay behind, and the
    // uid is a new one, so a copy is not mistaken for the original.
    for (const Student& c : copies) {
        EXPECT_EQ(c.firstName, "Anna");
        EXPECT_EQ(c.lastName, "Puig");
        EXPECT_EQ(c.notes, "");
        EXPECT_FALSE(c.supportPlan);
        EXPECT_NE(c.uid, Repo::getStudent(s, five)->uid);
        EXPECT_EQ(Repo::getPhoto(s, c.id), QByteArray("photo-bytes"));
    }
    EXPECT_EQ(Repo::copyStudents(s, {}, to), 0);
    // Into a missing group nothing is copied.
    EXPECT_THROW(Repo::copyStudents(s, {five}, to + 100), SqliteFailure);
    // These are the original and its two copies: Biel was deleted, and the failed call added
    // nobody.
    EXPECT_EQ(count("students"), 3);
}

TEST_F(GroupsRepositoryTest, CountsStudentsPerGroup) {
    const qint64 a = group("A");
    group("B");
    student(a, "X");
    student(a, "Y");
    // Group B has no students and gets no entry, so a reader of the map has to take a missing key
    // as zero.
    const QMap<qint64, int> expected{{a, 2}};
    EXPECT_EQ(Repo::getStudentCounts(s), expected);
}

// ---- photos ----------------------------------------------------------------------------------------

TEST_F(GroupsRepositoryTest, StoresReplacesAndRemovesPhotos) {
    const qint64 g = group();
    const qint64 a = student(g, "Anna");
    EXPECT_FALSE(Repo::getPhoto(s, a));
    // The length is given because the first byte is zero, where a plain literal would be taken to
    // end. Storage has to keep such bytes as they are.
    Repo::setPhoto(s, a, QByteArray("\x00\xff\x01", 3));
    EXPECT_EQ(Repo::getPhoto(s, a), QByteArray("\x00\xff\x01", 3));
    Repo::setPhoto(s, a, "second");
    EXPECT_EQ(Repo::getPhoto(s, a), QByteArray("second"));
    // Setting a photo again replaces the earlier one, so the student still has a single row.
    EXPECT_EQ(count("student_photos"), 1);
    EXPECT_EQ(Repo::removePhoto(s, a), 1);
    EXPECT_EQ(Repo::removePhoto(s, a), 0);
    EXPECT_FALSE(Repo::getPhoto(s, a));
    EXPECT_THROW(Repo::setPhoto(s, a + 100, "x"), SqliteFailure);
}

// ---- watches ---------------------------------------------------------------------------------------

TEST(GroupsRepositoryWatchTest, GroupsAndOneGroupFollowWrites) {
    LiveDb live;
    // Declared before the subscriptions that append to them, so these lists are destroyed later
    // than the subscriptions.
    QList<QList<ClassGroup>> active, all;
    QList<std::optional<ClassGroup>> one;
    const qint64 id = live.write([](Db& d) { return Repo::createGroup(d, "A", "", 1); });
    auto s1 = live.repo.watchGroups().listen([&](const auto& v) { active.append(v); });
    auto s2 = live.repo.watchGroups(true).listen([&](const auto& v) { all.append(v); });
    auto s3 = live.repo.watchGroup(id).listen([&](const auto& v) { one.append(v); });
    // Listening brings the current value first, so the sizes awaited further down start from one.
    ASSERT_TRUE(test::pumpUntil([&] { return active.size() == 1 && all.size() == 1 && one.size() == 1; }));
    EXPECT_EQ(one.first()->name, "A");

    // Archiving changes all three answers: the default list becomes empty, the list with archived
    // groups keeps the group with its new flag, and so does the single-group watch.
    live.write([id](Db& d) { Repo::updateGroup(d, id, {.archived = true}); });
    ASSERT_TRUE(test::pumpUntil([&] { return active.size() == 2 && all.size() == 2 && one.size() == 2; }));
    EXPECT_TRUE(active.last().isEmpty());
    EXPECT_EQ(all.last().size(), 1);
    EXPECT_TRUE(one.last()->archived);

    live.write([id](Db& d) { Repo::deleteGroup(d, id); });
    // Waits for the single-group watch alone, which sends an empty value once its group is gone.
    ASSERT_TRUE(test::pumpUntil([&] { return one.size() == 3; }));
    EXPECT_FALSE(one.last());
}

TEST(GroupsRepositoryWatchTest, StudentsStudentAndCountsFollowWrites) {
    LiveDb live;
    const qint64 g = live.write([](Db& d) { return Repo::createGroup(d, "A", "", 1); });
    const qint64 a = live.write([g](Db& d) { return Repo::addStudent(d, "Zoe", g, "Roca"); });
    QList<QList<Student>> students;
    QList<std::optional<Student>> one;
    QList<QMap<qint64, int>> counts;
    auto s1 = live.repo.watchStudents(g).listen([&](const auto& v) { students.append(v); });
    auto s2 = live.repo.watchStudent(a).listen([&](const auto& v) { one.append(v); });
    auto s3 = live.repo.watchStudentCounts().listen([&](const auto& v) { counts.append(v); });
    ASSERT_TRUE(
        test::pumpUntil([&] { return students.size() == 1 && one.size() == 1 && counts.size() == 1; }));

    // The watch on the single student must stay quiet here. Otherwise the second value awaited
    // below could be Zoe again, and the check for an empty value would look at the wrong one.
    live.write([g](Db& d) { Repo::addStudent(d, "Abel", g, "Arnau"); });
    ASSERT_TRUE(test::pumpUntil([&] { return students.size() == 2 && counts.size() == 2; }));
    // Arnau sorts before Roca, so the student added last is listed first.
    EXPECT_EQ(students.last().first().firstName, "Abel");
    EXPECT_EQ(counts.last().value(g), 2);

    live.write([a](Db& d) { Repo::deleteStudent(d, a); });
    ASSERT_TRUE(test::pumpUntil([&] { return one.size() == 2; }));
    EXPECT_FALSE(one.last());
}

TEST(GroupsRepositoryWatchTest, PhotoWatchSkipsEqualBytes) {
    LiveDb live;
    const qint64 g = live.write([](Db& d) { return Repo::createGroup(d, "A", "", 1); });
    const qint64 a = live.write([g](Db& d) { return Repo::addStudent(d, "Anna", g, ""); });
    const qint64 b = live.write([g](Db& d) { return Repo::addStudent(d, "Biel", g, ""); });
    QList<std::optional<QByteArray>> seen;
    auto sub = live.repo.watchPhoto(a).listen([&](const auto& v) { seen.append(v); });
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_FALSE(seen.first());

    live.write([a](Db& d) { Repo::setPhoto(d, a, "one"); });
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 2; }));
    // Neither the same bytes again nor another student's photo may reach the listener, although
    // both are writes of photos. The removal that follows has to be the next value.
    live.write([a](Db& d) { Repo::setPhoto(d, a, "one"); });
    live.write([b](Db& d) { Repo::setPhoto(d, b, "other"); });
    live.write([a](Db& d) { Repo::removePhoto(d, a); });
    // The wait accepts three or more, and the exact size is compared after draining, so that a
    // value too many would show. The three are no photo, the bytes of the first write, and no
    // photo again.
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() >= 3; }));
    test::drain(live.database);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[1], QByteArray("one"));
    EXPECT_FALSE(seen[2]);
}
