// With the theme preference "system", the running program follows the system's light or dark
// setting when it changes, with the same cross-fade as a change of the preference.
#include "base/error_log.h"
#include "data/app_database.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "platform/system_theme.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/fake_system_theme.h"
#include "support/started_program.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/theme.h"
#include "ui/theme_transition.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QVariantAnimation>

#include <atomic>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::FakeSystemTheme;

class SystemThemeFollowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SystemTheme::setInstance(&system);
        applyTheme(Brightness::light);
    }
    void TearDown() override {
        root.reset();
        SystemTheme::setInstance(nullptr);
        applyTheme(Brightness::light);
    }
    void start(const QString& preference) {
        root = test::startedProgram(f, preference);
        ASSERT_NE(root, nullptr);
    }
    QVariantAnimation* fade() {
        return root->findChild<QVariantAnimation*>(QStringLiteral("theme-transition-animation"));
    }
    void fadeEnds() {
        if (QVariantAnimation* running = fade())
            running->setCurrentTime(kThemeTransitionMs);
        ASSERT_TRUE(test::pumpUntil([&] {
            test::deliverPosted();
            return root->findChild<QWidget*>(QStringLiteral("theme-transition")) == nullptr;
        }));
    }

    FakeSystemTheme system;
    test::ScopeFixture f;
    std::unique_ptr<NotaraApp> root;
};

TEST_F(SystemThemeFollowTest, FollowingTheSystemItsChangeCrossFadesAndThePageStays) {
    start(QStringLiteral("system"));
    EXPECT_EQ(currentTheme().brightness, Brightness::light);
    QWidget* page = appRouter(*f.scope).topPage();
    ASSERT_NE(page, nullptr);

    system.set(true);
    ASSERT_TRUE(test::pumpUntil([&] { return fade() != nullptr; })) << "no cross-fade";
    EXPECT_EQ(fade()->duration(), kThemeTransitionMs);
    EXPECT_EQ(currentTheme().brightness, Brightness::dark);
    fadeEnds();
    EXPECT_EQ(appRouter(*f.scope).topPage(), page);

    // Back to light; and a desktop that stops saying anything leaves the palette to tell.
    system.set(false);
    ASSERT_TRUE(test::pumpUntil([&] { return currentTheme().brightness == Brightness::light; }));
    fadeEnds();
}

TEST_F(SystemThemeFollowTest, AChosenThemeStaysWhateverTheSystemSays) {
    start(QStringLiteral("light"));
    system.set(true);
    test::deliverPosted();
    EXPECT_EQ(currentTheme().brightness, Brightness::light);
    EXPECT_EQ(fade(), nullptr);

    // Once the preference is "system" again, the system's dark applies.
    test::await(f.db().run([](Db& db) {
        SettingsRepository::setValue(db, settingKey::themePreference, QStringLiteral("system"));
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return currentTheme().brightness == Brightness::dark; }));
    fadeEnds();
}

// The desktop's settings service, standing in for the real one on a session bus of the test's own:
// it owns the portal's name, answers Read for the appearance's color-scheme (a variant in a variant,
// as the real one does) and tells each change with SettingChanged. It answers from a thread of its
// own, as the real one does from its process: the program's first read blocks.
class PortalStandIn : public QDBusVirtualObject {
public:
    static constexpr uint kDark = 1;
    static constexpr uint kLight = 2;

    explicit PortalStandIn(uint scheme) : m_scheme(scheme) {
        moveToThread(&m_thread);
        m_thread.start();
    }
    ~PortalStandIn() override {
        m_bus.unregisterObject(kPath);
        m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(m_bus.name());
        m_thread.quit();
        m_thread.wait();
    }
    bool up() {
        return m_bus.isConnected() && m_bus.registerVirtualObject(kPath, this) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // The setting changes without a word: a desktop whose signal does not reach the program.
    void setQuietly(uint scheme) { m_scheme = scheme; }
    void set(uint scheme) {
        m_scheme = scheme;
        QDBusMessage changed = QDBusMessage::createSignal(kPath, kSettings, QStringLiteral("SettingChanged"));
        changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
                << QVariant::fromValue(QDBusVariant(scheme));
        m_bus.send(changed);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kSettings || message.member() != QStringLiteral("Read"))
            return false;
        const QVariantList args = message.arguments();
        QDBusMessage reply;
        if (args.size() == 2 && args[0].toString() == QStringLiteral("org.freedesktop.appearance") &&
            args[1].toString() == QStringLiteral("color-scheme"))
            reply = message.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(m_scheme))))));
        else
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                             QStringLiteral("no such setting"));
        return connection.send(reply);
    }

private:
    inline static const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    inline static const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
    std::atomic<uint> m_scheme;
    QThread m_thread;
    QDBusConnection m_bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("brevalo-portal-stand-in"));
};

constexpr const char* kOwnBus = "BREVALO_TEST_OWN_SESSION_BUS";

// The desktop's own setting, heard over a real session bus: the program was started light, the
// desktop turns dark and back, and each frame the root view shows follows with its cross-fade.
// The bus is one of the test's own (the process that reads the desktop's setting reads it once),
// so the test runs itself again inside a D-Bus session.
TEST(SystemThemeOverTheBus, TheDesktopsChangeSwitchesEveryFrame) {
    if (!qEnvironmentVariableIsSet(kOwnBus)) {
        const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (session.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "no dbus-daemon on this system";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kOwnBus), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(session, {QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                              QStringLiteral("--gtest_filter=SystemThemeOverTheBus.*")});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForFinished(600000)) << "the run inside its own session bus never ended";
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    PortalStandIn desktop(PortalStandIn::kLight);
    ASSERT_TRUE(desktop.up());
    SystemTheme::setInstance(nullptr);
    applyTheme(Brightness::dark); // the program's first look comes from the desktop

    const auto fade = [](NotaraApp& root) {
        return root.findChild<QVariantAnimation*>(QStringLiteral("theme-transition-animation"));
    };
    // The desktop turns dark and back: the frame cross-fades each way.
    const auto followsBothWays = [&](NotaraApp& root) {
        desktop.set(PortalStandIn::kDark);
        ASSERT_TRUE(test::pumpUntil([&] { return currentTheme().brightness == Brightness::dark; }))
            << root.shownFrame().toStdString();
        QVariantAnimation* running = fade(root);
        ASSERT_NE(running, nullptr) << "no cross-fade";
        EXPECT_EQ(running->duration(), kThemeTransitionMs);
        running->setCurrentTime(kThemeTransitionMs);
        desktop.set(PortalStandIn::kLight);
        ASSERT_TRUE(test::pumpUntil([&] { return currentTheme().brightness == Brightness::light; }))
            << root.shownFrame().toStdString();
        ASSERT_NE(fade(root), nullptr);
        fade(root)->setCurrentTime(kThemeTransitionMs);
        ASSERT_TRUE(test::pumpUntil([&] {
            test::deliverPosted();
            return root.findChild<QWidget*>(QStringLiteral("theme-transition")) == nullptr;
        }));
    };

    {
        test::ScopeFixture f;
        f.setOpenFails(true);
        NotaraApp root(*f.scope);
        root.resize(800, 600);
        root.show();
        ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("startup-failure"); }));
        EXPECT_EQ(currentTheme().brightness, Brightness::light);
        followsBothWays(root);
    }
    {
        test::ScopeFixture f;
        const std::unique_ptr<NotaraApp> started = test::startedProgram(f, QStringLiteral("system"));
        ASSERT_NE(started, nullptr);
        NotaraApp& root = *started;
        EXPECT_EQ(currentTheme().brightness, Brightness::light);
        QWidget* page = appRouter(*f.scope).topPage();
        followsBothWays(root);
        EXPECT_EQ(appRouter(*f.scope).topPage(), page);
        // Without the signal, the platform's word that its look changed has the setting read again.
        desktop.setQuietly(PortalStandIn::kDark);
        QEvent lookChanged(QEvent::ThemeChange);
        QCoreApplication::sendEvent(&root, &lookChanged);
        ASSERT_TRUE(test::pumpUntil([&] { return currentTheme().brightness == Brightness::dark; }));
    }
    // The signal was heard, so nothing was logged about not hearing it.
    for (const QString& entry : ErrorLog::instance().recentEntries())
        EXPECT_FALSE(entry.contains(QStringLiteral("seguir el tema del sistema"))) << entry.toStdString();
    applyTheme(Brightness::light);
}

} // namespace
} // namespace brevalo
