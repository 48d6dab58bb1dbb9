#include "support/sync_convergence.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

struct SeedRun {
    quint32 seed;
    int devices;
    int steps;
};

class SyncConvergenceTest : public ::testing::TestWithParam<SeedRun> {};

} // namespace

// Random creates, edits of different and of the same fields, deletions, re-creations and photo
// changes on separate database files, synced in random orders: all devices end with the same
// data, the latest write of every field stands, and deleted rows stay deleted unless kept by rule.
TEST_P(SyncConvergenceTest, DevicesAgreeAndKeepTheWinningWrites) {
    const SeedRun run = GetParam();
    test::SyncConvergence world(run.seed, run.devices);
    const QStringList problems = world.run(run.steps);
    EXPECT_TRUE(problems.isEmpty()) << "seed " << run.seed << ", " << run.devices << " devices:\n"
                                    << problems.mid(0, 20).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, SyncConvergenceTest,
                         ::testing::Values(SeedRun{1, 2, 150}, SeedRun{2, 2, 150}, SeedRun{3, 2, 150},
                                           SeedRun{4, 3, 150}, SeedRun{5, 3, 150}, SeedRun{6, 3, 150},
                                           SeedRun{7, 3, 200}, SeedRun{8, 2, 200}),
                         [](const auto& info) {
                             return "seed" + std::to_string(info.param.seed) + "_" +
                                    std::to_string(info.param.devices) + "devices";
                         });
