#include "core/app_error.h"
#include "data/db.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace brevalo;

TEST(DbTest, NestedTransactionsUseSavepointsAndPublishOnCommitOnly) {
    test::TempDir dir;
    Db db(dir.file("t.sqlite"));
    QList<QSet<QString>> published;
    db.setCommitListener([&](const QSet<QString>& t) { published.append(t); });
    db.exec("CREATE TABLE a (x INTEGER)");
    published.clear();

    db.transaction([&] {
        db.exec("INSERT INTO a VALUES (1)");
        EXPECT_THROW(db.transaction([&] {
            db.exec("INSERT INTO a VALUES (2)");
            throw AppError("x");
        }),
                     AppError);
    });
    ASSERT_EQ(published.size(), 1);
    EXPECT_TRUE(published[0].contains("a"));
    auto st = db.prepare("SELECT count(*) FROM a");
    st.executeStep();
    EXPECT_EQ(st.getColumn(0).getInt(), 1);

    EXPECT_THROW(db.transaction([&] {
        db.exec("INSERT INTO a VALUES (3)");
        throw AppError("y");
    }),
                 AppError);
    EXPECT_EQ(published.size(), 1);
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
}
