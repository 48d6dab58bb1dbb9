// The real program, started offscreen with folders of its own: one copy per data folder whatever
// its runtime folder, its raise socket kept out of the shared temporary folder, and a termination
// signal ending it as closing its window does.
#include "support/temp_dir.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#ifdef BREVALO_RUNNER_PATH
namespace brevalo {
namespace {

// The folders of one run. data() and database() only name paths, which the program has to create,
// while runtime() and temp() also make the folder. Declare it before the QProcess that uses it:
// locals are destroyed in reverse order, so the process is gone before its folders are removed.
struct Folders {
    test::TempDir dir;
    QString data() const { return dir.file(QStringLiteral("data")); }
    QString database() const { return dir.file(QStringLiteral("data/Brevalo/notara.sqlite")); }
    QString runtime(const QString& name) const {
        const QString folder = dir.file(name);
        QDir().mkpath(folder);
        // A runtime folder must be open to its owner only (0700), and the mode mkpath gives
        // depends on the caller's umask.
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return folder;
    }
    QString temp() const {
        const QString folder = dir.file(QStringLiteral("tmp"));
        QDir().mkpath(folder);
        return folder;
    }
};

// `runtime` empty: started without a runtime folder.
QProcessEnvironment programEnvironment(const Folders& folders, const QString& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folders.data());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.dir.file(QStringLiteral("config")));
    env.insert(QStringLiteral("TMPDIR"), folders.temp());
    // With this variable the program reports its first frame and ends, as the Runner tests use it.
    // Inherited from the caller, it would end copies that have to stay running here.
    env.remove(QStringLiteral("BREVALO_REPORT_FIRST_FRAME"));
    // The caller's own runtime folder came in with the system environment, so for the case without
    // one it has to be removed, not just left unset.
    if (runtime.isEmpty())
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

// QDir::System is what makes entryList include sockets. Only the folder itself is searched, not
// the folders within it.
QStringList socketsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("Brevalo.Instancia*")}, QDir::System);
}

// The socket the running copy named in its claim, beside the database.
QString claimedSocket(const Folders& folders) {
    // Only the first line is the path, trimmed of its line break so that it can be looked up on
    // disk. An empty result means there is no claim to read yet.
    QFile lock(folders.dir.file(QStringLiteral("data/Brevalo/Brevalo.Instancia.lock")));
    if (!lock.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(lock.readLine()).trimmed();
}

// Running: it listens for later copies and has its database open.
bool runs(const Folders& folders) {
    const QString socket = claimedSocket(folders);
    // SQLite keeps the "-wal" file beside a database in write-ahead mode while it is open, and
    // removes it when the last connection closes properly.
    return !socket.isEmpty() && QFileInfo::exists(socket) &&
           QFile::exists(folders.database() + QStringLiteral("-wal"));
}

void end(QProcess& program) {
    if (program.state() == QProcess::NotRunning)
        return;
    // terminate() sends SIGTERM on Unix. A program that has not ended after a minute is killed,
    // and the last wait collects it; that wait returns at once if it has already finished.
    program.terminate();
    if (!program.waitForFinished(60000))
        program.kill();
    program.waitForFinished();
}

} // namespace

TEST(ProgramLifetime, OneCopyPerDataFolderWhateverItsRuntimeFolder) {
    Folders folders;
    QProcess first;
    first.setProcessEnvironment(programEnvironment(folders, folders.runtime(QStringLiteral("run-a"))));
    first.start(QStringLiteral(BREVALO_RUNNER_PATH), {});
    ASSERT_TRUE(first.waitForStarted());
    // The second copy may start only once the first holds the folder. Started earlier, it could
    // take the folder itself and keep running.
    ASSERT_TRUE(test::pumpUntil([&] { return runs(folders); }, 120000));

    // Another login (su, ssh) on the same data folder: another runtime folder, or none.
    for (const QString& runtime : {folders.runtime(QStringLiteral("run-b")), QString()}) {
        SCOPED_TRACE(runtime.toStdString());
        QProcess second;
        second.setProcessEnvironment(programEnvironment(folders, runtime));
        second.start(QStringLiteral(BREVALO_RUNNER_PATH), {});
        // A copy that opened the folder too would not end by itself, so it shows up here as a
        // timeout. The exit checks then tell a proper hand-over from a crash.
        ASSERT_TRUE(second.waitForFinished(120000)) << "a second copy runs on the same data folder";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    end(first);
}

TEST(ProgramLifetime, TheRaiseSocketIsNeverAGuessableNameInTheTemporaryFolder) {
    for (const bool withRuntime : {true, false}) {
        SCOPED_TRACE(withRuntime);
        Folders folders;
        const QString runtime = withRuntime ? folders.runtime(QStringLiteral("run")) : QString();
        QProcess program;
        program.setProcessEnvironment(programEnvironment(folders, runtime));
        program.start(QStringLiteral(BREVALO_RUNNER_PATH), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(test::pumpUntil([&] { return runs(folders); }, 120000));
        // The path is read while the program runs and kept for the checks after its end.
        const QFileInfo socket(claimedSocket(folders));
        // A direct child of the temporary folder would fail here; a socket one folder further down
        // does not count and is checked below.
        EXPECT_TRUE(socketsIn(folders.temp()).isEmpty())
            << socketsIn(folders.temp()).join(u' ').toStdString();
        if (withRuntime) {
            EXPECT_EQ(socket.absolutePath(), QDir(runtime).absolutePath());
        } else {
            // A folder of the program's own, made at random and open to its user only.
            const QFileInfo holder(socket.absolutePath());
            // The expected shape is tmp/brevalo-<random>/<socket>, so the socket's folder is the
            // holder and the holder's parent is the temporary folder.
            EXPECT_EQ(holder.absolutePath(), QDir(folders.temp()).absolutePath());
            EXPECT_TRUE(holder.fileName().startsWith(QStringLiteral("brevalo-")));
            // The template with its X's still in place would be a fixed name.
            EXPECT_NE(holder.fileName(), QStringLiteral("brevalo-XXXXXX"));
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(holder.absoluteFilePath()).constData(), &status), 0);
            // The mask drops the file type bits: a folder's mode of 040700 becomes 0700.
            EXPECT_EQ(status.st_mode & 0777, 0700u);
            EXPECT_EQ(status.st_uid, ::getuid());
        }
        end(program);
        // The static exists() asks the disk again, whereas the QFileInfo object may answer from
        // what it cached while the program ran.
        EXPECT_FALSE(QFileInfo::exists(socket.absoluteFilePath()));
        if (!withRuntime) {
            EXPECT_FALSE(QFileInfo::exists(socket.absolutePath())) << "its own folder goes with it";
        }
    }
}

TEST(ProgramLifetime, ATerminationSignalEndsItAsClosingItsWindowDoes) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        Folders folders;
        const QString runtime = folders.runtime(QStringLiteral("run"));
        QProcess program;
        program.setProcessEnvironment(programEnvironment(folders, runtime));
        program.start(QStringLiteral(BREVALO_RUNNER_PATH), {});
        ASSERT_TRUE(program.waitForStarted());
        // The socket it listens on, wherever that is.
        const auto listening = [&]() -> QString {
            // The claim is preferred; failing that, the two folders a socket could stand in are
            // searched by name.
            const QString claimed = claimedSocket(folders);
            if (!claimed.isEmpty() && QFileInfo::exists(claimed))
                return claimed;
            for (const QString& folder : {runtime, folders.temp()})
                if (const QStringList found = socketsIn(folder); !found.isEmpty())
                    return QDir(folder).filePath(found.first());
            return {};
        };
        // The log must exist before the signal is sent, or its absence afterwards would prove
        // nothing about the database having been closed.
        ASSERT_TRUE(test::pumpUntil(
            [&] {
                return !listening().isEmpty() && QFile::exists(folders.database() + QStringLiteral("-wal"));
            },
            120000));
        // Taken before the signal, while the socket can still be found.
        const QString socket = listening();
        // Sent with kill() because QProcess::terminate() could send only SIGTERM of the three.
        ASSERT_EQ(::kill(program.processId(), signal), 0);
        ASSERT_TRUE(program.waitForFinished(120000));
        // Left to their default action, these signals would end the process as a crash exit. A
        // normal exit with 0 shows that the program handled the signal and left by its usual way
        // out.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(socket)) << "its socket was left behind";
        // The database was closed: its write-ahead log was taken into the file and went.
        EXPECT_FALSE(QFile::exists(folders.database() + QStringLiteral("-wal")));
        // QFileInfo gives size 0 for a file that does not exist, so this also checks that the
        // database is still there.
        EXPECT_GT(QFileInfo(folders.database()).size(), 0);
    }
}

} // namespace brevalo
#endif
