#include "platform/system_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace brevalo {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
// A start does not wait long for a portal that is slow to answer: the palette tells meanwhile.
constexpr int kPortalReadTimeoutMs = 250;

// The portal's color-scheme: 1 asks for dark, 2 for light, 0 (or anything else) for no preference.
std::optional<bool> schemeOf(QVariant value) {
    // The portal's Read wraps the value in one variant more than its signal does.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    return std::nullopt;
}

// The desktop's appearance setting through its settings portal, on the session bus.
class PortalSystemTheme : public SystemTheme {
    Q_OBJECT
public:
    PortalSystemTheme() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
        QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings,
                                                           QStringLiteral("Read"));
        read << kAppearance << kColorScheme;
        const QDBusMessage reply = bus.call(read, QDBus::Block, kPortalReadTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_dark = schemeOf(reply.arguments().constFirst());
    }

    std::optional<bool> prefersDark() override { return m_dark; }

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
        if (group != kAppearance || key != kColorScheme)
            return;
        m_dark = schemeOf(value.variant());
        Q_EMIT changed();
    }

private:
    std::optional<bool> m_dark;
};

} // namespace

SystemTheme* makeDesktopSystemTheme() {
    return new PortalSystemTheme();
}

} // namespace brevalo

#include "system_theme_posix.moc"
