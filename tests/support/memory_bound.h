#pragma once

// Runs work in a child process whose address space may grow by a given amount only, so that a test
// checks what an input costs in memory, whatever the machine's load. Under AddressSanitizer, whose
// shadow memory fills the address space, the bound is left out and only the outcome is checked.

#include <QtGlobal>

#include <cstdio>
#include <fstream>
#include <functional>
#include <new>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brevalo::test {

enum class ChildEnd { exited, outOfMemory, killed };

struct ChildOutcome {
    ChildEnd end = ChildEnd::killed;
    int code = 0; // the exit code, or the signal that ended the child
};

inline qint64 addressSpaceBytes() {
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// Whether an allocation failed in this process, however the failure was then handled.
inline bool& allocationFailed() {
    static bool failed = false;
    return failed;
}

// `work` runs in a forked child and answers its exit code (below 100). A failed allocation ends the
// child as outOfMemory, also one that the work caught and answered as something else (a reader that
// reports it as a damaged file); a crash (a stack overflow included) as killed.
inline ChildOutcome runWithinMemory(qint64 extraBytes, const std::function<int()>& work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        const auto limit = rlim_t(addressSpaceBytes() + extraBytes);
        const rlimit bound{limit, limit};
        setrlimit(RLIMIT_AS, &bound);
        // A worker thread's own heap reserves 64 MiB of address space that it mostly never uses:
        // one heap for all keeps the bound on what is taken.
        mallopt(M_ARENA_MAX, 1);
#else
        Q_UNUSED(extraBytes);
#endif
        std::set_new_handler([] {
            allocationFailed() = true;
            throw std::bad_alloc();
        });
        int code = 101;
        try {
            code = work();
        } catch (const std::bad_alloc&) {
            code = 100;
        } catch (...) {
        }
        if (allocationFailed())
            code = 100;
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status))
        return {WEXITSTATUS(status) == 100 ? ChildEnd::outOfMemory : ChildEnd::exited, WEXITSTATUS(status)};
    return {ChildEnd::killed, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

} // namespace brevalo::test
