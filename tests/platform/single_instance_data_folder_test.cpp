// The claim is made beside the database, so copies started from different environments on one
// data folder see each other; the raise socket stays in the runtime folder or a private one.
#include "platform/single_instance.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>

using namespace brevalo;

namespace {

QString socketNamedBy(const QString& dataFolder, const QString& name) {
    QFile lock(QDir(dataFolder).filePath(name + QStringLiteral(".lock")));
    if (!lock.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(lock.readLine()).trimmed();
}

} // namespace

TEST(SingleInstanceDataFolder, CopiesWithOtherRuntimeFoldersOnOneDataFolderSeeEachOther) {
    test::TempDir data, otherData, runtimeA, runtimeB;
    SingleInstance first(QStringLiteral("Brevalo.Dades"), data.path(), runtimeA.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });

    // Another environment on the same data folder: it finds the first copy's socket through the claim.
    for (const QString& runtime : {runtimeB.path(), QString()}) {
        std::optional<SingleInstance::Claim> second;
        std::thread other([&] {
            SingleInstance copy(QStringLiteral("Brevalo.Dades"), data.path(), runtime);
            second = copy.claim();
        });
        const int before = raised;
        ASSERT_TRUE(test::pumpUntil([&] { return raised == before + 1; }));
        other.join();
        EXPECT_EQ(second, SingleInstance::Claim::handedOver);
    }
    EXPECT_TRUE(
        QDir(runtimeB.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());

    // Another data folder is another teacher's: it runs, with a socket of its own.
    SingleInstance elsewhere(QStringLiteral("Brevalo.Dades"), otherData.path(), runtimeA.path());
    EXPECT_EQ(elsewhere.claim(), SingleInstance::Claim::first);
    EXPECT_NE(socketNamedBy(otherData.path(), QStringLiteral("Brevalo.Dades")),
              socketNamedBy(data.path(), QStringLiteral("Brevalo.Dades")));
}

TEST(SingleInstanceDataFolder, WithoutARuntimeFolderTheSocketHasAPrivateFolderOfItsOwn) {
    test::TempDir data;
    auto copy = std::make_unique<SingleInstance>(QStringLiteral("Brevalo.Privat"), data.path());
    ASSERT_EQ(copy->claim(), SingleInstance::Claim::first);
    const QFileInfo socket(socketNamedBy(data.path(), QStringLiteral("Brevalo.Privat")));
    ASSERT_TRUE(socket.exists());
    const QFileInfo holder(socket.absolutePath());
    EXPECT_NE(holder.absoluteFilePath(), QDir(QDir::tempPath()).absolutePath());
    EXPECT_TRUE(holder.fileName().startsWith(QStringLiteral("brevalo-")));
    EXPECT_NE(holder.fileName(), QStringLiteral("brevalo-XXXXXX")) << "its name is made at random";
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(holder.absoluteFilePath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, ::getuid());

    copy.reset();
    EXPECT_FALSE(QFileInfo::exists(socket.absoluteFilePath()));
    EXPECT_FALSE(QFileInfo::exists(holder.absoluteFilePath()));
    EXPECT_TRUE(socketNamedBy(data.path(), QStringLiteral("Brevalo.Privat")).isEmpty());
}
#endif
