#pragma once

#include "base/app_error.h"

#include <QString>

#include <exception>
#include <optional>
#include <typeinfo>

namespace brevalo {

// A failure as the error functions see it: either held (an exception_ptr) or borrowed (a reference
// the caller keeps alive for the call). Failures that do not derive from std::exception are still
// told apart by their type.
class FailureRef {
public:
    FailureRef(std::exception_ptr failure) : m_holder(std::move(failure)) {} // NOLINT: converts
    FailureRef(const std::exception& failure) : m_borrowed(&failure) {}      // NOLINT: converts

    bool isNull() const { return !m_holder && !m_borrowed; }

    // Calls fn(const std::exception* or null, const std::type_info* or null) with the failure. A
    // held failure is only looked at inside a handler of its rethrow: a rethrown exception may be
    // a copy that lives no longer than that.
    template <class F> auto visit(F&& fn) const {
        if (m_borrowed)
            return fn(m_borrowed, &typeid(*m_borrowed));
        if (!m_holder)
            return fn(static_cast<const std::exception*>(nullptr),
                      static_cast<const std::type_info*>(nullptr));
        try {
            std::rethrow_exception(m_holder);
        } catch (const std::exception& e) {
            return fn(&e, &typeid(e));
        } catch (...) {
            return fn(static_cast<const std::exception*>(nullptr), currentExceptionType());
        }
    }

    // Looks through the wrappers of the state container and the persistence layer to the real
    // cause: at most 8 steps, stopping at a wrapper without a cause.
    FailureRef unwrapped() const;

private:
    static const std::type_info* currentExceptionType();

    std::exception_ptr m_holder;
    const std::exception* m_borrowed = nullptr;
};

// What the error texts need to know of one failure (not unwrapped). Foreign failures are mapped
// onto our families: the SQLite driver's exception is a SQLite failure, a std::filesystem error a
// file-system failure, a JSON parse error a format failure.
struct FailureFacts {
    enum class Family {
        Sqlite,
        FileSystem,
        Connection,
        NativeChannel,
        App,
        Format,
        Argument,
        Wrapped,  // the persistence layer's generic wrapper, reached without a cause
        Standard, // a standard-library failure: a program error or a failure from a library
        Other,    // any other failure of ours, or something that is not a std::exception at all
    };

    // Stable name of the type; never the name of a third-party library's type.
    QString typeName;
    Family family = Family::Other;
    QString message;
    int sqliteExtendedCode = 0;
    bool hasOsError = false;
    int osCode = 0;
    QString osMessage;
    ConnectionFailure::Kind connectionKind = ConnectionFailure::Kind::Socket;
    QString nativeCode;
    std::optional<qint64> offset;
    QString argumentName;
};

FailureFacts failureFacts(const FailureRef& failure);

} // namespace brevalo
