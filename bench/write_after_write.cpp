// A second write asked for right after a first has committed, with the home page's live values
// listening (groups, student counts, the school years with data, whose marks are read again after
// every write to marks): the time until the second write has committed, beside its floor, the same
// write, commit and read on a bare connection. BM_SecondWrite_Unwatched makes the same writes with
// nothing listening: what the worker's round trips cost by themselves.
#include "bench_data.h"
#include "bench_wait.h"
#include "data/app_database.h"
#include "data/repositories/groups_repository.h"
#include "state/shared_values.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevalo;
using bench::await;
using bench::waitUntil;

namespace {

// A private copy of the prepared file, since the benchmark writes.
QString copyOf(int groups, const QTemporaryDir& dir) {
    const QString target = dir.filePath(QStringLiteral("notara.sqlite"));
    QFile::copy(bench::dataFolder(groups) + QStringLiteral("/Brevalo/notara.sqlite"), target);
    return target;
}

QList<qint64> someGrades(Db& d) {
    QList<qint64> ids;
    auto st = d.prepare(QStringLiteral("SELECT id FROM grades ORDER BY id LIMIT 2"));
    while (st.executeStep())
        ids << st.getColumn(0).getInt64();
    return ids;
}

void setScore(Db& d, qint64 id, int score) {
    auto st = d.prepare(QStringLiteral("UPDATE grades SET score = ? WHERE id = ?"));
    st.bind(1, score);
    st.bind(2, static_cast<int64_t>(id));
    st.exec();
}

void secondWrite(benchmark::State& state, bool listening);

void BM_SecondWrite(benchmark::State& state) {
    secondWrite(state, true);
}

void BM_SecondWrite_Unwatched(benchmark::State& state) {
    secondWrite(state, false);
}

void secondWrite(benchmark::State& state, bool listening) {
    try {
        QTemporaryDir dir;
        const QString path = copyOf(int(state.range(0)), dir);
        AppScope::Options options;
        options.openDatabase = [path] { return std::make_unique<AppDatabase>(path, schemaOpener()); };
        AppScope scope(std::move(options));
        AppDatabase& db = scope.database();
        SubscriptionPtr groups, counts;
        if (listening) {
            groups = scope.groupsRepository().watchGroups(true).listen([](const auto&) {});
            counts = scope.groupsRepository().watchStudentCounts().listen([](const auto&) {});
            Live<QHash<qint64, GroupCourses>>& courses = scope.groupCourses();
            waitUntil([&] { return courses.hasValue(); });
        }
        const QList<qint64> ids = await(db.read([](Db& d) { return someGrades(d); }));
        int i = 0;
        for (auto _ : state) {
            ++i;
            await(db.transaction([id = ids[0], i](Db& d) { setScore(d, id, i % 10); }));
            // The commit's announcement is in: the live values have asked for their reloads.
            QCoreApplication::sendPostedEvents();
            QElapsedTimer clock;
            clock.start();
            await(db.transaction([id = ids[1], i](Db& d) {
                setScore(d, id, i % 10);
                return someGrades(d).size();
            }));
            state.SetIterationTime(clock.nsecsElapsed() / 1e9);
            // Settle before the next pair.
            await(db.read([](Db&) {}));
        }
        await(scope.closeDatabase());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// The floor: the same write, its commit and a read, on a bare connection.
void BM_SecondWrite_Floor(benchmark::State& state) {
    try {
        QTemporaryDir dir;
        const QString path = copyOf(int(state.range(0)), dir);
        Db d(path);
        const QList<qint64> ids = someGrades(d);
        int i = 0;
        for (auto _ : state) {
            ++i;
            d.exec(QStringLiteral("BEGIN IMMEDIATE"));
            setScore(d, ids[1], i % 10);
            d.exec(QStringLiteral("COMMIT"));
            benchmark::DoNotOptimize(someGrades(d).size());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

BENCHMARK(BM_SecondWrite)
    ->Arg(1)
    ->Arg(30)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondWrite_Unwatched)
    ->Arg(1)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondWrite_Floor)
    ->Arg(1)
    ->Arg(30)
    ->Arg(100)
    ->UseRealTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
