#include "base/app_error.h"
#include "data/local_folder_store.h"
#include "formats/backup/backup_archive.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

void put(const QString& path, const QByteArray& bytes, const QDateTime& modified = {}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.flush(); // a later flush would touch the modification time again
    if (modified.isValid()) {
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
}

// QCoro::waitFor never returns when the task fails; catch inside the coroutine instead.
template <class T> QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task, std::exception_ptr* error) {
    try {
        T value = co_await task;
        co_return std::optional<T>(std::move(value));
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

QCoro::Task<bool> settleVoid(QCoro::Task<> task, std::exception_ptr* error) {
    try {
        co_await task;
        co_return true;
    } catch (...) {
        *error = std::current_exception();
    }
    co_return false;
}

template <class T> T wait(QCoro::Task<T> task) {
    std::exception_ptr error;
    auto settled = settle(std::move(task), &error);
    auto value = QCoro::waitFor(settled);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

void wait(QCoro::Task<> task) {
    std::exception_ptr error;
    auto settled = settleVoid(std::move(task), &error);
    QCoro::waitFor(settled);
    if (error)
        std::rethrow_exception(error);
}

QStringList names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(LocalFolderStoreTest, ListingSkipsOthersAndDeletesAbandonedTemporaryFiles) {
    test::TempDir dir;
    // By the store's clock, B was last written two hours ago and C ten minutes ago (by another
    // computer into a shared folder, say); both long before this process started.
    const QDateTime now(QDate(2025, 1, 8), QTime(10, 0), Qt::UTC);
    put(dir.file("copia-auto-A"), "a");
    put(dir.file("~copia-auto-B"), "b", now.addSecs(-2 * 3600));
    put(dir.file("~copia-auto-C"), "c", now.addSecs(-10 * 60));
    put(dir.file("~other"), "o", now.addSecs(-5 * 3600));
    put(dir.file("notes.txt"), "n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("copia-auto-D"));

    LocalFolderStore store(dir.path(), [now] { return now; });
    EXPECT_EQ(wait(store.listFiles("copia-auto-")), QStringList({"copia-auto-A"}));
    EXPECT_EQ(names(dir.path()),
              QStringList({"copia-auto-A", "copia-auto-D", "notes.txt", "~copia-auto-C", "~other"}));

    // Fifty minutes later C is an hour old: abandoned too.
    LocalFolderStore later(dir.path(), [now] { return now.addSecs(50 * 60); });
    later.listFilesNow("copia-auto-");
    EXPECT_FALSE(QFile::exists(dir.file("~copia-auto-C")));
}

TEST(LocalFolderStoreTest, MissingFolder) {
    test::TempDir dir;
    const QString folder = dir.file("a/b/Còpies de seguretat");
    LocalFolderStore store(folder);
    EXPECT_TRUE(wait(store.listFiles("copia-auto-")).isEmpty());
    EXPECT_EQ(wait(store.downloadFile("copia-auto-1")), std::nullopt);
    EXPECT_NO_THROW(wait(store.deleteFile("copia-auto-1")));
    EXPECT_FALSE(QFileInfo::exists(folder));

    wait(store.uploadFile("copia-auto-1", "bytes"));
    EXPECT_EQ(names(folder), QStringList({"copia-auto-1"}));
    EXPECT_EQ(wait(store.downloadFile("copia-auto-1")), QByteArray("bytes"));
#ifndef Q_OS_WIN
    // The folder it made is the teacher's alone, as its files are.
    EXPECT_EQ(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
}

TEST(LocalFolderStoreTest, UploadReplacesAndDeleteRemoves) {
    test::TempDir dir;
    LocalFolderStore store(dir.path());
    wait(store.uploadFile("copia-auto-1", "first"));
    wait(store.uploadFile("copia-auto-1", "second, longer"));
    EXPECT_EQ(wait(store.downloadFile("copia-auto-1")), QByteArray("second, longer"));
    EXPECT_EQ(names(dir.path()), QStringList({"copia-auto-1"}));
    wait(store.deleteFile("copia-auto-1"));
    EXPECT_TRUE(names(dir.path()).isEmpty());
}

TEST(LocalFolderStoreTest, FailedUploadLeavesNoTemporaryFile) {
    test::TempDir dir;
    // A folder stands where the file should go, so the final rename fails.
    ASSERT_TRUE(QDir(dir.path()).mkpath("copia-auto-1/inside"));
    LocalFolderStore store(dir.path());
    EXPECT_THROW(wait(store.uploadFile("copia-auto-1", "bytes")), FileSystemFailure);
    EXPECT_EQ(names(dir.path()), QStringList({"copia-auto-1"}));
}

TEST(LocalFolderStoreTest, NamesCannotLeaveTheFolder) {
    test::TempDir dir;
    const QString folder = dir.file("store");
    put(dir.file("outside"), "keep");
    LocalFolderStore store(folder);
    for (const char* name : {"../outside", "..", "a/b", "..\\outside", ""}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(wait(store.uploadFile(name, "x")), FileSystemFailure);
        EXPECT_THROW(wait(store.downloadFile(name)), FileSystemFailure);
        EXPECT_THROW(wait(store.deleteFile(name)), FileSystemFailure);
    }
    EXPECT_EQ(names(dir.path()), QStringList({"outside"}));
}

// A copy cut short by the end of the program (a kill, a power cut) leaves its temporary file; the
// next copy clears it once it is an hour old. A younger one may be another computer's write.
TEST(LocalFolderStoreTest, TheNextCopyClearsWhatAnEndedProcessLeft) {
    test::TempDir dir;
    const QDateTime now(QDate(2025, 1, 8), QTime(10, 0), Qt::UTC);
    put(dir.file("~copia-auto-20250101-100000-ab12.brevalo"), "cut short", now.addSecs(-2 * 3600));
    put(dir.file("~copia-auto-growing"), "another computer's write", now.addSecs(-10 * 60));
    put(dir.file("~$notes.docx"), "someone else's", now.addSecs(-2 * 3600));
    LocalFolderStore store(dir.path(), [now] { return now; });
    wait(store.uploadFile("copia-auto-20250108-100000-ab12.brevalo", "bytes"));
    EXPECT_EQ(names(dir.path()), QStringList({"copia-auto-20250108-100000-ab12.brevalo", "~$notes.docx",
                                              "~copia-auto-growing"}));

    put(dir.file("~copia-auto-x"), "cut short", now.addSecs(-3600));
    wait(store.removeLeftovers("copia-auto-"));
    EXPECT_FALSE(QFile::exists(dir.file("~copia-auto-x")));
    EXPECT_TRUE(QFile::exists(dir.file("~copia-auto-growing")));
}

// A file bigger than any backup is not read whole: one byte past the cap is enough to refuse it.
TEST(LocalFolderStoreTest, ReadingAFileStopsPastTheBackupCap) {
    test::TempDir dir;
    {
        QFile big(dir.file("copia-auto-big"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(kMaxBackupFileBytes + (16 << 20))); // sparse: nothing written
    }
    LocalFolderStore store(dir.path());
    const std::optional<QByteArray> bytes = wait(store.downloadFile("copia-auto-big"));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), kMaxBackupFileBytes + 1);
}
