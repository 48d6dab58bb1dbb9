#pragma once

#include "base/failures.h"

#include <QDateTime>
#include <QFuture>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <optional>

namespace brevalo {

// One-line description of a failure for the log: its type name and, by kind, a detail text.
QString describeErrorForLog(const FailureRef& failure);

// The app's short history of failures: the last entries in memory and a size-capped text file in
// the app data folder, so that a teacher can send it to support. Recording never throws and never
// waits; file work runs on a worker of its own, one job after the other in recording order.
class ErrorLog {
public:
    using FolderFunction = std::function<std::optional<QString>()>;

    struct Options {
        // The folder of the log file, or none. Called on the log's worker.
        FolderFunction folder;
        // Local time now; called on the thread that records or asks for the report.
        std::function<QDateTime()> clock;
        qint64 byteCap = 65536;
        // The operating system's version text for the support report.
        std::function<QString()> systemVersion;
    };

    static constexpr int maxRecentEntries = 20;
    static const QString fileName; // "registre-errors.txt"
    static const QString platform; // as the entry header and the report name it

    explicit ErrorLog(Options options);
    ~ErrorLog();
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    // The one log of the process, created on first use, writing to the folder that the resolver
    // below gives.
    static ErrorLog& instance();
    // Where `instance()` keeps its file: the app data folder, or none while it is not known.
    static void setAppDirectoryResolver(FolderFunction resolver);

    void record(const FailureRef& failure, const std::optional<QString>& stackTrace,
                const QString& where) noexcept;

    // The whole log text once every pending write has finished; the entries in memory when there
    // is no folder or file or it cannot be read.
    QFuture<QString> read();
    // The text that support receives: version, system, date and the log.
    QFuture<QString> supportReport();

    // The entries of this run, oldest first.
    QStringList recentEntries() const;

private:
    // Runs jobs on the log's worker one after the other, in the order they were queued.
    void enqueue(std::function<void()> job);
    void drain();
    QString readNow() const;
    void appendNow(const QString& entry) const;
    QString recentJoined() const;
    std::optional<QString> logFilePath() const;

    Options m_options;
    mutable QMutex m_mutex;
    QStringList m_recent;
    QString m_lastKey;
    std::optional<QDateTime> m_lastTime;
    QMutex m_queueMutex;
    std::deque<std::function<void()>> m_queue;
    bool m_draining = false;
    QThreadPool m_pool; // last: destroyed first, so no job outlives the members it uses
};

} // namespace brevalo
