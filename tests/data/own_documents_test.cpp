// What the program writes for itself to read again, a backup and the sync state, reads back
// however many values a teacher's years of records add up to.
#include "data/backup/backup_codec.h"
#include "data/sync/sync_engine.h"
#include "data/tables/table_ops.h"
#include "formats/sync_state/sync_state.h"
#include "schema_test_support.h"
#include "support/memory_bound.h"

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::schema_test;

namespace {

const QDateTime kNow(QDate(2025, 3, 10), QTime(10, 0));
constexpr qint64 kGiB = 1024LL * 1024 * 1024;

} // namespace

// A teacher of 30 groups who takes the register every day writes about 180 000 attendance rows a
// year, some three million values; a second year of them went past the bound once set on reading,
// so neither the backup nor the sync state of two such years read back.
TEST(OwnDocuments, YearsOfAttendanceReadBackFromABackupAndTheSyncState) {
    SchemaDb source;
    constexpr int kStudents = 200;
    constexpr int kDays = 1'700;
    executeSql(*source, QStringLiteral("INSERT INTO \"groups\" (name) VALUES ('1r A')"));
    executeSql(*source,
               QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                              "%1) INSERT INTO students (group_id, first_name, last_name) SELECT 1, "
                              "'Alumne ' || i, 'Cognom' FROM n")
                   .arg(kStudents));
    executeSql(
        *source,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO attendance_records (student_id, group_id, day, status) SELECT s.id, 1, "
                       "date('2020-09-01', '+' || n.i || ' days'), CASE WHEN (s.id + n.i) % 17 = 0 THEN "
                       "'absent' ELSE 'present' END FROM n, students s")
            .arg(kDays - 1));
    const qint64 rows = qint64(kStudents) * kDays;

    // Each is read in a process whose memory may grow by a gibibyte, as any document is.
    const QByteArray backup = exportBackup(*source, kNow);
    const test::ChildOutcome backupRead = test::runWithinMemory(kGiB, [&] {
        const BackupData restored = decodeBackup(backup);
        return restored.rowsOf<AttendanceRecord>().size() == rows ? 0 : 1;
    });
    EXPECT_EQ(backupRead.end, test::ChildEnd::exited);
    EXPECT_EQ(backupRead.code, 0);

    SyncEngine engine(*source);
    const QByteArray encoded = engine.exportWithFingerprint(kNow).state.encode();
    const test::ChildOutcome stateRead = test::runWithinMemory(kGiB, [&] {
        const SyncState state = SyncState::decode(encoded, kSyncSchemaVersion);
        const auto table = std::find_if(state.tables.begin(), state.tables.end(), [](const auto& t) {
            return t.first == QStringLiteral("attendance_records");
        });
        return table != state.tables.end() && qint64(table->second.size()) == rows ? 0 : 1;
    });
    EXPECT_EQ(stateRead.end, test::ChildEnd::exited);
    EXPECT_EQ(stateRead.code, 0);
}
