#include "base/app_error.h"
#include "data/connection_native.h"
#include "data/db.h"
#include "data/tables/row_cursor.h"
#include "data/tables/table_ops.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace brevalo;

namespace {

// A session with a small parent/child schema and a record of what it published.
struct DbFixture : ::testing::Test {
    test::TempDir dir;
    Db db{dir.file("t.sqlite")};
    QList<QSet<QString>> published;

    void SetUp() override {
        db.exec("PRAGMA foreign_keys = ON");
        db.exec("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                "CREATE TABLE child (id INTEGER PRIMARY KEY,"
                "  parent_id INTEGER NOT NULL REFERENCES parent (id) ON DELETE CASCADE);"
                "CREATE TABLE grandchild (id INTEGER PRIMARY KEY,"
                "  child_id INTEGER NOT NULL REFERENCES child (id) ON DELETE CASCADE);"
                "CREATE TABLE optional_ref (id INTEGER PRIMARY KEY,"
                "  parent_id INTEGER REFERENCES parent (id) ON DELETE SET NULL);"
                "CREATE TABLE plain (x INTEGER);"
                "CREATE TABLE audit (what TEXT);"
                "CREATE TRIGGER plain_audit AFTER UPDATE ON plain BEGIN INSERT INTO audit VALUES ('u'); END;"
                "INSERT INTO parent VALUES (1), (2);"
                "INSERT INTO child VALUES (10, 1), (20, 2);"
                "INSERT INTO grandchild VALUES (100, 10);"
                "INSERT INTO optional_ref VALUES (7, 1);"
                "INSERT INTO plain VALUES (1), (2);");
        db.setCommitListener([this](const QSet<QString>& t) { published.append(t); });
    }

    int count(const QString& table) {
        auto st = db.prepare("SELECT count(*) FROM " + table);
        st.executeStep();
        return st.getColumn(0).getInt();
    }
};

using Tables = QSet<QString>;

} // namespace

TEST_F(DbFixture, NestedTransactionsUseSavepointsAndPublishOnCommitOnly) {
    db.transaction([&] {
        db.exec("INSERT INTO plain VALUES (3)");
        EXPECT_TRUE(db.inTransaction());
        // The inner failure undoes only the savepoint; the outer transaction goes on.
        EXPECT_THROW(db.transaction([&] {
            db.exec("INSERT INTO plain VALUES (4)");
            db.exec("INSERT INTO audit VALUES ('x')");
            throw AppError("x");
        }),
                     AppError);
        db.transaction([&] { db.exec("INSERT INTO plain VALUES (5)"); });
        EXPECT_TRUE(published.isEmpty()); // nothing before the outer COMMIT
    });
    ASSERT_EQ(published.size(), 1);
    EXPECT_TRUE(published[0].contains("plain"));
    EXPECT_EQ(count("plain"), 4); // 1, 2, 3, 5
    EXPECT_EQ(count("audit"), 0);
    EXPECT_FALSE(db.inTransaction());

    // A failing outer transaction leaves nothing and publishes nothing.
    EXPECT_THROW(db.transaction([&] {
        db.transaction([&] { db.exec("INSERT INTO plain VALUES (6)"); });
        throw AppError("y");
    }),
                 AppError);
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(count("plain"), 4);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(DbFixture, EachCommittedTransactionIsPublishedOnceWithEveryTableItWrote) {
    struct Case {
        const char* what;
        QString sql;
        Tables expected;
    };
    const QList<Case> cases = {
        {"cascade down two levels",
         "DELETE FROM parent WHERE id = 1",
         {"parent", "child", "grandchild", "optional_ref"}},
        {"trigger write", "UPDATE plain SET x = x + 1", {"plain", "audit"}},
        {"replace of a parent row", "INSERT OR REPLACE INTO parent VALUES (2)", {"parent", "child"}},
        {"delete without WHERE (no trigger, no key)", "DELETE FROM audit", {"audit"}},
        {"several statements",
         "INSERT INTO parent VALUES (3); INSERT INTO child VALUES (30, 3)",
         {"parent", "child"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        published.clear();
        db.transaction([&] { db.exec(c.sql); });
        ASSERT_EQ(published.size(), 1);
        EXPECT_EQ(published[0], c.expected);
    }
    EXPECT_EQ(count("audit"), 0);
}

TEST_F(DbFixture, StatementsOutsideATransactionPublishToo) {
    db.exec("INSERT INTO plain VALUES (9)");
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0], Tables{"plain"});

    // A prepared statement stepped on its own is a transaction of its own; the worker publishes
    // it after the job.
    auto st = db.prepare("DELETE FROM child WHERE id = ?");
    st.bind(1, 10);
    st.exec();
    EXPECT_EQ(published.size(), 1);
    db.publishPending();
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published[1], (Tables{"child", "grandchild"}));
    db.publishPending();
    EXPECT_EQ(published.size(), 2);

    // Failing statements publish nothing.
    EXPECT_THROW(db.exec("INSERT INTO child VALUES (99, 12345)"), SqliteFailure);
    db.publishPending();
    EXPECT_EQ(published.size(), 2);
}

TEST_F(DbFixture, DeclaredTablesFollowTheirTransaction) {
    db.transaction([&] { db.declareWritten({"settings"}); });
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0], Tables{"settings"});

    EXPECT_THROW(db.transaction([&] {
        db.declareWritten({"settings"});
        throw AppError("no");
    }),
                 AppError);
    EXPECT_EQ(published.size(), 1);

    db.declareWritten({"terms"});
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published[1], Tables{"terms"});
}

// The keys a write announced come with its commit, for a table only while every row written to it
// since the last publication was announced.
TEST_F(DbFixture, AnnouncedRowKeysArePublishedOnlyForTablesWrittenThroughThemAlone) {
    QList<WrittenKeys> keys;
    db.setCommitListener([&](const QSet<QString>& t, const WrittenKeys& k) {
        published.append(t);
        keys.append(k);
    });
    const auto child = [&](int id, int parent, RowKey key) {
        db.writingRow("child", key, [&] {
            db.exec(QStringLiteral("INSERT INTO child VALUES (%1, %2)").arg(id).arg(parent));
        });
    };
    using Keys = QSet<RowKey>;
    struct Case {
        const char* what;
        std::function<void()> write;
        Tables tables;
        WrittenKeys expected;
    };
    const QList<Case> cases = {
        {"two announced rows",
         [&] {
             child(31, 1, {1, 31});
             child(32, 2, {2, 32});
         },
         {"child"},
         {{"child", Keys{{1, 31}, {2, 32}}}}},
        {"an announced row and one that was not",
         [&] {
             child(33, 1, {1, 33});
             db.exec("INSERT INTO child VALUES (34, 1)");
         },
         {"child"},
         {}},
        {"a row whose trigger writes another table",
         [&] {
             db.writingRow("plain", {1, 0}, [&] { db.exec("UPDATE plain SET x = 5 WHERE x = 1"); });
         },
         {"plain", "audit"},
         {{"plain", Keys{{1, 0}}}}},
        {"a declared write inside the announcement",
         [&] {
             db.writingRow("terms", {4, 0}, [&] { db.declareWritten({"terms", "settings"}); });
         },
         {"terms", "settings"},
         {{"terms", Keys{{4, 0}}}}},
        {"a savepoint rolled back keeps its keys",
         [&] {
             child(35, 1, {1, 35});
             EXPECT_THROW(db.transaction([&] {
                 child(36, 2, {2, 36});
                 throw AppError("x");
             }),
                          AppError);
         },
         {"child"},
         {{"child", Keys{{1, 35}, {2, 36}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        published.clear();
        keys.clear();
        db.transaction(c.write);
        ASSERT_EQ(published.size(), 1);
        EXPECT_EQ(published[0], c.tables);
        EXPECT_EQ(keys[0], c.expected);
    }

    // Two commits published together keep a table's keys only if both announced theirs.
    published.clear();
    keys.clear();
    auto announced = db.prepare("INSERT INTO child VALUES (40, 1)");
    db.writingRow("child", {1, 40}, [&] { announced.exec(); });
    auto unannounced = db.prepare("INSERT INTO child VALUES (41, 1)");
    unannounced.exec();
    db.publishPending();
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(published[0], Tables{"child"});
    EXPECT_TRUE(keys[0].isEmpty());

    // A rolled-back transaction announces nothing, and its keys do not reach the next one.
    EXPECT_THROW(db.transaction([&] {
        child(50, 1, {1, 50});
        throw AppError("x");
    }),
                 AppError);
    db.transaction([&] { child(51, 1, {1, 51}); });
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[1], (WrittenKeys{{"child", Keys{{1, 51}}}}));
}

TEST_F(DbFixture, FailedCommitRollsBackAndPublishesNothing) {
    db.exec("CREATE TABLE deferred_child (id INTEGER PRIMARY KEY,"
            "  parent_id INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)");
    published.clear();
    try {
        db.transaction([&] {
            db.exec("INSERT INTO plain VALUES (50)");
            db.exec("INSERT INTO deferred_child VALUES (1, 999)"); // checked only at COMMIT
        });
        FAIL() << "the commit should fail";
    } catch (const SqliteFailure& f) {
        EXPECT_EQ(f.extendedCode(), 787); // SQLITE_CONSTRAINT_FOREIGNKEY
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(published.isEmpty());
    EXPECT_EQ(count("plain"), 2);
    // The session is usable afterwards.
    db.transaction([&] { db.exec("INSERT INTO plain VALUES (51)"); });
    EXPECT_EQ(published.size(), 1);
}

TEST_F(DbFixture, SchemaStatementsStillWork) {
    db.exec("CREATE TABLE temp_table (x INTEGER); INSERT INTO temp_table VALUES (1)");
    db.exec("DROP TABLE temp_table");
    {
        auto st = db.prepare("SELECT count(*) FROM sqlite_schema WHERE name = 'temp_table'");
        st.executeStep();
        EXPECT_EQ(st.getColumn(0).getInt(), 0);
    }
    db.exec("DROP TABLE grandchild"); // a child table with a foreign key
    db.exec("CREATE INDEX plain_x ON plain (x); DROP INDEX plain_x; DROP TRIGGER plain_audit");
    db.setUserVersion(5);
    EXPECT_EQ(db.userVersion(), 5);
}

// SQLite keeps no memory statistics, however the program first starts it: they would put one
// process-wide lock on every allocation of every connection.
TEST(DbTest, SqliteKeepsNoMemoryStatistics) {
    // Formats a string, the first thing the program does with SQLite.
    setSqliteTemporaryDirectoryOnce();
    test::TempDir dir;
    Db db(dir.file("t.sqlite"));
    db.exec("CREATE TABLE t (x)");
    db.exec("INSERT INTO t VALUES (randomblob(1000))");
    sqlite3_int64 current = -1;
    sqlite3_int64 highest = -1;
    ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MALLOC_COUNT, &current, &highest, 0), SQLITE_OK);
    EXPECT_EQ(current, 0);
}

TEST(DbTest, SqliteErrorsCarryExtendedCode) {
    test::TempDir dir;
    Db db(dir.file("t.sqlite"));
    db.exec("CREATE TABLE u (x INTEGER UNIQUE)");
    db.exec("INSERT INTO u VALUES (1)");
    try {
        db.exec("INSERT INTO u VALUES (1)");
        FAIL();
    } catch (const SqliteFailure& f) {
        EXPECT_EQ(f.extendedCode(), 2067);
    }
    EXPECT_THROW(db.prepare("SELEC 1"), SqliteFailure);
}

namespace {

// Whether any statement of the session is still stepping: one would hold a read open.
bool anyStatementBusy(Db& db) {
    for (sqlite3_stmt* st = sqlite3_next_stmt(db.handle(), nullptr); st;
         st = sqlite3_next_stmt(db.handle(), st))
        if (sqlite3_stmt_busy(st))
            return true;
    return false;
}

int plainRows(Db& db, const QString& sql) {
    int n = 0;
    RowCursor rows(db, sql);
    while (rows.next())
        ++n;
    return n;
}

} // namespace

// Statements kept prepared for their next use behave as freshly prepared ones: they hold nothing
// open once their use ends, see the schema as it is now, survive a failed step, and a text in use
// twice at once gets two statements.
TEST_F(DbFixture, ReusedStatementsBehaveAsFreshOnes) {
    const QString select = QStringLiteral("SELECT * FROM plain ORDER BY x");
    {
        RowCursor rows(db, select);
        ASSERT_TRUE(rows.next()); // left after its first row
    }
    EXPECT_FALSE(anyStatementBusy(db));
    {
        const Db::Reused st = db.reuse(select);
        ASSERT_TRUE(st->executeStep());
    }
    EXPECT_FALSE(anyStatementBusy(db));

    // The same text nested: each cursor steps its own rows.
    int pairs = 0;
    {
        RowCursor outer(db, select);
        while (outer.next())
            pairs += plainRows(db, select);
    }
    EXPECT_EQ(pairs, 4);

    // A column added since: "*" takes it, as a new statement would.
    db.exec("ALTER TABLE plain ADD COLUMN y INTEGER DEFAULT 7");
    {
        RowCursor rows(db, select);
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.integer(1), 7);
    }
    {
        const Db::Reused st = db.reuse(select);
        ASSERT_TRUE(st->executeStep());
        EXPECT_EQ(st->getColumnCount(), 2);
    }

    // A failed write, then the same statement again.
    db.exec("CREATE TABLE u (x INTEGER UNIQUE)");
    const QString insert = QStringLiteral("INSERT INTO u VALUES (?)");
    EXPECT_EQ(executeSql(db, insert, {SqlValue(qint64(1))}), 1);
    EXPECT_THROW(executeSql(db, insert, {SqlValue(qint64(1))}), SqliteFailure);
    EXPECT_EQ(executeSql(db, insert, {SqlValue(qint64(2))}), 1);
    // Bindings do not carry over to the next use.
    {
        const Db::Reused st = db.reuse(QStringLiteral("SELECT ?"));
        st->bind(1, 5);
        ASSERT_TRUE(st->executeStep());
    }
    {
        const Db::Reused st = db.reuse(QStringLiteral("SELECT ?"));
        ASSERT_TRUE(st->executeStep());
        EXPECT_TRUE(st->getColumn(0).isNull());
    }

    // Texts with values written in them do not pile up: the session keeps a bounded number.
    for (int i = 0; i < 300; ++i) {
        plainRows(db, QStringLiteral("SELECT * FROM plain WHERE x = %1").arg(i));
        executeSql(db, QStringLiteral("UPDATE plain SET x = x WHERE x = %1").arg(i));
    }
    int statements = 0;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db.handle(), nullptr); st;
         st = sqlite3_next_stmt(db.handle(), st))
        ++statements;
    EXPECT_LE(statements, 2 * 64);
    EXPECT_EQ(plainRows(db, select), 2);

    // Tables read and written through kept statements can still be dropped.
    EXPECT_NO_THROW(db.exec("DROP TABLE u; DROP TABLE plain"));
    EXPECT_THROW(plainRows(db, select), SqliteFailure);
}
