#include "core/app_error.h"
#include "data/app_database.h"
#include "data/db_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>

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
}
