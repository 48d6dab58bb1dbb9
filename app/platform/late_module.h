#pragma once

// The program's network, sign-in, secret-store and PDF-preview code lives in a module of its own
// that is loaded the first time one of them is used, so that a start neither maps nor binds the
// toolkit's network, PDF and printing libraries. The module's files announce their entry points
// here when loaded; a program or test that links them in announces them at its start instead.

namespace brevalo {

void registerLateEntry(const char* name, void* function);

// The entry point `name`, loading the module first when no entry is known yet. Throws AppError
// when the module cannot be loaded or lacks the entry.
void* lateEntry(const char* name);

template <typename Function> Function lateFunction(const char* name) {
    return reinterpret_cast<Function>(lateEntry(name));
}

// Announces an entry point from a file's static initialisation.
struct LateEntryRegistration {
    template <typename Function> LateEntryRegistration(const char* name, Function function) {
        registerLateEntry(name, reinterpret_cast<void*>(function));
    }
};

} // namespace brevalo
