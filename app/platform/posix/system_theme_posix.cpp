#include "platform/system_theme.h"

#include "base/app_error.h"
#include "base/error_log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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
    while (value.userType() == qMetaTypeId<QDBusVariant>())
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

QDBusMessage readCall() {
    QDBusMessage read =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    return read;
}

// The desktop's appearance setting through its settings portal, on the session bus.
class PortalSystemTheme : public SystemTheme {
    Q_OBJECT
public:
    PortalSystemTheme() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        // The slot takes the whole message, which the toolkit accepts whatever the signal carries: a
        // slot typed (QString, QString, QDBusVariant) is refused, and the signal is never heard.
        const bool subscribed =
            bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                        SLOT(settingChanged(QDBusMessage)));
        if (!subscribed)
            logNotFollowed(bus.lastError());
        const QDBusMessage reply = bus.call(readCall(), QDBus::Block, kPortalReadTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_dark = schemeOf(reply.arguments().constFirst());
    }

    std::optional<bool> prefersDark() override { return m_dark; }

    // Asks the portal again without waiting for it; its answer is told as a change.
    void reread() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || m_rereading)
            return;
        m_rereading = true;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(readCall(), kPortalReadTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            m_rereading = false;
            const QDBusMessage reply = call->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                follow(schemeOf(reply.arguments().constFirst()));
        });
    }

private Q_SLOTS:
    void settingChanged(const QDBusMessage& message) {
        const QVariantList args = message.arguments();
        if (args.size() < 3 || args[0].toString() != kAppearance || args[1].toString() != kColorScheme)
            return;
        follow(schemeOf(args[2]));
    }

private:
    void follow(std::optional<bool> dark) {
        if (dark == m_dark)
            return;
        m_dark = dark;
        Q_EMIT changed();
    }

    // Once per process: without the subscription the desktop's changes are only seen through the
    // palette the platform gives the program.
    static void logNotFollowed(const QDBusError& error) {
        static bool logged = false;
        if (logged)
            return;
        logged = true;
        const QString why =
            error.isValid() ? error.message() : QStringLiteral("the bus refused the match rule");
        ErrorLog::instance().record(NativeChannelFailure(QStringLiteral("SettingChanged"), why), std::nullopt,
                                    QStringLiteral("seguir el tema del sistema"));
    }

    std::optional<bool> m_dark;
    bool m_rereading = false;
};

} // namespace

SystemTheme* makeDesktopSystemTheme() {
    return new PortalSystemTheme();
}

} // namespace brevalo

#include "system_theme_posix.moc"
