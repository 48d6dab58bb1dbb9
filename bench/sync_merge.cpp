// Merging a remote state of 100 000 rows into a database of the same size, from the bytes as they
// come from the Drive (gzipped, read within the state's bounds), beside the floor of parsing the
// same JSON with nlohmann-json alone. Goal: the merge within 3 times the floor.
//
// Two devices hold the same gradebook (one group, 250 students, 400 activities, 100 000 grades);
// the remote one then changed a share of the grades. Each run merges its state into a fresh copy
// of the local database file.

#include "data/db.h"
#include "data/schema/schema.h"
#include "data/sync/change_tracking.h"
#include "data/sync/sync_engine.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace brevalo;

namespace {

constexpr int kStudents = 250;
constexpr int kActivities = 400;

struct Fixture {
    QTemporaryDir dir;
    QString local;
    std::string remoteJson;
    QByteArray remoteBytes;

    explicit Fixture(int changedPercent) {
        local = dir.filePath(QStringLiteral("local.sqlite"));
        {
            Db db(local);
            openSchema(db);
            db.transaction([&] {
                db.exec(QStringLiteral("INSERT INTO \"groups\" (name) VALUES ('1r A')"));
                db.exec(QStringLiteral(
                    "INSERT INTO categories (group_id, term_id, name) VALUES (1, 1, 'Exàmens')"));
                db.exec(
                    QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO students (group_id, first_name, last_name) SELECT 1, 'Alumne ' || i, "
                        "'Cognom' FROM n")
                        .arg(kStudents));
                db.exec(QStringLiteral(
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO activities (category_id, name, day) SELECT 1, 'Activitat ' || i, "
                            "'2025-01-10' FROM n")
                            .arg(kActivities));
                db.exec(QStringLiteral(
                    "INSERT INTO grades (activity_id, student_id, score, comment) SELECT a.id, s.id, "
                    "(a.id + s.id) % 11, 'Bé' FROM activities a, students s"));
            });
        }
        const QString remote = dir.filePath(QStringLiteral("remote.sqlite"));
        QFile::copy(local, remote);
        Db db(remote);
        openSchema(db);
        db.exec(QStringLiteral(
            "UPDATE settings SET value = 'ffffffffffffffffffffffffffffffff' WHERE key = 'deviceId'"));
        if (changedPercent > 0)
            db.exec(QStringLiteral("UPDATE grades SET score = 10 - score WHERE id % 100 < %1")
                        .arg(changedPercent));
        SyncEngine engine(db);
        const SyncState state = engine.exportWithFingerprint(QDateTime::currentDateTime()).state;
        remoteJson = state.toJson().dump();
        remoteBytes = state.encode();
    }
};

Fixture& fixture(int changedPercent) {
    static std::map<int, std::unique_ptr<Fixture>> all;
    auto& f = all[changedPercent];
    if (!f)
        f = std::make_unique<Fixture>(changedPercent);
    return *f;
}

void parseFloor(benchmark::State& state) {
    const Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state) {
        auto value = nlohmann::json::parse(f.remoteJson);
        benchmark::DoNotOptimize(value);
    }
    state.counters["bytes"] = double(f.remoteJson.size());
}

void mergeState(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)));
    const QString copy = f.dir.filePath(QStringLiteral("run.sqlite"));
    const QDateTime now = QDateTime::currentDateTime();
    SyncMergeResult last;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        QFile::copy(f.local, copy);
        auto db = std::make_unique<Db>(copy);
        openSchema(*db);
        state.ResumeTiming();
        const SyncState remote = SyncState::decode(f.remoteBytes, kSyncSchemaVersion);
        SyncEngine engine(*db);
        last = engine.merge(remote, now);
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["updated"] = last.updated;
    state.counters["skipped"] = double(last.noticesOf(SyncNotice::dataSkipped).size());
}

} // namespace

// Argument: the share of the remote grades changed, in percent.
BENCHMARK(parseFloor)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(mergeState)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
