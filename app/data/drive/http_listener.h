#pragma once

// A small HTTP server that hands every request, whatever its path, to one function which answers
// it at once. The sign-in's loopback page uses it (and tests stand in for Google with it).

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

#include <functional>

namespace brevalo {

class HttpListener : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<void(const QHttpServerRequest&, QHttpServerResponder&)>;

    explicit HttpListener(Handler handler, QObject* parent = nullptr);

    // Listens on 127.0.0.1 at a port the system chooses; 0 when it cannot.
    quint16 listenLoopback();
    quint16 port() const { return m_port; }
    // Stops listening and drops the open connections.
    void close();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Handler m_handler;
    quint16 m_port = 0;
};

} // namespace brevalo
