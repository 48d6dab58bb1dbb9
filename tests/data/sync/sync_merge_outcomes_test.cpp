// Whole merges whose outcome is written out in full: every column of every row they touch, the
// tombstones, the counts and the notices. The expected texts are what the merge gave before its
// writes were made faster; a faster merge must give them unchanged.
#include "data/sync/change_tracking.h"
#include "support/sync_devices.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using namespace brevalo;
using brevalo::test::quiet;
using brevalo::test::SyncDevice;

namespace {

// The clock handed to both the export and the merge. It is fixed because a merge can write it into
// a row: the revived rubric in the last case is stamped 1750000000000, so a running clock would
// leave no constant text to compare with.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1750000000000);

// Group "g", students "s" and "s2", category "c", activities "act" and "act2" and two grades, all
// of time 10 from device "x".
void seed(SyncDevice& d, const QString& deviceId) {
    // The id set here shows up in the results: rows that the merge itself combines or revives
    // carry the local device's id, 'llll' in the expected texts, while rows taken over whole keep
    // the device they came with.
    d.setDeviceId(deviceId);
    // The default rows are stamped with the clock when the schema opens: the same stamp on both
    // devices, so that no merge depends on the milliseconds between them.
    for (const char* t : {"terms", "point_reasons", "settings"})
        quiet(d, QStringLiteral("UPDATE %1 SET sync_updated_at = 1, sync_device = 'x'").arg(t));
    // Ids, uids and stamps are given by hand so that both devices start with equal rows and a case
    // has to state just what differs. Grades have no uid: their key in a state is made of the
    // activity's and the student's, such as act|s. Parents go in before the children whose ids
    // refer to them.
    quiet(d, R"(
        INSERT INTO "groups" (id, name, uid, created_at, sync_updated_at, sync_device) VALUES (1, 'G', 'g', 1, 10, 'x');
        INSERT INTO students (id, group_id, first_name, uid, created_at, sync_updated_at, sync_device) VALUES (1, 1, 'Anna', 's', 1, 10, 'x');
        INSERT INTO students (id, group_id, first_name, uid, created_at, sync_updated_at, sync_device) VALUES (2, 1, 'Pau', 's2', 1, 10, 'x');
        INSERT INTO categories (id, group_id, term_id, name, uid, sync_updated_at, sync_device) VALUES (1, 1, 1, 'B', 'c', 10, 'x');
        INSERT INTO activities (id, category_id, name, day, uid, created_at, sync_updated_at, sync_device) VALUES (1, 1, 'A', '2025-01-01', 'act', 1, 10, 'x');
        INSERT INTO activities (id, category_id, name, day, uid, created_at, sync_updated_at, sync_device) VALUES (2, 1, 'A2', '2025-01-02', 'act2', 1, 10, 'x');
        INSERT INTO grades (activity_id, student_id, score, comment, updated_at, sync_updated_at, sync_device) VALUES (1, 1, 5, 'Bé', 1, 10, 'x');
        INSERT INTO grades (activity_id, student_id, score, comment, updated_at, sync_updated_at, sync_device) VALUES (1, 2, 6, '', 1, 10, 'x');
    )");
}

// Writes a cell so that its storage class stays visible: the integer 7 gives 7, the real 7 gives
// 7r, an empty text gives '' and a null gives null. A value that came back with another type would
// thus fail the comparison even if it looked the same.
QString cellText(const SQLite::Column& c) {
    switch (c.getType()) {
    case SQLITE_INTEGER:
        return QString::number(c.getInt64());
    case SQLITE_FLOAT:
        // Seventeen significant digits are enough to tell apart any two doubles, so no difference
        // is rounded away, while a value such as 9.5 still prints short, as 9.5r.
        return QString::number(c.getDouble(), 'g', 17) + QLatin1Char('r');
    case SQLITE_TEXT:
        return QLatin1Char('\'') + QString::fromUtf8(c.getText()) + QLatin1Char('\'');
    case SQLITE_BLOB:
        // The byte count is passed along because a blob may hold zero bytes: the text of x'00ff'
        // would otherwise end before its first byte.
        return QStringLiteral("x'") +
               QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes()).toHex() + QLatin1Char('\'');
    default:
        return QStringLiteral("null");
    }
}

// Every row of the tables the cases touch, in rowid order.
QString dump(SyncDevice& d) {
    // The order here is the order of the blocks in the expected texts. A table without rows gives
    // no line at all, which is why rubrics and attendance_records appear in just one case each.
    // Tables left out, such as terms, are not compared.
    static const char* const tables[] = {"groups",  "students", "categories",         "activities",
                                         "rubrics", "grades",   "attendance_records", "sync_tombstones"};
    QStringList out;
    for (const char* t : tables) {
        // SELECT * prints the columns in the order of the schema, so a column added to one of
        // these tables changes the expected texts. The rowid order makes the order of the merge's
        // inserts part of the outcome too. The quotes keep the name groups from being read as the
        // SQLite keyword.
        auto st = d->prepare(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t));
        while (st.executeStep()) {
            QStringList cells;
            for (int i = 0; i < st.getColumnCount(); ++i)
                cells << cellText(st.getColumn(i));
            out << QString::fromLatin1(t) + QStringLiteral(": ") + cells.join(QLatin1Char(','));
        }
    }
    return out.join(QLatin1Char('\n'));
}

// Gives the counts on one line, then an indented line for each message in the order the merge
// holds them. One insert and one update without messages read "+1 ~1 -0 merged 0 tombstones 0".
QString summary(const SyncMergeResult& r) {
    QStringList out{QStringLiteral("+%1 ~%2 -%3 merged %4 tombstones %5")
                        .arg(r.inserted)
                        .arg(r.updated)
                        .arg(r.deleted)
                        .arg(r.merged)
                        .arg(r.tombstonesAdded)};
    for (const auto& m : r.messages)
        out << QStringLiteral("  ") + m;
    return out.join(QLatin1Char('\n'));
}

// The remote device's state with one table's rows changed by `edit`.
using Edit = std::function<void(std::vector<SyncJson>&)>;
// The change is made to the exported state, not to the remote database, so a later plain export
// still has the rows as they were; the case of the late parent relies on this for its second
// merge. If no table has the given name, `edit` is not called and the state comes back unchanged,
// so a misspelt name would quietly test an ordinary merge.
SyncState exportedWith(SyncDevice& remote, const QString& table, const Edit& edit) {
    SyncState state = remote.exported(kNow);
    for (auto& [name, rows] : state.tables)
        if (name == table)
            edit(rows);
    return state;
}

// Finds the first row whose field equals the value, or gives null if there is none. A row without
// the field reads as a JSON null, which equals no text, so it is passed over. The pointer leads
// into `rows` and holds until that vector grows or loses rows.
SyncJson* rowWith(std::vector<SyncJson>& rows, const char* field, const char* value) {
    for (auto& r : rows)
        if (r.value(field, SyncJson()) == value)
            return &r;
    return nullptr;
}

struct Case {
    const char* name;
    // Runs merges from `remote` into `local` and answers their summaries.
    std::function<QString(SyncDevice& local, SyncDevice& remote)> run;
    // The summaries returned by `run`, a line break and then the dump of the local device, with no
    // line break at the end. The texts hold letters beyond ASCII and are compared as UTF-8 bytes.
    const char* expected;
};

} // namespace

TEST(SyncMergeOutcomes, EachCaseEndsAsBefore) {
    const std::vector<Case> cases = {
        {"newer remote edits win, older ones and equal rows stay",
         [](SyncDevice& local, SyncDevice& remote) {
             // Stamp 50 beats the seed's 10, so the local score goes from 5 to 7. Together with
             // Pau's new name this makes the two updates in the count.
             quiet(remote, "UPDATE grades SET score = 7, sync_updated_at = 50, sync_device = 'rrrr' WHERE "
                           "student_id = 1");
             // Stamp 5 is older than the local 10, so the name stays 'G' and the row is not
             // counted.
             quiet(remote, "UPDATE \"groups\" SET name = 'Old', sync_updated_at = 5 WHERE id = 1");
             quiet(remote, "UPDATE students SET first_name = 'Pau Nou', sync_updated_at = 30, sync_device "
                           "= 'rrrr' WHERE id = 2");
             quiet(remote,
                   "INSERT INTO students (id, group_id, first_name, uid, created_at, sync_updated_at, "
                   "sync_device) VALUES (3, 1, 'Nil', 's3', 2, 40, 'rrrr')");
             // In the state a grade names its student by uid, and this student arrives in the same
             // state. The student has to be in the local table before the grade can get its
             // student_id 3. The two rows are the +2.
             quiet(remote, "INSERT INTO grades (activity_id, student_id, score, comment, updated_at, "
                           "sync_updated_at, sync_device) VALUES (2, 3, 9.5, 'nou', 2, 40, 'rrrr')");
             return summary(local.merge(remote.exported(kNow), kNow));
         },
         R"(+2 ~2 -0 merged 0 tombstones 0
groups: 1,'G','',4281944491,0,0,1,'g',10,'x',null
students: 1,1,'Anna','','',0,1,'s',10,'x',null,0
students: 2,1,'Pau Nou','','',0,1,'s2',30,'rrrr',null,0
students: 3,1,'Nil','','',0,2,'s3',40,'rrrr',null,0
categories: 1,1,1,'B',0r,'standard',5r,0.5r,0,'c',10,'x',null
activities: 1,1,'A','2025-01-01',10r,1r,'numeric',null,'',0,1,'act',10,'x',null
activities: 2,1,'A2','2025-01-02',10r,1r,'numeric',null,'',0,1,'act2',10,'x',null
grades: 1,1,1,7r,'normal','Bé',1,50,'rrrr',null
grades: 2,1,2,6r,'normal','',1,10,'x',null
grades: 3,2,3,9.5r,'normal','nou',2,40,'rrrr',null)"},
        {"equal stamps go to the greater device, then the greater content",
         [](SyncDevice& local, SyncDevice& remote) {
             // A tie at stamp 50 where the remote device is the greater one: 'rrrr' beats 'mmmm',
             // so the remote score 2 replaces 1.
             quiet(local, "UPDATE grades SET score = 1, sync_updated_at = 50, sync_device = 'mmmm' WHERE "
                          "student_id = 1");
             quiet(remote, "UPDATE grades SET score = 2, sync_updated_at = 50, sync_device = 'rrrr' WHERE "
                           "student_id = 1");
             // The same tie the other way round: 'zzzz' beats 'rrrr', so the local score 3 stays
             // and is not counted as an update.
             quiet(local, "UPDATE grades SET score = 3, sync_updated_at = 50, sync_device = 'zzzz' WHERE "
                          "student_id = 2");
             quiet(remote, "UPDATE grades SET score = 4, sync_updated_at = 50, sync_device = 'rrrr' WHERE "
                           "student_id = 2");
             // Stamp and device are both equal, so the content decides: 'C' is greater than 'B'
             // and the remote name is taken. In the next pair, 'Z' against 'Y', the local name
             // stays. Such a rule picks the same winner on whichever device the merge runs,
             // whereas keeping one's own row in a tie would leave the devices different.
             quiet(local, "UPDATE activities SET name = 'B', sync_updated_at = 60, sync_device = 'd' WHERE "
                          "id = 1");
             quiet(remote, "UPDATE activities SET name = 'C', sync_updated_at = 60, sync_device = 'd' WHERE "
                           "id = 1");
             quiet(local, "UPDATE activities SET name = 'Z', sync_updated_at = 60, sync_device = 'd' WHERE "
                          "id = 2");
             quiet(remote, "UPDATE activities SET name = 'Y', sync_updated_at = 60, sync_device = 'd' WHERE "
                           "id = 2");
             return summary(local.merge(remote.exported(kNow), kNow));
         },
         R"(+0 ~2 -0 merged 0 tombstones 0
groups: 1,'G','',4281944491,0,0,1,'g',10,'x',null
students: 1,1,'Anna','','',0,1,'s',10,'x',null,0
students: 2,1,'Pau','','',0,1,'s2',10,'x',null,0
categories: 1,1,1,'B',0r,'standard',5r,0.5r,0,'c',10,'x',null
activities: 1,1,'C','2025-01-01',10r,1r,'numeric',null,'',0,1,'act',60,'d',null
activities: 2,1,'Z','2025-01-02',10r,1r,'numeric',null,'',0,1,'act2',60,'d',null
grades: 1,1,1,2r,'normal','Bé',1,50,'rrrr',null
grades: 2,1,2,3r,'normal','',1,50,'zzzz',null)"},
        {"edits of different field units combine",
         [](SyncDevice& local, SyncDevice& remote) {
             // A unit missing from sync_field_times has the time of the row itself. Here the
             // comment is from 60 and the rest from 10; the remote row has score and status from
             // 50 and its comment from 10. The result takes 8 and 'exempt' from there and keeps
             // 'aquí' from here.
             quiet(local, "UPDATE grades SET comment = 'aquí', sync_updated_at = 60, sync_device = 'llll', "
                          "sync_field_times = '{\"score\":10,\"status\":10,\"rowUpdatedAt\":10}' WHERE "
                          "student_id = 1");
             quiet(remote, "UPDATE grades SET score = 8, status = 'exempt', sync_updated_at = 50, "
                           "sync_device = 'rrrr', sync_field_times = "
                           "'{\"comment\":10,\"rowUpdatedAt\":10}' WHERE student_id = 1");
             // In this pair one unit was changed on both sides: score 70 against 55 keeps the
             // local 2, while comment 10 against 55 takes 'allà'.
             quiet(local, "UPDATE grades SET score = 2, sync_updated_at = 70, sync_device = 'llll', "
                          "sync_field_times = '{\"comment\":10,\"status\":10,\"rowUpdatedAt\":10}' WHERE "
                          "student_id = 2");
             quiet(remote, "UPDATE grades SET score = 3, comment = 'allà', sync_updated_at = 55, "
                           "sync_device = 'rrrr', sync_field_times = '{\"status\":10,\"rowUpdatedAt\":10}' "
                           "WHERE student_id = 2");
             // A combined row equals neither side's row, so it gets a stamp one above the greater
             // of the two, 61 from 60 and 50, and 71 from 70 and 55, with the merging device's id.
             // No unit has that time itself, so the stored field times list all four. These rows
             // count both as updated and as merged.
             return summary(local.merge(remote.exported(kNow), kNow));
         },
         R"(+0 ~2 -0 merged 2 tombstones 0
groups: 1,'G','',4281944491,0,0,1,'g',10,'x',null
students: 1,1,'Anna','','',0,1,'s',10,'x',null,0
students: 2,1,'Pau','','',0,1,'s2',10,'x',null,0
categories: 1,1,1,'B',0r,'standard',5r,0.5r,0,'c',10,'x',null
activities: 1,1,'A','2025-01-01',10r,1r,'numeric',null,'',0,1,'act',10,'x',null
activities: 2,1,'A2','2025-01-02',10r,1r,'numeric',null,'',0,1,'act2',10,'x',null
grades: 1,1,1,8r,'exempt','aquí',1,61,'llll','{"score":50,"status":50,"comment":60,"rowUpdatedAt":10}'
grades: 2,1,2,2r,'normal','allà',1,71,'llll','{"score":70,"status":10,"comment":55,"rowUpdatedAt":10}')"},
        {"deletions against edits",
         [](SyncDevice& local, SyncDevice& remote) {
             // Anna changed here after the remote deletion; Pau's grade deleted there after its edit here.
             quiet(local, "UPDATE students SET notes = 'n', sync_updated_at = 30 WHERE id = 1");
             // Stamp 15 is older than the deletion at 60, so this edit goes with its row. Anna's
             // 30 is newer than the deletion at 20, so she stays and the tombstone for her is not
             // stored. That leaves one deletion and one added tombstone in the counts.
             quiet(local, "UPDATE grades SET comment = 'x', sync_updated_at = 15 WHERE student_id = 2");
             quiet(remote, "INSERT INTO sync_tombstones VALUES ('students', 's', 20), ('grades', 'act|s2', "
                           "60)");
             quiet(remote, "DELETE FROM grades WHERE student_id = 2");
             // A row deleted here: an older remote row stays out, a newer one comes back.
             quiet(local, "DELETE FROM activities WHERE id = 2");
             // The tombstone at 50 is newer than the remote row's 40, so act2 stays deleted and
             // the tombstone is still there in the dump.
             quiet(local, "INSERT INTO sync_tombstones VALUES ('activities', 'act2', 50)");
             quiet(remote, "UPDATE activities SET name = 'A2 tard', sync_updated_at = 40 WHERE id = 2");
             quiet(remote, "INSERT INTO activities (id, category_id, name, day, uid, created_at, "
                           "sync_updated_at, sync_device) VALUES (3, 1, 'A3', '2025-01-03', 'act3', 1, 70, "
                           "'rrrr')");
             // Here the remote row is newer, 70 against 65: act3 is inserted with its own stamp
             // and device, and this tombstone is gone from the dump.
             quiet(local, "INSERT INTO sync_tombstones VALUES ('activities', 'act3', 65)");
             SyncState state = remote.exported(kNow);
             // Holds the same two entries that were written to the remote table, but in an order
             // set here: the grade's tombstone comes before the student's.
             state.tombstones = {{"grades", "act|s2", 60}, {"students", "s", 20}};
             return summary(local.merge(state, kNow));
         },
         R"(+1 ~0 -1 merged 0 tombstones 1
groups: 1,'G','',4281944491,0,0,1,'g',10,'x',null
students: 1,1,'Anna','','n',0,1,'s',30,'x',null,0
students: 2,1,'Pau','','',0,1,'s2',10,'x',null,0
categories: 1,1,1,'B',0r,'standard',5r,0.5r,0,'c',10,'x',null
activities: 1,1,'A','2025-01-01',10r,1r,'numeric',null,'',0,1,'act',10,'x',null
activities: 3,1,'A3','2025-01-03',10r,1r,'numeric',null,'',0,1,'act3',70,'rrrr',null
grades: 1,1,1,5r,'normal','Bé',1,10,'x',null
sync_tombstones: 'activities','act2',50
sync_tombstones: 'grades','act|s2',60)"},
        {"rows the merge wrote meet the state's own tombstones for them",
         [](SyncDevice& local, SyncDevice& remote) {
             // Both seeded grades get stamp 40 and 3 points more, 5 becoming 8 and 6 becoming 9.
             // They beat the local rows of stamp 10, which gives the two updates.
             quiet(remote, "UPDATE grades SET score = score + 3, sync_updated_at = 40");
             SyncState state = remote.exported(kNow);
             // Newer than Anna's written grade, older than Pau's.
             state.tombstones = {{"grades", "act|s", 50}, {"grades", "act|s2", 30}};
             // The tombstones have to be compared with the stamps just written, not with those the
             // rows had before the merge. Anna's grade goes, as 50 is newer than 40, and counts
             // both as updated and as deleted. Pau's stays with 9, as 30 is older than 40; against
             // its former stamp 10 the same tombstone would have deleted it.
             return summary(local.merge(state, kNow));
         },
         R"(+0 ~2 -1 merged 0 tombstones 1
groups: 1,'G','',4281944491,0,0,1,'g',10,'x',null
students: 1,1,'Anna','','',0,1,'s',10,'x',null,0
students: 2,1,'Pau','','',0,1,'s2',10,'x',null,0
categories: 1,1,1,'B',0r,'standard',5r,0.5r,0,'c',10,'x',null
activities: 1,1,'A','2025-01-01',10r,1r,'numeric',null,'',0,1,'act',10,'x',null
activities: 2,1,'A2','2025-01-02',10r,1r,'numeric',null,'',0,1,'act2',10,'x',null
grades: 2,1,2,9r,'normal','',1,40,'x',null
sync_tombstones: 'grades','act|s',50)"},
        {"a child whose parent comes in a later state",
         [](SyncDevice& local, SyncDevice& remote) {
             quiet(remote,
                   "INSERT INTO students (id, group_id, first_name, uid, created_at, sync_updated_at, "
                   "sync_device) VALUES (3, 1, 'Nil', 's3', 2, 40, 'rrrr')");
             quiet(remote, "INSERT INTO grades (activity_id, student_id, score, comment, updated_at, "
                           "sync_updated_at, sync_device) VALUES (1, 3, 4, '', 2, 40, 'rrrr')");
             const auto withoutNil = [](std::vector<SyncJson>& rows) {
                 std::erase_if(rows, [](const SyncJson& r) { return r.value("uid", "") == "s3"; });
             };
             // With the student cut out of the state, the grade has no local row to refer to. It
             // is left out with a notice and no count, and the merge goes on instead of failing.
             QString log = summary(local.merge(exportedWith(remote, "students", withoutNil), kNow));
             // The full export now brings both rows, which gives the +2. This works because the
             // first merge leaves nothing behind that would make the grade look already handled.
             log += QLatin1Char('\n') + summary(local.merge(remote.exported(kNow), kNow));
             return log;
         },
         R"(+0 ~0 -0 merged 0 tombstones 0
  grades act|s3: el pare student no hi és
+2 ~0 -0 merged 0 tombstones 0
groups: 1,'G','',4281944491,0,0,1,'g',10,'x',null
students: 1,1,'Anna','','',0,1,'s',10,'x',null,0
students: 2,1,'Pau','','',0,1,'s2',10,'x',null,0
students: 3,1,'Nil','','',0,2,'s3',40,'rrrr',null,0
categories: 1,1,1,'B',0r,'standard',5r,0.5r,0,'c',10,'x',null
activities: 1,1,'A','2025-01-01',10r,1r,'numeric',null,'',0,1,'act',10,'x',null
activities: 2,1,'A2','2025-01-02',10r,1r,'numeric',null,'',0,1,'act2',10,'x',null
grades: 1,1,1,5r,'normal','Bé',1,10,'x',null
grades: 2,1,2,6r,'normal','',1,10,'x',null
grades: 3,1,3,4r,'normal','',2,40,'rrrr',null)"},
        {"nulls, texts beyond ASCII and a blob",
         [](SyncDevice& local, SyncDevice& remote) {
             // The letter beyond ASCII stands in the uid as well, so finding the new student's
             // group depends on matching such a text, not just on storing it.
             quiet(remote, "INSERT INTO \"groups\" (id, name, uid, created_at, sync_updated_at, sync_device) "
                           "VALUES (2, 'Grup ç', 'grup-ç', 1, 40, 'rrrr')");
             // The emoji takes two units in a QString and four bytes in UTF-8, so a length counted
             // in one and used for the other would cut the name.
             quiet(remote, "INSERT INTO students (id, group_id, first_name, last_name, uid, created_at, "
                           "sync_updated_at, sync_device) VALUES (3, 2, 'Núria', 'Ål 😀', 'alumna-ñ', 1, 40, "
                           "'rrrr')");
             // The null has to replace the 5 as a value of its own; the expected row shows null,
             // not 0 and not the old score.
             quiet(remote, "UPDATE grades SET score = NULL, comment = 'Molt bé — àèíòú 😀', sync_updated_at "
                           "= 50, sync_device = 'rrrr' WHERE student_id = 1");
             quiet(remote, "INSERT INTO grades (activity_id, student_id, score, comment, updated_at, "
                           "sync_updated_at, sync_device) VALUES (2, 3, NULL, 'ç', 2, 40, 'rrrr')");
             // With the group, the student and the new grade, this record makes the +4 of the
             // first summary.
             quiet(remote,
                   "INSERT INTO attendance_records (student_id, group_id, day, session, status, "
                   "updated_at, sync_updated_at, sync_device) VALUES (3, 2, '2025-01-07', 1, 'absent', "
                   "2, 40, 'rrrr')");
             // A blob where text belongs reads as null: equal to a null there, older than a newer text.
             quiet(local, "UPDATE grades SET comment = x'00ff' WHERE student_id = 2");
             // The remote comment becomes null to match what the local blob reads as. Stamp and
             // device are equal too, 10 and 'x', so the first merge leaves this grade alone.
             const auto blobAsNull = [](std::vector<SyncJson>& rows) {
                 for (auto& r : rows)
                     if (r.value("student", "") == "s2")
                         r["comment"] = nullptr;
             };
             QString log = summary(local.merge(exportedWith(remote, "grades", blobAsNull), kNow));
             // Stamp 80 beats 10, so the text replaces the blob. That is the single update of the
             // second summary, as the rows brought by the first merge are equal by now.
             quiet(remote, "UPDATE grades SET comment = 'text', sync_updated_at = 80 WHERE student_id = 2");
             log += QLatin1Char('\n') + summary(local.merge(remote.exported(kNow), kNow));
             return log;
         },
         R"(+4 ~1 -0 merged 0 tombstones 0
+0 ~1 -0 merged 0 tombstones 0
groups: 1,'G','',4281944491,0,0,1,'g',10,'x',null
groups: 2,'Grup ç','',4281944491,0,0,1,'grup-ç',40,'rrrr',null
students: 1,1,'Anna','','',0,1,'s',10,'x',null,0
students: 2,1,'Pau','','',0,1,'s2',10,'x',null,0
students: 3,2,'Núria','Ål 😀','',0,1,'alumna-ñ',40,'rrrr',null,0
categories: 1,1,1,'B',0r,'standard',5r,0.5r,0,'c',10,'x',null
activities: 1,1,'A','2025-01-01',10r,1r,'numeric',null,'',0,1,'act',10,'x',null
activities: 2,1,'A2','2025-01-02',10r,1r,'numeric',null,'',0,1,'act2',10,'x',null
grades: 1,1,1,null,'normal','Molt bé — àèíòú 😀',1,50,'rrrr',null
grades: 2,1,2,6r,'normal','text',1,80,'x',null
grades: 3,2,3,null,'normal','ç',2,40,'rrrr',null
attendance_records: 1,3,2,'2025-01-07',1,'absent',0,'',2,40,'rrrr',null)"},
        {"values refused, a rubric in use comes back",
         [](SyncDevice& local, SyncDevice& remote) {
             quiet(remote, "INSERT INTO rubrics (id, name, uid, created_at, sync_updated_at, "
                           "sync_device) VALUES (1, 'R', 'r1', 1, 20, 'rrrr')");
             quiet(remote, "UPDATE activities SET type = 'rubric', rubric_id = 1, sync_updated_at = 45 "
                           "WHERE id = 2");
             // The deletion at 30 is newer than the rubric's 20, which alone would keep it out.
             // But act2, changed at 45, refers to it, so the rubric is inserted and this tombstone
             // goes. It gets the merge's time and the local device as its stamp, while its field
             // times keep the 20.
             quiet(local, "INSERT INTO sync_tombstones VALUES ('rubrics', 'r1', 30)");
             // Both altered rows get time 90, newer than the local 10, so they would win if their
             // values were accepted. The refusal therefore comes from the values alone.
             const auto badValues = [](std::vector<SyncJson>& rows) {
                 if (SyncJson* r = rowWith(rows, "student", "s"); r) {
                     (*r)["status"] = "lost";
                     (*r)["updatedAt"] = 90;
                 }
                 // The score is a JSON text here, and it is refused although it reads as a number.
                 if (SyncJson* r = rowWith(rows, "student", "s2"); r) {
                     (*r)["score"] = "5";
                     (*r)["updatedAt"] = 90;
                 }
             };
             // A refused row stays out as a whole: the local grades keep their values and stamp
             // 10. The rest of the state is still merged, with the rubric as the +1 and the
             // activity as the ~1.
             return summary(local.merge(exportedWith(remote, "grades", badValues), kNow));
         },
         R"(+1 ~1 -0 merged 0 tombstones 0
  rubrics r1: s'havia esborrat aquí, però un altre aparell la fa servir: es recupera
  grades act|s: valor no vàlid a status (lost)
  grades act|s2: valor no vàlid a score (5)
groups: 1,'G','',4281944491,0,0,1,'g',10,'x',null
students: 1,1,'Anna','','',0,1,'s',10,'x',null,0
students: 2,1,'Pau','','',0,1,'s2',10,'x',null,0
categories: 1,1,1,'B',0r,'standard',5r,0.5r,0,'c',10,'x',null
activities: 1,1,'A','2025-01-01',10r,1r,'numeric',null,'',0,1,'act',10,'x',null
activities: 2,1,'A2','2025-01-02',10r,1r,'rubric',1,'',0,1,'act2',45,'x',null
rubrics: 1,'R','',1,'r1',1750000000000,'llll','{"name":20,"description":20,"createdAt":20}'
grades: 1,1,1,5r,'normal','Bé',1,10,'x',null
grades: 2,1,2,6r,'normal','',1,10,'x',null)"},
    };
    for (const auto& c : cases) {
        // New devices for each case, because the expected ids and counts start from the bare seed.
        SyncDevice local;
        SyncDevice remote;
        seed(local, QStringLiteral("llll"));
        seed(remote, QStringLiteral("rrrr"));
        const QString log = c.run(local, remote);
        const QString outcome = log + QStringLiteral("\n") + dump(local);
        // A failed EXPECT lets the later cases run. The outcome is also streamed as plain text, so
        // that it is printed with real line breaks.
        EXPECT_EQ(outcome.toStdString(), std::string(c.expected)) << c.name << "; outcome:\n"
                                                                  << outcome.toStdString();
    }
}
