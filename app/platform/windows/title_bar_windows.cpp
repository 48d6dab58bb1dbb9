/*
 * Matches a window's title bar to the light or dark app setting in the current user's registry.
 */
#include "platform/title_bar.h"

#include "platform/registry.h"

#include <dwmapi.h>
#include <windows.h>

namespace brevalo {

void applyTitleBarTheme(quintptr windowHandle) {
    const auto value = systemRegistry()->readNumber(
        RegistryReader::Root::CurrentUser,
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QStringLiteral("AppsUseLightTheme"));
    // With no value read, the title bar stays as it is.
    if (!value)
        return;
    // The attribute takes a four-byte BOOL, not a bool.
    const BOOL dark = *value == 0;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(windowHandle), 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &dark,
                          sizeof(dark));
}

} // namespace brevalo
