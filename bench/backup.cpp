// Writing and restoring a backup of a large school year (900 students, 100 000 grades, 900
// photos), each beside its floor measured in the same run: zipping the same bytes with every entry
// deflated at level 6 (what `zip -6` does), and inserting the same rows with plain prepared
// statements. Goals: export ≤ 1.2 × its floor, restore ≤ 2 × its floor.

#include "../tests/support/backup_year.h"
#include "data/backup/backup_codec.h"
#include "data/backup/backup_restore.h"
#include "data/schema/schema.h"
#include "data/sync/change_tracking.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace brevalo;

namespace {

// 30 groups of 30 make 900 students; 111 activities in each group, graded for its 30 students,
// make 99 900 grades. 900 photos of 30 000 bytes come to 27 MB.
const test::YearSize kYear{
    .groups = 30, .studentsPerGroup = 30, .activitiesPerGroup = 111, .photoBytes = 30000};

struct Year {
    // Declared before the database so that it is destroyed after it: the file is closed before its
    // folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<Db> db;
    Year() {
        db = std::make_unique<Db>(dir.filePath(QStringLiteral("notara.sqlite")));
        openSchema(*db);
        test::fillYear(*db, kYear);
    }
};

Year& year() {
    // Filled on the first call and shared by both benchmarks, which ask for it outside their timed
    // parts.
    static Year y;
    return y;
}

double secondsOf(const std::function<void()>& fn) {
    // A steady clock, so that a change of the system time during a run can't bend the result.
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void exportLargeYear(benchmark::State& state) {
    Db& db = *year().db;
    const QDateTime now = QDateTime::currentDateTime();
    double total = 0, floorTotal = 0;
    qint64 size = 0;
    for (auto _ : state) {
        QByteArray bytes;
        // Just the export is timed here, including its own reading of the database. The floor
        // below reads the content before its clock starts, so it holds nothing but the zipping.
        const double spent = secondsOf([&] { bytes = exportBackup(db, now); });
        // The floor: the same document and photos, every entry deflated at level 6.
        const BackupContent content = collectBackup(db, now);
        QList<ZipEntryIn> entries{{QStringLiteral("notara.json"), content.documentJson, true}};
        for (const auto& [id, photo] : content.photos)
            entries.append({photoEntryName(id), photo, true});
        // Keeps the compiler from dropping an archive that nobody reads.
        const double floor = secondsOf([&] { benchmark::DoNotOptimize(writeZipArchive(entries, now)); });
        state.SetIterationTime(spent);
        total += spent;
        floorTotal += floor;
        size = bytes.size();
    }
    state.counters["floor_ms"] = 1000 * floorTotal / double(state.iterations());
    // A ratio of sums, not a mean of ratios: 3.3 s of exports over 3.0 s of floors gives 1.1. The
    // goal is printed beside it for comparison; nothing here fails when it is missed.
    state.counters["ratio"] = total / floorTotal;
    state.counters["goal_ratio"] = 1.2;
    state.counters["file_mb"] = double(size) / (1 << 20);
}

// The rows of `data` inserted as they are, table by table, with one prepared statement each.
void plainInserts(Db& db, const BackupData& data) {
    withSyncApplying(db, [&] {
        // The timed restore has just written these same rows, so the tables are emptied before
        // they are inserted again.
        deleteEverything(db, false);
        forEachBackupRowType([&]<class R>(std::type_identity<R>) {
            const TableInfo& table = R::table();
            QStringList columns, marks;
            for (const ColumnInfo& c : table.columns) {
                columns << quoted(c.sqlName);
                marks << QStringLiteral("?");
            }
            auto st = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(quoted(table.sqlName), columns.join(QLatin1Char(',')),
                                          marks.join(QLatin1Char(','))));
            for (const R& row : data.rowsOf<R>()) {
                int i = 0;
                // Values are bound by position, counted from 1, so visit() has to hand them over
                // in the order of the table's columns used above.
                R::visit(row, [&](const auto& v) { bindValue(st, ++i, toSql(v)); });
                st.exec();
                st.reset();
            }
        });
        // Photos are kept apart from the row types and go in after them, once the rows they refer
        // to are there.
        auto photo =
            db.prepare(QStringLiteral("INSERT INTO student_photos (student_id, bytes) VALUES (?, ?)"));
        for (auto it = data.photos.cbegin(); it != data.photos.cend(); ++it) {
            bindValue(photo, 1, it.key());
            bindValue(photo, 2, it.value());
            photo.exec();
            photo.reset();
        }
    });
}

void restoreLargeYear(benchmark::State& state) {
    Db& source = *year().db;
    // Made once, outside the timing, and restored into a second database so that the shared year
    // stays as it was.
    const QByteArray bytes = exportBackup(source, QDateTime::currentDateTime());
    QTemporaryDir dir;
    Db db(dir.filePath(QStringLiteral("notara.sqlite")));
    openSchema(db);
    double total = 0, floorTotal = 0;
    for (auto _ : state) {
        // Decoding counts as part of a restore. The first round fills a new database; later ones
        // replace the rows that the floor of the round before left.
        const double spent = secondsOf([&] { restoreBackup(db, decodeBackup(bytes)); });
        // Decoded again outside the clock, so the floor is just emptying the tables and inserting.
        const BackupData data = decodeBackup(bytes);
        const double floor = secondsOf([&] { plainInserts(db, data); });
        state.SetIterationTime(spent);
        total += spent;
        floorTotal += floor;
    }
    state.counters["floor_ms"] = 1000 * floorTotal / double(state.iterations());
    state.counters["ratio"] = total / floorTotal;
    state.counters["goal_ratio"] = 2.0;
}

} // namespace

// Manual time makes the report use the value given to SetIterationTime(); otherwise the floor, run
// in the same loop, would count as well. Three rounds are fixed because each one is long.
BENCHMARK(exportLargeYear)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(restoreLargeYear)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
