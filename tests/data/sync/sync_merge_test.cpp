/*
 * Checks the merge rule by rule on small data: which side wins, when field edits combine, how
 * deletions meet changes, and which states are reported or refused. Rows are written with `quiet`
 * where a test sets stamps and devices itself, or with `exec` where the device records its own
 * stamps and tombstones. The state to merge is built by hand or exported from a second device.
 * Most tests with two devices first merge one's export into the other, so that they share the
 * default rows, and their later exchanges depend on the order they run in.
 */
#include "data/sync/change_tracking.h"
#include "support/sync_devices.h"

#include <gtest/gtest.h>

using namespace brevalo;
using brevalo::test::quiet;
using brevalo::test::SyncDevice;

namespace {

// Suits tests that set stamps by hand or look at one kind of notice. Stamps from the running clock
// lie after this time, so such rows can look as if they came from a clock that is ahead.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1750000000000);

// Builds a complete group as it stands in a state. It has no field times, so its fields all count
// as changed at `at`. What the parameters do not set is constant, so two such rows differ just
// where a test wants them to.
SyncJson groupRow(const char* uid, qint64 at, const char* device, const char* name) {
    return {{"uid", uid}, {"updatedAt", at}, {"device", device}, {"name", name},  {"subject", ""},
            {"color", 1}, {"archived", 0},   {"sortOrder", 0},   {"createdAt", 1}};
}

} // namespace

TEST(SyncMerge, OwnExportChangesNothing) {
    SyncDevice a;
    a.exec("INSERT INTO \"groups\" (name) VALUES ('1r A')");
    a.exec("INSERT INTO students (group_id, first_name) VALUES (1, 'Anna')");
    const QString before = a.text("SELECT group_concat(sync_updated_at) FROM students");
    // The real time is needed here: the rows above are stamped by the running clock, and measured
    // against kNow they would bring the notice about a clock ahead, which the check for no
    // messages does not allow.
    const QDateTime now = QDateTime::currentDateTime();
    const auto r = a.merge(a.exported(now), now);
    // The counts cannot be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(r.inserted + r.updated + r.deleted + r.tombstonesAdded, 0);
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join("\n").toStdString();
    // The stamps must survive too: a row stamped anew would look like a fresh change to the other
    // devices.
    EXPECT_EQ(a.text("SELECT group_concat(sync_updated_at) FROM students"), before);
}

TEST(SyncMerge, EqualStampsGoToTheGreaterDeviceOnBothSides) {
    // Same uid, same stamp, different devices and names: both sides settle on device "b".
    const struct {
        const char* localDevice;
        const char* remoteDevice;
        const char* expected;
    } cases[] = {{"a", "b", "remote"}, {"b", "a", "local"}};
    for (const auto& c : cases) {
        SyncDevice d;
        quiet(d, QStringLiteral("INSERT INTO \"groups\" (name, uid, sync_updated_at, sync_device) VALUES "
                                "('local', 'g', 50, '%1')")
                     .arg(c.localDevice));
        // The remote row has the same uid and stamp 50, so the device id is all that can decide
        // before the content is looked at.
        const auto r =
            d.merge(test::remoteState({{"groups", {groupRow("g", 50, c.remoteDevice, "remote")}}}), kNow);
        EXPECT_EQ(d.text("SELECT name FROM \"groups\""), c.expected) << c.localDevice;
        EXPECT_EQ(d.text("SELECT sync_device FROM \"groups\""), "b");
        // The local win counts as no update. The QString is needed because comparing two char
        // pointers would compare addresses, not texts.
        EXPECT_EQ(r.updated, QString(c.expected) == "remote" ? 1 : 0);
    }
}

TEST(SyncMerge, FieldUnitsCombineEditsOfDifferentFields) {
    // Both from a version of time 5; A moved the dates at 10, B (here) renamed at 20.
    SyncDevice b;
    // The combined row is stamped with the id of the device that merges, which is checked below.
    b.setDeviceId("bbbb");
    // Without the default terms the queries below read just the one row of this test.
    quiet(b, "DELETE FROM terms");
    quiet(
        b,
        R"(INSERT INTO terms (id, name, start_day, end_day, sort_order, uid, sync_updated_at, sync_device, sync_field_times)
               VALUES (1, 'Nou nom', '2024-09-01', '2024-12-20', 0, 't1', 20, 'bbbb', '{"startDay":5,"endDay":5,"sortOrder":5}'))");
    // The dates are not in fieldTimes, so they have the row's time 10 and beat the local 5. The
    // name is from 5 and loses to the local 20.
    const SyncJson remote = {{"uid", "t1"},
                             {"updatedAt", 10},
                             {"device", "aaaa"},
                             {"name", "1r trimestre"},
                             {"startDay", "2024-09-09"},
                             {"endDay", "2024-12-22"},
                             {"sortOrder", 0},
                             {"fieldTimes", {{"name", 5}, {"sortOrder", 5}}}};
    const auto r = b.merge(test::remoteState({{"terms", {remote}}}), kNow);
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.merged, 1);
    EXPECT_EQ(b.text("SELECT name || ' ' || start_day || ' ' || end_day FROM terms"),
              "Nou nom 2024-09-09 2024-12-22");
    // One above the greater of 20 and 10: the combined row must be newer than both rows it was
    // made from, or the other device would not take it.
    EXPECT_EQ(b.integer("SELECT sync_updated_at FROM terms"), 21);
    EXPECT_EQ(b.text("SELECT sync_device FROM terms"), "bbbb");
    // Parsed values are compared, so the order of the keys in the stored text does not matter. The
    // name's 20 has to be listed now, because without an entry it would count as changed at 21.
    EXPECT_TRUE(sameJson(SyncJson::parse(b.text("SELECT sync_field_times FROM terms").toStdString()),
                         SyncJson::parse(R"({"endDay":10,"name":20,"sortOrder":5,"startDay":10})")));

    // A unit changed after the other side's whole-row change keeps its value: here the name was
    // changed at 30 while the remote row as a whole is newer (40) but its name is from 5.
    SyncDevice c;
    quiet(c, "DELETE FROM terms");
    quiet(
        c,
        R"(INSERT INTO terms (id, name, start_day, end_day, uid, sync_updated_at, sync_device, sync_field_times)
               VALUES (1, 'Meu', '2024-09-01', '2024-12-20', 't1', 30, 'cccc', '{"startDay":5,"endDay":5,"sortOrder":5}'))");
    // Raising the row's time to 40 also moves the dates to 40, as they have no entry of their own,
    // while the name keeps its 5.
    SyncJson newer = remote;
    newer["updatedAt"] = 40;
    c.merge(test::remoteState({{"terms", {newer}}}), kNow);
    EXPECT_EQ(c.text("SELECT name || ' ' || start_day FROM terms"), "Meu 2024-09-09");
}

TEST(SyncMerge, TombstonesBeatChangesOfTheSameMillisecondOrEarlier) {
    // The row is from 100. A deletion at 100 wins the tie and removes it, one at 99 comes too
    // early and leaves it.
    for (const qint64 deletedAt : {100, 99}) {
        SyncDevice d;
        quiet(d,
              "INSERT INTO \"groups\" (name, uid, sync_updated_at, sync_device) VALUES ('G', 'g', 100, 'x')");
        const auto r = d.merge(test::remoteState({}, {{"groups", "g", deletedAt}}), kNow);
        const bool deleted = deletedAt == 100;
        EXPECT_EQ(d.integer("SELECT count(*) FROM \"groups\""), deleted ? 0 : 1) << deletedAt;
        // A tombstone that lost is not stored, so a key does not end up both present and deleted.
        EXPECT_EQ(d.integer("SELECT count(*) FROM sync_tombstones WHERE sync_key = 'g'"), deleted ? 1 : 0);
        EXPECT_EQ(r.deleted, deleted ? 1 : 0);
        EXPECT_EQ(r.tombstonesAdded, deleted ? 1 : 0);
    }
}

TEST(SyncMerge, LocalTombstoneKeepsOlderRowsOutAndYieldsToNewerOnes) {
    // The same boundary from the other side: against a deletion at 100, a row from 100 stays out
    // and one from 101 comes in.
    for (const qint64 at : {100, 101}) {
        SyncDevice d;
        quiet(d, "INSERT INTO sync_tombstones VALUES ('groups', 'g', 100)");
        const auto r = d.merge(test::remoteState({{"groups", {groupRow("g", at, "x", "G")}}}), kNow);
        const bool back = at == 101;
        EXPECT_EQ(d.integer("SELECT count(*) FROM \"groups\" WHERE uid = 'g'"), back ? 1 : 0) << at;
        EXPECT_EQ(d.integer("SELECT count(*) FROM sync_tombstones"), back ? 0 : 1);
        EXPECT_EQ(r.inserted, back ? 1 : 0);
        if (back) {
            // The row keeps the stamp it came with, unlike a revived rubric, which is stamped
            // anew. It is read just in this branch because otherwise there is no row.
            EXPECT_EQ(d.integer("SELECT sync_updated_at FROM \"groups\""), 101);
        }
    }
}

TEST(SyncMerge, RubricInUseSurvivesItsDeletionAndComesBack) {
    SyncDevice a, b;
    // Brings B's default rows in line with A's, so that term 1, used below, is the same term on
    // both devices.
    b.merge(a.exported(kNow), kNow);
    b.exec("INSERT INTO rubrics (name) VALUES ('R')");
    b.exec("INSERT INTO \"groups\" (name) VALUES ('G')");
    b.exec("INSERT INTO categories (group_id, term_id, name) VALUES (1, 1, 'B')");
    a.merge(b.exported(kNow), kNow);
    // A deletes the rubric while B starts using it.
    a.exec("DELETE FROM rubrics");
    // A does not know of this activity, so its deletion is valid there; the conflict shows when B
    // merges it.
    b.exec("INSERT INTO activities (category_id, name, day, type, rubric_id) VALUES (1, 'Act', '2025-01-01', "
           "'rubric', 1)");
    const qint64 deletedAt = a.integer("SELECT deleted_at FROM sync_tombstones WHERE table_name = 'rubrics'");
    const auto r = b.merge(a.exported(kNow), kNow);
    EXPECT_EQ(b.integer("SELECT count(*) FROM rubrics"), 1);
    // The kept rubric needs a stamp past the deletion, since at an equal time A's tombstone would
    // still win and the rubric would not return there.
    EXPECT_GT(b.integer("SELECT sync_updated_at FROM rubrics"), deletedAt);
    // ASSERT stops the test here if the list is empty, before its first element is read.
    ASSERT_EQ(r.noticesOf(SyncNotice::rubricKept).size(), 1);
    EXPECT_TRUE(r.noticesOf(SyncNotice::rubricKept)[0].endsWith(": no s'ha esborrat perquè es fa servir"));
    EXPECT_EQ(b.integer("SELECT count(*) FROM sync_tombstones WHERE table_name = 'rubrics'"), 0);
    // After B's upload A has the rubric again, and the activity with it.
    a.merge(b.exported(kNow), kNow);
    // The join counts the activity just if its rubric_id leads to an existing rubric, so it checks
    // the link as well as the two rows.
    EXPECT_EQ(a.integer("SELECT count(*) FROM activities a JOIN rubrics r ON r.id = a.rubric_id"), 1);
    EXPECT_EQ(a.integer("SELECT count(*) FROM sync_tombstones WHERE table_name = 'rubrics'"), 0);
}

TEST(SyncMerge, RubricDeletedHereIsRevivedForANewActivity) {
    SyncDevice a, b;
    b.merge(a.exported(kNow), kNow);
    b.exec("INSERT INTO rubrics (name) VALUES ('R')");
    b.exec("INSERT INTO \"groups\" (name) VALUES ('G')");
    b.exec("INSERT INTO categories (group_id, term_id, name) VALUES (1, 1, 'B')");
    a.merge(b.exported(kNow), kNow);
    a.exec("DELETE FROM rubrics");
    // B still has the rubric (it has not seen the deletion) and adds an activity with it.
    b.exec("INSERT INTO activities (category_id, name, day, type, rubric_id) VALUES (1, 'Act', '2025-01-01', "
           "'rubric', 1)");
    // Holds the rubric with a stamp from before A's deletion, together with the activity that uses
    // it. By its stamp alone the rubric would stay out.
    SyncState remote = b.exported(kNow);
    const auto r = a.merge(remote, kNow);
    EXPECT_EQ(a.integer("SELECT count(*) FROM activities a JOIN rubrics r ON r.id = a.rubric_id"), 1);
    EXPECT_EQ(a.integer("SELECT count(*) FROM sync_tombstones WHERE table_name = 'rubrics'"), 0);
    // The revival counts as A's own change, so the row carries A's id and not that of B, who made
    // the rubric.
    EXPECT_EQ(a.text("SELECT sync_device FROM rubrics"), a.deviceId());
    ASSERT_EQ(r.noticesOf(SyncNotice::rubricKept).size(), 1);
    EXPECT_TRUE(r.noticesOf(SyncNotice::rubricKept)[0].endsWith(
        ": s'havia esborrat aquí, però un altre aparell la fa servir: es recupera"));
}

TEST(SyncMerge, DefaultTermWithNewerDataBelowSurvivesItsDeletion) {
    SyncDevice a, b;
    b.merge(a.exported(kNow), kNow);
    a.exec("INSERT INTO \"groups\" (name) VALUES ('G')");
    a.exec("INSERT INTO categories (group_id, term_id, name) VALUES (1, 1, 'B')");
    b.merge(a.exported(kNow), kNow);
    const QString termUid = b.text("SELECT uid FROM terms WHERE id = 1");
    // Makes sure that term 1 is a default one, since the test is about those.
    ASSERT_TRUE(termUid.startsWith("term-default-"));
    b.exec("DELETE FROM terms WHERE id = 1");
    // Exported before A's change, so the state holds the deletion and knows nothing of the newer
    // block. The change is then stamped 5 ms after it, which leaves no doubt about the order.
    const SyncState deletion = b.exported(kNow);
    // A changes the block after B's deletion.
    quiet(a, QStringLiteral("UPDATE categories SET name = 'B2', sync_updated_at = %1")
                 .arg(deletion.tombstones[0].deletedAt + 5));
    const auto r = a.merge(deletion, kNow);
    EXPECT_EQ(a.integer("SELECT count(*) FROM terms WHERE id = 1"), 1);
    ASSERT_EQ(r.noticesOf(SyncNotice::termKept).size(), 1);
    EXPECT_EQ(r.noticesOf(SyncNotice::termKept)[0],
              "terms " + termUid + ": no s'ha esborrat perquè aquí té dades posteriors a l'esborrat");
    // B deleted the term itself, so this shows that A's decision reaches the deleting device: the
    // term is back there, along with the renamed block.
    b.merge(a.exported(kNow), kNow);
    EXPECT_EQ(b.integer("SELECT count(*) FROM terms WHERE uid = '" + termUid + "'"), 1);
    EXPECT_EQ(b.text("SELECT name FROM categories"), "B2");
}

TEST(SyncMerge, UnknownTablesClockAheadAndNewerStates) {
    SyncDevice d;
    SyncState s =
        test::remoteState({{"student_photos", {SyncJson{{"student", "x"}, {"updatedAt", 1}}}},
                           {"mystery", {}},
                           {"groups", {groupRow("g", kNow.toMSecsSinceEpoch() + 2 * 3600 * 1000, "x", "G")}}},
                          {{"nowhere", "k", 1}});
    // Unknown tables are left out with a notice, even the empty one, and do not stop the merge.
    const auto r = d.merge(s, kNow);
    EXPECT_EQ(r.noticesOf(SyncNotice::dataSkipped),
              (QStringList{"Taula desconeguda a l'estat remot: student_photos",
                           "Taula desconeguda a l'estat remot: mystery",
                           "Làpides d'una taula desconeguda: nowhere"}));
    EXPECT_EQ(r.noticesOf(SyncNotice::clockAhead),
              QStringList{
                  "L'estat remot té canvis amb una hora 120 minuts per davant del rellotge d'aquest aparell: "
                  "algun aparell (potser aquest) no té l'hora bé"});
    // Three notices of skipped data and one about the clock: nothing else may be reported.
    EXPECT_EQ(r.messages.size(), 4);

    SyncDevice e;
    // 59 minutes ahead is still accepted without a notice, while the 120 above were reported.
    const auto fine = e.merge(
        test::remoteState({{"groups", {groupRow("g", kNow.toMSecsSinceEpoch() + 59 * 60000, "x", "G")}}}),
        kNow);
    EXPECT_TRUE(fine.noticesOf(SyncNotice::clockAhead).isEmpty());

    // A newer writer is refused before anything is read, naming what is newer.
    for (const auto& [format, schema, message] :
         {std::tuple{2, 5, "format 2"}, std::tuple{1, 6, "esquema 6"}, std::tuple{3, 9, "format 3"}}) {
        // The last of the three is newer in both respects, and the message names the format alone.
        SyncState newer = test::remoteState({{"groups", {groupRow("n", 1, "x", "N")}}});
        newer.formatVersion = format;
        newer.schemaVersion = schema;
        try {
            e.merge(newer, kNow);
            // Reached just when the merge returns without throwing, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << message;
        } catch (const SyncStateException& x) {
            EXPECT_EQ(x.error(), SyncStateError::newerVersion);
            EXPECT_EQ(x.message(), message);
        }
        EXPECT_EQ(e.integer("SELECT count(*) FROM \"groups\" WHERE uid = 'n'"), 0);
    }
}

TEST(SyncMerge, DuplicateDailyBlocksBecomeOne) {
    SyncDevice a, b;
    b.merge(a.exported(kNow), kNow);
    a.exec("INSERT INTO \"groups\" (name) VALUES ('G')");
    b.merge(a.exported(kNow), kNow);
    // Both create the daily-points block of the same group and term: A's gets the fixed uid,
    // B's a random one (its fixed one is taken by a block B made before).
    a.exec("INSERT INTO categories (group_id, term_id, name, kind) VALUES (1, 1, 'Diari', 'dailyPoints')");
    // The uid is given by hand so that it differs from A's and can be named in the checks below.
    b.exec("INSERT INTO categories (group_id, term_id, name, kind, uid) VALUES (1, 1, 'Diari B', "
           "'dailyPoints', 'zzz')");
    const auto r = b.merge(a.exported(kNow), kNow);
    // The inner query sorts by uid so that the joined text has a fixed order: the block with the
    // fixed uid stays the daily one, and zzz is kept as a standard block, not deleted.
    EXPECT_EQ(
        b.text("SELECT group_concat(uid || ':' || kind, ' ') FROM (SELECT * FROM categories ORDER BY uid)"),
        "daily-" + b.text("SELECT uid FROM \"groups\"") + "-" + b.text("SELECT uid FROM terms WHERE id = 1") +
            ":dailyPoints zzz:standard");
    EXPECT_EQ(
        r.noticesOf(SyncNotice::dailyBlockConverted),
        QStringList{
            "categories zzz: hi havia dos blocs de feina diària al mateix grup i trimestre; aquest passa a "
            "ser un bloc normal"});
    // A receives zzz already converted, so both devices end with the same single daily block.
    a.merge(b.exported(kNow), kNow);
    EXPECT_EQ(a.text("SELECT kind FROM categories WHERE uid = 'zzz'"), "standard");
}
