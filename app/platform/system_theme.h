#pragma once

#include <QObject>

#include <optional>

namespace brevalo {

// The desktop's own light or dark setting for programs, and its changes while the program runs:
// on Windows the user's app theme, on Linux the appearance setting of the desktop's settings
// portal, where there is one.
class SystemTheme : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True for dark, false for light; none when the desktop offers no such setting (the palette
    // it gives the program is then what tells).
    virtual std::optional<bool> prefersDark() = 0;
    // Reads the setting again where that is not free, telling a change through `changed`: the
    // platform says its look changed, which a desktop may say instead of its own signal.
    virtual void reread() {}

    // The desktop's, made on first use, or the one a test installed.
    static SystemTheme& instance();
    // Installs `theme` (not owned) in place of the desktop's; null goes back to the desktop's.
    static void setInstance(SystemTheme* theme);

Q_SIGNALS:
    // The setting changed, or may have.
    void changed();
};

// The desktop's setting, read the way of this operating system.
SystemTheme* makeDesktopSystemTheme();

} // namespace brevalo
