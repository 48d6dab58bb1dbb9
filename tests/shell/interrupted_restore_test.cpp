// The program is killed while the start-up recovery screen restores a backup in place of data that
// would not open. The next start must not take the half-made database for the teacher's: it shows
// the recovery screen again over the old data, and its clean-up keeps the set-aside copy.
#include "base/error_log.h"
#include "data/app_database.h"
#include "data/backup/backup_codec.h"
#include "data/connection_native.h"
#include "data/database_files.h"
#include "data/schema/schema.h"
#include "features/backup/local_backups.h"
#include "features/backup/startup_recovery_screen.h"
#include "shell/app.h"
#include "state/app_scope.h"
#include "support/backup_year.h"
#include "support/task_wait.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace brevalo {
namespace {

// The parent test writes these unreadable bytes as the database, puts a large backup beside the
// folder and starts its own executable again to run only the disabled test. That child restores
// the backup while a second thread watches the folder and kills the process at the chosen moment.
// Environment variables carry the folder, the backup's path and the kill point. The parent then
// runs the clean-up, starts the program on the same folder and compares the file with these bytes.
const QByteArray kBroken = QByteArray("això no és una base de dades").repeated(200);

// A scope whose database opens as the program's does: through the opening that chooses and
// prepares the folder, not straight from a path.
struct ProgramScope {
    // The log is made first because the scope's options take a bare pointer to it. The folder
    // functions are set on the scope before any window uses it, so recovery works on the test's
    // folder.
    explicit ProgramScope(const QString& folder) {
        ErrorLog::Options logOptions;
        logOptions.folder = [folder]() -> std::optional<QString> { return folder; };
        log = std::make_unique<ErrorLog>(logOptions);
        AppScope::Options options;
        options.openDatabase = [folder] {
            return std::make_unique<AppDatabase>(openConnection([folder] { return folder; }, schemaOpener()));
        };
        options.errorLog = log.get();
        scope = std::make_unique<AppScope>(std::move(options));
        StartupFolders& folders = scope->local<StartupFolders>();
        folders.databaseFolder = [folder]() -> std::optional<QString> { return folder; };
        folders.defaultBackupFolder = [folder] { return folder + QStringLiteral("/cap"); };
    }
    ~ProgramScope() {
        // Closing ends in a future, so events are pumped until it finishes, for two minutes at
        // most, before the scope is destroyed.
        QFuture<void> closing = scope->closeDatabase();
        test::pumpUntil([&] { return closing.isFinished(); }, 120000);
        scope.reset();
        QCoreApplication::processEvents();
    }
    // Declared before the scope, so it is destroyed after it: the scope holds a pointer to this
    // log.
    std::unique_ptr<ErrorLog> log;
    std::unique_ptr<AppScope> scope;
};

// A file that cannot be opened gives a marker text, so it is not mistaken for an empty one in a
// comparison.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList setAsideIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("notara-apartada-*")}, QDir::Files);
}

// A backup of many groups, so that restoring it takes a while.
const QByteArray& largeBackup() {
    // Built once in a process and shared by both rounds: 120 groups of 25 make 3000 students. The
    // child reads the backup from its file instead.
    static const QByteArray bytes = [] {
        test::TempDir dir;
        Db db(dir.file(QStringLiteral("notara.sqlite")));
        openSchema(db);
        test::fillYear(db, {.groups = 120, .studentsPerGroup = 25, .activitiesPerGroup = 6, .photoBytes = 0});
        return exportBackup(db, QDateTime::currentDateTime());
    }();
    return bytes;
}

} // namespace

// Run by the test below in a process of its own, which it kills at the point it names.
TEST(InterruptedRestore, DISABLED_RestoreKilledHalfWay) {
    const QString folder = qEnvironmentVariable("BREVALO_TEST_RESTORE_FOLDER");
    const QString killAt = qEnvironmentVariable("BREVALO_TEST_KILL_AT");
    ASSERT_FALSE(folder.isEmpty());
    // Decoded before the watching thread starts, so the kill falls in the restore and not in
    // reading the backup.
    auto data = std::make_shared<const BackupData>(
        decodeBackup(contentOf(qEnvironmentVariable("BREVALO_TEST_RESTORE_BACKUP"))));
    ProgramScope program(folder);
    std::atomic<bool> finished = false;
    std::thread killer([&] {
        while (!finished) {
            // Both kill points need the set-aside copy. "aside" kills as soon as it is seen;
            // "writing" also waits for SQLite's write-ahead log, which shows that the new database
            // is in use.
            const bool aside = !setAsideIn(folder).isEmpty();
            const bool writing = QFile::exists(folder + QStringLiteral("/notara.sqlite-wal"));
            if (aside && (killAt == QStringLiteral("aside") || writing)) {
                // Written straight to the descriptor, since SIGKILL leaves no chance to flush a
                // buffer and the parent looks for this line. The size leaves out the closing null.
                static const char said[] = "killed while restoring\n";
                (void)!::write(STDOUT_FILENO, said, sizeof said - 1);
                ::kill(::getpid(), SIGKILL);
            }
            std::this_thread::yield();
        }
    });
    // An exception must not skip the join below: destroying a thread still joinable ends the
    // process, which the parent would also see as a crash.
    try {
        test::waitTask(restoreInsteadOfBrokenData(*program.scope, data, folder));
    } catch (...) {
    }
    finished = true;
    killer.join();
    FAIL() << "the restore ended before it could be killed";
}

TEST(InterruptedRestore, AKillWhileRestoringLeavesTheOldDataForTheNextStart) {
    for (const char* killAt : {"aside", "writing"}) {
        SCOPED_TRACE(killAt);
        test::TempDir dir;
        const QString folder = dir.file(QStringLiteral("Brevalo"));
        ASSERT_TRUE(QDir().mkpath(folder));
        {
            // The inner block closes both files, and so flushes them, before the child reads them.
            QFile broken(folder + QStringLiteral("/notara.sqlite"));
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write(kBroken);
            QFile backup(dir.file(QStringLiteral("copia.brevalo")));
            ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
            backup.write(largeBackup());
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("BREVALO_TEST_RESTORE_FOLDER"), folder);
        env.insert(QStringLiteral("BREVALO_TEST_RESTORE_BACKUP"), dir.file(QStringLiteral("copia.brevalo")));
        env.insert(QStringLiteral("BREVALO_TEST_KILL_AT"), QString::fromLatin1(killAt));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=InterruptedRestore.DISABLED_RestoreKilledHalfWay"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForFinished(300000));
        const QByteArray out = child.readAllStandardOutput();
        // Qt reports death by a signal as a crash exit. Any other crash would look the same, so
        // the child's message is checked as well.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << out.toStdString();
        ASSERT_TRUE(out.contains("killed while restoring")) << out.toStdString();
        ASSERT_EQ(setAsideIn(folder).size(), 1);

        // The next start, a month and more later: its clean-up may come before its opening.
        clearOldSetAsideDatabases([folder] { return std::optional<QString>(folder); },
                                  QDateTime::currentDateTime().addDays(31));
        // Thirty-one days on, the copy must still be there, as it holds the only old data.
        EXPECT_EQ(setAsideIn(folder).size(), 1) << "the copy of the old data aged out";

        ProgramScope next(folder);
        NotaraApp root(*next.scope);
        root.show();
        // Either frame ends the wait, so a start that wrongly opens the half-made database fails
        // at the next check and not by running out of time.
        ASSERT_TRUE(test::pumpUntil([&] {
            return root.shownFrame() == QStringLiteral("startup-failure") ||
                   root.shownFrame() == QStringLiteral("routed-app");
        }));
        EXPECT_EQ(root.shownFrame(), QStringLiteral("startup-failure"));
        // The old bytes under the database's name, with no set-aside copy left, show that the file
        // was moved back and not merely copied.
        EXPECT_EQ(contentOf(folder + QStringLiteral("/notara.sqlite")), kBroken);
        EXPECT_TRUE(setAsideIn(folder).isEmpty()) << "the old data are back under their own name";
    }
}

} // namespace brevalo
