#pragma once

#include "base/app_error.h"

#include <QtGlobal>

#include <functional>

namespace brevalo::class_list_detail {

// Bounds on what a class list may hold: no class list comes near them, and past them the parse
// would only cost time and memory.
struct ListLimits {
    qsizetype students = 5000;
    // Rows holding anything: the students plus the title and header rows before them (a header is
    // looked for among the first ten rows).
    qsizetype rows = students + 10;
    qsizetype cellChars = 500; // UTF-16 units in one cell
    qsizetype cells = 200'000; // cells of all rows together, blanks included
};

// A list past one of its limits.
class ListTooLarge : public FormatFailure {
public:
    ListTooLarge() : FormatFailure(QStringLiteral("class list too large")) {}
};

// The parse was abandoned because the one waiting for it went away.
class ParseCanceled : public FormatFailure {
public:
    ParseCanceled() : FormatFailure(QStringLiteral("class list parse canceled")) {}
};

// While it lives, `throwIfCanceled` on this thread asks `canceled`.
class CancelScope {
public:
    explicit CancelScope(std::function<bool()> canceled);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    std::function<bool()> m_canceled;
    const std::function<bool()>* m_outer;
};

// Throws ParseCanceled when the current thread's parse was cancelled; cheap enough for a loop.
void throwIfCanceled();

} // namespace brevalo::class_list_detail
