#include "platform/single_instance.h"
#include "platform/window_geometry.h"
#include "support/temp_dir.h"

#include "support/wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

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

#ifndef Q_OS_WIN
// The claim goes with the copy that holds it: a lock file a crashed copy left behind (of this build or
// an earlier one) is no claim, and a copy that holds it however it took it keeps it.
TEST(SingleInstance, OnlyALiveHolderKeepsTheClaim) {
    test::TempDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("Brevalo.Prova.lock"));
    {
        QFile left(file);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("4242\nBrevalo\nportatil\n");
    }
    {
        SingleInstance copy(QStringLiteral("Brevalo.Prova"), dir.path());
        EXPECT_EQ(copy.claim(), SingleInstance::Claim::first);
    }
    const int held = ::open(QFile::encodeName(file).constData(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << "the copy that ended let its claim go";
    SingleInstance later(QStringLiteral("Brevalo.Prova"), dir.path());
    EXPECT_EQ(later.claim(), SingleInstance::Claim::handedOver);
    ::close(held);
    SingleInstance next(QStringLiteral("Brevalo.Prova"), dir.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::first);
}

// A copy that ends without unwinding lets go first: its claim passes on and its socket's file goes.
TEST(SingleInstance, AReleasedClaimLeavesNothingBehind) {
    test::TempDir dir;
    test::TempDir runtime;
    const QDir sockets(runtime.path());
    const QStringList pattern{QStringLiteral("Brevalo.Allibera-*")};
    SingleInstance copy(QStringLiteral("Brevalo.Allibera"), dir.path(), runtime.path());
    ASSERT_EQ(copy.claim(), SingleInstance::Claim::first);
    EXPECT_EQ(sockets.entryList(pattern, QDir::System).size(), 1) << "the copy listens";
    copy.release();
    EXPECT_TRUE(sockets.entryList(pattern, QDir::System).isEmpty());
    SingleInstance next(QStringLiteral("Brevalo.Allibera"), dir.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::first);
}
#endif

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
