#include "data/drive/http_listener.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace brevalo {

namespace {

// Reads at most `limit` bytes from each connection, then drops it. The HTTP server keeps every
// byte of a request until the request ends, so without this a request that never ends would
// grow without bound.
class BoundedServer : public QTcpServer {
public:
    BoundedServer(qint64 limit, QObject* parent) : QTcpServer(parent), m_limit(limit) {}

protected:
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        // The socket stops reading once this much waits unhandled.
        socket->setReadBufferSize(m_limit);
        auto received = std::make_shared<qint64>(0);
        // Connected before the HTTP server's own handler, which then reads everything there is:
        // what is available here is what arrived since.
        connect(socket, &QTcpSocket::readyRead, socket, [socket, received, limit = m_limit] {
            *received += socket->bytesAvailable();
            // Later, not here: the server's handler of this same signal still uses the socket.
            if (*received >= limit)
                QMetaObject::invokeMethod(socket, &QTcpSocket::abort, Qt::QueuedConnection);
        });
        addPendingConnection(socket);
    }

private:
    qint64 m_limit;
};

} // namespace

HttpListener::HttpListener(Handler handler, QObject* parent, qint64 maxConnectionBytes)
    : QAbstractHttpServer(parent), m_handler(std::move(handler)), m_maxConnectionBytes(maxConnectionBytes) {}

quint16 HttpListener::listenLoopback() {
    auto* server = new BoundedServer(m_maxConnectionBytes, this);
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        delete server;
        return 0;
    }
    bind(server);
    m_port = server->serverPort();
    return m_port;
}

void HttpListener::close() {
    // An answer already written still goes out (the browser shows its page); nothing else waits.
    const auto drop = [](QTcpSocket* socket) {
        socket->flush();
        socket->abort();
    };
    for (QTcpServer* server : servers()) {
        server->close();
        for (QTcpSocket* socket : server->findChildren<QTcpSocket*>())
            drop(socket);
    }
    for (QTcpSocket* socket : findChildren<QTcpSocket*>())
        drop(socket);
}

bool HttpListener::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    m_handler(request, responder);
    return true;
}

void HttpListener::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

} // namespace brevalo
