/*
 * Two devices, each with its own database and sync service, exchange rows and photos through one
 * fake Google server. A test seeds rows locally, runs a sync through a fresh transport, and then
 * looks at the other device's tables or at the files held by the fake. A device sees only what was
 * uploaded before its own run, so the order of the sync calls decides the expected result. Hooks
 * and switches on the fake produce conflicts, a full Drive or a lost connection at a chosen
 * moment.
 */
#include "data/sync/sync_service.h"

#include "data/drive/drive_transport.h"
#include "data/schema/schema.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_settings.h"
#include "support/fake_google.h"
#include "support/jpeg_photo.h"
#include "support/seed.h"
#include "support/task_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::FakeGoogle;
using test::waitTask;

// One computer: its database, its sync service and a Drive transport to the fake.
struct Device {
    // Members are destroyed in reverse order, so the service goes before the database it refers
    // to, and the database before the directory holding its file.
    test::TempDir dir;
    AppDatabase database{dir.file(QStringLiteral("notara.sqlite")), schemaOpener()};
    SyncService service{database};
    FakeGoogle& google;
    QString token;

    explicit Device(FakeGoogle& fake) : google(fake) {}

    // Each call builds a new client and transport, while the token stays in the device and is
    // reused by later runs. The token callback captures this device, which must therefore outlive
    // the transport.
    std::shared_ptr<DriveSyncTransport> transport() {
        auto client = std::make_shared<QNetworkAccessManager>();
        // Requests must reach the fake directly, whatever proxy is set for the application.
        client->setProxy(QNetworkProxy::NoProxy);
        return std::make_shared<DriveSyncTransport>(
            client,
            [this](bool refresh) -> QCoro::Task<QString> {
                // A new token is issued on first use or when the transport asks for a refresh;
                // otherwise the stored one is handed out again.
                if (refresh || token.isEmpty())
                    token = google.issueAccessToken();
                QString issued = token; // a copy: the member would be moved out
                co_return issued;
            },
            GoogleHosts::sameBase(google.base()));
    }
    // Blocks until the run ends. A failed run comes out as an exception, which the failure tests
    // below catch.
    SyncReport sync() { return waitTask(service.syncOnce(transport())); }
    QStringList groups() {
        auto reading = database.run([](Db& db) {
            QStringList out;
            // Sorting by name makes the lists of two devices comparable even though their rows
            // arrived in a different order.
            auto st = db.prepare(QStringLiteral("SELECT name FROM \"groups\" ORDER BY name"));
            while (st.executeStep())
                out << QString::fromUtf8(st.getColumn(0).getText());
            return out;
        });
        return test::await(reading);
    }
    void exec(const QString& sql) {
        auto writing = database.run([sql](Db& db) { db.exec(sql); });
        test::await(writing);
    }
    SyncLocalState local() {
        auto reading = database.run([](Db& db) { return readSyncLocalState(db); });
        return test::await(reading);
    }
};

struct SyncServiceTest : ::testing::Test {
    // Declared before the devices because both keep a reference to it.
    FakeGoogle google;
    Device a{google};
    Device b{google};
};

TEST_F(SyncServiceTest, TwoDevicesConvergeThroughDrive) {
    test::seed::group(a.database, QStringLiteral("Grup A"));
    test::seed::group(b.database, QStringLiteral("Grup B"));
    a.sync();
    ASSERT_TRUE(google.contentOf(QStringLiteral("estat.json.gz")));
    b.sync();
    // A's first run uploaded only its own group and B's run merged the two, so A needs a second
    // run to receive "Grup B".
    a.sync();
    EXPECT_EQ(a.groups(), (QStringList{QStringLiteral("Grup A"), QStringLiteral("Grup B")}));
    EXPECT_EQ(b.groups(), a.groups());
    EXPECT_EQ(a.local().remoteRevision, b.local().remoteRevision);

    // Nothing changed: no new revision is written.
    const auto revision = a.local().remoteRevision;
    a.sync();
    b.sync();
    EXPECT_EQ(a.local().remoteRevision, revision);
}

TEST_F(SyncServiceTest, AStateWrittenBetweenTheCheckAndTheWriteIsMergedNotLost) {
    test::seed::group(a.database, QStringLiteral("Primer"));
    a.sync();
    b.sync();
    test::seed::group(a.database, QStringLiteral("De l'A"));
    test::seed::group(b.database, QStringLiteral("Del B"));
    // B's run as it writes its state: its export merged over the revision both devices hold.
    const QByteArray remote = *google.contentOf(QStringLiteral("estat.json.gz"));
    auto preparing = b.database.run([remote](Db& db) {
        SyncEngine engine(db);
        // The upload is dereferenced unchecked, which relies on the group just seeded in B giving
        // the engine something to send.
        return *engine.prepare(QDateTime::currentDateTime(), remote).upload;
    });
    const QByteArray bState = test::await(preparing);
    // It lands after A checked the revision and before A's write.
    google.beforeReplace = [this, bState](const QString& id) {
        google.beforeReplace = nullptr;
        google.replaceNow(id, bState);
    };
    // A's write meets B's newer state, so the same run has to merge again and write once more;
    // that is how all three names are present after one call.
    a.sync();
    EXPECT_EQ(a.groups(),
              (QStringList{QStringLiteral("De l'A"), QStringLiteral("Del B"), QStringLiteral("Primer")}));
    b.sync();
    EXPECT_EQ(b.groups(), a.groups());
}

TEST_F(SyncServiceTest, PhotosTravelAndUnreferencedFilesWaitAnHourBeforeGoing) {
    QDateTime now = QDateTime::currentDateTime();
    // This second service works on A's database with a clock read from the local variable, so
    // moving that variable ages the unreferenced photo without waiting.
    SyncService timed(a.database, [&now] { return now; });
    const qint64 group = test::seed::group(a.database, QStringLiteral("G"));
    const qint64 student = test::seed::student(a.database, group, QStringLiteral("Aina"));
    const QByteArray photo = test::jpegPhoto(600, 1);
    a.exec(QStringLiteral("INSERT INTO student_photos (student_id, bytes) VALUES (%1, X'%2')")
               .arg(student)
               .arg(QString::fromLatin1(photo.toHex())));
    waitTask(timed.syncOnce(a.transport()));
    ASSERT_EQ(google.countStartingWith(QStringLiteral("foto-")), 1);
    b.sync();
    auto reading = b.database.run([](Db& db) {
        auto st = db.prepare(QStringLiteral("SELECT hex(bytes) FROM student_photos"));
        return st.executeStep() ? QString::fromUtf8(st.getColumn(0).getText()) : QString();
    });
    // SQLite's hex() returns upper-case digits, while toHex() gives lower-case ones.
    EXPECT_EQ(test::await(reading), QString::fromLatin1(photo.toHex().toUpper()));

    a.exec(QStringLiteral("DELETE FROM student_photos"));
    waitTask(timed.syncOnce(a.transport()));
    // The photo has lost its row but has only just become unreferenced, so its file stays on
    // Drive.
    EXPECT_EQ(google.countStartingWith(QStringLiteral("foto-")), 1);
    // The clock moves by exactly the waiting age, so this also fixes the boundary: a file that old
    // is already removed. The rename below gives the run a local change to send.
    now = now.addMSecs(SyncService::kPhotoGarbageAgeMs);
    a.exec(QStringLiteral("UPDATE \"groups\" SET name = 'G2'"));
    waitTask(timed.syncOnce(a.transport()));
    EXPECT_EQ(google.countStartingWith(QStringLiteral("foto-")), 0);
}

TEST_F(SyncServiceTest, AnErasedDriveStopsASyncedDeviceAndANewOneTakesOver) {
    test::seed::group(a.database, QStringLiteral("A"));
    a.sync();
    b.sync();
    waitTask(a.service.eraseRemote(a.transport()));
    // Erasing leaves a marker under the state's own file name, so other devices can tell an
    // erasure from a Drive that was never used.
    EXPECT_TRUE(isErasedMarker(*google.contentOf(QStringLiteral("estat.json.gz"))));
    try {
        // B has synced before, so the marker must stop it rather than be overwritten with B's
        // rows.
        b.sync();
        FAIL() << "no erasure seen";
    } catch (const SyncStateException& e) {
        EXPECT_EQ(e.error(), SyncStateError::erased);
    }
    // A device connected afresh (no revision stored) replaces the marker with its state.
    auto forgetting = a.database.run([](Db& db) { forgetSyncState(db); });
    test::await(forgetting);
    a.sync();
    EXPECT_FALSE(isErasedMarker(*google.contentOf(QStringLiteral("estat.json.gz"))));
}

TEST_F(SyncServiceTest, ADamagedStateIsRetriedThenKeptAsACopyAndReplaced) {
    test::seed::group(a.database, QStringLiteral("A"));
    google.put(QStringLiteral("estat.json.gz"), "not gzip at all");
    const SyncReport report = a.sync();
    ASSERT_EQ(report.notices.size(), 1);
    EXPECT_EQ(report.notices.first().first, SyncNotice::brokenStateReplaced);
    EXPECT_EQ(google.countStartingWith(QStringLiteral("estat-malmes-")), 1);
    // B starts empty, so getting A's group proves that the replacement is a readable state.
    b.sync();
    EXPECT_EQ(b.groups(), QStringList{QStringLiteral("A")});
}

TEST_F(SyncServiceTest, CallsDuringARunShareItAndFiveConflictsFailIt) {
    test::seed::group(a.database, QStringLiteral("A"));
    auto first = a.service.syncOnce(a.transport());
    // Started before the first task is awaited. Drive allows several files with one name, so two
    // separate runs could each create a state file; the count of one below shows that they shared
    // a run.
    auto second = a.service.syncOnce(a.transport());
    waitTask(std::move(first));
    waitTask(std::move(second));
    EXPECT_EQ(google.countStartingWith(QStringLiteral("estat.json.gz")), 1);

    // Another device writes before every write of this one.
    test::seed::group(a.database, QStringLiteral("B"));
    google.beforeReplace = [this](const QString& id) {
        // Writing the same bytes back still makes a new revision. This hook stays installed, so
        // each retry meets another conflict until the run gives up.
        google.replaceNow(id, *google.contentOf(QStringLiteral("estat.json.gz")));
    };
    try {
        a.sync();
        FAIL() << "no failure";
    } catch (const SyncException& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("SyncException(tooManyConflicts)"));
    }
}

TEST_F(SyncServiceTest, OfflineAndFullDriveFailTheRunWithTheirProblem) {
    test::seed::group(a.database, QStringLiteral("A"));
    google.storageFull = true;
    try {
        a.sync();
        FAIL();
    } catch (const DriveException& e) {
        EXPECT_EQ(e.problem(), DriveProblem::storageFull);
    }
    // A failed run must not be recorded as a successful sync.
    EXPECT_FALSE(a.local().lastAt);
    google.goOffline();
    try {
        a.sync();
        FAIL();
    } catch (const DriveException& e) {
        EXPECT_EQ(e.problem(), DriveProblem::offline);
    }
}

} // namespace
} // namespace brevalo
