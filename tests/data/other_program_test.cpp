// Another program (a backup tool, a script, the sqlite3 shell) may open the teacher's database
// while the program runs. When it closes, it must not take itself for the database's last user:
// that one checkpoints and deletes the write-ahead log, and what the program writes next would go
// to a deleted file.
#include "data/app_database.h"
#include "data/connection_native.h"
#include "data/db.h"
#include "data/schema/schema.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "support/qstring_printer.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <iostream>
#include <string>

namespace brevalo {
namespace {

std::unique_ptr<AppDatabase> openAsTheProgramDoes(const QString& folder) {
    return std::make_unique<AppDatabase>(openConnection([folder] { return folder; }, schemaOpener()));
}

void writeProbe(AppDatabase& db, const QString& value) {
    test::await(db.run([value](Db& d) {
        d.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS probe (value TEXT)"));
        auto st = d.prepare(QStringLiteral("INSERT INTO probe (value) VALUES (?)"));
        st.bind(1, value.toStdString());
        st.exec();
    }));
}

// Opens the file with SQLite's own library, as any other program would, runs `sql` and closes it.
QStringList outsideQuery(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                rows.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// The next line of another process that starts with `prefix`; its other lines are passed over.
std::string nextLineStarting(QProcess& child, const QByteArray& prefix) {
    for (;;) {
        while (!child.canReadLine()) {
            if (!child.waitForReadyRead(120000))
                return "<no answer: " + child.readAllStandardError().toStdString() + ">";
        }
        const QByteArray line = child.readLine().trimmed();
        if (line.startsWith(prefix))
            return line.toStdString();
    }
}

// The program's next "written …" line; the test runner's own lines are passed over.
std::string nextWritten(QProcess& child) {
    return nextLineStarting(child, "written ");
}

// Another program that takes the database's write lock and writes under it, then gives it up when
// told (see the disabled test below).
class LockHolder {
public:
    explicit LockHolder(const QString& file) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BREVALO_TEST_DATA_FILE"), file);
        m_process.setProcessEnvironment(env);
        m_process.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=AnotherProgram.DISABLED_ProgramThatHoldsTheWriteLock"),
             QStringLiteral("--gtest_also_run_disabled_tests")});
    }
    ~LockHolder() {
        m_process.kill();
        m_process.waitForFinished(120000);
    }
    bool holding() {
        return m_process.waitForStarted() && nextLineStarting(m_process, "holding") == "holding";
    }
    bool release() {
        m_process.write("release\n");
        return nextLineStarting(m_process, "released") == "released";
    }

private:
    QProcess m_process;
};

} // namespace

// Another program, run by the tests below in a process of its own: it holds the write lock, with a
// row written under it, until it is told to let go.
TEST(AnotherProgram, DISABLED_ProgramThatHoldsTheWriteLock) {
    const QString file = qEnvironmentVariable("BREVALO_TEST_DATA_FILE");
    ASSERT_FALSE(file.isEmpty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO probe (value) VALUES ('outside')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    std::cout << "holding" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::cout << "released" << std::endl;
}

// Another program holding the write lock for a moment holds up a save, which then goes in after
// its write; held past the bound, the save fails as busy and nothing of it is half written.
TEST(AnotherProgram, ASaveWaitsForTheLockAnotherProgramHoldsForAMoment) {
    test::TempDir dir;
    const QString folder = dir.file(QStringLiteral("Brevalo"));
    const QString file = folder + QStringLiteral("/notara.sqlite");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto program = openAsTheProgramDoes(folder);
    writeProbe(*program, QStringLiteral("first"));

    const auto save = [&](const QString& value, std::atomic<bool>& started) {
        return program->run([value, &started](Db& d) {
            started = true;
            d.transaction([&] {
                auto st = d.prepare(QStringLiteral("INSERT INTO probe (value) VALUES (?)"));
                st.bind(1, value.toStdString());
                st.exec();
            });
        });
    };
    {
        LockHolder other(file);
        ASSERT_TRUE(other.holding());
        std::atomic<bool> started = false;
        QFuture<void> saving = save(QStringLiteral("waited"), started);
        // The save is under way, held up by the lock, when the other program lets go.
        ASSERT_TRUE(test::pumpUntil([&] { return started.load() || saving.isFinished(); }));
        ASSERT_TRUE(other.release());
        EXPECT_NO_THROW(test::await(saving));
    }
    {
        LockHolder other(file);
        ASSERT_TRUE(other.holding());
        std::atomic<bool> started = false;
        QFuture<void> saving = save(QStringLiteral("too late"), started);
        try {
            test::await(saving);
            ADD_FAILURE() << "a save went in under another program's lock";
        } catch (...) {
            EXPECT_EQ(friendlyError(std::current_exception(), catalan()),
                      QStringLiteral("les dades estaven ocupades; torna-ho a provar d'aquí a un moment"));
        }
        EXPECT_TRUE(started.load());
        ASSERT_TRUE(other.release());
    }
    writeProbe(*program, QStringLiteral("after"));
    test::await(program->close());
    EXPECT_EQ(outsideQuery(file, "SELECT value FROM probe ORDER BY rowid"),
              (QStringList{QStringLiteral("first"), QStringLiteral("outside"), QStringLiteral("waited"),
                           QStringLiteral("outside"), QStringLiteral("after")}));
}

// The program, run by the test below in a process of its own: it writes when told to and says so.
TEST(AnotherProgram, DISABLED_ProgramThatWritesWhenTold) {
    const QString folder = qEnvironmentVariable("BREVALO_TEST_DATA_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    auto db = openAsTheProgramDoes(folder);
    std::string line;
    while (std::getline(std::cin, line)) {
        writeProbe(*db, QString::fromStdString(line));
        std::cout << "written " << line << std::endl;
    }
}

TEST(AnotherProgram, OpeningAndClosingTheFileLeavesTheRunningProgramsLogInPlace) {
    test::TempDir dir;
    const QString folder = dir.file(QStringLiteral("Brevalo"));
    const QString file = folder + QStringLiteral("/notara.sqlite");
    const QString wal = file + QStringLiteral("-wal");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The first start: the file takes its write-ahead log.
        auto first = openAsTheProgramDoes(folder);
        writeProbe(*first, QStringLiteral("first start"));
        test::await(first->close());
    }
    ASSERT_TRUE(QFile::exists(file));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BREVALO_TEST_DATA_FOLDER"), folder);
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=AnotherProgram.DISABLED_ProgramThatWritesWhenTold"),
                   QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(program.waitForStarted());
    program.write("before\n");
    ASSERT_EQ(nextWritten(program), "written before");
    ASSERT_TRUE(QFile::exists(wal));

    EXPECT_GT(outsideQuery(file, "SELECT count(*) FROM sqlite_master").value(0).toInt(), 0);
    EXPECT_TRUE(QFile::exists(wal)) << "the other program deleted the running program's log";

    program.write("after\n");
    ASSERT_EQ(nextWritten(program), "written after");
    program.kill();
    ASSERT_TRUE(program.waitForFinished(120000));

    EXPECT_EQ(
        outsideQuery(file, "SELECT value FROM probe ORDER BY rowid"),
        (QStringList{QStringLiteral("first start"), QStringLiteral("before"), QStringLiteral("after")}));
}

} // namespace brevalo
