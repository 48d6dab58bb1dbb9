/*
 * Exercises the actions built on the points repository: bringing back default reasons, adding a
 * reason at the end of the list and putting a deleted point back. The fixture tests call them
 * directly on an open Db, then read the result through raw SQL, PointsRepository or SQLite's
 * change counter. A restore starts from a PointEvent read before the delete, since that copy
 * carries the old id, uid and times. The last test goes through the AppDatabase overloads and
 * awaits each result.
 */
#include "data/repositories/points_actions.h"

#include "base/app_error.h"
#include "data/repositories/groups_repository.h"
#include "data/repositories/points_repository.h"
#include "data/schema_test_support.h"
#include "support/seed.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace brevalo;

namespace {

using schema_test::column;
using schema_test::integer;
using schema_test::SchemaFile;
using Repo = PointsRepository;
namespace seed = test::seed;

// The position is also the expected sort_order: "Participa" is 0 and "Distreu la classe" is 5.
const QStringList kDefaultLabels{
    "Participa",        "Feina ben feta", "Ajuda un company", "No porta el material", "No ha fet els deures",
    "Distreu la classe"};

// Members are initialised in declaration order and build on each other: s needs file, g needs s,
// and a needs both. Keep that order when adding fields.
struct PointsActionsTest : ::testing::Test {
    SchemaFile file;
    Db& s = file.db;
    qint64 g = seed::group(s, QStringLiteral("A"));
    qint64 a = seed::student(s, g, QStringLiteral("Anna"));

    // Running total of rows inserted, updated or deleted on this connection. Only the difference
    // between two calls means something; it also reveals an UPDATE that stores the values already
    // there, which comparing rows would miss.
    qint64 changes() { return sqlite3_total_changes64(s.handle()); }
    // "label:order" of every reason, archived ones marked with "*", by sort order then id.
    QStringList reasons() {
        return column(s, QStringLiteral("SELECT label || ':' || sort_order || CASE archived WHEN 1 THEN '*' "
                                        "ELSE '' END FROM point_reasons ORDER BY sort_order, id"));
    }
    // The label goes into the SQL text as it stands, so it must not contain a single quote.
    qint64 reasonId(const QString& label) {
        return integer(
            s, QStringLiteral("SELECT id FROM point_reasons WHERE label = '%1' ORDER BY id").arg(label));
    }
    // Uses EXPECT because gtest's ASSERT macros need a void function. With an empty list, value(0)
    // gives a default PointEvent instead of reading out of range, so the test fails without
    // crashing.
    PointEvent onlyEvent() {
        const auto events = Repo::getStudentPoints(s, a);
        EXPECT_EQ(events.size(), 1);
        return events.value(0);
    }
};

} // namespace

TEST_F(PointsActionsTest, RestoringDefaultsWhenAllAreThereWritesNothing) {
    const qint64 before = changes();
    EXPECT_EQ(PointsActions::restoreDefaultReasons(s), 0);
    EXPECT_EQ(changes(), before);
    // A default written in lower case is the default: neither inserted again nor touched.
    s.exec("UPDATE point_reasons SET label = 'participa' WHERE label = 'Participa'");
    EXPECT_EQ(PointsActions::restoreDefaultReasons(s), 0);
    // One row per default label; a case-sensitive match would have added a seventh.
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM point_reasons"), 6);
}

TEST_F(PointsActionsTest, RestoringDefaultsInsertsMissingAfterTheLastAndUnarchivesTheFirstRead) {
    s.exec("DELETE FROM point_reasons WHERE label IN ('Feina ben feta', 'Distreu la classe')");
    s.exec("UPDATE point_reasons SET archived = 1 WHERE label = 'Participa'");
    // A second archived row matching the same default once case is ignored. Its order, 9, is also
    // the highest, so it decides where inserted defaults go.
    s.exec("INSERT INTO point_reasons (label, value, sort_order, archived) VALUES ('PARTICIPA', 2, 9, 1)");
    // Not a default, so it has to stay archived. It shares order 3 with "No porta el material" and
    // is listed after it by its higher id.
    s.exec("INSERT INTO point_reasons (label, value, sort_order, archived) VALUES ('Meu', 1, 3, 1)");

    // Two inserts plus one unarchived row. The first "Participa" comes back, while "PARTICIPA"
    // stays archived because its default is already covered.
    EXPECT_EQ(PointsActions::restoreDefaultReasons(s), 3);
    // The new rows continue from the highest order, 9, and get 10 and 11. The gaps left at the
    // deleted rows' places are not filled.
    EXPECT_EQ(reasons(), QStringList({"Participa:0", "Ajuda un company:2", "No porta el material:3", "Meu:3*",
                                      "No ha fet els deures:4", "PARTICIPA:9*", "Feina ben feta:10",
                                      "Distreu la classe:11"}));
    // This is "Distreu la classe", whose order 11 is the highest.
    const PointReason inserted = Repo::getReasons(s).last();
    EXPECT_EQ(inserted.value, -1);
    EXPECT_EQ(inserted.emoji, QStringLiteral("\U0001F507"));
    EXPECT_TRUE(inserted.uid.has_value());
    // Two restores in a row never insert a default twice.
    EXPECT_EQ(PointsActions::restoreDefaultReasons(s), 0);
}

TEST_F(PointsActionsTest, RestoringDefaultsIntoAnEmptyTableUsesTheDefaultOrder) {
    s.exec("DELETE FROM point_reasons");
    EXPECT_EQ(PointsActions::restoreDefaultReasons(s), 6);
    QStringList expected;
    // With no rows left, numbering starts at 0, so each order equals the index in kDefaultLabels.
    for (int i = 0; i < kDefaultLabels.size(); ++i)
        expected << QStringLiteral("%1:%2").arg(kDefaultLabels[i]).arg(i);
    EXPECT_EQ(reasons(), expected);
}

TEST_F(PointsActionsTest, AFailingRestoreLeavesEverythingAsItWas) {
    s.exec("DELETE FROM point_reasons WHERE label IN ('Feina ben feta', 'Distreu la classe')");
    s.exec("UPDATE point_reasons SET archived = 1 WHERE label = 'Participa'");
    const QStringList before = reasons();
    // Refuses just one of the two missing defaults. ABORT undoes only the failing statement, so
    // any earlier insert or unarchiving must be rolled back by the action itself for the list to
    // match.
    s.exec(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.point_reasons WHEN NEW.label = 'Distreu la classe' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(PointsActions::restoreDefaultReasons(s), SqliteFailure);
    EXPECT_EQ(reasons(), before);
}

TEST_F(PointsActionsTest, AddedReasonGoesAfterEveryReasonArchivedOnesIncluded) {
    // Puts the highest order on an archived row: the next one is 20 + 1 = 21, and a search among
    // active reasons would miss it.
    s.exec("UPDATE point_reasons SET archived = 1, sort_order = 20 WHERE label = 'Participa'");
    const qint64 id = PointsActions::addReason(s, QStringLiteral("  "), QStringLiteral("  Silenci  "), -2);
    const PointReason added = Repo::getReasons(s).last();
    EXPECT_EQ(added.id, id);
    EXPECT_EQ(added.label, QStringLiteral("Silenci"));
    // Qt treats null and empty strings as equal, so this holds for either; the blank emoji was
    // trimmed away.
    EXPECT_EQ(added.emoji, QString());
    EXPECT_EQ(added.value, -2);
    EXPECT_EQ(added.sortOrder, 21);
    EXPECT_FALSE(added.archived);
    s.exec("DELETE FROM point_reasons");
    EXPECT_EQ(PointsActions::nextReasonOrder(s), 0);
    PointsActions::addReason(s, QStringLiteral(" 🤝 "), QStringLiteral("Ajuda"), 1);
    EXPECT_EQ(reasons(), QStringList({"Ajuda:0"}));
    EXPECT_EQ(Repo::getReasons(s).first().emoji, QStringLiteral("🤝"));
}

TEST_F(PointsActionsTest, RestoredPointKeepsItsIdentityAndDropsAGoneReason) {
    const qint64 reason = reasonId(QStringLiteral("Participa"));
    Repo::addPoint(s, "2025-03-10", g, "Participa", reason, a, 1);
    // A fixed time different from the present, so a restore that stamped the current time would
    // fail the createdAt check.
    s.exec("UPDATE point_events SET created_at = 1741600000");
    const PointEvent given = onlyEvent();
    Repo::deletePoint(s, given.id);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM sync_tombstones WHERE table_name = 'point_events'"), 1);
    // The copy in given still holds this reason's id, which no longer points to a row when the
    // restore runs.
    Repo::deleteReason(s, reason);

    EXPECT_TRUE(PointsActions::restorePoint(s, given));
    const PointEvent back = onlyEvent();
    EXPECT_EQ(back.id, given.id);
    EXPECT_EQ(back.uid, given.uid);
    EXPECT_EQ(back.label, given.label);
    EXPECT_EQ(back.value, given.value);
    EXPECT_EQ(back.day, given.day);
    EXPECT_EQ(back.createdAt, given.createdAt);
    EXPECT_EQ(back.reasonId, std::nullopt);
    // Back in the data, so no longer a deletion for the other computers.
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM sync_tombstones WHERE table_name = 'point_events'"), 0);
    // Unlike the other fields, the sync stamp must not come back as it was: it has to be higher
    // than in the copy. A missing stamp counts as 0.
    EXPECT_GT(back.syncUpdatedAt.value_or(0), given.syncUpdatedAt.value_or(0));

    // Restoring again writes nothing more.
    const qint64 before = changes();
    // True means the point is in place, not that something was written.
    EXPECT_TRUE(PointsActions::restorePoint(s, given));
    EXPECT_EQ(changes(), before);
    EXPECT_EQ(Repo::getStudentPoints(s, a).size(), 1);
}

TEST_F(PointsActionsTest, RestoredPointKeepsAReasonThatStillExists) {
    const qint64 reason = reasonId(QStringLiteral("Participa"));
    Repo::addPoint(s, "2025-03-10", g, "Participa", reason, a, 1);
    const PointEvent given = onlyEvent();
    Repo::deletePoint(s, given.id);
    EXPECT_TRUE(PointsActions::restorePoint(s, given));
    // The link is cleared only when the reason is gone; here it survives the delete and restore.
    EXPECT_EQ(onlyEvent().reasonId, reason);
}

TEST_F(PointsActionsTest, NoRestoreOnceTheStudentIsGoneOrInAnotherGroup) {
    Repo::addPoint(s, "2025-03-10", g, "Xerra", std::nullopt, a, -1);
    PointEvent given = onlyEvent();
    Repo::deletePoint(s, given.id);

    PointEvent elsewhere = given;
    elsewhere.groupId = seed::group(s, QStringLiteral("B"));
    // Taken after creating group B, whose insert would otherwise count as a change.
    const qint64 before = changes();
    EXPECT_FALSE(PointsActions::restorePoint(s, elsewhere));
    EXPECT_EQ(changes(), before);

    // From here the copy has the right group again, so the missing student alone causes the
    // refusal.
    GroupsRepository::deleteStudent(s, a);
    EXPECT_FALSE(PointsActions::restorePoint(s, given));
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM point_events"), 0);
}

TEST(PointsActionsAsyncTest, ActionsRunOnTheDatabaseWorker) {
    test::TempDir dir;
    AppDatabase database{dir.file(QStringLiteral("actions.sqlite")), schemaOpener()};
    const qint64 id = test::await(PointsActions::addReason(database, QString(), QStringLiteral("Nou"), 2));
    EXPECT_GT(id, 0);
    // "Nou" is not a default and the seeded ones are untouched, so there is nothing to restore.
    EXPECT_EQ(test::await(PointsActions::restoreDefaultReasons(database)), 0);
    const auto [g, a] = test::await(database.transaction([](Db& db) {
        const qint64 group = seed::group(db, QStringLiteral("A"));
        return std::pair{group, seed::student(db, group, QStringLiteral("Anna"))};
    }));
    // Adds, reads and deletes the point in one transaction and returns the event by value, so the
    // copy outlives its row. The init captures give the lambda its own g and a.
    const PointEvent event = test::await(database.transaction([g = g, a = a](Db& db) {
        const qint64 eventId = Repo::addPoint(db, "2025-03-10", g, "Nou", std::nullopt, a, 2);
        const PointEvent e = Repo::getStudentPoints(db, a).first();
        Repo::deletePoint(db, eventId);
        return e;
    }));
    EXPECT_TRUE(test::await(PointsActions::restorePoint(database, event)));
}
