/*
 * Opens a DLL by file name and finds its symbols; failure gives null, with the system's error
 * number as text when opening fails.
 */
#include "platform/late_library.h"

#include <windows.h>

namespace brevalo {

void* openLateLibrary(const char* fileName, QString* error) {
    HMODULE library = LoadLibraryA(fileName);
    if (!library && error)
        *error = QStringLiteral("error %1").arg(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* lateLibrarySymbol(void* library, const char* symbol) {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), symbol));
}

} // namespace brevalo
