#include "data/local_folder_store.h"

#include "core/app_error.h"
#include "platform/file_system.h"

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
template <class F> auto inBackground(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        const std::exception_ptr error =
            co_await QtConcurrent::run([fn = std::move(fn)]() -> std::exception_ptr {
                try {
                    fn();
                    return nullptr;
                } catch (...) {
                    return std::current_exception();
                }
            });
        if (error)
            std::rethrow_exception(error);
    } else {
        using Outcome = std::pair<std::optional<R>, std::exception_ptr>;
        Outcome outcome = co_await QtConcurrent::run([fn = std::move(fn)]() -> Outcome {
            try {
                return {fn(), nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        });
        if (outcome.second)
            std::rethrow_exception(outcome.second);
        co_return std::move(*outcome.first);
    }
}

} // namespace

LocalFolderStore::LocalFolderStore(QString folder, Clock clock)
    : m_folder(std::move(folder)), m_clock(std::move(clock)) {
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTimeUtc(); };
}

QStringList LocalFolderStore::listFilesNow(const QString& prefix) const {
    if (!files::isDirectory(m_folder))
        return {};
    const QString temporaryPrefix = kTemporaryMark + prefix;
    const QDateTime now = m_clock();
    QStringList names;
    for (const auto& entry : files::listDirectory(m_folder)) {
        if (!entry.regularFile || !files::isPlainFileName(entry.name))
            continue;
        if (entry.name.startsWith(prefix)) {
            names.append(entry.name);
        } else if (entry.name.startsWith(temporaryPrefix)) {
            // A younger one may belong to a write that is still running.
            if (entry.modified.isValid() && entry.modified.secsTo(now) >= kAbandonedAfterSeconds) {
                try {
                    files::removeFile(files::childPath(m_folder, entry.name));
                } catch (const FileSystemFailure&) {
                }
            }
        }
    }
    return names;
}

void LocalFolderStore::uploadFileNow(const QString& name, const QByteArray& bytes) const {
    const QString target = files::childPath(m_folder, name);
    const QString temporary = files::childPath(m_folder, kTemporaryMark + name);
    files::createDirectories(m_folder);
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
    return files::readFile(path);
}

void LocalFolderStore::deleteFileNow(const QString& name) const {
    files::removeFile(files::childPath(m_folder, name));
}

// The coroutines copy the store so that they never touch `this` after suspending.
QCoro::Task<QStringList> LocalFolderStore::listFiles(QString prefix) {
    co_return co_await inBackground([store = *this, prefix] { return store.listFilesNow(prefix); });
}

QCoro::Task<> LocalFolderStore::uploadFile(QString name, QByteArray bytes) {
    co_await inBackground([store = *this, name, bytes] { store.uploadFileNow(name, bytes); });
}

QCoro::Task<std::optional<QByteArray>> LocalFolderStore::downloadFile(QString name) {
    co_return co_await inBackground([store = *this, name] { return store.downloadFileNow(name); });
}

QCoro::Task<> LocalFolderStore::deleteFile(QString name) {
    co_await inBackground([store = *this, name] { store.deleteFileNow(name); });
}

} // namespace brevalo
