/*
 * Turns a caught failure into plain facts that the error texts can use. `failureFacts` has the
 * reference show its exception through `visit`, and `factsOf` then finds the most specific type it
 * knows and copies the details out, so the result does not depend on the exception staying alive.
 * Following a chain of causes is a separate step: a caller that wants the root cause calls
 * `unwrapped` first and passes on its result.
 */
#include "base/failures.h"

#include <nlohmann/json.hpp>
#include <SQLiteCpp/Exception.h>

#include <filesystem>
#include <memory>

#if defined(__GLIBCXX__) || defined(_LIBCPP_VERSION)
#include <cxxabi.h>
#define BREVALO_HAS_CXXABI 1
#endif

namespace brevalo {

namespace {

// Bounds the walk in `unwrapped`, so even a chain of causes that loops back on itself ends. With
// more than 8 nested wrappers the result is still a wrapper.
constexpr int maxUnwrapSteps = 8;

QString demangled(const std::type_info& type) {
    QString name;
#ifdef BREVALO_HAS_CXXABI
    int status = 0;
    // `__cxa_demangle` allocates with malloc, so the buffer must go back through `free`, not
    // `delete`.
    std::unique_ptr<char, void (*)(void*)> buffer(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                  std::free);
    // When demangling fails the raw mangled name is used, so the name is not empty.
    name = QString::fromUtf8(status == 0 && buffer ? buffer.get() : type.name());
#else
    name = QString::fromUtf8(type.name());
    for (const char* prefix : {"class ", "struct "}) {
        if (name.startsWith(QLatin1String(prefix)))
            name = name.mid(int(qstrlen(prefix)));
    }
#endif
    // Inline namespaces and ABI tags differ between standard libraries. Without them
    // `std::__1::system_error` and `std::system_error` give the same name, and the `std::` test in
    // `foreignTypeName` sees one spelling.
    name.remove(QStringLiteral("__cxx11::"));
    name.remove(QStringLiteral("[abi:cxx11]"));
    name.remove(QStringLiteral("__1::"));
    return name;
}

// Standard and built-in types keep their own name; a type from a library is not named, so that
// logs and phrases never carry a third-party name.
QString foreignTypeName(const std::type_info* type, bool isStdException) {
    if (type) {
        const QString name = demangled(*type);
        // A thrown `int` has no `::` and stays "int"; a name in a namespace other than `std` falls
        // through to the generic names below.
        if (name.startsWith(QStringLiteral("std::")) || !name.contains(QStringLiteral("::")))
            return name;
    }
    return isStdException ? QStringLiteral("ForeignFailure") : QStringLiteral("UnknownFailure");
}

// The driver keeps -1 where it has no code; its extended code can be stale when it disagrees with
// the result that failed.
int driverExtendedCode(const SQLite::Exception& e) {
    const int code = e.getErrorCode();
    const int extended = e.getExtendedErrorCode();
    // The low byte of an extended SQLite code is its primary code. With code 19 and extended 2067,
    // 2067 & 0xff is 19, so 2067 is returned; with code 5 the same 2067 does not match and 5 is
    // returned.
    if (extended >= 0 && (code < 0 || (extended & 0xff) == code))
        return extended;
    return code >= 0 ? code : 1; // SQLITE_ERROR
}

FailureFacts factsOf(const std::exception* e, const std::type_info* type) {
    FailureFacts f;
    // Not a `std::exception`, or no failure at all: only the type can be told, and the family
    // stays `Other`.
    if (!e) {
        f.typeName = foreignTypeName(type, false);
        return f;
    }
    // Our own failures come first and return at the end of this block, so the mapping of foreign
    // types below does not touch them. One that matches no branch keeps its name and message with
    // family `Other`.
    if (const auto* failure = dynamic_cast<const Failure*>(e)) {
        f.typeName = failure->typeName();
        f.message = failure->message();
        if (const auto* x = dynamic_cast<const SqliteFailure*>(e)) {
            f.family = FailureFacts::Family::Sqlite;
            f.sqliteExtendedCode = x->extendedCode();
        } else if (const auto* x = dynamic_cast<const FileSystemFailure*>(e)) {
            f.family = FailureFacts::Family::FileSystem;
            f.hasOsError = x->hasOsError();
            f.osCode = x->osCode();
            f.osMessage = x->osMessage();
        } else if (const auto* x = dynamic_cast<const ConnectionFailure*>(e)) {
            f.family = FailureFacts::Family::Connection;
            f.connectionKind = x->kind();
            // A connection failure carries no separate flag here: code 0 stands for no system
            // error.
            f.hasOsError = x->osCode() != 0;
            f.osCode = x->osCode();
        } else if (const auto* x = dynamic_cast<const NativeChannelFailure*>(e)) {
            f.family = FailureFacts::Family::NativeChannel;
            f.nativeCode = x->code();
        } else if (dynamic_cast<const AppError*>(e)) {
            f.family = FailureFacts::Family::App;
        } else if (const auto* x = dynamic_cast<const FormatFailure*>(e)) {
            f.family = FailureFacts::Family::Format;
            f.offset = x->offset();
        } else if (const auto* x = dynamic_cast<const ArgumentFailure*>(e)) {
            f.family = FailureFacts::Family::Argument;
            f.argumentName = x->name();
        } else if (dynamic_cast<const WrappedFailure*>(e)) {
            f.family = FailureFacts::Family::Wrapped;
        }
        return f;
    }
    f.message = QString::fromUtf8(e->what());
    // These library exceptions also derive from `std::exception`, so they must be tested before
    // the final branch, which would file them under `Standard`.
    if (const auto* x = dynamic_cast<const SQLite::Exception*>(e)) {
        f.typeName = QStringLiteral("SqliteFailure");
        f.family = FailureFacts::Family::Sqlite;
        f.sqliteExtendedCode = driverExtendedCode(*x);
    } else if (const auto* x = dynamic_cast<const std::filesystem::filesystem_error*>(e)) {
        f.typeName = QStringLiteral("FileSystemFailure");
        f.family = FailureFacts::Family::FileSystem;
        // An `error_code` converts to true only when its value is not 0.
        f.hasOsError = bool(x->code());
        f.osCode = x->code().value();
        f.osMessage = QString::fromStdString(x->code().message());
    } else if (const auto* x = dynamic_cast<const nlohmann::json::parse_error*>(e)) {
        f.typeName = QStringLiteral("FormatFailure");
        f.family = FailureFacts::Family::Format;
        f.offset = qint64(x->byte);
    } else {
        f.typeName = foreignTypeName(type, true);
        f.family = FailureFacts::Family::Standard;
    }
    return f;
}

} // namespace

// Gives an answer only while an exception is being handled, which is why `visit` calls it inside
// its `catch (...)`. A null result ends up as "UnknownFailure".
const std::type_info* FailureRef::currentExceptionType() {
#ifdef BREVALO_HAS_CXXABI
    return abi::__cxa_current_exception_type();
#else
    return nullptr;
#endif
}

FailureRef FailureRef::unwrapped() const {
    // A borrowed failure that wraps nothing comes back still borrowed, so the caller must keep the
    // original alive as long as the result.
    FailureRef current = *this;
    for (int step = 0; step < maxUnwrapSteps; ++step) {
        // The cause is returned by value as an `exception_ptr`: that reference keeps it alive
        // after the handler in `visit` has ended and the wrapper may be gone. For a failure that
        // is not a `std::exception`, `e` is null, the cast gives null and the walk stops.
        std::exception_ptr cause = current.visit([](const std::exception* e, const std::type_info*) {
            const auto* wrapper = dynamic_cast<const WrappingFailure*>(e);
            return wrapper ? wrapper->cause() : std::exception_ptr();
        });
        if (!cause)
            break;
        current = FailureRef(std::move(cause));
    }
    return current;
}

FailureFacts failureFacts(const FailureRef& failure) {
    return failure.visit(
        [](const std::exception* e, const std::type_info* type) { return factsOf(e, type); });
}

} // namespace brevalo
