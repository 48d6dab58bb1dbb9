#include "base/app_error.h"
#include "data/db.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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
