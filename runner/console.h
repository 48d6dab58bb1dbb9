#pragma once

namespace brevalo {

// Windows: a program built without a console of its own writes its diagnostics to the console of
// the process that started it; when there is none and a debugger watches, to a new one.
// Elsewhere the standard streams already go where the program was started from.
void attachToConsole();

#ifdef _WIN32
// Gives the process a console of its own and points the standard streams at it.
void OpenDebugConsole();
#endif

} // namespace brevalo
