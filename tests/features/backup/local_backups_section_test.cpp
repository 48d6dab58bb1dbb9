/*
 * Works the section of automatic backups through real widgets, with the copies in temporary
 * folders. The fixture opens it as a page of the routed window, while the standalone tests build
 * their own scope so that they can hold back the settings, the read of a copy or a listing. Those
 * tests share one pattern: something is made to wait on a gate, the test looks at the section or
 * changes it, then the gate opens and events are pumped until the outcome shows. Backup timers are
 * off, so copies are written only in answer to what a test does.
 */
#include "data/local_folder_store.h"
#include "features/backup/backup_screen.h"
#include "features/backup/backup_test_support.h"
#include "features/backup/local_backups_section.h"
#include "features/groups/home_test_support.h"
#include "features/sync/sync_test_support.h"
#include "formats/backup/zip_archive.h"
#include "support/pointer.h"
#include "support/task_wait.h"
#include "support/temp_dir.h"
#include "ui/dialog_host.h"
#include "ui/routes.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDir>
#include <QLabel>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <future>

namespace brevalo {
namespace {

// The section pointer refers to a widget inside the window, so it is valid only while the window
// lives.
class LocalBackupsSectionTest : public ::testing::Test {
protected:
    test::ScopeFixture f;
    test::TempDir files;
    test::FakeNativeServices native;
    std::unique_ptr<test::RoutedWindow> window;
    LocalBackupsSection* section = nullptr;

    // The settings are stored and already read before the window is made, so these tests start
    // from the ordinary case; ListsOnceTheSettingsArrive covers the other one. A fatal failure
    // here makes GoogleTest skip the test body, which is why the bodies use the section without
    // checking it.
    void SetUp() override {
        test::setSetting(*f.scope, settingKey::onboardingDone, QStringLiteral("true"));
        // The app's folder is a subfolder, which leaves room for a second folder beside it when a
        // test changes the location.
        test::useLocalBackupsIn(*f.scope, files.file(QStringLiteral("app")));
        ASSERT_TRUE(test::pumpUntil([&] { return f.scope->settings().hasValue(); }));
        window = std::make_unique<test::RoutedWindow>(*f.scope);
        appRouter(*f.scope).go(location::settingsBackup());
        section = window->waitFor<LocalBackupsSection>(QStringLiteral("local-backups-section"));
        ASSERT_TRUE(section);
    }
    // The widgets use the scope, so they are destroyed while every member of the fixture still
    // exists.
    void TearDown() override { window.reset(); }

    // A label that is absent or hidden gives an empty string, so this can be polled while the
    // section is being rebuilt.
    QString textOf(const QString& name) {
        auto* label = test::visibleChild<QLabel>(section, name);
        return label ? label->text() : QString();
    }
    // Both conditions are needed: the section may have no action running and still show the
    // spinner of a listing.
    bool idle() {
        return !section->isBusy() &&
               !test::visibleChild<QWidget>(section, QStringLiteral("local-backups-loading"));
    }
};

// A folder whose reads wait for the test and count the ones finished.
class HeldFolderStore : public LocalFolderStore {
public:
    // The counter belongs to the test and must outlive every read made through this store.
    HeldFolderStore(QString folder, QFuture<void> gate, int* reads)
        : LocalFolderStore(std::move(folder)), m_gate(std::move(gate)), m_reads(reads) {}
    QCoro::Task<std::optional<QByteArray>> downloadFile(QString name) override {
        const QFuture<void> gate = m_gate;
        int* reads = m_reads;
        co_await gate;
        auto bytes = co_await LocalFolderStore::downloadFile(name);
        // Raised only after the gate has opened and the real read has ended, but before the caller
        // resumes with the bytes.
        ++*reads;
        co_return bytes;
    }

private:
    QFuture<void> m_gate;
    int* m_reads;
};

} // namespace

TEST_F(LocalBackupsSectionTest, ListsTheFolderAndFollowsItsChanges) {
    // Being idle is not enough by itself, since it is also true when the spinner has not been
    // made; the text proves that a listing ended and found nothing.
    ASSERT_TRUE(
        test::pumpUntil([&] { return idle() && !textOf(QStringLiteral("local-backups-empty")).isEmpty(); }));
    EXPECT_EQ(textOf(QStringLiteral("local-backups-folder")),
              QStringLiteral("Es desen a la carpeta de l'app: ") +
                  QDir::toNativeSeparators(files.file(QStringLiteral("app"))));

    // The first look of the controller writes one; the list shows it.
    test::waitTask(localBackupController(*f.scope).backupIfDue());
    ASSERT_TRUE(test::pumpUntil(
        [&] { return test::visibleChild<QWidget>(section, QStringLiteral("local-backups-list")); }));

    // The same folder again does nothing; another one is used at once.
    native.folderAnswer = files.file(QStringLiteral("app"));
    test::click(section, QStringLiteral("local-backups-change"));
    // Choosing the folder already in use changes nothing that could be waited for, so the recorded
    // request is what shows that the click reached the picker.
    ASSERT_TRUE(test::pumpUntil([&] { return native.folderRequests.size() == 1; }));
    EXPECT_EQ(native.folderRequests[0].title, QStringLiteral("Tria on es desen les còpies automàtiques"));
    const QString usb = files.file(QStringLiteral("usb"));
    QDir().mkpath(usb);
    native.folderAnswer = usb;
    test::click(section, QStringLiteral("local-backups-change"));
    ASSERT_TRUE(test::pumpUntil([&] {
        return idle() && textOf(QStringLiteral("local-backups-folder")) ==
                             QStringLiteral("Es desen a: ") + QDir::toNativeSeparators(usb);
    }));
    // The folder was created empty just above, so its one file got there through the change of
    // folder, without another backupIfDue call from the test.
    EXPECT_EQ(QDir(usb).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(test::visibleChild<QWidget>(section, QStringLiteral("local-backups-default")));

    // Switched off: only the title, the explanation and the switch.
    auto* toggle = test::visibleChild<QWidget>(section, QStringLiteral("local-backups-switch"));
    ASSERT_TRUE(toggle);
    auto* button = toggle->findChild<QAbstractButton*>();
    ASSERT_TRUE(button);
    button->click();
    // The rebuilt listing shows a moment after it is made.
    ASSERT_TRUE(test::pumpUntil([&] {
        return idle() && test::visibleChild<QLabel>(section, QStringLiteral("local-backups-about"));
    }));
    // A lookup also finds nothing while a rebuilt view is still hidden, so this absence means
    // something only because the explanation was seen first.
    EXPECT_FALSE(test::visibleChild<QLabel>(section, QStringLiteral("local-backups-folder")));
}

// The screen opened before the settings were read (the first thing the scope is asked for): the
// folder and its copies still show once they arrive.
TEST(LocalBackupsSectionFirstRead, ListsOnceTheSettingsArrive) {
    test::ScopeFixture f;
    test::TempDir files;
    test::useLocalBackupsIn(*f.scope, files.path());
    // The copy is made while the database is still free; after the next step, work on the database
    // has to wait for the release.
    test::waitTask(localBackupController(*f.scope).backupIfDue());
    ASSERT_EQ(QDir(files.path()).entryList(QDir::Files).size(), 1);
    // The database is held, so the settings are still being read when the section is made.
    std::promise<void> release;
    // The job blocks inside the database until the promise is fulfilled. A shared future keeps the
    // lambda copyable, which a plain std::future as a capture would not.
    QFuture<void> held = f.db().run([gate = release.get_future().share()](Db&) { gate.wait(); });
    test::RoutedWindow window(*f.scope);
    appRouter(*f.scope).go(location::settingsBackup());
    auto* section = window.waitFor<LocalBackupsSection>(QStringLiteral("local-backups-section"));
    // Confirms that the section really was made before the settings arrived; without it the test
    // could pass by following the ordinary order. The section pointer is asserted only after the
    // release, so the held job is let go even when the section was not found.
    EXPECT_FALSE(f.scope->settings().hasValue());
    release.set_value();
    ASSERT_TRUE(section);
    EXPECT_TRUE(test::pumpUntil(
        [&] { return test::visibleChild<QWidget>(section, QStringLiteral("local-backups-list")); }));
}

TEST_F(LocalBackupsSectionTest, AFolderPickerThatFailsIsSaid) {
    ASSERT_TRUE(test::pumpUntil([&] { return idle(); }));
    native.folderPickerFails = true;
    test::click(section, QStringLiteral("local-backups-change"));
    ASSERT_TRUE(test::pumpUntil([&] {
        return window->snackText() == QStringLiteral("No s'ha pogut obrir el selector de carpetes.");
    }));
}

// The page goes while a copy made before sync existed is read, with an account connected: once
// the read ends nothing is said about the copy and nothing is asked.
TEST(LocalBackupsSectionGone, AReadEndingAfterThePageWentLeavesItAlone) {
    test::SyncedScope s;
    s.connect();
    test::TempDir files;
    QPromise<void> gate;
    gate.start();
    int reads = 0;
    LocalBackupController::Options options;
    options.defaultFolder = [&files] { return files.path(); };
    options.openFolder = [&gate, &reads](const QString& folder) -> AutoBackups::StorePtr {
        return std::make_shared<HeldFolderStore>(folder, gate.future(), &reads);
    };
    options.startTimers = false;
    s.f.scope->local<LocalBackups>().setOptions(options);
    const QByteArray oldCopy = writeZipArchive(
        {{QStringLiteral("notara.json"),
          QByteArrayLiteral(R"({"format":"notara-tavik-backup","formatVersion":1,"schemaVersion":1,)"
                            R"("exportedAt":"2025-01-31T17:05:09.123Z","tables":{}})"),
          true}},
        QDateTime::currentDateTime());
    // The time in the name agrees with exportedAt in the archive: 20250131-170509 for
    // 2025-01-31T17:05:09. The file is in place before the section exists, so the first listing
    // can find it.
    test::writeFile(files.file(QStringLiteral("copia-auto-20250131-170509.brevalo")), oldCopy);

    QWidget window;
    hostDialogsIn(&window);
    auto* layout = new QVBoxLayout(&window);
    // Made directly in a plain window, without routes, so that the test can delete it at an exact
    // moment. The QPointer turns null when that happens.
    QPointer<LocalBackupsSection> section = new LocalBackupsSection(*s.f.scope, &window);
    layout->addWidget(section);
    // The messenger is a child of the window and outlives the section, so a message sent after the
    // deletion would still be seen by the last check.
    auto* messenger = new SnackMessenger(&window);
    window.resize(720, 640);
    window.show();
    ASSERT_TRUE(test::pumpUntil([&] {
        return section->listingsDone() > 0 &&
               test::visibleChild<QWidget>(section, QStringLiteral("local-backups-list"));
    }));
    test::click(test::visibleChild<QWidget>(section, QStringLiteral("local-backups-list")),
                QStringLiteral("backup-entry-restore"));
    test::deliverPosted();
    // Zero here and one further down show that the read ends only after the section is gone.
    ASSERT_EQ(reads, 0);
    // The deletion has to come before the gate opens; the other way round, the read could end
    // while the section is still there to ask its question.
    delete section;
    gate.finish();
    ASSERT_TRUE(test::pumpUntil([&] { return reads == 1; }));
    // The counter goes up inside the store, before the code waiting for the bytes goes on.
    // Delivering events once more gives that code its chance to run, so the two checks for absence
    // are not made too early.
    test::deliverPosted();
    EXPECT_FALSE(test::visibleDialog(QStringLiteral("confirm-dialog")));
    EXPECT_FALSE(messenger->current());
}

} // namespace brevalo

namespace brevalo {
// The switch pressed from the keyboard: the section is built again twice (busy, then done) and
// the focus stays on the switch each time, so Space turns it back.
TEST_F(LocalBackupsSectionTest, TheSwitchKeepsTheFocusThroughItsOwnRebuilds) {
    ASSERT_TRUE(test::pumpUntil([&] { return idle(); }));
    // Looked up anew on each call because a rebuild replaces the button; a kept pointer could
    // refer to a deleted widget. It gives null while no tile is visible, which the polling loops
    // allow for.
    const auto switchButton = [&] {
        auto* tile = test::visibleChild<QWidget>(section, QStringLiteral("local-backups-switch"));
        return tile ? tile->findChild<QAbstractButton*>() : nullptr;
    };
    // The switch starts on, so the first Space must leave it unchecked and the second checked
    // again.
    for (const bool on : {false, true}) {
        ASSERT_TRUE(test::pumpUntil([&] { return switchButton() != nullptr; }));
        switchButton()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::pumpUntil([&] { return QApplication::focusWidget() == switchButton(); }));
        QTest::keyClick(switchButton(), Qt::Key_Space);
        ASSERT_TRUE(test::pumpUntil([&] {
            return idle() && switchButton() && switchButton()->isChecked() == on &&
                   test::visibleChild<QLabel>(section, QStringLiteral("local-backups-about"));
        }));
        // Compares the focus with the button that exists now, so focus lost with the replaced one
        // makes this fail. It is polled because the focus may return a little after the section is
        // idle.
        EXPECT_TRUE(test::pumpUntil([&] { return QApplication::focusWidget() == switchButton(); }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : std::string("(none)"));
    }
}
} // namespace brevalo

namespace brevalo {
namespace {
// A folder whose listings wait, while the test holds them, until it lets them go.
class HeldListingStore : public LocalFolderStore {
public:
    // The gate is shared with the test and may be empty, so the test can start and stop holding
    // listings long after the store was made.
    HeldListingStore(QString folder, std::shared_ptr<std::optional<QFuture<void>>> gate)
        : LocalFolderStore(std::move(folder)), m_gate(std::move(gate)) {}
    QCoro::Task<QStringList> listFiles(QString prefix) override {
        // Works on its own copy of the future, so a listing already waiting is not disturbed when
        // the test empties the shared gate. With an empty gate the listing goes straight through.
        if (const std::optional<QFuture<void>> gate = *m_gate)
            co_await *gate;
        co_return co_await LocalFolderStore::listFiles(prefix);
    }

private:
    std::shared_ptr<std::optional<QFuture<void>>> m_gate;
};
} // namespace

// A new listing (after a copy was made, or any change of the folder) keeps the copies listed until
// it is read, with its spinner beside the folder's buttons: the "Restaura" under the pointer stays.
TEST(LocalBackupsSectionListing, ANewListingMovesNoRestoreUnderThePointer) {
    test::ScopeFixture f;
    test::TempDir files;
    auto gate = std::make_shared<std::optional<QFuture<void>>>();
    LocalBackupController::Options options;
    options.defaultFolder = [&files] { return files.path(); };
    options.openFolder = [gate](const QString& folder) -> AutoBackups::StorePtr {
        return std::make_shared<HeldListingStore>(folder, gate);
    };
    options.startTimers = false;
    f.scope->local<LocalBackups>().setOptions(options);
    // The gate is still empty here, so this backup and the section's first listing are not held.
    test::waitTask(localBackupController(*f.scope).backupIfDue());
    ASSERT_EQ(QDir(files.path()).entryList(QDir::Files).size(), 1);

    QWidget window;
    hostDialogsIn(&window);
    auto* layout = new QVBoxLayout(&window);
    auto* section = new LocalBackupsSection(*f.scope, &window);
    layout->addWidget(section);
    new SnackMessenger(&window);
    window.resize(720, 640);
    window.show();
    const auto spinning = [&] {
        return test::visibleChild<QWidget>(section, QStringLiteral("local-backups-loading")) != nullptr;
    };
    ASSERT_TRUE(test::pumpUntil([&] {
        return !spinning() && test::visibleChild<QWidget>(section, QStringLiteral("local-backups-list"));
    }));
    test::deliverPosted();
    auto* list = test::visibleChild<QWidget>(section, QStringLiteral("local-backups-list"));
    auto* restore = list->findChild<QWidget*>(QStringLiteral("backup-entry-restore"));
    ASSERT_NE(restore, nullptr);
    const test::Pointer pointer = test::pointerNearTopOf(restore);
    // The starting point for the later checks: before anything is listed again, the pointer is
    // over this very button.
    ASSERT_EQ(pointer.under(), restore);
    // Taken before the new listing so that its end can be recognised: the spinner being gone does
    // not tell a finished listing from one that never began.
    const int listed = section->listingsDone();

    QPromise<void> held;
    held.start();
    *gate = held.future();
    // Sent by hand to make the section list again though no file changed. The gate was filled
    // first, so this listing stops at it and the state in between can be examined.
    Q_EMIT localBackupController(*f.scope).statusChanged();
    ASSERT_TRUE(test::pumpUntil(spinning));
    test::deliverPosted();
    // Compared by object name and not with the earlier pointer, because a rebuild may put a new
    // button in the same place and delete the old one.
    EXPECT_EQ(pointer.under()->objectName(), QStringLiteral("backup-entry-restore"));
    held.finish();
    *gate = std::nullopt;
    ASSERT_TRUE(test::pumpUntil([&] { return !spinning() && section->listingsDone() > listed; }));
    test::deliverPosted();
    EXPECT_EQ(pointer.under()->objectName(), QStringLiteral("backup-entry-restore"));
}
} // namespace brevalo
