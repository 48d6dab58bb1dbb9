#include "platform/single_instance.h"
#include "platform/window_geometry.h"
#include "support/temp_dir.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <thread>

using namespace brevalo;

TEST(WindowGeometry, ScaledAndFittedIntoTheWorkArea) {
    struct Case {
        double dpi;
        std::optional<QRect> work;
        QRect expected;
    };
    const std::vector<Case> cases = {
        {96, QRect(0, 0, 1920, 1040), QRect(10, 10, 1280, 800)},
        {120, QRect(0, 0, 1920, 1040), QRect(12, 12, 1600, 1000)},
        {96, QRect(0, 0, 1366, 728), QRect(10, 0, 1280, 728)},
        {144, QRect(0, 0, 1920, 1040), QRect(0, 0, 1920, 1040)},
        {144, std::nullopt, QRect(15, 15, 1920, 1200)},
        {96, QRect(-1920, 0, 1920, 1040), QRect(-1280, 10, 1280, 800)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(initialWindowGeometry(kMainWindowRequest, c.dpi, c.work), c.expected);
    }
    EXPECT_EQ(minimumWindowSize(96), QSize(400, 560));
    EXPECT_EQ(minimumWindowSize(144), QSize(600, 840));
}

TEST(SingleInstance, ASecondCopyHandsOverToTheFirst) {
    test::TempDir dir;
    SingleInstance first(QStringLiteral("Brevalo.Prova"), dir.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });
    // The second copy would be another process; its claim only needs the first one's event loop.
    std::optional<SingleInstance::Claim> second;
    std::thread other([&] {
        SingleInstance copy(QStringLiteral("Brevalo.Prova"), dir.path());
        second = copy.claim();
    });
    ASSERT_TRUE(test::pumpUntil([&] { return raised == 1; }));
    other.join();
    EXPECT_EQ(second, SingleInstance::Claim::handedOver);
}
