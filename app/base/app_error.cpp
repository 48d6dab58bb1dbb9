/*
 * Builds the failure objects that the program throws and gives the file-system and connection ones
 * a type name by kind. The constructors pass the message down to the base, which keeps it both as
 * text and as UTF-8 bytes, and store their own details beside it. No method changes these values
 * later.
 */
#include "base/app_error.h"

namespace brevalo {

// The parameter is moved away first, so the bytes are made from `m_message`; this relies on
// `m_message` being declared before `m_what`.
Failure::Failure(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}

// The pointer leads into `m_what`, so it is good only as long as this failure object lives.
const char* Failure::what() const noexcept {
    return m_what.constData();
}

SqliteFailure::SqliteFailure(int extendedCode, QString message)
    : Failure(std::move(message)), m_extendedCode(extendedCode) {}

FileSystemFailure::FileSystemFailure(QString message, QString path, int osCode, QString osMessage, Kind kind)
    : Failure(std::move(message)), m_path(std::move(path)), m_osCode(osCode),
      m_osMessage(std::move(osMessage)), m_kind(kind) {}

QString FileSystemFailure::typeName() const {
    switch (m_kind) {
    case Kind::PathNotFound:
        return QStringLiteral("PathNotFoundFailure");
    case Kind::PathAccessDenied:
        return QStringLiteral("PathAccessDeniedFailure");
    case Kind::PathExists:
        return QStringLiteral("PathExistsFailure");
    case Kind::General:
        break;
    }
    return QStringLiteral("FileSystemFailure");
}

ConnectionFailure::ConnectionFailure(Kind kind, QString message, int osCode)
    : Failure(std::move(message)), m_kind(kind), m_osCode(osCode) {}

// The switch has no default, so a compiler can warn about a kind without a name; such a kind would
// go by the general name at the end.
QString ConnectionFailure::typeName() const {
    switch (m_kind) {
    case Kind::Socket:
        return QStringLiteral("SocketFailure");
    case Kind::HttpClient:
        return QStringLiteral("HttpClientFailure");
    case Kind::HttpSocket:
        return QStringLiteral("HttpSocketFailure");
    case Kind::HttpAborted:
        return QStringLiteral("HttpAbortedFailure");
    case Kind::Tls:
        return QStringLiteral("TlsFailure");
    case Kind::TlsHandshake:
        return QStringLiteral("TlsHandshakeFailure");
    case Kind::TlsCertificate:
        return QStringLiteral("TlsCertificateFailure");
    case Kind::HttpProtocol:
        return QStringLiteral("HttpProtocolFailure");
    case Kind::HttpHeader:
        return QStringLiteral("HttpHeaderFailure");
    case Kind::HttpConnectionClosed:
        return QStringLiteral("HttpConnectionClosedFailure");
    case Kind::Timeout:
        return QStringLiteral("TimeoutFailure");
    }
    return QStringLiteral("ConnectionFailure");
}

NativeChannelFailure::NativeChannelFailure(QString code, QString message)
    : Failure(std::move(message)), m_code(std::move(code)) {}

FormatFailure::FormatFailure(QString message, std::optional<qint64> offset)
    : Failure(std::move(message)), m_offset(offset) {}

ArgumentFailure::ArgumentFailure(QString name, QString message)
    : Failure(std::move(message)), m_name(std::move(name)) {}

WrappingFailure::WrappingFailure(std::exception_ptr cause, QString message)
    : Failure(std::move(message)), m_cause(std::move(cause)) {}

} // namespace brevalo
