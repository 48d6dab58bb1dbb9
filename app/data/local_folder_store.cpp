#include "data/local_folder_store.h"

#include "base/app_error.h"
#include "formats/backup/auto_backup_name.h"
#include "formats/backup/backup_archive.h"
#include "platform/file_system.h"

#include <QMutex>
#include <QSet>

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>
#include <utility>

namespace brevalo {

namespace {

// A temporary file this old was left by a write that will never finish.
constexpr qint64 kAbandonedAfterSeconds = 3600;

const QLatin1Char kTemporaryMark('~');

// Runs `fn` on the thread pool and hands its result or its failure back to the awaiting coroutine.
template <class R, class F> QFuture<std::pair<std::optional<R>, std::exception_ptr>> startInBackground(F fn) {
    return QtConcurrent::run([fn = std::move(fn)]() -> std::pair<std::optional<R>, std::exception_ptr> {
        try {
            return {fn(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
}

struct Done {};

// The temporary files this process is writing now: never touched, however old they look (a slow
// write into a folder of another computer keeps its first modification time for long).
QMutex g_writingMutex;
QSet<QString> g_writing;

class WritingMark {
public:
    explicit WritingMark(QString path) : m_path(std::move(path)) {
        const QMutexLocker lock(&g_writingMutex);
        g_writing.insert(m_path);
    }
    ~WritingMark() {
        const QMutexLocker lock(&g_writingMutex);
        g_writing.remove(m_path);
    }
    WritingMark(const WritingMark&) = delete;
    WritingMark& operator=(const WritingMark&) = delete;

private:
    QString m_path;
};

bool beingWritten(const QString& path) {
    const QMutexLocker lock(&g_writingMutex);
    return g_writing.contains(path);
}

} // namespace

void LocalFolderStore::removeLeftoversNow(const QString& prefix) const {
    if (!files::isDirectory(m_folder))
        return;
    const QString temporaryPrefix = kTemporaryMark + prefix;
    const QDateTime now = m_clock();
    for (const auto& entry : files::listDirectory(m_folder)) {
        if (!entry.regularFile || !entry.name.startsWith(temporaryPrefix) ||
            !files::isPlainFileName(entry.name))
            continue;
        const QString path = files::childPath(m_folder, entry.name);
        // A young one may still be growing: another computer may be writing it into a shared folder.
        const bool abandoned =
            entry.modified.isValid() && entry.modified.secsTo(now) >= kAbandonedAfterSeconds;
        if (!abandoned || beingWritten(path))
            continue;
        try {
            files::removeFile(path);
        } catch (const FileSystemFailure&) {
        }
    }
}

LocalFolderStore::LocalFolderStore(QString folder, Clock clock)
    : m_folder(std::move(folder)), m_clock(std::move(clock)) {
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTimeUtc(); };
}

QStringList LocalFolderStore::listFilesNow(const QString& prefix) const {
    if (!files::isDirectory(m_folder))
        return {};
    QStringList names;
    for (const auto& entry : files::listDirectory(m_folder))
        if (entry.regularFile && files::isPlainFileName(entry.name) && entry.name.startsWith(prefix))
            names.append(entry.name);
    removeLeftoversNow(prefix);
    return names;
}

void LocalFolderStore::uploadFileNow(const QString& name, const QByteArray& bytes) const {
    const QString target = files::childPath(m_folder, name);
    const QString temporary = files::childPath(m_folder, kTemporaryMark + name);
    if (!files::isDirectory(m_folder)) {
        files::createDirectories(m_folder);
        // Its copies hold every mark of the teacher's students, as the data folder does.
        files::makePrivate(m_folder);
    }
    const WritingMark writing(temporary);
    // What an ended process left behind goes with the next copy.
    removeLeftoversNow(kAutoBackupPrefix);
    try {
        files::writeFileSynced(temporary, bytes);
        files::renameFile(temporary, target);
    } catch (...) {
        try {
            files::removeFile(temporary);
        } catch (const FileSystemFailure&) {
        }
        throw;
    }
}

std::optional<QByteArray> LocalFolderStore::downloadFileNow(const QString& name) const {
    const QString path = files::childPath(m_folder, name);
    if (!files::exists(path))
        return std::nullopt;
    // No backup is bigger: one byte more is enough for the reader to refuse it, without the whole
    // file in memory first.
    return files::readFile(path, kMaxBackupFileBytes + 1);
}

void LocalFolderStore::deleteFileNow(const QString& name) const {
    files::removeFile(files::childPath(m_folder, name));
}

// The coroutines copy the store so that they never touch `this` after suspending.
QCoro::Task<QStringList> LocalFolderStore::listFiles(QString prefix) {
    const LocalFolderStore store = *this;
    auto future = startInBackground<QStringList>([store, prefix] { return store.listFilesNow(prefix); });
    auto outcome = co_await future;
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    co_return std::move(*outcome.first);
}

QCoro::Task<> LocalFolderStore::uploadFile(QString name, QByteArray bytes) {
    const LocalFolderStore store = *this;
    auto future = startInBackground<Done>([store, name, bytes] {
        store.uploadFileNow(name, bytes);
        return Done{};
    });
    auto outcome = co_await future;
    if (outcome.second)
        std::rethrow_exception(outcome.second);
}

QCoro::Task<std::optional<QByteArray>> LocalFolderStore::downloadFile(QString name) {
    const LocalFolderStore store = *this;
    auto future =
        startInBackground<std::optional<QByteArray>>([store, name] { return store.downloadFileNow(name); });
    auto outcome = co_await future;
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    co_return std::move(*outcome.first);
}

QCoro::Task<> LocalFolderStore::removeLeftovers(QString prefix) {
    const LocalFolderStore store = *this;
    auto future = startInBackground<Done>([store, prefix] {
        store.removeLeftoversNow(prefix);
        return Done{};
    });
    auto outcome = co_await future;
    if (outcome.second)
        std::rethrow_exception(outcome.second);
}

QCoro::Task<> LocalFolderStore::deleteFile(QString name) {
    const LocalFolderStore store = *this;
    auto future = startInBackground<Done>([store, name] {
        store.deleteFileNow(name);
        return Done{};
    });
    auto outcome = co_await future;
    if (outcome.second)
        std::rethrow_exception(outcome.second);
}

} // namespace brevalo
