#include "data/drive/drive_transport.h"

#include "support/fake_google.h"
#include "support/task_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::FakeGoogle;
using test::waitTask;

struct DriveFixture : ::testing::Test {
    FakeGoogle google;
    QString token;
    int tokenCalls = 0;
    std::shared_ptr<QNetworkAccessManager> client = std::make_shared<QNetworkAccessManager>();
    std::shared_ptr<DriveSyncTransport> drive;

    void SetUp() override {
        // The fake runs locally, so a proxy set on the machine must not get between it and the
        // client.
        client->setProxy(QNetworkProxy::NoProxy);
        drive = std::make_shared<DriveSyncTransport>(
            client,
            [this](bool refresh) -> QCoro::Task<QString> {
                ++tokenCalls;
                // A token is issued on first use or when a refresh is asked for, and otherwise
                // reused. A token that the fake has expired therefore stays here until the
                // transport asks with refresh set.
                if (refresh || token.isEmpty())
                    token = google.issueAccessToken();
                QString issued = token; // a copy: the member would be moved out
                co_return issued;
            },
            GoogleHosts::sameBase(google.base()));
    }

    // Waits for the task and hands back its DriveException, so a test can check problem and detail
    // together. Other exceptions pass through. If nothing is thrown the test is marked as failed,
    // and the returned value only lets it carry on, even where it happens to equal the expected
    // problem.
    DriveException driveFailure(QCoro::Task<> task) {
        try {
            waitTask(std::move(task));
        } catch (const DriveException& e) {
            return e;
        }
        ADD_FAILURE() << "no DriveException";
        return {DriveProblem::unexpected, {}};
    }
};

TEST(DriveProblemTest, FailedAnswersMapToTheirProblem) {
    // Status 403 has several meanings that only the body tells apart: full storage, missing
    // permission or a rate limit, the last matched whatever the case of its first letter. The
    // detail varies too: the body for unauthorized and storageFull, the status alone for offline,
    // and both for unexpected.
    struct Case {
        int status;
        QByteArray body;
        DriveProblem problem;
        QString detail;
    } cases[] = {
        {401, "nope", DriveProblem::unauthorized, "nope"},
        {403, R"({"reason":"storageQuotaExceeded"})", DriveProblem::storageFull,
         R"({"reason":"storageQuotaExceeded"})"},
        {403, "insufficientPermissions", DriveProblem::unauthorized, "insufficientPermissions"},
        {403, "ACCESS_TOKEN_SCOPE_INSUFFICIENT", DriveProblem::unauthorized,
         "ACCESS_TOKEN_SCOPE_INSUFFICIENT"},
        {429, "slow down", DriveProblem::offline, "HTTP 429"},
        {503, "", DriveProblem::offline, "HTTP 503"},
        {403, "userRateLimitExceeded", DriveProblem::offline, "HTTP 403"},
        {403, "RateLimitExceeded", DriveProblem::offline, "HTTP 403"},
        {400, "bad", DriveProblem::unexpected, "HTTP 400: bad"},
    };
    for (const Case& c : cases) {
        const DriveException e = DriveSyncTransport::problemFor({c.status, c.body});
        EXPECT_EQ(e.problem(), c.problem) << c.status << " " << c.body.toStdString();
        EXPECT_EQ(e.detail(), c.detail);
    }
    EXPECT_EQ(DriveException(DriveProblem::storageFull, QStringLiteral("x")).toString(),
              QStringLiteral("DriveException(storageFull, x)"));
}

TEST(DriveProblemTest, SendingTimeGrowsWithTheSize) {
    // The limit is 60,000 plus 1,000 for each 65,536 bytes, with the division rounded down. For
    // 65,535 bytes that adds 999, for 1,000,000 bytes 15,258, and for 5 MiB, which is 80 such
    // blocks, 80,000.
    EXPECT_EQ(DriveSyncTransport::timeoutFor(0), 60'000);
    EXPECT_EQ(DriveSyncTransport::timeoutFor(65'535), 60'999);
    EXPECT_EQ(DriveSyncTransport::timeoutFor(65'536), 61'000);
    EXPECT_EQ(DriveSyncTransport::timeoutFor(1'000'000), 75'258);
    EXPECT_EQ(DriveSyncTransport::timeoutFor(5 * 1024 * 1024), 140'000);
}

TEST_F(DriveFixture, StateFileKeepsRevisionsAndRefusesAStaleWriter) {
    EXPECT_EQ(waitTask(drive->stateRevision()), std::nullopt);
    EXPECT_EQ(waitTask(drive->downloadState()), std::nullopt);
    try {
        // Expecting a revision when there is no file is a conflict too: the state this writer
        // built on is gone. The message shows the missing revision as "null".
        waitTask(drive->uploadState("x", QStringLiteral("r1")));
        FAIL() << "no conflict";
    } catch (const SyncRevisionConflict& e) {
        EXPECT_EQ(e.message(), QStringLiteral("esperada r1, és null"));
    }
    // Passing nullopt means that the writer expects no state file yet, so this call may create it.
    const QString first = waitTask(drive->uploadState("one", std::nullopt));
    EXPECT_EQ(waitTask(drive->stateRevision()), first);
    const QString second = waitTask(drive->uploadState("two", first));
    EXPECT_NE(second, first);
    const auto snapshot = waitTask(drive->downloadState());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->bytes, "two");
    EXPECT_EQ(snapshot->revision, second);
    // Both writers are out of date: one knows a replaced revision, the other believes there is no
    // file. The content is checked afterwards to show that neither attempt got through.
    EXPECT_THROW(waitTask(drive->uploadState("three", first)), SyncRevisionConflict);
    EXPECT_THROW(waitTask(drive->uploadState("three", std::nullopt)), SyncRevisionConflict);
    EXPECT_EQ(google.contentOf(QStringLiteral("estat.json.gz")), "two");
}

TEST_F(DriveFixture, DuplicateStateFilesReadTheOldestAndTheNextWriteDropsTheOthers) {
    // Drive allows several files with the same name, so two devices can each create a state file.
    // Reading the oldest makes all devices settle on the same one.
    const QString oldest = google.put(QStringLiteral("estat.json.gz"), "old");
    google.put(QStringLiteral("estat.json.gz"), "new");
    const auto snapshot = waitTask(drive->downloadState());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->bytes, "old");
    // The revision belongs to the oldest file, so the write replaces that one and keeps its id,
    // and the duplicate is deleted.
    waitTask(drive->uploadState("merged", snapshot->revision));
    ASSERT_EQ(google.files().size(), 1);
    EXPECT_EQ(google.files().firstKey(), oldest);
    EXPECT_EQ(google.contentOf(QStringLiteral("estat.json.gz")), "merged");
}

TEST_F(DriveFixture, AWriteOverAnUnmergedRevisionPutsItBackAndConflicts) {
    const QString first = waitTask(drive->uploadState("mine-1", std::nullopt));
    // Another device writes between this device's check and its write.
    google.beforeReplace = [this](const QString& id) {
        google.beforeReplace = nullptr;
        google.replaceNow(id, "theirs");
    };
    // The revision passes the check, then "theirs" lands just before "mine-2" replaces it.
    // Reporting success would lose the other device's data, so its content is restored and the
    // caller gets a conflict to merge and try again.
    EXPECT_THROW(waitTask(drive->uploadState("mine-2", first)), SyncRevisionConflict);
    EXPECT_EQ(google.contentOf(QStringLiteral("estat.json.gz")), "theirs");
}

TEST_F(DriveFixture, PhotosAndNamedFiles) {
    const SyncPhotoRef ref{QStringLiteral("u1"), QString(64, QLatin1Char('a'))};
    waitTask(drive->uploadPhoto(ref, "jpeg"));
    google.put(QStringLiteral("copia-auto-x"), "zip");
    // Contains the prefix but does not start with it, so listFiles must leave it out.
    google.put(QStringLiteral("a-copia-auto-y"), "zip");
    // The quote and the backslash have a meaning in a Drive search query, so a name holding them
    // is found only if they are escaped there.
    google.put(QStringLiteral("it's \\ odd"), "quoted");
    // Only the uploaded photo is listed, read back into the same reference, though other files lie
    // beside it.
    const auto photos = waitTask(drive->listPhotos());
    EXPECT_EQ(photos, QSet<SyncPhotoRef>{ref});
    EXPECT_EQ(waitTask(drive->downloadPhoto(ref)), QByteArray("jpeg"));
    EXPECT_EQ(waitTask(drive->listFiles(QStringLiteral("copia-auto-"))),
              QStringList{QStringLiteral("copia-auto-x")});
    EXPECT_EQ(waitTask(drive->downloadFile(QStringLiteral("it's \\ odd"))), QByteArray("quoted"));
    // Names are compared whole: "it's" begins the odd name but is no file itself, and a missing
    // file gives nullopt instead of an exception.
    EXPECT_EQ(waitTask(drive->downloadFile(QStringLiteral("it's"))), std::nullopt);
    waitTask(drive->deletePhoto(ref));
    EXPECT_EQ(waitTask(drive->downloadPhoto(ref)), std::nullopt);
    // Deleting a file that is not there counts as done, so a deletion can be repeated.
    waitTask(drive->deleteFile(QStringLiteral("missing")));
    waitTask(drive->deleteFile(QStringLiteral("copia-auto-x")));
    EXPECT_FALSE(google.names().contains(QStringLiteral("copia-auto-x")));
}

TEST_F(DriveFixture, EraseAllOnAFullDriveDeletesFirstAndKeepsTheMarkers) {
    google.put(QStringLiteral("estat.json.gz"), "state");
    google.put(QStringLiteral("foto-u-1.jpg"), "p");
    google.put(QStringLiteral("esborrat-1.json"), "m");
    google.put(QStringLiteral("copia-auto-1"), "b");
    // The marker cannot be written while the Drive is full; after the deletions there is room.
    google.force({QStringLiteral("/upload/drive/v3/files"), "POST", 403,
                  R"({"error":{"errors":[{"reason":"storageQuotaExceeded"}]}})", 1});
    const QString revision = waitTask(drive->eraseAll("marker"));
    // The photo and the backup are gone, the "esborrat-" file stays, and the state file now holds
    // the marker in place of "state".
    EXPECT_EQ(google.names(),
              (QStringList{QStringLiteral("esborrat-1.json"), QStringLiteral("estat.json.gz")}));
    EXPECT_EQ(google.contentOf(QStringLiteral("estat.json.gz")), "marker");
    // The revision returned is the current one of the state file, so it can serve as the expected
    // revision of a later upload.
    EXPECT_EQ(waitTask(drive->stateRevision()), revision);
}

TEST_F(DriveFixture, ARejectedTokenIsRefreshedOnceThenUnauthorized) {
    waitTask(drive->uploadState("s", std::nullopt));
    google.expireAccessTokens();
    // The fixture still holds the expired token. The first request is refused, the transport asks
    // the callback for a fresh token and repeats the request, and the caller notices nothing.
    EXPECT_EQ(waitTask(drive->downloadState())->bytes, "s");
    // Two refusals are needed, one for the first try and one for the repeat; after a single one
    // the repeat would succeed.
    google.force({QStringLiteral("/drive/v3/files"), "GET", 401, "expired", 2});
    // The lambda drops the result so that the task fits driveFailure. The coroutine uses the
    // captured pointer through the lambda object, which lives until the end of this statement, and
    // driveFailure waits within it.
    EXPECT_EQ(driveFailure([this]() -> QCoro::Task<> { co_await drive->stateRevision(); }()).problem(),
              DriveProblem::unauthorized);
}

TEST_F(DriveFixture, ServerFailuresAndNoConnection) {
    // Forced only once: a silent second try would succeed, so the failure below also shows that a
    // 503 is reported at once.
    google.force({QStringLiteral("/drive/v3/files"), "GET", 503, "", 1});
    EXPECT_EQ(driveFailure([this]() -> QCoro::Task<> { co_await drive->listFiles(QStringLiteral("x")); }())
                  .problem(),
              DriveProblem::offline);
    google.force({QStringLiteral("/upload"), "POST", 403, R"({"reason":"storageQuotaExceeded"})", 1});
    EXPECT_EQ(
        driveFailure([this]() -> QCoro::Task<> { co_await drive->uploadFile(QStringLiteral("a"), "b"); }())
            .problem(),
        DriveProblem::storageFull);
    google.goOffline();
    // With no answer at all the problem is the same as for a 503, so callers handle both as being
    // offline.
    EXPECT_EQ(driveFailure([this]() -> QCoro::Task<> { co_await drive->stateRevision(); }()).problem(),
              DriveProblem::offline);
}

TEST_F(DriveFixture, DownloadsAboveTheCapAreRefused) {
    google.put(QStringLiteral("copia-auto-big"), QByteArray(4096, 'x'));
    // Lowering the cap to 1,024 lets a file of 4,096 bytes stand for one that is too big.
    drive->setMaxDownloadBytes(1024);
    EXPECT_EQ(driveFailure([this]() -> QCoro::Task<> {
                  co_await drive->downloadFile(QStringLiteral("copia-auto-big"));
              }())
                  .problem(),
              DriveProblem::unexpected);
}

TEST_F(DriveFixture, AJsonAnswerAboveItsBoundIsRefused) {
    // A listing page is a few hundred kilobytes; a valid one past the bound is not read into a
    // document, though downloads may still be far bigger.
    QByteArray page = R"({"files":[)";
    // Entries are added until the text is past the bound, and the last one, without a comma,
    // closes it. The page is valid JSON, so only its size can be the reason for refusing it.
    while (page.size() <= kMaxJsonAnswerBytes)
        page += R"({"id":"f","name":"copia-auto-x","headRevisionId":"r"},)";
    page += R"({"id":"f","name":"copia-auto-x","headRevisionId":"r"}]})";
    google.force({QStringLiteral("/drive/v3/files"), "GET", 200, page, 1});
    // The detail is compared as well, because unreadable JSON could also end as unexpected.
    const DriveException e = driveFailure(
        [this]() -> QCoro::Task<> { co_await drive->listFiles(QStringLiteral("copia-auto-")); }());
    EXPECT_EQ(e.toString(), QStringLiteral("DriveException(unexpected, resposta massa gran)"));

    // One byte over the JSON bound is still fine for a download, which has its own limit, set
    // through setMaxDownloadBytes.
    google.put(QStringLiteral("copia-auto-big"), QByteArray(kMaxJsonAnswerBytes + 1, 'x'));
    EXPECT_EQ(waitTask(drive->downloadFile(QStringLiteral("copia-auto-big")))->size(),
              kMaxJsonAnswerBytes + 1);
}

TEST_F(DriveFixture, AListingThatNeverEndsIsRefused) {
    // A page token that comes back again, and pages that never run out: both end the listing as
    // unexpected after a bounded number of requests. The peer gives up after 100 pages, so that
    // a listing without bounds still ends.
    struct Case {
        const char* name;
        bool freshTokens;
        int filesPerPage;
        // Takes the transport as an argument because each case builds a new one, pointed at its
        // own peer.
        std::function<QCoro::Task<>(DriveSyncTransport&)> run;
    } cases[] = {
        {"same token", false, 1, [](DriveSyncTransport& d) -> QCoro::Task<> { co_await d.listPhotos(); }},
        {"same token, revisions", false, 0,
         [](DriveSyncTransport& d) -> QCoro::Task<> { co_await d.uploadState("s", QStringLiteral("r1")); }},
        {"fresh tokens", true, 5000,
         [](DriveSyncTransport& d) -> QCoro::Task<> { co_await d.listFiles(QStringLiteral("copia-auto-")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pages = 0;
        QJsonArray files;
        for (int i = 0; i < c.filesPerPage; ++i)
            files.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("f%1").arg(i)},
                                     {QStringLiteral("name"), QStringLiteral("copia-auto-%1").arg(i)},
                                     {QStringLiteral("headRevisionId"), QStringLiteral("r1")}});
        const QByteArray entries = QJsonDocument(files).toJson(QJsonDocument::Compact);
        // The handler refers to the page count, the entries and the case, which are declared
        // before the peer and so outlive it.
        HttpListener peer([&](const QHttpServerRequest& r, QHttpServerResponder& w) {
            // Counts each request, not just listing pages. Past 100 the peer answers 503, which
            // the transport reports as offline, so a listing without its own bound would fail the
            // check for unexpected.
            if (++pages > 100)
                return w.write(QHttpServerResponder::StatusCode::ServiceUnavailable);
            const bool revisions = r.url().path().endsWith(QLatin1String("/revisions"));
            const bool stateQuery = QUrlQuery(r.url())
                                        .queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded)
                                        .startsWith(QLatin1String("name = 'estat"));
            // Lets the state upload of the second case succeed: the file has r1 as expected, the
            // write gives r2, and the transport goes on to the revisions, where the paging never
            // ends.
            if (r.method() == QHttpServerRequest::Method::Patch)
                return w.write(R"({"id":"s","headRevisionId":"r2"})", "application/json");
            // The search for the state file gets one complete page without a token; otherwise that
            // case would stop here and not reach the revisions.
            if (stateQuery)
                return w.write(R"({"files":[{"id":"s","name":"estat.json.gz","headRevisionId":"r1"}]})",
                               "application/json");
            // A repeated token can be recognised as a loop, but a new one on each page cannot, so
            // that case needs a limit on the amount listed.
            const QByteArray token = c.freshTokens ? QByteArray::number(pages) : QByteArray("again");
            w.write("{\"" + QByteArray(revisions ? "revisions" : "files") + "\":" + entries +
                        ",\"nextPageToken\":\"" + token + "\"}",
                    "application/json");
        });
        ASSERT_NE(peer.listenLoopback(), 0);
        DriveSyncTransport hostile(
            client, [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("t"); },
            GoogleHosts::sameBase(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(peer.port()))));
        const DriveException e = driveFailure(c.run(hostile));
        EXPECT_EQ(e.problem(), DriveProblem::unexpected) << e.toString().toStdString();
        // Well under the 100 at which the peer gives up, so it was the transport that ended the
        // listing.
        EXPECT_LE(pages, 50);
    }
}

} // namespace
} // namespace brevalo
