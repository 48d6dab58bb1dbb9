/*
 * Keeps the user's app theme in memory and follows its changes. The value is read from the
 * registry at the start and again when a settings message naming the colour set passes the native
 * event filter; prefersDark() only returns the stored value.
 */
#include "platform/system_theme.h"

#include "platform/registry.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace brevalo {

namespace {

// Zero means dark and any other number light; a missing value gives none.
std::optional<bool> appsUseDark() {
    const auto value = systemRegistry()->readNumber(
        RegistryReader::Root::CurrentUser,
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QStringLiteral("AppsUseLightTheme"));
    if (!value)
        return std::nullopt;
    return *value == 0;
}

// The user's app theme from the registry, read again when the system says its colour set changed.
class WindowsSystemTheme : public SystemTheme, public QAbstractNativeEventFilter {
public:
    WindowsSystemTheme() : m_dark(appsUseDark()) {
        // Without an application object there is nothing to filter, and later changes would go
        // unnoticed.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WindowsSystemTheme() override {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    std::optional<bool> prefersDark() override { return m_dark; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_SETTINGCHANGE && msg->lParam != 0 &&
            lstrcmpW(reinterpret_cast<LPCWSTR>(msg->lParam), L"ImmersiveColorSet") == 0) {
            const std::optional<bool> now = appsUseDark();
            // Repeated messages for one change emit a single signal. The new value is stored
            // first, so listeners that call prefersDark() already see it.
            if (now != m_dark) {
                m_dark = now;
                Q_EMIT changed();
            }
        }
        // The message is only watched; false lets Qt handle it as usual.
        return false;
    }

private:
    std::optional<bool> m_dark;
};

} // namespace

SystemTheme* makeDesktopSystemTheme() {
    return new WindowsSystemTheme();
}

} // namespace brevalo
