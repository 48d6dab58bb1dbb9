/*
 * Checks live queries, merged change streams and the order of reads and writes in AppDatabase. A
 * live query runs when it gets a listener and again after a committed write to one of its tables.
 * It runs on another thread and its results arrive through the event loop, so tests call pumpUntil
 * for what must come, and drain before claiming that nothing did. Streams driven by hand deliver
 * at once and need neither. The last tests hold readers and writers at gates, which fixes an order
 * that timing would otherwise decide.
 */
#include "base/app_error.h"
#include "data/app_database.h"
#include "data/tables/tables.h"
#include "data/watch_tables.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace brevalo;
using test::await;
using test::drain;
using test::pumpUntil;

namespace {

// The folder is declared before the database, so it exists when the file is opened and is removed
// only after the database is gone. Activity 10 belongs to category 1 and activity 20 to category
// 2, which the cascade test uses.
struct LiveFixture : ::testing::Test {
    test::TempDir dir;
    AppDatabase db{dir.file("t.sqlite"), [](Db& d) {
                       // SQLite leaves foreign keys off unless a connection asks for them; without
                       // this the cascade from categories to activities would not happen.
                       d.exec("PRAGMA foreign_keys = ON");
                       d.exec("CREATE TABLE categories (id INTEGER PRIMARY KEY);"
                              "CREATE TABLE activities (id INTEGER PRIMARY KEY,"
                              "  category_id INTEGER NOT NULL REFERENCES categories (id) ON DELETE CASCADE);"
                              "CREATE TABLE grades (id INTEGER PRIMARY KEY, activity_id INTEGER, score REAL);"
                              "CREATE TABLE students (id INTEGER PRIMARY KEY, name TEXT);"
                              "INSERT INTO categories VALUES (1), (2);"
                              "INSERT INTO activities VALUES (10, 1), (20, 2);");
                   }};
    // Atomic because the query counts on its own thread while the test reads the number.
    std::atomic<int> runs = 0;

    // A live query of the sum of grades, counting its runs.
    Stream<double> gradeSum(LiveQueryOptions options = {}) {
        return db.watch<double>(
            TableSet::of<Grade>(),
            [this](Db& d) {
                ++runs;
                // The sum over no rows is NULL, so coalesce turns the result for an empty table
                // into 0.
                auto st = d.prepare("SELECT coalesce(sum(score), 0) FROM grades");
                st.executeStep();
                return st.getColumn(0).getDouble();
            },
            options);
    }

    // Returns once the transaction has ended, not once the live queries have caught up; callers
    // still have to pump or drain.
    void write(const QString& sql) {
        await(db.transaction([sql](Db& d) { d.exec(sql); }));
    }
};

// Records what a listener got.
template <class T> struct Recorder {
    QList<T> values;
    QList<QString> errors;
    int done = 0;
    // The callbacks point back at this recorder, so it must outlive the subscription. Tests
    // declare it first for that reason.
    StreamListener<T> listener() {
        return {[this](const T& v) { values.append(v); },
                [this](std::exception_ptr e) {
                    try {
                        // An exception_ptr can be inspected only by throwing it again. Anything
                        // that isn't a Failure leaves the listener instead of being recorded.
                        std::rethrow_exception(e);
                    } catch (const Failure& f) {
                        errors.append(f.message());
                    }
                },
                [this] { ++done; }};
    }
};

// A stream the test drives by hand.
struct ManualStream {
    // Null until somebody listens to the stream, so a test may use it only after that. It is
    // shared with the subscription, which lets a test go on sending after a cancel.
    std::shared_ptr<StreamSink<ChangeEvent>> sink;
    int cancelled = 0;
    ChangeStream stream() {
        return ChangeStream([this](StreamListener<ChangeEvent> l) {
            sink = std::make_shared<StreamSink<ChangeEvent>>(std::move(l), [this] { ++cancelled; });
            // The sink is itself the subscription, so pausing or cancelling acts directly on what
            // the test feeds.
            return SubscriptionPtr(sink);
        });
    }
};

} // namespace

TEST_F(LiveFixture, RunsWhenListenedAndAfterWritesToItsTablesOnly) {
    Recorder<double> r;
    auto sub = gradeSum().listen(r.listener());
    ASSERT_TRUE(pumpUntil([&] { return r.values.size() == 1; }));
    EXPECT_EQ(r.values[0], 0.0);

    write("INSERT INTO grades (activity_id, score) VALUES (10, 7.5)");
    ASSERT_TRUE(pumpUntil([&] { return r.values.size() == 2; }));
    EXPECT_EQ(r.values[1], 7.5);

    // A write elsewhere starts no run; a write that leaves the result equal runs but emits nothing.
    const int before = runs;
    write("INSERT INTO students (name) VALUES ('Anna')");
    // Waiting here gives a wrongly started run the time to be counted; otherwise the comparison
    // could pass too early.
    drain(db);
    EXPECT_EQ(runs, before);
    // Moves the grade to another activity: the table changes but the sum stays 7.5. The run is
    // counted and no third value is emitted.
    write("UPDATE grades SET activity_id = 20");
    ASSERT_TRUE(pumpUntil([&] { return runs == before + 1; }));
    drain(db);
    EXPECT_EQ(r.values.size(), 2);

    // A rolled-back transaction starts nothing.
    EXPECT_THROW(await(db.transaction([](Db& d) {
                     d.exec("DELETE FROM grades");
                     throw AppError("undo");
                 })),
                 RemoteFailure);
    drain(db);
    EXPECT_EQ(runs, before + 1);
}

TEST_F(LiveFixture, ABurstOfWritesIsCoalescedAndTheLastWriteIsShown) {
    Recorder<double> r;
    auto sub = gradeSum().listen(r.listener());
    ASSERT_TRUE(pumpUntil([&] { return r.values.size() == 1; }));
    const int before = runs;

    // Twenty transactions queued on the worker at once, each announced separately.
    QList<QFuture<void>> writes;
    // The sums grow with each commit, 1, 3, 6 and so on up to 210. A stale result would therefore
    // show as a value that isn't larger than the one before.
    for (int i = 1; i <= 20; ++i)
        writes.append(db.transaction(
            [i](Db& d) { d.exec(QStringLiteral("INSERT INTO grades (score) VALUES (%1)").arg(i)); }));
    for (auto& w : writes)
        await(w);
    ASSERT_TRUE(pumpUntil([&] { return !r.values.isEmpty() && r.values.last() == 210.0; }));
    drain(db);
    EXPECT_EQ(r.values.last(), 210.0);
    EXPECT_LE(runs - before, 3); // one running, at most one more asked for
    // Values only ever move forward: a result overtaken by a write is dropped.
    for (qsizetype i = 1; i < r.values.size(); ++i)
        EXPECT_LT(r.values[i - 1], r.values[i]);
}

// An empty type that serves only as the identity of a key.
struct SumOfGrades {};

TEST_F(LiveFixture, ListenersShareOneQueryAndLateListenersGetTheCurrentResult) {
    LiveQueryOptions shared;
    shared.key = LiveQueryKey::of<SumOfGrades>();
    Recorder<double> a, b;
    auto subA = gradeSum(shared).listen(a.listener());
    ASSERT_TRUE(pumpUntil([&] { return a.values.size() == 1; }));
    // The call builds a new stream with its own function, but the key is equal. The listener is
    // given the result already there, so the run count stays at 1.
    auto subB = gradeSum(shared).listen(b.listener()); // another stream with the same key
    ASSERT_TRUE(pumpUntil([&] { return b.values.size() == 1; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(db.liveQueryCount(), 1);

    write("INSERT INTO grades (score) VALUES (3)");
    ASSERT_TRUE(pumpUntil([&] { return a.values.size() == 2 && b.values.size() == 2; }));
    // One write led to one more run, whose result went to both listeners.
    EXPECT_EQ(runs, 2);

    // With no listener left, writes start no run; listening again runs the query afresh.
    subA->cancel();
    subB.reset(); // dropping the subscription cancels it too
    // The live query goes away with its last listener, together with the result it held.
    EXPECT_EQ(db.liveQueryCount(), 0);
    write("INSERT INTO grades (score) VALUES (4)");
    drain(db);
    EXPECT_EQ(runs, 2);
    Recorder<double> c;
    auto subC = gradeSum(shared).listen(c.listener());
    ASSERT_TRUE(pumpUntil([&] { return c.values.size() == 1; }));
    // The sum is 3 + 4, including the write made while nobody listened. An old result kept from
    // before would have given 3.
    EXPECT_EQ(c.values[0], 7.0);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(a.values.size(), 2); // cancelled listeners hear nothing more
}

TEST_F(LiveFixture, AFailingRunReachesEveryListenerAndLaterWritesRunAgain) {
    // Read by the query on its own thread, so it must be atomic.
    std::atomic<bool> fail = false;
    auto stream = db.watch<int>(TableSet::of<Student>(), [&](Db& d) {
        if (fail)
            throw AppError("lectura fallida");
        auto st = d.prepare("SELECT count(*) FROM students");
        st.executeStep();
        return st.getColumn(0).getInt();
    });
    Recorder<int> a, b;
    auto subA = stream.listen(a.listener());
    auto subB = stream.listen(b.listener());
    ASSERT_TRUE(pumpUntil([&] { return a.values.size() == 1 && b.values.size() == 1; }));

    fail = true;
    // The insert itself commits; only the run it triggers fails. The count is already 1 when the
    // next successful run reads it.
    write("INSERT INTO students (name) VALUES ('x')");
    ASSERT_TRUE(pumpUntil([&] { return a.errors.size() == 1 && b.errors.size() == 1; }));
    EXPECT_EQ(a.errors[0], "lectura fallida");

    // A new listener while there is no result runs the query for everyone.
    fail = false;
    Recorder<int> c;
    auto subC = stream.listen(c.listener());
    // The new listener finds no valid result, so a run starts, and the earlier listeners get its
    // value as well: their second, after the initial 0.
    ASSERT_TRUE(pumpUntil([&] { return c.values.size() == 1 && a.values.size() == 2; }));
    EXPECT_EQ(c.values, QList<int>{1});

    // After a failure even a result equal to the one before is handed over again.
    fail = true;
    write("UPDATE students SET name = 'y'");
    ASSERT_TRUE(pumpUntil([&] { return a.errors.size() == 2; }));
    fail = false;
    // Changes a name but not the count, so the result is 1 again. It is emitted all the same,
    // because the last thing the listeners heard was an error.
    write("UPDATE students SET name = 'z'");
    ASSERT_TRUE(pumpUntil([&] { return a.values.size() == 3; }));
    EXPECT_EQ(a.values, (QList<int>{0, 1, 1}));
}

TEST_F(LiveFixture, ClosingTheDatabaseEndsItsLiveQueries) {
    Recorder<double> r;
    auto sub = gradeSum().listen(r.listener());
    ASSERT_TRUE(pumpUntil([&] { return r.values.size() == 1; }));
    // The future isn't awaited: the listeners have been told of the end by the time the call
    // returns.
    db.close();
    EXPECT_EQ(r.done, 1);
    Recorder<double> late;
    // Listening after the close ends at once, without a value or a run that would never finish.
    auto lateSub = gradeSum().listen(late.listener());
    EXPECT_EQ(late.done, 1);
}

TEST_F(LiveFixture, WatchTablesFiresOnceThenOnEveryWriteToItsTables) {
    Recorder<ChangeEvent> r;
    // Grade is named twice in the set, and the stream still fires just once at the start and once
    // for each write.
    auto sub = watchTables(db, TableSet::of<Grade, Activity, Grade>()).listen(r.listener());
    ASSERT_TRUE(pumpUntil([&] { return r.values.size() == 1; }));
    drain(db);
    EXPECT_EQ(r.values.size(), 1);

    write("INSERT INTO grades (score) VALUES (1)");
    ASSERT_TRUE(pumpUntil([&] { return r.values.size() == 2; }));
    write("INSERT INTO grades (score) VALUES (1)"); // same result, still an event
    ASSERT_TRUE(pumpUntil([&] { return r.values.size() == 3; }));
    write("INSERT INTO students (name) VALUES ('x')");
    drain(db);
    EXPECT_EQ(r.values.size(), 3);

    // A cascade from a table outside the set reaches it.
    write("DELETE FROM categories WHERE id = 1");
    ASSERT_TRUE(pumpUntil([&] { return r.values.size() == 4; }));

    // The same tables in another order share the live query; another set does not.
    Recorder<ChangeEvent> same, other;
    auto subSame = watchTables(db, TableSet::of<Activity, Grade>()).listen(same.listener());
    auto subOther = watchTables(db, TableSet::of<Student>()).listen(other.listener());
    ASSERT_TRUE(pumpUntil([&] { return same.values.size() == 1 && other.values.size() == 1; }));
    // Three subscriptions but two queries: the sets with Grade and Activity count as equal in
    // spite of the order and the repeated name.
    EXPECT_EQ(db.liveQueryCount(), 2);
}

TEST_F(LiveFixture, WatchTablesSeesWritesOfAJobOnAnotherWorker) {
    Recorder<ChangeEvent> r;
    auto sub = watchTables(db, TableSet::of<Grade>()).listen(r.listener());
    ASSERT_TRUE(pumpUntil([&] { return r.values.size() == 1; }));
    // The job gets an AppDatabase of its own, and it waits for its transaction so that the insert
    // has ended before the job does. The watch belongs to the first database and must still hear
    // of it.
    await(db.runOnWorker([](AppDatabase& job) {
        job.transaction([](Db& d) { d.exec("INSERT INTO grades (score) VALUES (2)"); }).waitForFinished();
    }));
    ASSERT_TRUE(pumpUntil([&] { return r.values.size() == 2; }));
}

TEST(MergeChangesTest, ForwardsEverySourceAndEndsWhenAllHaveEnded) {
    ManualStream one, two;
    Recorder<ChangeEvent> r;
    auto merged = mergeChanges({one.stream(), two.stream()});
    auto sub = merged.listen(r.listener());
    // The sinks exist by now because listening to the merged stream has listened to both sources.
    one.sink->addData({});
    two.sink->addData({});
    two.sink->addError(std::make_exception_ptr(AppError("error de la font")));
    // The error came after two events and did not end the merged stream, which still delivers
    // below.
    EXPECT_EQ(r.values.size(), 2);
    EXPECT_EQ(r.errors, QList<QString>{"error de la font"});

    // Pausing holds events back in every source; resuming hands them over.
    sub->pause();
    one.sink->addData({});
    EXPECT_EQ(r.values.size(), 2);
    sub->resume();
    EXPECT_EQ(r.values.size(), 3);

    // One source ending is not the end of the merged stream; it is over when the second has closed
    // too.
    one.sink->close();
    EXPECT_EQ(r.done, 0);
    two.sink->close();
    EXPECT_EQ(r.done, 1);
    EXPECT_THROW(merged.listen(Recorder<ChangeEvent>().listener()), std::logic_error); // single listener
}

TEST(MergeChangesTest, CancellingCancelsEverySourceAndAnEmptyListNeverFires) {
    ManualStream one, two;
    Recorder<ChangeEvent> r;
    auto sub = mergeChanges({one.stream(), two.stream()}).listen(r.listener());
    auto done = sub->cancel();
    // Cancelling leaves nothing to wait for here, so the future is already finished and each
    // source has been cancelled once.
    EXPECT_TRUE(done.isFinished());
    EXPECT_EQ(one.cancelled, 1);
    EXPECT_EQ(two.cancelled, 1);
    one.sink->addData({});
    EXPECT_TRUE(r.values.isEmpty());

    Recorder<ChangeEvent> empty;
    auto emptySub = mergeChanges({}).listen(empty.listener());
    // Delivers whatever may have been posted, so the checks below can tell silence from an event
    // still on its way. A merge of no sources neither fires nor ends.
    test::deliverPosted();
    EXPECT_TRUE(empty.values.isEmpty());
    EXPECT_EQ(empty.done, 0);
}

TEST_F(LiveFixture, MergedWatchStreamsFireForEitherSource) {
    ManualStream settingsChanges;
    Recorder<ChangeEvent> r;
    auto sub =
        mergeChanges({watchTables(db, TableSet::of<Grade>()), settingsChanges.stream()}).listen(r.listener());
    ASSERT_TRUE(pumpUntil([&] { return r.values.size() == 1; }));
    settingsChanges.sink->addData({});
    // The event sent by hand arrives without pumping, unlike the first one, which came from the
    // live query.
    EXPECT_EQ(r.values.size(), 2);
    write("INSERT INTO grades (score) VALUES (1)");
    ASSERT_TRUE(pumpUntil([&] { return r.values.size() == 3; }));
    sub->cancel();
    EXPECT_EQ(settingsChanges.cancelled, 1);
    // Cancelling the merged subscription also released the live query behind watchTables.
    EXPECT_EQ(db.liveQueryCount(), 0);
}

namespace {

int gradeCount(Db& d) {
    auto st = d.prepare("SELECT count(*) FROM grades");
    st.executeStep();
    return st.getColumn(0).getInt();
}

// A gate a query waits at until the test opens it; opens itself when the test ends early.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    // Guarded by the mutex. It never goes back to false, so once released the gate lets later
    // callers through without waiting.
    bool open = false;
    std::atomic<int> waiting = 0;

    // The arrival is counted before waiting starts, which is how a test knows that the job has got
    // this far. The condition is checked under the lock, so a gate opened in the meantime doesn't
    // hold anyone.
    void pass() {
        ++waiting;
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
        --waiting;
    }
    void release() {
        {
            // Setting the flag under the lock keeps a waiter from checking it just before the
            // change and then missing the wake-up.
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    ~Gate() { release(); }
};

} // namespace

TEST_F(LiveFixture, AWriteDoesNotWaitForASlowLiveQueryAndTheQueryThenShowsIt) {
    write("INSERT INTO grades (score) VALUES (1)");
    auto gate = std::make_shared<Gate>();
    // Holds the first run only: exchange returns true once, so the runs that follow the writes go
    // straight to the count.
    std::atomic<bool> holdNext = true;
    QList<int> shown;
    auto sub = db.watch<int>(TableSet::of<Grade>(), [gate, &holdNext](Db& d) {
                     if (holdNext.exchange(false))
                         gate->pass();
                     return gradeCount(d);
                 }).listen([&](const int& n) { shown.append(n); });
    ASSERT_TRUE(pumpUntil([&] { return gate->waiting == 1; }));

    // The read is stuck; writes and their commits still go through.
    auto first = db.transaction([](Db& d) { d.exec("INSERT INTO grades (score) VALUES (2)"); });
    auto second = db.transaction([](Db& d) { d.exec("INSERT INTO grades (score) VALUES (3)"); });
    ASSERT_TRUE(pumpUntil([&] { return first.isFinished() && second.isFinished(); }));
    // Both commits are through while the query is still at the gate, so the writes can't have
    // waited for it.
    EXPECT_EQ(gate->waiting, 1);
    EXPECT_TRUE(shown.isEmpty());

    // Released, the stale run is dropped and the live value reflects the last commit.
    gate->release();
    ASSERT_TRUE(pumpUntil([&] { return !shown.isEmpty() && shown.last() == 3; }));
    // Exactly one value: three rows, one from the start and two from the writes. The held run
    // leaves no value of its own.
    EXPECT_EQ(shown, QList<int>{3});
}

TEST_F(LiveFixture, AReadSeesEveryWriteAskedForBeforeIt) {
    // Neither write is awaited: the reads still come after them.
    db.transaction([](Db& d) { d.exec("INSERT INTO grades (score) VALUES (1)"); });
    // The count is 1 because the read waits for the transaction asked for just before it, whose
    // future was discarded.
    EXPECT_EQ(await(db.read([](Db& d) { return gradeCount(d); })), 1);
    db.run([](Db& d) { d.exec("INSERT INTO grades (score) VALUES (2)"); });
    QList<int> shown;
    auto sub = db.watch<int>(TableSet::of<Grade>(), [](Db& d) {
                     return gradeCount(d);
                 }).listen([&](const int& n) { shown.append(n); });
    ASSERT_TRUE(pumpUntil([&] { return !shown.isEmpty(); }));
    // The very first result already includes the second insert, so the first run of a live query
    // keeps this order too.
    EXPECT_EQ(shown.first(), 2);
    // A read connection refuses writes.
    EXPECT_THROW(await(db.read([](Db& d) { d.exec("INSERT INTO grades (score) VALUES (3)"); })),
                 RemoteFailure);
}

namespace {

// A database whose reads for the newest data wait for waiting writes as long as `giveWay`.
std::unique_ptr<AppDatabase> gradesDatabase(const QString& path, std::chrono::milliseconds giveWay) {
    DbOpenOptions options;
    // The path is handed over as a function, so it is copied into it and doesn't depend on the
    // caller's string.
    options.path = [path] { return path; };
    options.onOpen = [](Db& d) {
        d.exec("CREATE TABLE IF NOT EXISTS grades (id INTEGER PRIMARY KEY, score REAL)");
    };
    options.giveWayToWrites = giveWay;
    return std::make_unique<AppDatabase>(std::move(options));
}

} // namespace

TEST(ReadsForTheNewestData, LetAWriteWaitingAsTheyStartCommitFirst) {
    test::TempDir dir;
    // An hour is far longer than the test runs, so the reload can't get ahead by running out of
    // patience; it goes on because the write has committed.
    auto db = gradesDatabase(dir.file("t.sqlite"), std::chrono::hours(1));
    // An empty read makes sure that the database is open before the gates come into play, so that
    // opening it can't disturb the order built below.
    await(db->read([](Db&) {})); // open
    // The reader is busy while the reload is asked for; then a write waits behind a held writer.
    auto readerHeld = std::make_shared<Gate>();
    auto busy = db->read([readerHeld](Db&) { readerHeld->pass(); });
    ASSERT_TRUE(pumpUntil([&] { return readerHeld->waiting == 1; }));
    // Queued behind the held reader, so it can't start yet. That leaves time to line up a write
    // after it.
    auto reload = db->readLatest([](Db& d) { return gradeCount(d); });
    auto writerHeld = std::make_shared<Gate>();
    auto holding = db->run([writerHeld](Db&) { writerHeld->pass(); });
    ASSERT_TRUE(pumpUntil([&] { return writerHeld->waiting == 1; }));
    // Waits behind the held writer. At this point the reload was asked for first, and the write is
    // still to come.
    auto write = db->transaction([](Db& d) { d.exec("INSERT INTO grades (score) VALUES (1)"); });
    auto plainRead = db->read([](Db& d) { return gradeCount(d); });

    // Free to start while the writes wait, the reload lets them commit first.
    readerHeld->release();
    ASSERT_TRUE(pumpUntil([&] { return busy.isFinished(); }));
    // Only now can the write run, with the reader already free; a reload that didn't give way
    // could have counted 0.
    writerHeld->release();
    EXPECT_EQ(await(reload), 1); // it saw the write asked for after it
    // An ordinary read sees the write because it was asked for later, whatever the reload does.
    EXPECT_EQ(await(plainRead), 1);
    await(write);
    await(db->close());
}

TEST(ReadsForTheNewestData, DoNotWaitLongForAWriteThatTakesLong) {
    test::TempDir dir;
    // Twenty milliseconds is the longest the reload may give way, while the writer is held until
    // the test lets it go.
    auto db = gradesDatabase(dir.file("t.sqlite"), std::chrono::milliseconds(20));
    await(db->read([](Db&) {}));
    auto readerHeld = std::make_shared<Gate>();
    auto busy = db->read([readerHeld](Db&) { readerHeld->pass(); });
    ASSERT_TRUE(pumpUntil([&] { return readerHeld->waiting == 1; }));
    auto reload = db->readLatest([](Db& d) { return gradeCount(d); });
    auto writerHeld = std::make_shared<Gate>();
    auto holding = db->run([writerHeld](Db& d) {
        // Takes the write lock at once and keeps the transaction open across the gate, so the
        // inserted row exists but isn't committed.
        d.exec("BEGIN IMMEDIATE");
        d.exec("INSERT INTO grades (score) VALUES (1)");
        writerHeld->pass();
        d.exec("COMMIT");
    });
    ASSERT_TRUE(pumpUntil([&] { return writerHeld->waiting == 1; }));
    readerHeld->release();
    // The long write is still open: the reload goes ahead without it.
    EXPECT_EQ(await(reload), 0);
    EXPECT_EQ(writerHeld->waiting, 1);
    writerHeld->release();
    await(holding);
    // After the commit the same kind of read finds the row.
    EXPECT_EQ(await(db->readLatest([](Db& d) { return gradeCount(d); })), 1);
    await(db->close());
}
