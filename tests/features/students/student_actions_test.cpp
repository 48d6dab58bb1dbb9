/*
 * Exercises the calls that add students in bulk, take an addition back and delete by id, against a
 * real schema database. The fixture opens one database with one group; each test adds students,
 * records something for a few of them through the repositories, then reads the group back to see
 * who is left. The central rule is that undoing an addition removes only students for whom nothing
 * has been recorded since, and reports how many were deleted and how many were kept. One test runs
 * the awaitable overloads through a repository, and the last one checks the value types that carry
 * the bulk-add choice.
 */
#include "features/students/student_actions.h"

#include "data/documents/handover_notes.h"
#include "data/repositories/attendance_repository.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/points_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/schema_test_support.h"
#include "support/qstring_printer.h"
#include "support/seed.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

using namespace brevalo;

namespace {

using schema_test::integer;
using schema_test::SchemaFile;

// Member order matters here: db is a reference into file, and group is created through db, so both
// need the members above them to be initialised first.
struct StudentActionsTest : ::testing::Test {
    SchemaFile file;
    Db& db = file.db;
    qint64 group = test::seed::group(db, QStringLiteral("2n B"));

    // Keeps the order getStudents returns, so comparing with a list checks the sorting as well as
    // who is present.
    QStringList names() {
        QStringList out;
        for (const Student& s : GroupsRepository::getStudents(db, group))
            out << s.lastName + u'|' + s.firstName;
        return out;
    }
    // Matches on the first name alone and returns the first hit, so the names within one test have
    // to differ. An unknown name gives 0.
    qint64 idOf(const QString& firstName) {
        for (const Student& s : GroupsRepository::getStudents(db, group)) {
            if (s.firstName == firstName)
                return s.id;
        }
        return 0;
    }
};

} // namespace

TEST_F(StudentActionsTest, AddReturnsTheNewIdsInStudentOrder) {
    // Already in the group before the addition: his id must not be among the returned ones, and he
    // must survive when they are deleted.
    const qint64 before = test::seed::student(db, group, QStringLiteral("Marc"), QStringLiteral("Vidal"));
    // Adding nobody is allowed and returns no ids.
    EXPECT_TRUE(addStudentsReturningIds(db, group, {}).isEmpty());

    // Passed as Pau, then Anna, against the sorted order, so that the order of the returned ids
    // can be told apart from the order of the input.
    const QList<qint64> ids = addStudentsReturningIds(
        db, group,
        {{QStringLiteral("Pau"), QStringLiteral("Soler")}, {QStringLiteral("Anna"), QStringLiteral("Puig")}});
    EXPECT_EQ(names(), (QStringList{"Puig|Anna", "Soler|Pau", "Vidal|Marc"}));
    // Puig sorts before Soler, so Anna's id comes first although she was passed second.
    EXPECT_EQ(ids, (QList<qint64>{idOf(QStringLiteral("Anna")), idOf(QStringLiteral("Pau"))}));
    EXPECT_FALSE(ids.contains(before));

    // Deletion by id has no condition, unlike deleteUnrecordedStudents below.
    deleteStudentsById(db, ids);
    EXPECT_EQ(names(), QStringList{"Vidal|Marc"});
}

TEST_F(StudentActionsTest, UndoOfAnAdditionKeepsStudentsWithRecordedData) {
    const QList<qint64> ids = addStudentsReturningIds(db, group,
                                                      {{QStringLiteral("Anna"), QStringLiteral("Puig")},
                                                       {QStringLiteral("Marc"), QStringLiteral("Vidal")},
                                                       {QStringLiteral("Pau"), QStringLiteral("Soler")},
                                                       {QStringLiteral("Laia"), QStringLiteral("Roca")},
                                                       {QStringLiteral("Joan"), QStringLiteral("Pons")},
                                                       {QStringLiteral("Nil"), QStringLiteral("Sala")},
                                                       {QStringLiteral("Ona"), QStringLiteral("Mas")}});
    // The later expectations count on all seven: five get something recorded, Nil gets only a
    // blank comment and Ona nothing.
    ASSERT_EQ(ids.size(), 7);

    // After the addition, the teacher records things for some of them.
    const qint64 term = test::seed::term(db, QStringLiteral("1r"), QStringLiteral("2030-09-01"),
                                         QStringLiteral("2030-12-20"));
    const qint64 block = GradebookRepository::addCategory(db, group, term, QStringLiteral("Exàmens"), 1.0,
                                                          CategoryKind::standard);
    // A grade needs an activity, which needs a category, which needs a term, hence the three
    // inserts before setGrade.
    const qint64 activity =
        GradebookRepository::addActivity(db, block, QStringLiteral("Examen 1"), QStringLiteral("2030-10-01"),
                                         10, 1, ActivityType::numeric, std::nullopt, QString());
    GradebookRepository::setGrade(db, activity, idOf(QStringLiteral("Anna")), 7.5);
    // From here on each student gets a different kind of record, so that a kind missing from the
    // check would show up as one particular student being deleted.
    PointsRepository::addPoint(db, QStringLiteral("2030-10-02"), group, QStringLiteral("Ajuda"), std::nullopt,
                               idOf(QStringLiteral("Marc")), 1);
    AttendanceRepository::setStatus(db, QStringLiteral("2030-10-03"), group, 0, AttendanceStatus::absent,
                                    idOf(QStringLiteral("Pau")));
    GradebookRepository::setComment(db, idOf(QStringLiteral("Laia")), term, QStringLiteral("Molt bé"));
    GroupsRepository::setPhoto(db, idOf(QStringLiteral("Joan")), QByteArray("jpeg bytes"));
    // A blank report comment records nothing.
    GradebookRepository::setComment(db, idOf(QStringLiteral("Nil")), term, QStringLiteral("   "));

    // The pair is deleted, then kept. Nil and Ona go, which makes 2; Anna, Marc, Pau, Laia and
    // Joan stay, which makes 5.
    EXPECT_EQ(deleteUnrecordedStudents(db, ids), (UnrecordedDeletion{2, 5}));
    EXPECT_EQ(names(), (QStringList{"Pons|Joan", "Puig|Anna", "Roca|Laia", "Soler|Pau", "Vidal|Marc"}));
    // Anna's grade is still there, so keeping a student leaves the recorded data alone.
    EXPECT_EQ(integer(db, QStringLiteral("SELECT COUNT(*) FROM grades")), 1);

    // Ids that are gone already, and an empty list, delete nothing; the kept ones are kept again.
    EXPECT_EQ(deleteUnrecordedStudents(db, ids), (UnrecordedDeletion{0, 5}));
    // An empty list gives the default value, with nothing deleted and nothing kept.
    EXPECT_EQ(deleteUnrecordedStudents(db, {}), UnrecordedDeletion{});
}

TEST_F(StudentActionsTest, AHandoverNoteKeepsTheStudentToo) {
    const QList<qint64> ids = addStudentsReturningIds(db, group,
                                                      {{QStringLiteral("Anna"), QStringLiteral("Puig")},
                                                       {QStringLiteral("Marc"), QStringLiteral("Vidal")}});
    // writeHandoverNotes takes the group itself and not its id, so it is read back first.
    const auto classGroup = GroupsRepository::getGroup(db, group);
    ASSERT_TRUE(classGroup);
    const QList<Student> students = GroupsRepository::getStudents(db, group);
    HandoverNotes notes;
    // The note is tied to a student by a settings row key and not by id. The first in student
    // order is Anna Puig, ahead of Marc Vidal.
    notes.students.append({settingsRowKey(students.first()), QStringLiteral("Necessita suport")});
    writeHandoverNotes(db, *classGroup, 2030, notes, students);

    // Marc is deleted and Anna is kept because of her note alone.
    EXPECT_EQ(deleteUnrecordedStudents(db, ids), (UnrecordedDeletion{1, 1}));
    EXPECT_EQ(names(), QStringList{"Puig|Anna"});
}

TEST_F(StudentActionsTest, NotesOrASupportPlanWrittenSinceKeepTheStudent) {
    const QList<qint64> ids = addStudentsReturningIds(db, group,
                                                      {{QStringLiteral("Anna"), QStringLiteral("Puig")},
                                                       {QStringLiteral("Marc"), QStringLiteral("Vidal")},
                                                       {QStringLiteral("Pau"), QStringLiteral("Soler")},
                                                       {QStringLiteral("Laia"), QStringLiteral("Roca")}});
    // The teacher fills in two students' files; a blank note records nothing.
    GroupsRepository::updateStudent(db, idOf(QStringLiteral("Anna")),
                                    StudentChanges{.notes = QStringLiteral("Al·lèrgia als fruits secs")});
    // The plan flag is enough by itself; Marc has no notes.
    GroupsRepository::updateStudent(db, idOf(QStringLiteral("Marc")), StudentChanges{.supportPlan = true});
    GroupsRepository::updateStudent(db, idOf(QStringLiteral("Pau")),
                                    StudentChanges{.notes = QStringLiteral("  ")});

    // Pau's two spaces count as nothing, so he goes together with the untouched Laia, while Anna
    // and Marc stay.
    EXPECT_EQ(deleteUnrecordedStudents(db, ids), (UnrecordedDeletion{2, 2}));
    EXPECT_EQ(names(), (QStringList{"Puig|Anna", "Vidal|Marc"}));
}

TEST_F(StudentActionsTest, AsyncActionsOverTheRepository) {
    // Declared before the database so that it is destroyed after it, once the file inside is
    // closed.
    test::TempDir dir;
    AppDatabase database(dir.file(QStringLiteral("live.sqlite")), schemaOpener());
    const GroupsRepository repo(database);
    const qint64 g = test::seed::group(database, QStringLiteral("1r A"));

    // The empty list has to complete as well, with no ids, or the await would not end.
    EXPECT_TRUE(test::await(addStudentsReturningIds(repo, g, {})).isEmpty());
    const QList<qint64> ids =
        test::await(addStudentsReturningIds(repo, g, {{QStringLiteral("Anna"), QString()}}));
    ASSERT_EQ(ids.size(), 1);
    // Anna has only a first name and no records, so she is deleted and none is kept.
    EXPECT_EQ(test::await(deleteUnrecordedStudents(repo, ids)), (UnrecordedDeletion{1, 0}));
    const QList<qint64> again =
        test::await(addStudentsReturningIds(repo, g, {{QStringLiteral("Marc"), QString()}}));
    test::await(deleteStudentsById(repo, again));
    // Both ways of deleting have run by now, so the group must be empty again.
    EXPECT_TRUE(
        test::await(database.run([g](Db& d) { return GroupsRepository::getStudents(d, g); })).isEmpty());
}

TEST(BulkAddChoiceTest, KeepsTheTextAsTyped) {
    // The review choice carries raw text: the leading newline, the indent and the trailing blank
    // lines must all come through, with no trimming on the way.
    const BulkAddChoice review = BulkAddReview{QStringLiteral("\n  Puig, Anna  \n\n")};
    ASSERT_TRUE(std::holds_alternative<BulkAddReview>(review));
    EXPECT_EQ(std::get<BulkAddReview>(review).text, QStringLiteral("\n  Puig, Anna  \n\n"));
    // The other alternative holds names already split into first and last, ready to be added.
    const BulkAddChoice add = BulkAddStudents{{{QStringLiteral("Anna"), QStringLiteral("Puig")}}};
    EXPECT_EQ(std::get<BulkAddStudents>(add).students.size(), 1);
}
