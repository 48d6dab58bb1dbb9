#include "data/drive/http_listener.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace brevalo {

HttpListener::HttpListener(Handler handler, QObject* parent)
    : QAbstractHttpServer(parent), m_handler(std::move(handler)) {}

quint16 HttpListener::listenLoopback() {
    m_port = listen(QHostAddress::LocalHost, 0);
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
