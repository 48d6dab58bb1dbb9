/*
 * Hands out one shared theme source: the installed one while it lives, otherwise the desktop's,
 * made once and never deleted.
 */
#include "platform/system_theme.h"

#include <QPointer>

namespace brevalo {

namespace {
// Clears itself when the installed theme is destroyed, so instance() then falls back.
QPointer<SystemTheme> g_installedTheme;
} // namespace

SystemTheme& SystemTheme::instance() {
    if (g_installedTheme)
        return *g_installedTheme;
    static SystemTheme* desktop = makeDesktopSystemTheme();
    return *desktop;
}

void SystemTheme::setInstance(SystemTheme* theme) {
    g_installedTheme = theme;
}

} // namespace brevalo
