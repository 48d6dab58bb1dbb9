#include "base/app_error.h"
#include "data/app_database.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QThread>

#include <qcoro/qcorosignal.h>

#include <atomic>
#include <future>

using namespace brevalo;
using test::await;
using test::pumpUntil;

namespace {

struct AppDatabaseTest : ::testing::Test {
    test::TempDir dir;
    AppDatabase db{dir.file("t.sqlite"), [](Db& d) {
                       d.exec("PRAGMA foreign_keys = ON");
                       d.exec("CREATE TABLE IF NOT EXISTS a (id INTEGER PRIMARY KEY, x INTEGER)");
                       d.exec("CREATE TABLE IF NOT EXISTS b (id INTEGER PRIMARY KEY, "
                              "a_id INTEGER REFERENCES a (id) ON DELETE CASCADE)");
                   }};
    QList<QSet<QString>> changes;

    void SetUp() override {
        QObject::connect(&db, &AppDatabase::tablesChanged, &db,
                         [this](const QSet<QString>& t) { changes.append(t); });
    }
};

int count(Db& d, const QString& table) {
    auto st = d.prepare("SELECT count(*) FROM " + table);
    st.executeStep();
    return st.getColumn(0).getInt();
}

} // namespace

TEST_F(AppDatabaseTest, RunsOnTheWorkerAndReturnsValues) {
    const QThread* ui = QThread::currentThread();
    const QThread* worker = await(db.run([](Db&) { return QThread::currentThread(); }));
    EXPECT_NE(worker, ui);
    EXPECT_EQ(await(db.transaction([](Db& d) {
                  d.exec("INSERT INTO a (x) VALUES (1)");
                  return count(d, "a");
              })),
              1);
    await(db.run([](Db& d) { d.exec("INSERT INTO a (x) VALUES (2)"); }));
    EXPECT_EQ(await(db.run([](Db& d) { return count(d, "a"); })), 2);
    // Callables that can only be moved are accepted too.
    auto owned = std::make_unique<int>(7);
    EXPECT_EQ(await(db.transaction([owned = std::move(owned)](Db&) { return *owned; })), 7);
}

TEST_F(AppDatabaseTest, FailuresOnTheWorkerArriveWrappedWithTheirCause) {
    auto expectRemote = [](auto future, auto check) {
        try {
            await(future);
            ADD_FAILURE() << "no failure";
        } catch (const RemoteFailure& f) {
            try {
                std::rethrow_exception(f.cause());
            } catch (...) {
                check(std::current_exception(), f);
            }
        }
    };
    expectRemote(db.run([](Db&) -> int { throw AppError("Cap"); }),
                 [](std::exception_ptr cause, const RemoteFailure& f) {
                     try {
                         std::rethrow_exception(cause);
                     } catch (const AppError& e) {
                         EXPECT_EQ(e.message(), "Cap");
                         EXPECT_EQ(f.message(), "Cap");
                     }
                 });
    expectRemote(db.transaction([](Db& d) {
        d.exec("INSERT INTO a (x) VALUES (1)");
        d.exec("INSERT INTO b (a_id) VALUES (999)"); // foreign key
    }),
                 [](std::exception_ptr cause, const RemoteFailure&) {
                     try {
                         std::rethrow_exception(cause);
                     } catch (const SqliteFailure& e) {
                         EXPECT_EQ(e.extendedCode(), 787);
                     }
                 });
    // The failed transaction left nothing, announced nothing, and the worker goes on.
    EXPECT_EQ(await(db.run([](Db& d) { return count(d, "a"); })), 0);
    test::drain(db);
    EXPECT_TRUE(changes.isEmpty());
}

TEST(AppDatabaseOpening, RunsOnOpenOnceBeforeTheFirstStatement) {
    test::TempDir dir;
    std::atomic<int> opened = 0;
    std::atomic<const QThread*> openThread = nullptr;
    auto onOpen = [&](Db& d) {
        ++opened;
        openThread = QThread::currentThread();
        d.exec("CREATE TABLE IF NOT EXISTS t (x)");
    };
    // Nothing happens before a statement: a worker that ends without one never opened the file.
    AppDatabase idle(dir.file("t.sqlite"), onOpen);
    await(idle.close());
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(QFile::exists(dir.file("t.sqlite")));

    AppDatabase db(dir.file("t.sqlite"), onOpen);
    EXPECT_EQ(await(db.run([](Db& d) { return count(d, "t"); })), 0);
    EXPECT_EQ(await(db.run([](Db& d) { return count(d, "t"); })), 0);
    EXPECT_EQ(opened, 1);
    EXPECT_NE(openThread.load(), QThread::currentThread());
}

TEST(AppDatabaseOpening, AFailedOpeningFailsEveryStatementWithTheSameError) {
    test::TempDir dir;
    std::atomic<int> opened = 0;
    AppDatabase db(dir.file("t.sqlite"), [&](Db& d) {
        ++opened;
        d.exec("CREATE TABLE t (x)");
        throw SqliteFailure(11, "malformed");
    });
    std::exception_ptr first;
    for (int i = 0; i < 3; ++i) {
        try {
            await(db.run([](Db&) { return 1; }));
            ADD_FAILURE() << "statement " << i << " ran";
        } catch (const RemoteFailure& f) {
            if (!first)
                first = f.cause();
            EXPECT_EQ(f.cause(), first); // the very same failure
            EXPECT_EQ(f.message(), "malformed");
        }
    }
    EXPECT_EQ(opened, 1);

    // A path that cannot be resolved fails the same way.
    AppDatabase noFolder(DbOpenOptions{[]() -> QString { throw FileSystemFailure("no folder"); }, {}});
    EXPECT_THROW(await(noFolder.run([](Db&) {})), RemoteFailure);
}

// The steps only writes need wait for the first write or for the writer to be idle a while:
// reads alone never start them.
TEST(AppDatabaseOpening, TheStepsBeforeWritesWaitForAWriteOrForIdleTime) {
    test::TempDir dir;
    {
        Db d(dir.file("t.sqlite"));
        d.exec("PRAGMA journal_mode = WAL");
        d.exec("CREATE TABLE t (x)");
    }
    auto options = [&](std::atomic<int>& runs, std::chrono::milliseconds idle) {
        DbOpenOptions o{[&] { return dir.file("t.sqlite"); }, {}};
        o.beforeWrites = [&runs](Db&) { ++runs; };
        o.prepareWhenIdleAfter = idle;
        return o;
    };
    {
        std::atomic<int> runs = 0;
        AppDatabase db(options(runs, std::chrono::hours(1)));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(await(db.read([](Db& d) { return count(d, "t"); })), 0);
        EXPECT_EQ(runs, 0);
        EXPECT_TRUE(await(db.run([&](Db& d) {
            d.exec("INSERT INTO t VALUES (1)");
            return runs.load() == 1;
        })));
        await(db.run([](Db& d) { d.exec("INSERT INTO t VALUES (2)"); }));
        EXPECT_EQ(runs, 1);
    }
    {
        std::atomic<int> runs = 0;
        AppDatabase db(options(runs, std::chrono::milliseconds(1)));
        EXPECT_EQ(await(db.read([](Db& d) { return count(d, "t"); })), 2);
        EXPECT_TRUE(test::pumpUntil([&] { return runs == 1; }));
        await(db.run([](Db& d) { d.exec("INSERT INTO t VALUES (3)"); }));
        EXPECT_EQ(runs, 1);
    }
}

// The steps only writes need run beside the first reads: a read answers while they are held, a
// write waits for them, and their failure fails the statements that come after it.
TEST(AppDatabaseOpening, ReadsDoNotWaitForTheStepsBeforeWrites) {
    test::TempDir dir;
    {
        // A file in write-ahead-log mode, as the app's files are after their first start.
        Db d(dir.file("t.sqlite"));
        d.exec("PRAGMA journal_mode = WAL");
        d.exec("CREATE TABLE t (x)");
    }
    auto gate = std::make_shared<std::promise<void>>();
    std::atomic<bool> prepared = false;
    DbOpenOptions options{[&] { return dir.file("t.sqlite"); }, {}};
    options.beforeWrites = [&, held = gate->get_future().share()](Db& d) {
        held.wait();
        d.exec("CREATE TABLE IF NOT EXISTS ready (x)");
        prepared = true;
    };
    AppDatabase db(options);
    // Read while the steps are held: it answers without them.
    EXPECT_EQ(await(db.read([](Db& d) { return count(d, "t"); })), 0);
    auto write = db.run([&](Db& d) {
        d.exec("INSERT INTO t VALUES (1)");
        return prepared.load();
    });
    EXPECT_FALSE(write.isFinished());
    gate->set_value();
    EXPECT_TRUE(await(write)); // ran after them
    EXPECT_EQ(await(db.read([](Db& d) { return count(d, "ready"); })), 0);

    // A failure in them fails the write waiting behind them, and what comes later.
    AppDatabase failing(
        DbOpenOptions{[&] { return dir.file("t.sqlite"); }, {}, [](Db&) { throw SqliteFailure(5, "busy"); }});
    EXPECT_THROW(await(failing.run([](Db& d) { d.exec("INSERT INTO t VALUES (2)"); })), RemoteFailure);
    EXPECT_THROW(await(failing.read([](Db& d) { return count(d, "t"); })), RemoteFailure);
    EXPECT_EQ(await(db.read([](Db& d) { return count(d, "t"); })), 1);
}

TEST_F(AppDatabaseTest, EachCommittedTransactionIsAnnouncedOnceBeforeItsCallerResumes) {
    await(db.run([](Db& d) { d.exec("INSERT INTO a (id, x) VALUES (1, 1), (2, 2)"); }));
    // Its announcement is in before the count starts (await checks the future, not the events).
    test::drain(db);
    changes.clear();

    // When the caller's continuation runs, the announcement has already arrived. The worker is
    // held until the continuation is attached: one attached to a future that has already finished
    // runs at once, before any queued event, so it is not what this checks.
    auto gate = std::make_shared<std::promise<void>>();
    auto held = db.run([open = gate->get_future().share()](Db&) { open.wait(); });
    int seenByContinuation = -1;
    auto f = db.transaction([](Db& d) {
                   d.exec("INSERT INTO b (a_id) VALUES (1)");
                   d.exec("UPDATE a SET x = 5 WHERE id = 2");
               }).then(&db, [&] { seenByContinuation = int(changes.size()); });
    gate->set_value();
    await(held);
    await(f);
    EXPECT_EQ(seenByContinuation, 1);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0], (QSet<QString>{"a", "b"}));

    // A cascade announces the child table; a rollback announces nothing.
    await(db.transaction([](Db& d) { d.exec("DELETE FROM a WHERE id = 1"); }));
    EXPECT_THROW(await(db.transaction([](Db& d) {
                     d.exec("DELETE FROM a");
                     throw AppError("undo");
                 })),
                 RemoteFailure);
    // Statements run outside a transaction are announced too, once per job.
    await(db.run([](Db& d) {
        auto st = d.prepare("INSERT INTO a (x) VALUES (?)");
        for (int i = 0; i < 3; ++i) {
            st.bind(1, i);
            st.exec();
            st.reset();
        }
    }));
    test::drain(db);
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[1], (QSet<QString>{"a", "b"}));
    EXPECT_EQ(changes[2], QSet<QString>{"a"});
}

TEST_F(AppDatabaseTest, AJobOnAnotherWorkerSharesTheConnectionAndItsNotifications) {
    await(db.run([](Db&) {})); // opened
    changes.clear();
    const QThread* ui = QThread::currentThread();

    struct Seen {
        const QThread* jobThread = nullptr;
        QList<QSet<QString>> jobChanges;
    };
    auto seen = std::make_shared<Seen>();
    bool mainWroteDuringJob = false;
    auto result = db.runOnWorker([seen](AppDatabase& jobDb) -> QCoro::Task<int> {
        seen->jobThread = QThread::currentThread();
        QObject::connect(&jobDb, &AppDatabase::tablesChanged, &jobDb,
                         [seen](const QSet<QString>& t) { seen->jobChanges.append(t); });
        co_await jobDb.transaction([](Db& d) { d.exec("INSERT INTO a (x) VALUES (42)"); });
        // Wait for the main object's write.
        while (seen->jobChanges.size() < 2)
            co_await qCoro(&jobDb, &AppDatabase::tablesChanged);
        co_return co_await jobDb.run([](Db& d) { return count(d, "b"); });
    });
    // The job's write reaches the main object's watchers.
    ASSERT_TRUE(pumpUntil([&] { return !changes.isEmpty(); }));
    EXPECT_EQ(changes[0], QSet<QString>{"a"});
    await(db.transaction([](Db& d) { d.exec("INSERT INTO b (a_id) VALUES (1)"); }));
    mainWroteDuringJob = true;
    EXPECT_EQ(await(result), 1);
    EXPECT_TRUE(mainWroteDuringJob);
    EXPECT_NE(seen->jobThread, ui);
    ASSERT_EQ(seen->jobChanges.size(), 2);
    EXPECT_EQ(seen->jobChanges[0], QSet<QString>{"a"}); // its own write too
    EXPECT_EQ(seen->jobChanges[1], QSet<QString>{"b"});
}

TEST_F(AppDatabaseTest, AFailingJobClosesItsObjectBeforeThePassingOn) {
    auto jobDb = std::make_shared<QPointer<AppDatabase>>();
    auto f = db.runOnWorker([jobDb](AppDatabase& d) -> int {
        *jobDb = &d;
        d.transaction([](Db& x) { x.exec("INSERT INTO a (x) VALUES (1)"); }).waitForFinished();
        throw AppError("La feina ha fallat");
    });
    try {
        await(f);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "La feina ha fallat");
    }
    EXPECT_TRUE(jobDb->isNull()); // gone before the failure arrived
    // Its committed write stays and was announced here.
    EXPECT_EQ(await(db.run([](Db& d) { return count(d, "a"); })), 1);
    ASSERT_TRUE(pumpUntil([&] { return !changes.isEmpty(); }));

    // A synchronous job hands its value back.
    EXPECT_EQ(await(db.runOnWorker(
                  [](AppDatabase& d) { return d.run([](Db& x) { return count(x, "a"); }).result(); })),
              1);
}

TEST_F(AppDatabaseTest, AClosedObjectRefusesStatements) {
    await(db.run([](Db& d) { d.exec("INSERT INTO a (x) VALUES (1)"); }));
    auto closed = db.close();
    EXPECT_TRUE(db.isClosed());
    EXPECT_THROW(await(db.run([](Db&) {})), RemoteFailure);
    EXPECT_THROW(await(db.runOnWorker([](AppDatabase&) {})), RemoteFailure);
    await(closed);

    // The file was closed cleanly: a new object reads what the old one wrote.
    AppDatabase again(dir.file("t.sqlite"));
    EXPECT_EQ(await(again.run([](Db& d) { return count(d, "a"); })), 1);
}
