#include "platform/late_library.h"

#include <dlfcn.h>

namespace brevalo {

void* openLateLibrary(const char* fileName, QString* error) {
    // Bound now, so that a symbol the library lacks shows here and not in the middle of a write.
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library && error)
        *error = QString::fromLocal8Bit(dlerror());
    return library;
}

void* lateLibrarySymbol(void* library, const char* symbol) {
    return dlsym(library, symbol);
}

} // namespace brevalo
