/*
 * Operates the sync settings section through its buttons and checks the tile, the issue text and
 * the keyboard focus that follow. The fixture puts the section in a shown window before any
 * account is connected, so each test starts from the disconnected view. The section is built again
 * as the status changes, so the helpers look its widgets up by name at each call. Waits pump
 * events until the controller and the section reach the expected state.
 */
#include "features/backup/backup_test_support.h"
#include "features/sync/sync_settings_section.h"
#include "features/sync/sync_test_support.h"
#include "support/seed.h"
#include "ui/dialog_host.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::waitTask;

// The section in a window of its own, with a messenger and dialogs hosted as in the app.
struct SectionTest : ::testing::Test {
    // Declared first, so it outlives the window and the section, which works on this scope's
    // controller.
    test::SyncedScope s;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by the window, not by the fixture.
    SyncSettingsSection* section = nullptr;

    void SetUp() override {
        hostDialogsIn(window.get());
        auto* layout = new QVBoxLayout(window.get());
        section = new SyncSettingsSection(s.controller(), {}, window.get());
        layout->addWidget(section);
        layout->addStretch(1);
        // No pointer is kept, as these tests do not read the snack bar; the window owns it as its
        // child.
        new SnackMessenger(window.get());
        window->resize(600, 640);
        window->show();
    }

    QString tileTitle() {
        test::deliverPosted();
        auto* tile = test::visibleChild<ListTile>(section, QStringLiteral("sync-tile"));
        return tile ? tile->title() : QString();
    }
    // Null when no such button is visible. Ask again after a status change instead of keeping the
    // pointer, since the section may have built a new button.
    QPushButton* button(const QString& name) {
        test::deliverPosted();
        return test::visibleChild<QPushButton>(section, name);
    }
    // Does nothing unless BREVALO_SCREENSHOTS names a folder. There, "section-connected" gives
    // sync-section-connected-light.png and sync-section-connected-dark.png.
    void shoot(const QString& name) {
        const QString folder = qEnvironmentVariable("BREVALO_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        for (const Brightness b : {Brightness::light, Brightness::dark}) {
            applyTheme(b);
            // Posted events are delivered before the window is grabbed, so that updates queued by
            // the theme change are in the picture.
            test::deliverPosted();
            window->grab().save(
                folder + QStringLiteral("/sync-") + name +
                (b == Brightness::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        }
        // The loop ends on the dark theme, so the light one is put back for what runs next.
        applyTheme(Brightness::light);
    }
};

TEST_F(SectionTest, ConnectSyncAndDisconnectFromTheKeyboardPath) {
    QPushButton* connect = button(QStringLiteral("sync-connect"));
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->text(), QStringLiteral("Connecta amb Google"));
    // The policy is a set of flags, so it is masked: the button must be reachable with Tab,
    // whatever else it accepts.
    EXPECT_EQ(connect->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    shoot(QStringLiteral("section-disconnected"));

    connect->click();
    // Including lastSyncAt makes the wait cover a completed sync and not just the sign-in.
    ASSERT_TRUE(test::pumpUntil([&] {
        return s.controller().status().phase == SyncPhase::idle && s.controller().status().lastSyncAt;
    }));
    EXPECT_EQ(tileTitle(), QStringLiteral("Connectat com a ") + s.google.email);
    ASSERT_TRUE(button(QStringLiteral("sync-now")));
    EXPECT_TRUE(button(QStringLiteral("sync-now"))->isEnabled());
    shoot(QStringLiteral("section-connected"));

    button(QStringLiteral("sync-now"))->click();
    ASSERT_TRUE(test::pumpUntil([&] { return s.controller().status().phase == SyncPhase::idle; }));

    button(QStringLiteral("sync-disconnect"))->click();
    ASSERT_TRUE(test::waitForDialog(QStringLiteral("confirm-dialog")));
    test::click(test::visibleDialog(QStringLiteral("confirm-dialog")), QStringLiteral("confirm-ok"));
    ASSERT_TRUE(test::pumpUntil([&] { return s.controller().status().phase == SyncPhase::disconnected; }));
    EXPECT_TRUE(button(QStringLiteral("sync-connect")));
}

// The section is built again as the sync starts (its buttons disabled) and ends: the focus comes
// back to the button pressed, and a sync that starts on its own does not take it elsewhere.
TEST_F(SectionTest, TheFocusComesBackToItsButtonAfterASync) {
    s.connect();
    ASSERT_TRUE(test::pumpUntil([&] { return button(QStringLiteral("sync-now")) != nullptr; }));
    // QApplication::focusWidget() reports a widget only while one of the program's windows is
    // active.
    window->activateWindow();
    const auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName().toStdString() : std::string("(none)");
    };
    // The first round presses the focused button itself; the second starts a sync from the
    // controller while another button has the focus.
    for (const QString& name : {QStringLiteral("sync-now"), QStringLiteral("sync-disconnect")}) {
        button(name)->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::pumpUntil([&] { return QApplication::focusWidget() == button(name); }));
        bool sawSyncing = false;
        QObject::connect(&s.controller(), &SyncController::statusChanged, section, [&] {
            sawSyncing = sawSyncing || s.controller().status().phase == SyncPhase::syncing;
        });
        if (name == QStringLiteral("sync-now"))
            QTest::keyClick(button(name), Qt::Key_Space);
        else
            s.controller().syncNow(); // a sync of its own, with the focus on another button
        // The phase is already idle before the sync begins, so sawSyncing is needed to show that a
        // run took place. The button is looked up again, as it must be back and enabled.
        ASSERT_TRUE(test::pumpUntil([&] {
            return sawSyncing && s.controller().status().phase == SyncPhase::idle && button(name) &&
                   button(name)->isEnabled();
        }));
        EXPECT_TRUE(test::pumpUntil([&] { return QApplication::focusWidget() == button(name); }))
            << name.toStdString() << ": " << focusName();
    }
}

TEST_F(SectionTest, IssuesAndNoticesShowInTheSection) {
    s.connect();
    s.google.storageFull = true;
    // Added once the storage is full, so that the next run has an upload that is refused.
    test::seed::group(s.f.db(), QStringLiteral("Nou"));
    waitTask(s.controller().syncNow());
    test::deliverPosted();
    auto* issue = test::visibleChild<QLabel>(section, QStringLiteral("sync-issue"));
    ASSERT_TRUE(issue);
    EXPECT_TRUE(issue->text().startsWith(QStringLiteral("El teu Google Drive és ple")));
    shoot(QStringLiteral("section-drive-full"));
}

} // namespace
} // namespace brevalo
