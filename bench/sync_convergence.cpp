// The long run of the sync convergence check: many random histories on two and three devices.
// Each benchmark iteration runs one seed; a seed whose devices end apart, lose a winning write or
// bring back a deleted row fails the run with its problems. BREVALO_SYNC_SEEDS sets how many seeds
// (default 40) and BREVALO_SYNC_STEPS how many actions each (default 400).

#include "support/sync_convergence.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace brevalo;

namespace {

int fromEnv(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

void convergence(benchmark::State& state) {
    const int devices = int(state.range(0));
    const int steps = fromEnv("BREVALO_SYNC_STEPS", 400);
    quint32 seed = 1000;
    int actions = 0;
    for (auto _ : state) {
        test::SyncConvergence world(seed, devices);
        const QStringList problems = world.run(steps);
        actions += world.actions();
        if (!problems.isEmpty()) {
            const std::string text =
                QStringLiteral("seed %1: %2").arg(seed).arg(problems.mid(0, 5).join("; ")).toStdString();
            state.SkipWithError(text.c_str());
            break;
        }
        ++seed;
    }
    state.counters["actions"] = actions;
}

} // namespace

BENCHMARK(convergence)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(fromEnv("BREVALO_SYNC_SEEDS", 40))
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
