// Time from a committed single-row write to the new value of a live query that reads the table,
// on the real schema: one grade is rewritten and a live query of its score waits for the change.
#include "bench_wait.h"
#include "data/app_database.h"
#include "data/schema/schema.h"
#include "data/tables/tables.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

using namespace brevalo;
using bench::await;
using bench::waitUntil;
using Clock = std::chrono::steady_clock;

namespace {

qint64 insertId(Db& d, const QString& sql) {
    d.exec(sql);
    return d.sql().getLastInsertRowid();
}

// One group, student, block, activity and grade; answers the grade's id.
qint64 seedGrade(AppDatabase& db) {
    return await(db.transaction([](Db& d) {
        auto term = d.prepare("SELECT id FROM terms ORDER BY sort_order LIMIT 1");
        term.executeStep();
        const qint64 termId = term.getColumn(0).getInt64();
        const qint64 group = insertId(d, "INSERT INTO \"groups\" (name) VALUES ('1r A')");
        const qint64 student = insertId(
            d, QStringLiteral("INSERT INTO students (group_id, first_name) VALUES (%1, 'Anna')").arg(group));
        const qint64 category = insertId(
            d, QStringLiteral("INSERT INTO categories (group_id, term_id, name) VALUES (%1, %2, 'Proves')")
                   .arg(group)
                   .arg(termId));
        const qint64 activity = insertId(
            d, QStringLiteral(
                   "INSERT INTO activities (category_id, name, day) VALUES (%1, 'Examen', '2025-10-01')")
                   .arg(category));
        return insertId(
            d, QStringLiteral("INSERT INTO grades (activity_id, student_id, score) VALUES (%1, %2, 0)")
                   .arg(activity)
                   .arg(student));
    }));
}

struct Setup {
    QTemporaryDir dir;
    AppDatabase db{dir.filePath("notara.sqlite"), schemaOpener()};
    qint64 gradeId = 0;
    double last = -1;
    SubscriptionPtr sub;

    Setup() {
        gradeId = seedGrade(db);
        const qint64 id = gradeId;
        sub = db.watch<double>(TableSet::of<Grade>(), [id](Db& d) {
                    auto st = d.prepare("SELECT score FROM grades WHERE id = ?");
                    st.bind(1, static_cast<int64_t>(id));
                    st.executeStep();
                    return st.getColumn(0).getDouble();
                }).listen([this](const double& v) { last = v; });
        waitFor(0);
    }

    void waitFor(double value) {
        waitUntil([&] { return last == value; });
    }
};

// Commit on the worker to new value on the UI thread (manual time: starts when COMMIT returns).
void BM_CommitToLiveValue(benchmark::State& state) {
    try {
        Setup s;
        std::atomic<Clock::rep> committedAt = 0;
        int i = 0;
        for (auto _ : state) {
            ++i;
            s.db.run([&committedAt, id = s.gradeId, i](Db& d) {
                d.transaction([&] {
                    d.exec(QStringLiteral("UPDATE grades SET score = %1 WHERE id = %2").arg(i).arg(id));
                });
                committedAt = Clock::now().time_since_epoch().count();
            });
            s.waitFor(i);
            const auto end = Clock::now().time_since_epoch().count();
            state.SetIterationTime(std::chrono::duration<double>(Clock::duration(end - committedAt)).count());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_CommitToLiveValue)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

// The whole round: the write is asked for on the UI thread, committed (with the disk sync) and
// read back by the live query.
void BM_WriteToLiveValue(benchmark::State& state) {
    try {
        Setup s;
        int i = 0;
        for (auto _ : state) {
            ++i;
            s.db.transaction([id = s.gradeId, i](Db& d) {
                d.exec(QStringLiteral("UPDATE grades SET score = %1 WHERE id = %2").arg(i).arg(id));
            });
            s.waitFor(i);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_WriteToLiveValue)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
