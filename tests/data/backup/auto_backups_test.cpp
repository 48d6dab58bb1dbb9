/*
 * Tests automatic weekly backups on two levels: the rule itself against a store in memory, and the
 * controller that applies it to real folders on disk. The first fixture opens a database in a
 * temporary folder, derives this device's tag from it and holds a clock the tests can move; the
 * second builds a controller on top of that. A typical test sets a remembered time or plants file
 * names, looks once for a due backup, then checks the files, the remembered time or the status.
 * The work is asynchronous, so results are waited for before expectations read them.
 */
#include "base/app_error.h"
#include "data/app_database.h"
#include "data/backup/auto_backups.h"
#include "data/backup/backup_codec.h"
#include "data/backup/local_backup_controller.h"
#include "data/local_folder_store.h"
#include "data/repositories/settings_repository.h"
#include "data/schema/schema.h"
#include "data/settings_keys.h"
#include "support/task_wait.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace brevalo;
using test::waitTask;

namespace {

// A store in memory that counts its listings.
class MemoryStore : public BackupFileStore {
public:
    QMap<QString, QByteArray> files;
    int listings = 0;

    // QMap hands out its keys sorted, so the names come back in the same order on every run. The
    // count lets a test prove that a decision was taken without asking the store.
    QCoro::Task<QStringList> listFiles(QString prefix) override {
        ++listings;
        QStringList out;
        for (const QString& name : files.keys())
            if (name.startsWith(prefix))
                out << name;
        co_return out;
    }
    // The parameters are taken by value because a coroutine keeps its own copies of them; a
    // reference could dangle once the caller has moved on.
    QCoro::Task<> uploadFile(QString name, QByteArray bytes) override {
        files.insert(name, bytes);
        co_return;
    }
    // A missing name gives nullopt, which keeps it apart from a file that exists but is empty.
    QCoro::Task<std::optional<QByteArray>> downloadFile(QString name) override {
        if (!files.contains(name))
            co_return std::nullopt;
        co_return files.value(name);
    }
    QCoro::Task<> deleteFile(QString name) override {
        files.remove(name);
        co_return;
    }
};

const QDateTime kNow(QDate(2025, 3, 10), QTime(10, 0), Qt::UTC);

class AutoBackupsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    AppDatabase database{dir.file(QStringLiteral("notara.sqlite")), schemaOpener()};
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    QDateTime now = kNow;
    // Declared after the database because members are initialised in order and this one already
    // runs a query. With the tag the tests can build the same file names the code under test
    // writes.
    QString tag = [this] {
        auto reading =
            database.run([](Db& db) { return SettingsRepository::readValues(db).value("deviceId"); });
        return deviceTagOf(test::await(reading));
    }();

    // The clock reads the fixture's time at the moment it is called, so a test may change that
    // time after building the object and the next look sees it.
    AutoBackups backups(bool tagged) {
        return AutoBackups(database, settingKey::localBackupAt, tagged, [this] { return now; });
    }
    QString remembered() {
        auto reading = database.run(
            [](Db& db) { return SettingsRepository::readValues(db).value(settingKey::localBackupAt); });
        return test::await(reading);
    }
    void remember(const QDateTime& time) {
        auto writing = database.run([time](Db& db) {
            SettingsRepository::setValue(db, settingKey::localBackupAt, backupIsoTime(time));
        });
        test::await(writing);
    }
    // The bytes are no real backup: tests that plant files this way depend on the time and tag in
    // the name and would fail if they decoded the content.
    void put(const QDateTime& time, const std::optional<QString>& deviceTag) {
        store->files.insert(autoBackupName(time, deviceTag), QByteArray("old"));
    }
    // Members are destroyed after this body, so waiting here means the database has finished
    // closing before the temporary folder that holds its file goes away.
    ~AutoBackupsTest() override {
        QFuture<void> closing = database.close();
        test::pumpUntil([&] { return closing.isFinished(); });
    }
};

} // namespace

TEST_F(AutoBackupsTest, ABackupIsMadeWhenNoneIsKnownAndItsTimeRemembered) {
    AutoBackups auto_ = backups(true);
    EXPECT_TRUE(waitTask(auto_.maybeBackup(store)));
    const QString name = autoBackupName(kNow, tag);
    ASSERT_TRUE(store->files.contains(name));
    // The clock's time goes into the document as well as into the file name and the remembered
    // setting.
    EXPECT_EQ(decodeBackup(store->files.value(name)).exportedAt, kNow);
    EXPECT_EQ(remembered(), backupIsoTime(kNow));
    const auto own = waitTask(auto_.download(store, waitTask(auto_.listOwn(store)).value(0)));
    EXPECT_EQ(own.summary().exportedAt, kNow);
}

TEST_F(AutoBackupsTest, TheWeeklyRuleLooksAtTheRememberedTimeThenAtTheFiles) {
    AutoBackups auto_ = backups(true);
    // Remembered 3 days ago: the store is not even listed.
    remember(kNow.addDays(-3));
    EXPECT_FALSE(waitTask(auto_.maybeBackup(store)));
    EXPECT_EQ(store->listings, 0);

    // Nothing remembered, an own file 2 days old: that file's time is remembered.
    auto forgetting =
        database.run([](Db& db) { SettingsRepository::removeValues(db, {settingKey::localBackupAt}); });
    test::await(forgetting);
    // The remembered time is gone, so the decision has to come from the file names. Two days is
    // under a week: no backup is made, and 8 March is stored so that the next look can skip the
    // listing.
    put(kNow.addDays(-2), tag);
    EXPECT_FALSE(waitTask(auto_.maybeBackup(store)));
    EXPECT_EQ(remembered(), backupIsoTime(kNow.addDays(-2)));

    // An own file 12 hours ahead: now is remembered.
    store->files.clear();
    // Thirty days is overdue, which forces the look at the files; without it the time stored by
    // the previous step would settle the matter.
    remember(kNow.addDays(-30));
    put(kNow.addSecs(12 * 3600), tag);
    EXPECT_FALSE(waitTask(auto_.maybeBackup(store)));
    // The file is dated 22:00 on the same day, but 10:00 is stored: a time ahead of the clock is
    // not remembered as it stands.
    EXPECT_EQ(remembered(), backupIsoTime(kNow));

    // Files of other devices and untagged ones do not count as recent.
    store->files.clear();
    remember(kNow.addDays(-30));
    put(kNow.addDays(-1), QStringLiteral("altre"));
    put(kNow.addDays(-1), std::nullopt);
    EXPECT_TRUE(waitTask(auto_.maybeBackup(store)));
}

TEST_F(AutoBackupsTest, PruningKeepsEightOfThisSeriesAndNeverTouchesOthers) {
    AutoBackups auto_ = backups(true);
    // These are 8, 15, 22 and so on up to 64 days old. The newest is already more than a week old,
    // so a backup is due.
    for (int i = 1; i <= 9; ++i)
        put(kNow.addDays(-7 * i - 1), tag);
    put(kNow.addDays(-200), std::nullopt);            // untagged: pruned like an own one
    put(kNow.addDays(-300), QStringLiteral("altre")); // another computer's
    // These lie 11 to 20 days ahead. Unlike the file 12 hours ahead in the weekly test, they do
    // not count as recent, and the backup is still made.
    for (int i = 1; i <= 10; ++i)
        put(kNow.addDays(10 + i), tag); // far ahead: pruned on their own, 8 kept
    // The tag does not have the accepted form, so this file is neither listed nor pruned. Were it
    // listed, the count of regular entries below would be 10.
    store->files.insert(QStringLiteral("copia-auto-20250101-000000-ABC.brevalo"), "x");
    EXPECT_TRUE(waitTask(auto_.maybeBackup(store)));
    QList<AutoBackupEntry> regular, ahead;
    // Both branches name a list, so the entry is appended to whichever one the condition picks.
    // One day ahead is the dividing line.
    for (const AutoBackupEntry& e : waitTask(AutoBackups::list(store)))
        (e.time > kNow.addDays(1) ? ahead : regular) << e;
    // Eight of this series stay, the new one and those 8 to 50 days old, plus the other computer's
    // file. Those 57, 64 and 200 days old are gone.
    ASSERT_EQ(regular.size(), 9);
    EXPECT_EQ(regular.first().name, autoBackupName(kNow, tag));
    EXPECT_EQ(regular.last().deviceTag, QStringLiteral("altre"));
    // The list runs from newest to oldest, so index 7 is the eighth and last one kept: 7 * 7 + 1 =
    // 50 days.
    EXPECT_EQ(regular.at(7).time, kNow.addDays(-50));
    EXPECT_EQ(ahead.size(), 8);
    EXPECT_TRUE(store->files.contains(QStringLiteral("copia-auto-20250101-000000-ABC.brevalo")));
}

TEST_F(AutoBackupsTest, AnUntaggedSeriesCountsEveryFileAndDeletingItForgetsTheTime) {
    AutoBackups auto_ = backups(false);
    put(kNow.addDays(-1), QStringLiteral("altre"));
    EXPECT_FALSE(waitTask(auto_.maybeBackup(store)));
    // The last known backup is now 11 days old, so a new one is due.
    now = kNow.addDays(10);
    EXPECT_TRUE(waitTask(auto_.maybeBackup(store)));
    EXPECT_EQ(waitTask(auto_.listOwn(store)).size(), 2);
    // Without a tag the series takes in the other device's file too, so both files go. The
    // remembered time must go with them, or the look below would take the deleted backup for a
    // recent one and make none.
    waitTask(auto_.deleteOwn(store));
    EXPECT_TRUE(store->files.isEmpty());
    EXPECT_EQ(remembered(), QString());
    EXPECT_TRUE(waitTask(auto_.maybeBackup(store)));
}

TEST_F(AutoBackupsTest, DownloadingAMissingFileIsNotABackup) {
    try {
        // The name is well formed but the store is empty, so the failure comes from the download
        // and not from parsing the name.
        waitTask(AutoBackups::download(store, *parseAutoBackupName(autoBackupName(kNow, std::nullopt))));
        FAIL() << "no failure";
    } catch (const BackupException& e) {
        EXPECT_EQ(e.kind(), BackupError::notABackup);
    }
}

// ---- the local controller ------------------------------------------------------------------------

namespace {

// Reuses the database, tag and clock of the base fixture. The controller is destroyed before the
// base destructor closes the database it works on.
class LocalBackupControllerTest : public AutoBackupsTest {
protected:
    // Must stay above the controller, whose options read it through a captured pointer to the
    // fixture.
    QString defaultFolder = dir.file(QStringLiteral("dades/Còpies de seguretat"));
    std::unique_ptr<LocalBackupController> controller = [this] {
        LocalBackupController::Options options;
        options.defaultFolder = [this] { return defaultFolder; };
        options.clock = [this] { return now; };
        // Without timers, a backup happens when a test asks for one and not at some moment in
        // between.
        options.startTimers = false;
        return std::make_unique<LocalBackupController>(database, options);
    }();

    QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files); }
    // Writes past the controller, straight into the database. The controller already exists by
    // then, so the tests that use this also show that it reads the setting when it is called.
    void setSetting(const QString& key, const QString& value) {
        auto writing = database.run([key, value](Db& db) { SettingsRepository::setValue(db, key, value); });
        test::await(writing);
    }
};

} // namespace

TEST_F(LocalBackupControllerTest, WritesIntoTheDefaultFolderUnlessSwitchedOff) {
    setSetting(settingKey::localBackupEnabled, QStringLiteral("false"));
    waitTask(controller->backupIfDue());
    // Listing a folder that does not exist gives an empty list too, so this holds whether or not
    // the folder was created.
    EXPECT_TRUE(filesIn(defaultFolder).isEmpty());
    EXPECT_FALSE(controller->status().lastFailed);

    // Switching on makes the overdue backup by itself; no separate look is needed.
    waitTask(controller->setEnabled(true));
    EXPECT_EQ(filesIn(defaultFolder), QStringList{autoBackupName(kNow, tag)});
    EXPECT_EQ(waitTask(controller->list()).size(), 1);
    EXPECT_EQ(waitTask(controller->read(waitTask(controller->listOwn()).first())).exportedAt, kNow);
    // An empty chosen folder means the default one.
    setSetting(settingKey::localBackupDir, QString());
    EXPECT_EQ(waitTask(controller->folder()), defaultFolder);
}

TEST_F(LocalBackupControllerTest, AnotherFolderGetsABackupAtOnceAndAFailingOneIsReported) {
    waitTask(controller->backupIfDue());
    const QString usb = dir.file(QStringLiteral("usb/Còpies"));
    // The default folder got a backup at this same clock time, yet the new folder gets its own:
    // the remembered time does not hold it back.
    waitTask(controller->setFolder(usb));
    EXPECT_EQ(filesIn(usb).size(), 1);
    EXPECT_EQ(waitTask(controller->folder()), usb);

    // A folder that cannot be created: the attempt fails quietly and says so in the status.
    QFile blocker(dir.file(QStringLiteral("fitxer")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy changes(controller.get(), &LocalBackupController::statusChanged);
    waitTask(controller->setFolder(dir.file(QStringLiteral("fitxer/carpeta"))));
    EXPECT_TRUE(controller->status().lastFailed);
    EXPECT_GE(changes.count(), 1);

    // Back to the default folder: it already holds a recent own file, so none is added.
    waitTask(controller->setFolder(std::nullopt));
    EXPECT_FALSE(controller->status().lastFailed);
    EXPECT_EQ(filesIn(defaultFolder).size(), 1);
    waitTask(controller->deleteOwn());
    EXPECT_TRUE(filesIn(defaultFolder).isEmpty());
}

TEST_F(LocalBackupControllerTest, FolderJobsRunOneAtATime) {
    // All three jobs are started before any is waited for. The first writes to the default folder,
    // the second switches folder and writes there, and the third finds that copy recent and adds
    // nothing.
    auto first = controller->backupIfDue();
    auto second = controller->setFolder(dir.file(QStringLiteral("altra")));
    auto third = controller->backupIfDue();
    waitTask(std::move(first));
    waitTask(std::move(second));
    waitTask(std::move(third));
    EXPECT_EQ(filesIn(defaultFolder).size(), 1);
    EXPECT_EQ(filesIn(dir.file(QStringLiteral("altra"))).size(), 1);
}

TEST(LocalBackupFoldersTest, DefaultFolderAndNearestExistingFolder) {
    test::TempDir dir;
    const QString previous = dir.file(QStringLiteral("antiga"));
    const QString current = dir.file(QStringLiteral("nova"));
    QDir().mkpath(previous + QStringLiteral("/Còpies de seguretat"));
    QDir().mkpath(current + QStringLiteral("/Còpies de seguretat"));
    // The file is closed when the lambda returns, so its bytes are on disk before the folders are
    // compared.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };
    write(previous + QStringLiteral("/Còpies de seguretat/a.brevalo"), "antiga");
    write(previous + QStringLiteral("/Còpies de seguretat/b.brevalo"), "antiga");
    write(current + QStringLiteral("/Còpies de seguretat/b.brevalo"), "nova");
    // The file found only in the previous folder is brought over, while the one present in both
    // keeps the current folder's content.
    const QString folder = LocalBackupController::defaultLocalBackupDir(AppFolders{current, previous, false});
    EXPECT_EQ(folder, current + QStringLiteral("/Còpies de seguretat"));
    QFile b(folder + QStringLiteral("/b.brevalo"));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), QByteArray("nova"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/a.brevalo")));

    // Two levels are missing here, so the search climbs twice before it finds a folder.
    EXPECT_EQ(LocalBackupController::nearestExistingFolder(current + QStringLiteral("/falta/tampoc")),
              QDir::toNativeSeparators(current));
    EXPECT_EQ(LocalBackupController::nearestExistingFolder(current), QDir::toNativeSeparators(current));
    EXPECT_EQ(LocalBackupController::nearestExistingFolder(QString()), std::nullopt);
}

// A copy cut short when the program ended leaves its temporary file; the program's next start clears
// it at its first look once it is an hour old, even in a week that needs no new copy.
TEST_F(LocalBackupControllerTest, TheFirstLookAfterAStartClearsWhatACopyCutShortLeft) {
    waitTask(controller->backupIfDue());
    ASSERT_EQ(filesIn(defaultFolder).size(), 1);
    const QString leftover = defaultFolder + QStringLiteral("/~") + autoBackupName(kNow.addSecs(60), tag);
    {
        QFile file(leftover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("cut short");
        // Flushed before the time is set, because a later write of buffered bytes would give the
        // file a fresh modification time.
        file.flush();
        // The age is set against the real clock, not the fixture's fixed one: two hours is past
        // the one-hour limit.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-2 * 3600),
                                     QFileDevice::FileModificationTime));
    }
    LocalBackupController::Options options;
    options.defaultFolder = [this] { return defaultFolder; };
    options.clock = [this] { return now; };
    options.startTimers = false;
    // A second controller on the same database stands in for the restarted program, as its first
    // look is still to come.
    LocalBackupController restarted(database, options);
    waitTask(restarted.backupIfDue());
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_EQ(filesIn(defaultFolder), QStringList{autoBackupName(kNow, tag)});
}
