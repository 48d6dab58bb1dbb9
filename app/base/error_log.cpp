/*
 * Turns failures into short text entries and keeps them in memory and in a size-capped file.
 * `record` formats the entry on the caller's thread, drops a quick repeat, and queues the file
 * work; `read` and `supportReport` queue their reading behind it, so they see the entries recorded
 * before them. One drain task at a time empties the queue. `m_mutex` guards the entries in memory
 * and the repeat check, `m_queueMutex` guards the queue and its flag, and where both are needed
 * `m_mutex` is taken first. The file is replaced as a whole at each append.
 */
#include "base/error_log.h"

#include "base/build_values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPromise>
#include <QStringDecoder>
#include <QSysInfo>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace brevalo {

const QString ErrorLog::fileName = QStringLiteral("registre-errors.txt");
const QString ErrorLog::platform = QStringLiteral("windows (windows)");

namespace {

const QString ellipsis = QStringLiteral("…");
constexpr qint64 dedupMsecs = 10000;
constexpr qsizetype maxFrames = 6;
constexpr qsizetype maxFrameLength = 200;
constexpr qsizetype whereLength = 160;
constexpr qsizetype detailLength = 300;
constexpr qsizetype systemLength = 120;
constexpr qsizetype lonelyEntryLength = 32768;

// The first n UTF-16 units, never ending on the first half of a surrogate pair.
QString leftUnits(const QString& text, qsizetype n) {
    if (text.size() <= n)
        return text;
    // The size check above guarantees that `at(n)` exists. If the cut falls inside a pair, the
    // whole character goes and the result has n - 1 units.
    if (n > 0 && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate())
        --n;
    return text.left(n);
}

// The ellipsis comes on top of the limit, so a shortened text can have n + 1 units.
QString shortText(const QString& text, qsizetype n) {
    return text.size() <= n ? text : leftUnits(text, n) + ellipsis;
}

QString two(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Put together by hand so that the user's locale has no say in it: 7 March 2025, 9:05:02 gives
// "2025-03-07 09:05:02".
QString formatTime(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    return QString::number(d.year()) + u'-' + two(d.month()) + u'-' + two(d.day()) + u' ' + two(t.hour()) +
           u':' + two(t.minute()) + u':' + two(t.second());
}

QStringList framesOf(const std::optional<QString>& stackTrace) {
    QStringList frames;
    if (!stackTrace)
        return frames;
    const QStringList lines = stackTrace->split(u'\n');
    // The limit counts lines of the trace, not frames kept: a blank line among the first six uses
    // up a place.
    for (qsizetype i = 0; i < lines.size() && i < maxFrames; ++i) {
        const QString line = lines.at(i).trimmed();
        if (!line.isEmpty())
            frames.append(QStringLiteral("  ") + shortText(line, maxFrameLength));
    }
    return frames;
}

QString firstLine(const QString& text) {
    const qsizetype end = text.indexOf(u'\n');
    return end < 0 ? text : text.left(end);
}

// An empty result means that the type name says enough. This is so for the HTTP and TLS kinds that
// reach the inner default, whose message is left out of the log.
QString detailOf(const FailureFacts& f) {
    using Family = FailureFacts::Family;
    switch (f.family) {
    case Family::Sqlite:
        // The message goes in last, so a "%1" inside it is not taken for a placeholder. Code 2067
        // with message "x" gives "codi 2067: x".
        return QStringLiteral("codi %1: %2").arg(f.sqliteExtendedCode).arg(f.message);
    case Family::FileSystem:
        if (f.hasOsError)
            return f.message + QStringLiteral(" · sistema %1: %2").arg(f.osCode).arg(f.osMessage);
        return f.message;
    case Family::Connection:
        switch (f.connectionKind) {
        case ConnectionFailure::Kind::Socket:
        case ConnectionFailure::Kind::HttpSocket:
            if (f.hasOsError)
                return f.message + QStringLiteral(" · sistema %1").arg(f.osCode);
            return f.message;
        case ConnectionFailure::Kind::Timeout:
            return f.message;
        default:
            return {};
        }
    case Family::NativeChannel:
        return f.message.isEmpty() ? f.nativeCode : f.nativeCode + QStringLiteral(": ") + f.message;
    case Family::App:
        return f.message;
    case Family::Format:
        if (f.offset)
            return f.message + QStringLiteral(" (posició %1)").arg(*f.offset);
        return f.message;
    case Family::Argument:
        return QStringLiteral("argument ") +
               (f.argumentName.isEmpty() ? QStringLiteral("?") : f.argumentName);
    case Family::Wrapped:
        return f.message;
    case Family::Standard:
        return firstLine(f.message);
    case Family::Other:
        return {};
    }
    return {};
}

// Throws on malformed input instead of returning replacement characters. `readNow` then falls back
// to the entries in memory, and `appendNow` stops before it has written anything.
QString decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw std::runtime_error("the error log is not UTF-8");
    return text;
}

qint64 utf8Size(QStringView text) {
    return text.toUtf8().size();
}

std::filesystem::path fsPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

QString describeErrorForLog(const FailureRef& failure) {
    const FailureFacts facts = failureFacts(failure.unwrapped());
    const QString detail = detailOf(facts).trimmed();
    if (detail.isEmpty())
        return facts.typeName;
    return facts.typeName + QStringLiteral(": ") + shortText(detail, detailLength);
}

// Functions left empty get defaults here, because calling an empty `std::function` throws. The
// default folder function gives no folder, so the log then lives in memory only.
ErrorLog::ErrorLog(Options options) : m_options(std::move(options)) {
    if (!m_options.folder)
        m_options.folder = [] { return std::optional<QString>(); };
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTime(); };
    if (!m_options.systemVersion)
        m_options.systemVersion = [] { return QSysInfo::prettyProductName(); };
    m_pool.setMaxThreadCount(1);
}

ErrorLog::~ErrorLog() {
    // Queued jobs hold `this`, so they have to finish while the members still exist. The drain
    // task ends only when the queue is empty, so pending entries still reach the file.
    m_pool.waitForDone();
}

void ErrorLog::enqueue(std::function<void()> job) {
    QMutexLocker lock(&m_queueMutex);
    m_queue.push_back(std::move(job));
    // A running drain task picks up the new job by itself; a second one is started only when none
    // is left.
    if (!m_draining) {
        m_draining = true;
        m_pool.start([this] { drain(); });
    }
}

void ErrorLog::drain() {
    for (;;) {
        std::function<void()> job;
        {
            QMutexLocker lock(&m_queueMutex);
            // The check for an empty queue and the clearing of the flag share one lock. Otherwise
            // a job queued between the two would see a drain task that is about to end, and would
            // lie there until the next `enqueue`.
            if (m_queue.empty()) {
                m_draining = false;
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Run without the lock, so that recording does not wait for file work. Jobs must keep
        // their exceptions to themselves, as nothing here catches them.
        job();
    }
}

namespace {

QMutex resolverMutex;
ErrorLog::FolderFunction appDirectoryResolver;

} // namespace

ErrorLog& ErrorLog::instance() {
    static ErrorLog log(Options{
        [] {
            ErrorLog::FolderFunction resolver;
            {
                // Copied under the lock and called outside it, so a slow resolver holds up nobody
                // and one that sets a new resolver does not deadlock.
                QMutexLocker lock(&resolverMutex);
                resolver = appDirectoryResolver;
            }
            return resolver ? resolver() : std::optional<QString>();
        },
        [] { return QDateTime::currentDateTime(); },
        65536,
        [] { return QSysInfo::prettyProductName(); },
    });
    return log;
}

void ErrorLog::setAppDirectoryResolver(FolderFunction resolver) {
    QMutexLocker lock(&resolverMutex);
    appDirectoryResolver = std::move(resolver);
}

void ErrorLog::record(const FailureRef& failure, const std::optional<QString>& stackTrace,
                      const QString& where) noexcept {
    try {
        const QDateTime now = m_options.clock();
        const QString description = describeErrorForLog(failure);
        const QStringList frames = framesOf(stackTrace);
        // `where` is not part of the key: the same failure with the same first frame counts as a
        // repeat wherever it was reported.
        const QString key = description + u'\n' + (frames.isEmpty() ? QString() : frames.first());

        QStringList lines;
        lines << QStringLiteral("--- ") + formatTime(now) + QStringLiteral(" · ") + platform;
        if (!where.trimmed().isEmpty())
            lines << QStringLiteral("On: ") + shortText(where, whereLength);
        lines << QStringLiteral("Error: ") + description;
        lines << frames;
        const QString entry = lines.join(u'\n') + u'\n';

        // Held until after `enqueue`, so that entries stand in the file queue in the same order as
        // in memory. The worker holds no queue lock when a job takes this mutex, so the two locks
        // cannot block each other.
        QMutexLocker lock(&m_mutex);
        // Only the latest entry is compared, so A, B, A gives three entries. A dropped repeat does
        // not move `m_lastTime`: the same failure at 0, 6 and 12 seconds is kept at 0 and at 12.
        if (m_lastTime && key == m_lastKey && m_lastTime->msecsTo(now) < dedupMsecs)
            return;
        m_lastKey = key;
        m_lastTime = now;
        m_recent.append(entry);
        while (m_recent.size() > maxRecentEntries)
            m_recent.removeFirst();
        // A failed append loses the entry in the file only; the queue goes on with the next one.
        enqueue([this, entry] {
            try {
                appendNow(entry);
            } catch (...) {
                // The log cannot record its own failure: the entry stays in memory only.
            }
        });
    } catch (...) {
        // Recording never throws into the failure it records; this entry is lost.
    }
}

QFuture<QString> ErrorLog::read() {
    // Shared because `std::function` needs a callable that can be copied, and a `QPromise` can
    // only be moved.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    enqueue([this, promise] {
        promise->addResult(readNow());
        promise->finish();
    });
    return future;
}

QFuture<QString> ErrorLog::supportReport() {
    QString head;
    try {
        const QString version = QString::fromUtf8(build::version).section(u'+', 0, 0);
        // Assigned in one go at the end, so if the clock or the version function throws, `head`
        // stays empty and not half filled. Version "1.0.23+24" appears as "1.0.23".
        head = QStringLiteral("Brevalo ") + version + QStringLiteral(" · ") + platform + u'\n' +
               QStringLiteral("Sistema: ") + shortText(m_options.systemVersion(), systemLength) + u'\n' +
               QStringLiteral("Data: ") + formatTime(m_options.clock()) + u'\n' + u'\n';
    } catch (...) {
        // The report goes out with the log alone.
    }
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    enqueue([this, promise, head] {
        const QString log = readNow().trimmed();
        promise->addResult(head + (log.isEmpty() ? QStringLiteral("Cap error apuntat.") : log));
        promise->finish();
    });
    return future;
}

QStringList ErrorLog::recentEntries() const {
    QMutexLocker lock(&m_mutex);
    return m_recent;
}

QString ErrorLog::recentJoined() const {
    QMutexLocker lock(&m_mutex);
    return m_recent.join(QString());
}

std::optional<QString> ErrorLog::logFilePath() const {
    // Asked anew for each job, so a folder that becomes known later is used from then on without a
    // restart.
    const std::optional<QString> folder = m_options.folder();
    if (!folder || folder->isEmpty())
        return std::nullopt;
    return QDir(*folder).filePath(fileName);
}

QString ErrorLog::readNow() const {
    try {
        if (const auto path = logFilePath()) {
            QFile file(*path);
            if (file.exists()) {
                if (!file.open(QIODevice::ReadOnly))
                    throw std::runtime_error("cannot open the error log");
                // A file that reads well wins over memory even when it is empty; the entries of
                // this run stand in only when there is no file or reading it fails.
                return decodeUtf8(file.readAll());
            }
        }
    } catch (...) {
        // An unreadable file leaves the entries of this run, below.
    }
    return recentJoined();
}

void ErrorLog::appendNow(const QString& entry) const {
    const auto path = logFilePath();
    if (!path)
        return;

    QString old;
    QFile file(*path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot open the error log");
        old = decodeUtf8(file.readAll());
        file.close();
    }

    // Drop whole entries from the front until the UTF-8 form fits under the cap.
    QString content = old + entry;
    // `start` counts UTF-16 units and `size` counts UTF-8 bytes. Three plain ASCII entries of
    // 30000, 30000 and 10000 bytes make 70000, over a cap of 65536; dropping the first moves
    // `start` to 30000 and leaves 40000 bytes.
    qsizetype start = 0;
    qint64 size = utf8Size(content);
    while (size > m_options.byteCap) {
        // The match begins at the newline that ends the entry to be dropped, hence the + 1 below:
        // the newline goes with it and the text kept begins at "--- ".
        const qsizetype next = content.indexOf(QStringLiteral("\n--- "), start + 1);
        // No further header means that the rest cannot be split, so only the new entry is kept,
        // cut by UTF-16 units and not by bytes.
        if (next < 0) {
            content = leftUnits(entry, lonelyEntryLength);
            start = 0;
            break;
        }
        size -= utf8Size(QStringView(content).mid(start, next + 1 - start));
        start = next + 1;
    }
    if (start > 0)
        content = content.mid(start);

    const QString folder = QFileInfo(*path).absolutePath();
    // Must be asked before `mkpath`, which would make the answer always yes. A folder that was
    // already there keeps its permissions.
    const bool made = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the error log folder");
    // The data folder is its owner's alone, and so is the log: it names what the teacher did.
    if (made)
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Write beside the log and rename over it, so an interrupted write leaves the old log whole.
    const QString sibling = *path + QStringLiteral(".nou");
    QFile out(sibling);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("cannot write the error log");
    // A write that did not make it (a full disk) leaves no half sibling behind.
    const auto dropSibling = [&] {
        out.close();
        std::error_code ignored;
        std::filesystem::remove(fsPath(sibling), ignored);
    };
    // The permissions given to `open` count only when it creates the file; a sibling left by an
    // interrupted run would keep its old ones.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = content.toUtf8();
    // `flush` hands Qt's buffer to the system; without it the sync below could miss bytes that are
    // still in the program.
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        dropSibling();
        throw std::runtime_error("cannot write the error log");
    }
#ifdef Q_OS_WIN
    const bool synced = _commit(out.handle()) == 0;
#else
    const bool synced = ::fsync(out.handle()) == 0;
#endif
    out.close();
    // Synced before the rename, so that the log's name does not come to stand for content that is
    // not yet on disk. The error is read after `close`, so a failure to close counts as well.
    if (!synced || out.error() != QFileDevice::NoError) {
        dropSibling();
        throw std::runtime_error("cannot write the error log");
    }

    std::error_code error;
    // `std::filesystem::rename` replaces an existing log, where `QFile::rename` would refuse. Both
    // names lie in one folder, so it does not have to cross file systems.
    std::filesystem::rename(fsPath(sibling), fsPath(*path), error);
    if (error) {
        dropSibling();
        throw std::system_error(error);
    }
}

} // namespace brevalo
