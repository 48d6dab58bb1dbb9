#pragma once

// A system library opened when it is first needed instead of at every start, so that a start
// neither maps nor binds what only a later action uses.

#include <QString>

namespace brevalo {

// The library `fileName` (as the system's loader names it), opened once per process; nullptr when
// it cannot be opened, with the loader's reason in `error`.
void* openLateLibrary(const char* fileName, QString* error);

// The address of `symbol` in an opened library; nullptr when it has none.
void* lateLibrarySymbol(void* library, const char* symbol);

} // namespace brevalo
