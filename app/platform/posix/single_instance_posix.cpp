#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace brevalo {

// The socket is a plain local one, served through the event loop, so that the toolkit's network
// library is not loaded at every start for it; its path is where the toolkit's local server puts
// a name, so that a copy of an earlier build and this one still reach each other.
struct SingleInstance::Impl {
    int lock = -1;   // the open lock file while this copy holds it
    int server = -1; // the listening socket
    QByteArray path;
    std::unique_ptr<QSocketNotifier> incoming;
    ~Impl() {
        // No later copy takes the lock while this one still listens.
        incoming.reset();
        if (server >= 0) {
            ::close(server);
            ::unlink(path.constData());
        }
        if (lock >= 0)
            ::close(lock);
    }
};

namespace {
// The socket name carries the user id, so that two users on one machine each run a copy, and the
// lock folder, so that the socket always belongs to the holder of that folder's lock.
QString serverName(const QString& name, const QString& folder) {
    const QByteArray tag =
        QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(12);
    return name + QStringLiteral("-") + QString::number(getuid()) + QStringLiteral("-") +
           QString::fromLatin1(tag);
}

constexpr QByteArrayView kRaise = "raise\n";

QByteArray socketPath(const QString& name, const QString& folder) {
    return QFile::encodeName(QDir::cleanPath(QDir::tempPath()) + u'/' + serverName(name, folder));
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

SingleInstance::SingleInstance(QString name, QString folder, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_folder(std::move(folder)),
      m_impl(std::make_unique<Impl>()) {}

SingleInstance::~SingleInstance() = default;

void SingleInstance::release() {
    m_impl = std::make_unique<Impl>();
}

SingleInstance::Claim SingleInstance::claim() {
    QDir().mkpath(m_folder);
    // The lock lives as long as the process that holds it, however that process ends, so a copy
    // that crashed leaves nothing to take over; and nothing is written or synced to disk at start.
    const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Claim::unguarded;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK)
            return Claim::unguarded;
        // Another copy holds it: ask it to come forward. No answer is waited for beyond a moment.
        askToRaise(socketPath(m_name, m_folder));
        return Claim::handedOver;
    }
    m_impl->lock = fd;
    m_impl->path = socketPath(m_name, m_folder);
    sockaddr_un address;
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server < 0 || !addressOf(m_impl->path, address)) {
        if (server >= 0)
            ::close(server);
        return Claim::first; // runs; a later copy just cannot raise this one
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
