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

    // What one connection may send in all before it is dropped: the sign-in's answer is one short
    // GET (the server refuses a request whose head passes 80 KiB anyway), and anything on this
    // computer, a web page too, can reach the port.
    static constexpr qint64 kDefaultMaxConnectionBytes = 128 * 1024;

    explicit HttpListener(Handler handler, QObject* parent = nullptr,
                          qint64 maxConnectionBytes = kDefaultMaxConnectionBytes);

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
    qint64 m_maxConnectionBytes;
    quint16 m_port = 0;
};

} // namespace brevalo
