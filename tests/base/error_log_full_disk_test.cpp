/*
 * Limits how far this process may grow a file so that a log write fails partway, then checks that
 * the old log is whole and no sibling file remains. The limit lasts for one inner scope, so the
 * checks run without it.
 */
#include "base/app_error.h"
#include "base/error_log.h"
#include "support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#endif

using namespace brevalo;

namespace {

#ifndef Q_OS_WIN
// Files of this process may not grow past `bytes` while it lives: a disk that fills up at that point.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        // Growing a file past the limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write fails with an error instead.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit capped = m_old;
        // Only the soft limit drops; the hard one stays, so the destructor can raise it again
        // without privileges.
        capped.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = nullptr;
    bool m_set = false;
};

TEST(ErrorLogFullDiskTest, AFailedWriteLeavesNoSiblingAndTheOldLogWhole) {
    test::TempDir dir;
    const QString log = dir.file(ErrorLog::fileName);
    auto errorLog = std::make_unique<ErrorLog>(ErrorLog::Options{
        [&dir] { return std::optional<QString>(dir.path()); },
        [] { return QDateTime(QDate(2025, 3, 7), QTime(8, 5, 9)); },
        65536,
        [] { return QStringLiteral("Debian GNU/Linux 12"); },
    });
    errorLog->record(AppError(QStringLiteral("primera")), std::nullopt, {});
    const QString first = errorLog->read().result();
    ASSERT_TRUE(QFile::exists(log));
    {
        // Room for the old log and a few bytes more: the new entry does not fit.
        FileSizeCap cap(rlim_t(first.toUtf8().size() + 16));
        ASSERT_TRUE(cap.set());
        errorLog->record(AppError(QStringLiteral("segona")), std::nullopt, {});
        // Waiting here makes the append run while the cap is in force; leaving the scope earlier
        // could let it succeed.
        errorLog->read().waitForFinished();
    }
    EXPECT_FALSE(QFile::exists(log + QStringLiteral(".nou")));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), first);
}
#endif

} // namespace
