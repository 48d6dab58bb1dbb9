/*
 * Lets a parse loop be cancelled through a per-thread pointer to the innermost scope's callback;
 * nested scopes restore the outer one, so they must end in reverse order.
 */
#include "formats/class_list/parse_guard.h"

namespace brevalo::class_list_detail {

namespace {
thread_local const std::function<bool()>* t_canceled = nullptr;
} // namespace

CancelScope::CancelScope(std::function<bool()> canceled)
    : m_canceled(std::move(canceled)), m_outer(t_canceled) {
    t_canceled = &m_canceled;
}

CancelScope::~CancelScope() {
    t_canceled = m_outer;
}

void throwIfCanceled() {
    if (t_canceled != nullptr && (*t_canceled)())
        throw ParseCanceled();
}

} // namespace brevalo::class_list_detail
