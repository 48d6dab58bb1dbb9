// A teacher's backups in the whole program, with the keyboard: a backup file made and read by
// unzip, all the data wiped and brought back from it, automatic backups switched on, moved to
// another folder and one of them restored. With BREVALO_SCREENSHOTS set, the backup screen is
// written in both themes along the way.
#include "data/app_database.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/backup/backup_screen.h"
#include "features/backup/backup_test_support.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/backup_year.h"
#include "support/keyboard_walk.h"
#include "support/temp_dir.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/snack_bar.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

QWidget* focused() {
    return QApplication::focusWidget();
}

// Presses Tab in the active window until the shown control named `name` has the focus.
bool tabTo(const QString& name) {
    for (int i = 0; i < 200; ++i) {
        QWidget* now = focused();
        if (now && now->objectName() == name)
            return true;
        QWidget* window = QApplication::activeWindow();
        if (!now && !window)
            return false;
        QTest::keyClick(now ? now : window, Qt::Key_Tab);
        test::deliverPosted();
    }
    return focused() && focused()->objectName() == name;
}

// Tabs to `name` and presses it with the keyboard.
bool press(const QString& name, Qt::Key key = Qt::Key_Space) {
    if (!test::pumpUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                for (QWidget* w : top->findChildren<QWidget*>(name))
                    if (w->isVisible() && w->isEnabled())
                        return true;
            return false;
        }))
        return false;
    if (!tabTo(name))
        return false;
    QTest::keyClick(focused(), key);
    return true;
}

class BackupWalkthrough : public ::testing::Test {
protected:
    test::ScopeFixture f;
    test::TempDir files;
    test::FakeNativeServices native;
    std::unique_ptr<NotaraApp> root;
    QString shots = qEnvironmentVariable("BREVALO_SCREENSHOTS");

    void SetUp() override {
        applyTheme(Brightness::light);
        auto filling = f.db().run([](Db& db) {
            test::fillYear(db,
                           {.groups = 2, .studentsPerGroup = 3, .activitiesPerGroup = 2, .photoBytes = 300});
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        });
        test::await(filling);
        test::useLocalBackupsIn(*f.scope, files.file(QStringLiteral("auto")));
        root = std::make_unique<NotaraApp>(*f.scope);
        test::showWithKeyboard(root.get(), QSize(1280, 860));
        ASSERT_TRUE(test::pumpUntil([&] { return root->shownFrame() == QStringLiteral("routed-app"); }));
    }
    void TearDown() override {
        root.reset();
        applyTheme(Brightness::light);
    }

    qint64 count(const QString& table) {
        auto counting = f.db().run([table](Db& db) {
            auto st = db.prepare(QStringLiteral("SELECT count(*) FROM ") + table);
            st.executeStep();
            return st.getColumn(0).getInt64();
        });
        return test::await(counting);
    }
    QString snack() {
        auto* messenger = root->findChild<SnackMessenger*>();
        return messenger && messenger->current() ? messenger->current()->text() : QString();
    }
    bool waitSnack(const QString& text) {
        return test::pumpUntil([&] { return snack() == text; });
    }
    void openBackupScreen() {
        appRouter(*f.scope).go(location::settingsBackup());
        ASSERT_TRUE(test::pumpUntil([&] {
            auto* screen = root->findChild<BackupScreen*>(QStringLiteral("backup-screen"));
            return screen && screen->isVisible();
        }));
        test::deliverPosted();
    }
    void shot(const QString& name) {
        if (shots.isEmpty())
            return;
        QDir().mkpath(shots);
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            applyTheme(b);
            test::drain(f.db());
            test::deliverPosted();
            root->grab().save(
                shots + QLatin1Char('/') + name +
                (b == Brightness::light ? QStringLiteral("-light.png") : QStringLiteral("-dark.png")));
        }
        applyTheme(Brightness::light);
        test::deliverPosted();
    }
    void expectYearBack() {
        EXPECT_EQ(count(QStringLiteral("\"groups\"")), 2);
        EXPECT_EQ(count(QStringLiteral("students")), 6);
        EXPECT_EQ(count(QStringLiteral("grades")), 12);
        EXPECT_EQ(count(QStringLiteral("student_photos")), 6);
    }
};

} // namespace

TEST_F(BackupWalkthrough, ABackupSurvivesAWipeAndAnAutomaticBackupComesBack) {
    openBackupScreen();
    shot(QStringLiteral("walk-backup-screen"));

    // A backup file, read by a zip reader that did not write it.
    const QString path = files.file(QStringLiteral("copia.brevalo"));
    native.saveAnswer = path;
    ASSERT_TRUE(press(QStringLiteral("backup-export")));
    ASSERT_TRUE(waitSnack(QStringLiteral("Còpia feta. Recorda desar-la en un lloc segur.")));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const QStringList entries =
        QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first(), QStringLiteral("notara.json"));
    EXPECT_EQ(entries.filter(QStringLiteral("photos/")).size(), 6);

    // Everything wiped from the settings, confirmed by typing the word.
    appRouter(*f.scope).go(location::settings());
    ASSERT_TRUE(press(QStringLiteral("settings-wipe"), Qt::Key_Return));
    ASSERT_TRUE(press(QStringLiteral("wipe-continue")));
    // The word is typed where the dialog puts the focus.
    QWidget* field = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = top->findChild<QLineEdit*>(QStringLiteral("type-confirm-field"));
                f && f->isVisible())
                field = f;
        return field != nullptr;
    }));
    // The dialog has put the focus in the field, and it stays there.
    test::deliverPosted();
    EXPECT_TRUE(test::pumpUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("ESBORRA"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return count(QStringLiteral("students")) == 0; }));
    EXPECT_EQ(count(QStringLiteral("grades")), 0);

    // The backup brings every group, student, mark and photo back.
    openBackupScreen();
    native.openAnswer = path;
    ASSERT_TRUE(press(QStringLiteral("backup-restore")));
    ASSERT_TRUE(press(QStringLiteral("confirm-ok")));
    ASSERT_TRUE(waitSnack(QStringLiteral("S'han restaurat les dades")));
    expectYearBack();

    // Automatic backups: switched off and on again, moved to another folder (which gets one at once).
    openBackupScreen();
    auto* section = root->findChild<QWidget*>(QStringLiteral("local-backups-section"));
    ASSERT_TRUE(section);
    auto switchButton = [&]() -> QAbstractButton* {
        auto* toggle = test::visibleChild<QWidget>(section, QStringLiteral("local-backups-switch"));
        return toggle ? toggle->findChild<QAbstractButton*>() : nullptr;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return switchButton() && switchButton()->isChecked(); }));
    for (bool on : {false, true}) {
        QAbstractButton* button = switchButton();
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(test::pumpUntil([&] { return switchButton() && switchButton()->isChecked() == on; }));
    }
    const QString usb = files.file(QStringLiteral("usb"));
    QDir().mkpath(usb);
    native.folderAnswer = usb;
    ASSERT_TRUE(press(QStringLiteral("local-backups-change")));
    // Written under a temporary name first, then renamed.
    const auto finished = [&] { return QDir(usb).entryList({QStringLiteral("copia-auto-*")}, QDir::Files); };
    ASSERT_TRUE(test::pumpUntil([&] { return finished().size() == 1; }));
    const QString made = finished().first();
    const bool listed = test::pumpUntil([&] {
        return test::visibleChild<QWidget>(section, QStringLiteral("local-backup-") + made) != nullptr;
    });
    if (!listed) {
        QStringList names;
        for (QWidget* w : section->findChildren<QWidget*>())
            if (w->objectName().startsWith(QStringLiteral("local-backup")))
                names << w->objectName() +
                             (w->isVisibleTo(section) ? QString() : QStringLiteral(" (hidden)"));
        FAIL() << made.toStdString() << " not listed; section holds "
               << names.join(QStringLiteral(", ")).toStdString();
    }
    shot(QStringLiteral("walk-automatic-backups"));

    // A mistake after the backup, undone by restoring it from the list.
    auto deleting = f.db().run([](Db& db) { db.exec(QStringLiteral("DELETE FROM grades")); });
    test::await(deleting);
    // The list is rebuilt when the data change reaches it: take its row once it stands again.
    test::drain(f.db());
    test::deliverPosted();
    QWidget* restore = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        QWidget* tile = test::visibleChild<QWidget>(section, QStringLiteral("local-backup-") + made);
        restore = tile ? test::visibleChild<QWidget>(tile, QStringLiteral("backup-entry-restore")) : nullptr;
        return restore != nullptr && restore->isEnabled();
    }));
    restore->setFocus(Qt::TabFocusReason);
    QTest::keyClick(restore, Qt::Key_Space);
    ASSERT_TRUE(press(QStringLiteral("confirm-ok")));
    ASSERT_TRUE(test::pumpUntil([&] { return count(QStringLiteral("grades")) == 12; }));
    expectYearBack();
}

} // namespace brevalo
