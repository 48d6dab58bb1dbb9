#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brevalo {

struct SingleInstance::Impl {
    int lock = -1; // the open lock file while this copy holds it
    std::unique_ptr<QLocalServer> server;
    ~Impl() {
        server.reset(); // no later copy takes the lock while this one still listens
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
} // namespace

SingleInstance::SingleInstance(QString name, QString folder, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_folder(std::move(folder)),
      m_impl(std::make_unique<Impl>()) {}

SingleInstance::~SingleInstance() = default;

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
        QLocalSocket socket;
        socket.connectToServer(serverName(m_name, m_folder));
        if (socket.waitForConnected(1000)) {
            socket.write(kRaise.data(), kRaise.size());
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
        }
        return Claim::handedOver;
    }
    m_impl->lock = fd;
    m_impl->server = std::make_unique<QLocalServer>();
    m_impl->server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName(m_name, m_folder)); // left by a copy that crashed
    if (!m_impl->server->listen(serverName(m_name, m_folder)))
        return Claim::first; // runs; a later copy just cannot raise this one
    connect(m_impl->server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_impl->server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains(QByteArray(kRaise.data(), kRaise.size())))
                    Q_EMIT raiseRequested();
                peer->disconnectFromServer();
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    return Claim::first;
}

} // namespace brevalo
