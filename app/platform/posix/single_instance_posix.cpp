#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <memory>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace brevalo {

// The socket is a plain local one, served through the event loop, so that the toolkit's network
// library is not loaded at every start for it. The lock file holds the socket's path, so that a
// later copy on the same data folder reaches it from another environment too.
struct SingleInstance::Impl {
    int lock = -1;   // the open lock file while this copy holds it
    int server = -1; // the listening socket
    QByteArray path;
    QByteArray ownFolder; // the private folder made for the socket, when there was no runtime folder
    std::unique_ptr<QSocketNotifier> incoming;
    ~Impl() {
        // No later copy takes the lock while this one still listens.
        incoming.reset();
        if (server >= 0) {
            ::close(server);
            ::unlink(path.constData());
            if (lock >= 0)
                (void)!::ftruncate(lock, 0); // its line names a socket that is gone
        }
        if (!ownFolder.isEmpty())
            ::rmdir(ownFolder.constData());
        if (lock >= 0)
            ::close(lock);
    }
};

namespace {
// The socket name carries the data folder, so that copies on two data folders each run and each
// listens on a socket of its own.
QString serverName(const QString& name, const QString& folder) {
    const QByteArray tag =
        QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(12);
    return name + QStringLiteral("-") + QString::fromLatin1(tag);
}

constexpr QByteArrayView kRaise = "raise\n";

QByteArray socketPathIn(const QString& socketFolder, const QString& name, const QString& folder) {
    return QFile::encodeName(QDir::cleanPath(socketFolder) + u'/' + serverName(name, folder));
}

// The socket the holder of the lock file `fd` listens on, as it wrote it there; empty while it has
// not written it yet.
QByteArray socketPathOfHolder(int fd) {
    char buffer[1024];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return {};
    const QByteArray text(buffer, n);
    const qsizetype end = text.indexOf('\n');
    // Only a whole line naming an absolute path: anything else is no holder's socket.
    if (end <= 0 || !text.startsWith('/') || text.left(end).contains('\0'))
        return {};
    return text.left(end);
}

// False when the path does not fit a local socket's address.
bool addressOf(const QByteArray& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Asks the copy listening at `path` to come forward, waiting a moment at most.
void askToRaise(const QByteArray& path) {
    sockaddr_un address;
    if (!addressOf(path, address))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        (void)!::send(fd, kRaise.data(), size_t(kRaise.size()), MSG_NOSIGNAL);
    ::close(fd);
}

// Reads one peer's message (a few bytes at most) and closes it.
void servePeer(int peer, SingleInstance* instance) {
    auto* notifier = new QSocketNotifier(peer, QSocketNotifier::Read, instance);
    auto received = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, peer, received, instance] {
        char buffer[64];
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n > 0)
            received->append(buffer, n);
        const bool asked = received->contains(QByteArray(kRaise.data(), kRaise.size()));
        if (n > 0 && !asked && received->size() < 64)
            return;
        notifier->setEnabled(false);
        ::close(peer);
        notifier->deleteLater();
        if (asked)
            Q_EMIT instance->raiseRequested();
    });
}
} // namespace

SingleInstance::SingleInstance(QString name, QString folder, QString socketFolder, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_folder(std::move(folder)),
      m_socketFolder(std::move(socketFolder)), m_impl(std::make_unique<Impl>()) {}

SingleInstance::~SingleInstance() = default;

void SingleInstance::release() {
    m_impl = std::make_unique<Impl>();
}

SingleInstance::Claim SingleInstance::claim() {
    QDir().mkpath(m_folder);
    // The lock lives as long as the process that holds it, however that process ends, so a copy
    // that crashed leaves nothing to take over; nothing is synced to disk at start.
    const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Claim::unguarded;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        QByteArray holder = error == EWOULDBLOCK ? socketPathOfHolder(fd) : QByteArray();
        ::close(fd);
        if (error != EWOULDBLOCK)
            return Claim::unguarded;
        // A holder that has not written its socket yet may still listen where this copy would.
        if (holder.isEmpty() && !m_socketFolder.isEmpty())
            holder = socketPathIn(m_socketFolder, m_name, m_folder);
        // Another copy holds it: ask it to come forward. No answer is waited for beyond a moment.
        if (!holder.isEmpty())
            askToRaise(holder);
        return Claim::handedOver;
    }
    m_impl->lock = fd;
    QString socketFolder = m_socketFolder;
    if (socketFolder.isEmpty()) {
        // No runtime folder: a folder of this copy's own, private and under a name made at random,
        // rather than a name anyone could take first in the shared temporary folder.
        QByteArray pattern =
            QFile::encodeName(QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/brevalo-XXXXXX"));
        if (!::mkdtemp(pattern.data()))
            return Claim::first; // runs; a later copy just cannot raise this one
        m_impl->ownFolder = pattern;
        socketFolder = QFile::decodeName(pattern);
    }
    m_impl->path = socketPathIn(socketFolder, m_name, m_folder);
    sockaddr_un address;
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server < 0 || !addressOf(m_impl->path, address)) {
        if (server >= 0)
            ::close(server);
        return Claim::first;
    }
    ::unlink(m_impl->path.constData()); // left by a copy that crashed
    // Only this user may connect: the socket is made without access for others.
    const mode_t before = ::umask(0077);
    const bool bound = ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(before);
    if (!bound || ::listen(server, 8) != 0) {
        ::close(server);
        return Claim::first;
    }
    m_impl->server = server;
    // Where a later copy finds this one, whatever runtime folder it has. A few bytes, not synced:
    // the lock goes with the process, and a stale line only names a socket nobody listens on.
    const QByteArray line = m_impl->path + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, line.constData(), size_t(line.size()), 0) != line.size())
        (void)!::ftruncate(fd, 0);
    m_impl->incoming = std::make_unique<QSocketNotifier>(server, QSocketNotifier::Read);
    connect(m_impl->incoming.get(), &QSocketNotifier::activated, this, [this] {
        for (;;) {
            const int peer = ::accept4(m_impl->server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (peer < 0)
                return;
            servePeer(peer, this);
        }
    });
    return Claim::first;
}

} // namespace brevalo
