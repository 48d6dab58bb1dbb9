#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace brevalo {

// Root of every failure this program throws itself. `typeName()` is stable: it appears in logs
// and in the code of the unexpected-failure phrase, so never derive it from RTTI.
class Failure : public std::exception {
public:
    explicit Failure(QString message = {});
    const char* what() const noexcept override;
    const QString& message() const { return m_message; }
    virtual QString typeName() const = 0;

private:
    QString m_message;
    QByteArray m_what;
};

// A failure whose message is a Catalan sentence meant for the user, shown unchanged.
class AppError : public Failure {
public:
    using Failure::Failure;
    QString typeName() const override { return QStringLiteral("AppError"); }
};

// SQLite failure with its extended result code; the primary code is the low 8 bits.
class SqliteFailure : public Failure {
public:
    SqliteFailure(int extendedCode, QString message);
    int extendedCode() const { return m_extendedCode; }
    int primaryCode() const { return m_extendedCode & 0xff; }
    QString typeName() const override { return QStringLiteral("SqliteFailure"); }

private:
    int m_extendedCode;
};

// File-system failure with the operating-system error behind it, when known.
class FileSystemFailure : public Failure {
public:
    enum class Kind { General, PathNotFound, PathAccessDenied, PathExists };
    FileSystemFailure(QString message, QString path = {}, int osCode = 0, QString osMessage = {},
                      Kind kind = Kind::General);
    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    bool hasOsError() const { return m_osCode != 0 || !m_osMessage.isEmpty(); }
    int osCode() const { return m_osCode; }
    const QString& osMessage() const { return m_osMessage; }
    QString typeName() const override;

private:
    QString m_path;
    int m_osCode;
    QString m_osMessage;
    Kind m_kind;
};

// Any failure to reach a server: socket, HTTP client, TLS, HTTP protocol, time-out.
class ConnectionFailure : public Failure {
public:
    enum class Kind {
        Socket,
        HttpClient,
        HttpSocket,
        HttpAborted,
        Tls,
        TlsHandshake,
        TlsCertificate,
        HttpProtocol,
        HttpHeader,
        HttpConnectionClosed,
        Timeout
    };
    // osCode: the operating-system error of a socket failure, 0 when there is none.
    ConnectionFailure(Kind kind, QString message, int osCode = 0);
    Kind kind() const { return m_kind; }
    int osCode() const { return m_osCode; }
    QString typeName() const override;

private:
    Kind m_kind;
    int m_osCode;
};

// Failure reported by a native service (dialogs, printing, sharing), with its code text.
class NativeChannelFailure : public Failure {
public:
    NativeChannelFailure(QString code, QString message);
    const QString& code() const { return m_code; }
    QString typeName() const override { return QStringLiteral("NativeChannelFailure"); }

private:
    QString m_code;
};

// Outside text or bytes that do not have the expected form; offset is where, when known.
class FormatFailure : public Failure {
public:
    explicit FormatFailure(QString message, std::optional<qint64> offset = std::nullopt);
    const std::optional<qint64>& offset() const { return m_offset; }
    QString typeName() const override { return QStringLiteral("FormatFailure"); }

private:
    std::optional<qint64> m_offset;
};

// A caller passed a value a function cannot take; name is the parameter's, when known.
class ArgumentFailure : public Failure {
public:
    explicit ArgumentFailure(QString name, QString message = {});
    const QString& name() const { return m_name; }
    QString typeName() const override { return QStringLiteral("ArgumentFailure"); }

private:
    QString m_name;
};

// Wrappers that carry the real cause; `friendlyError` looks through them.
class WrappingFailure : public Failure {
public:
    WrappingFailure(std::exception_ptr cause, QString message = {});
    const std::exception_ptr& cause() const { return m_cause; }

private:
    std::exception_ptr m_cause;
};

// A provider of the state container failed to build its value.
class ProviderFailure : public WrappingFailure {
public:
    using WrappingFailure::WrappingFailure;
    QString typeName() const override { return QStringLiteral("ProviderFailure"); }
};

// A transaction could not be rolled back; the cause is what made it roll back.
class RollbackFailure : public WrappingFailure {
public:
    using WrappingFailure::WrappingFailure;
    QString typeName() const override { return QStringLiteral("RollbackFailure"); }
};

// A failure raised on the database worker, handed to the caller.
class RemoteFailure : public WrappingFailure {
public:
    using WrappingFailure::WrappingFailure;
    QString typeName() const override { return QStringLiteral("RemoteFailure"); }
};

// Generic wrapper of the persistence layer.
class WrappedFailure : public WrappingFailure {
public:
    using WrappingFailure::WrappingFailure;
    QString typeName() const override { return QStringLiteral("WrappedFailure"); }
};

} // namespace brevalo
