// A teacher's first start on a new computer, by keyboard: the tour's "Restaura-la" brings back a
// backup made elsewhere, and going back from the backup screen lands on the restored home page,
// not on the tour's empty form.
#include "data/app_database.h"
#include "data/backup/backup_codec.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/groups/home_screen.h"
#include "features/onboarding/onboarding_screen.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/fake_native_services.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// Exports a backup from the test's own database, deletes the three settings that stand for a
// finished tour, then drives the app window by key presses until the backup is restored and home
// greets its teacher. press() waits for a control to be visible and enabled, tabTo() walks the
// focus to it, and Return triggers it, so a control that Tab cannot reach fails the test. The
// database work ends before the window is built, so the app starts without those settings.
QWidget* focused() {
    return QApplication::focusWidget();
}

// Looks before each Tab, so a focus already on the control costs no key, and once more after the
// 200th. Without a focused widget the key goes to the active window, or to root.
bool tabTo(QWidget* root, const QString& name) {
    for (int i = 0; i < 200; ++i) {
        if (focused() && focused()->objectName() == name)
            return true;
        QWidget* window = QApplication::activeWindow();
        QTest::keyClick(focused() ? focused() : (window ? window : root), Qt::Key_Tab);
        test::deliverPosted();
    }
    return focused() && focused()->objectName() == name;
}

// Searches every top-level window, because a dialog may be a window of its own. Returns false
// without pressing Return when the control never shows or cannot be reached.
bool press(QWidget* root, const QString& name) {
    if (!test::pumpUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                for (QWidget* w : top->findChildren<QWidget*>(name))
                    if (w->isVisible() && w->isEnabled())
                        return true;
            return false;
        }))
        return false;
    if (!tabTo(root, name))
        return false;
    QTest::keyClick(focused(), Qt::Key_Return);
    return true;
}

TEST(FirstRunRestore, BackAfterRestoringLandsOnTheRestoredHome) {
    applyTheme(Brightness::light);
    test::TempDir files;
    test::FakeNativeServices native;
    test::ScopeFixture f;
    // A backup of another computer's year: names given and the tour done there.
    const QString path = files.file(QStringLiteral("copia.brevalo"));
    auto making = f.db().run([](Db& db) {
        SettingsRepository::setValue(db, settingKey::teacherName, QStringLiteral("Núria Puig"));
        SettingsRepository::setValue(db, settingKey::schoolName, QStringLiteral("Escola del Bosc"));
        SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        // Exporting before deleting leaves the settings in the bytes but not in the database.
        const QByteArray bytes = exportBackup(db, QDateTime(QDate(2026, 11, 10), QTime(18, 0)));
        db.exec(QStringLiteral("DELETE FROM settings WHERE key IN ('teacherName', 'schoolName', "
                               "'onboardingDone')"));
        return bytes;
    });
    const QByteArray backup = test::await(making);
    {
        // The block closes the file, which writes out buffered bytes before the restore reads
        // them.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(backup);
    }

    NotaraApp root(*f.scope);
    root.resize(1280, 860);
    root.show();
    root.activateWindow();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("routed-app"); }));
    ASSERT_TRUE(test::pumpUntil([&] { return root.findChild<OnboardingScreen*>() != nullptr; }));

    ASSERT_TRUE(press(&root, QStringLiteral("onboarding-skip")));
    ASSERT_TRUE(press(&root, QStringLiteral("onboarding-restore")));
    // Set before the key that starts the restore, so the answer is ready when a file is asked for.
    native.openAnswer = path;
    ASSERT_TRUE(press(&root, QStringLiteral("backup-restore")));
    ASSERT_TRUE(press(&root, QStringLiteral("confirm-ok")));
    auto* messenger = root.findChild<SnackMessenger*>();
    // The messenger is looked up once; testing it here turns a null into a failed wait.
    ASSERT_TRUE(test::pumpUntil([&] {
        return messenger && messenger->current() &&
               messenger->current()->text() == QStringLiteral("S'han restaurat les dades");
    }));
    ASSERT_EQ(appRouter(*f.scope).location(), location::settingsBackup());

    // The desktop's back key.
    QTest::keyClick(focused() ? focused() : &root, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(test::pumpUntil([&] { return appRouter(*f.scope).location() == location::home(); }));
    HomeScreen* home = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        // Asked again on each poll: the cast gives null while another type of page is on top.
        home = qobject_cast<HomeScreen*>(appRouter(*f.scope).topPage());
        return home && home->isVisible() && home->greetingText().contains(QStringLiteral("Núria Puig"));
    }));
    test::deliverPosted();
    EXPECT_EQ(root.findChild<OnboardingScreen*>(), nullptr);
}

} // namespace
} // namespace brevalo
