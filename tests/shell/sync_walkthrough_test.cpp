// The whole program's settings page against the Google stand-in on 127.0.0.1, with the keyboard:
// "Connecta amb Google", the first sync writing the state to the Drive, a sync on demand, and
// disconnecting. With BREVALO_SCREENSHOTS set, the settings page is written in both themes.
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/backup/backup_test_support.h"
#include "features/sync/sync_test_support.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/seed.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

QWidget* focused() {
    return QApplication::focusWidget();
}

// Tabs to the shown control named `name` and presses Space on it.
bool press(const QString& name) {
    // The control is looked for in all top-level windows, so a button in a separate dialog is
    // found as well. Hidden or disabled ones do not count, which makes this wait until the control
    // can be used.
    if (!test::pumpUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                for (QWidget* w : top->findChildren<QWidget*>(name))
                    if (w->isVisible() && w->isEnabled())
                        return true;
            return false;
        }))
        return false;
    // The limit ends the search when Tab never reaches the control, as with one outside the focus
    // chain. The check after the loop tells that case from success.
    for (int i = 0; i < 200 && !(focused() && focused()->objectName() == name); ++i) {
        // While nothing has the focus, the key goes to the active window.
        QWidget* now = focused() ? focused() : QApplication::activeWindow();
        if (!now)
            return false;
        QTest::keyClick(now, Qt::Key_Tab);
        test::deliverPosted();
    }
    if (!focused() || focused()->objectName() != name)
        return false;
    // True means only that the key was sent. What it sets off may still be running, so callers
    // wait for the outcome themselves.
    QTest::keyClick(focused(), Qt::Key_Space);
    return true;
}

} // namespace

TEST(SyncWalkthrough, ConnectSyncAndDisconnectFromTheSettingsPage) {
    applyTheme(Brightness::light);
    test::SyncedScope s;
    auto seeding = s.f.db().run([](Db& db) {
        const qint64 g = test::seed::group(db, QStringLiteral("2n B"));
        test::seed::student(db, g, QStringLiteral("Marta"), QStringLiteral("Soler"));
        // With the tour marked as done, the redirect leaves /settings alone instead of sending it
        // to the tour.
        SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
    });
    test::await(seeding);
    NotaraApp root(*s.f.scope);
    root.resize(1280, 900);
    root.show();
    root.activateWindow();
    // Keyboard focus needs an active window: without one, focusWidget() is null and the key
    // presses have no target.
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("routed-app"); }));
    appRouter(*s.f.scope).go(location::settings());

    const QString folder = qEnvironmentVariable("BREVALO_SCREENSHOTS");
    // Does nothing without a folder, so the walk is the same with and without pictures. A name
    // such as "connected" gives walk-sync-connected-light.png and walk-sync-connected-dark.png.
    const auto shoot = [&](const QString& name) {
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        for (const Brightness b : {Brightness::light, Brightness::dark}) {
            applyTheme(b);
            test::deliverPosted();
            root.grab().save(
                folder + QStringLiteral("/walk-sync-") + name +
                (b == Brightness::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        }
        // The walk goes on in the light theme it began with, whichever picture came last.
        applyTheme(Brightness::light);
        test::deliverPosted();
    };

    ASSERT_TRUE(test::pumpUntil([&] {
        auto* connect = test::visibleChild<QPushButton>(&root, QStringLiteral("sync-connect"));
        return connect && connect->text() == QStringLiteral("Connecta amb Google");
    }));
    shoot(QStringLiteral("disconnected"));

    ASSERT_TRUE(press(QStringLiteral("sync-connect")));
    // Being idle does not prove that a sync took place; the time of the last sync does.
    ASSERT_TRUE(test::pumpUntil([&] {
        return s.controller().status().phase == SyncPhase::idle && s.controller().status().lastSyncAt;
    }));
    EXPECT_GE(s.google.names().size(), 1) << "the first sync writes the state to the Drive";
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* tile = test::visibleChild<ListTile>(&root, QStringLiteral("sync-tile"));
        return tile && tile->title() == QStringLiteral("Connectat com a ") + s.google.email;
    }));
    shoot(QStringLiteral("connected"));

    ASSERT_TRUE(press(QStringLiteral("sync-now")));
    ASSERT_TRUE(test::pumpUntil([&] { return s.controller().status().phase == SyncPhase::idle; }));

    ASSERT_TRUE(press(QStringLiteral("sync-disconnect")));
    // The first press only opens the question. Disconnecting starts when it is confirmed.
    ASSERT_TRUE(press(QStringLiteral("confirm-ok")));
    ASSERT_TRUE(test::pumpUntil([&] { return s.controller().status().phase == SyncPhase::disconnected; }));
    // The page has to follow the controller too and offer the connect button again.
    EXPECT_TRUE(test::pumpUntil(
        [&] { return test::visibleChild<QPushButton>(&root, QStringLiteral("sync-connect")) != nullptr; }));
}

} // namespace brevalo
