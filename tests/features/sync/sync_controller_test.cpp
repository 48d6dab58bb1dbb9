#include "base/support_address.h"
#include "features/sync/sync_test_support.h"
#include "features/sync/sync_texts.h"
#include "support/seed.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::waitTask;

struct SyncControllerTest : ::testing::Test {
    test::SyncedScope s;
    // Bound once, after s has been built. A test that rebuilds the controllers must ask for the
    // controller again afterwards, as the closed database test does.
    SyncController& c = s.controller();

    // Writes a group straight to the database, so that the next run has something to upload.
    void change(const QString& name) { test::seed::group(s.f.db(), name); }
};

TEST_F(SyncControllerTest, ConnectSyncsAndDisconnectForgetsTheAccount) {
    EXPECT_EQ(c.status().phase, SyncPhase::disconnected);
    change(QStringLiteral("Grup"));
    s.connect();
    EXPECT_EQ(c.status().phase, SyncPhase::idle);
    EXPECT_EQ(c.status().account, s.google.email);
    EXPECT_FALSE(c.status().issue);
    EXPECT_TRUE(c.status().lastSyncAt);
    EXPECT_TRUE(s.google.contentOf(QStringLiteral("estat.json.gz")));
    // The first run after connecting also leaves the week's automatic backup on Drive.
    EXPECT_TRUE(s.google.countStartingWith(QStringLiteral("copia-auto-")) > 0);
    // Read before disconnecting, because the store is empty afterwards and the token could no
    // longer be checked for revocation.
    const QString refresh = s.store->current()->refreshToken;

    waitTask(c.disconnectAccount());
    EXPECT_EQ(c.status().phase, SyncPhase::disconnected);
    EXPECT_TRUE(s.google.isRevoked(refresh));
    EXPECT_FALSE(s.store->current());
}

TEST_F(SyncControllerTest, FailedRunsBecomeTheirIssueAndKeepTheLastSync) {
    s.connect();
    const auto last = c.status().lastSyncAt;

    // Without a change there would be nothing new to upload into the full storage.
    change(QStringLiteral("Ple"));
    s.google.storageFull = true;
    waitTask(c.syncNow());
    EXPECT_EQ(c.status().issue, SyncIssue::storageFull);
    EXPECT_EQ(c.status().lastSyncAt, last);
    EXPECT_EQ(
        syncStatusIssueText(c.status()),
        QStringLiteral("El teu Google Drive és ple: allibera'n espai perquè s'hi puguin desar els canvis."));
    s.google.storageFull = false;

    // A revoked login: the refresh is refused.
    s.google.expireAccessTokens();
    // With the access tokens expired, the run has to ask /token for a new one. Only one request is
    // refused, so the next run gets through with the same login.
    s.google.force({QStringLiteral("/token"), "POST", 400, R"({"error":"invalid_grant"})", 1});
    waitTask(c.syncNow());
    EXPECT_EQ(c.status().issue, SyncIssue::needsReconnect);
    // A refused login leaves the phase idle and only sets the issue, whereas erased Drive data
    // disconnects the account.
    EXPECT_EQ(c.status().phase, SyncPhase::idle);

    // Nothing is reconnected in between: a run that succeeds is enough to clear the issue.
    waitTask(c.syncNow());
    EXPECT_FALSE(c.status().issue);

    s.google.goOffline();
    waitTask(c.syncNow());
    EXPECT_EQ(c.status().issue, SyncIssue::offline);
    // The account is still named while offline, since a failed run does not drop the login.
    EXPECT_EQ(c.status().account, s.google.email);
}

// A run whose transport cannot be opened is a failed run like any other: it ends with its issue
// and the next run goes ahead, instead of the status staying "syncing" with no run ever again.
TEST_F(SyncControllerTest, ATransportThatCannotOpenFailsTheRunWithItsIssue) {
    s.connect();
    const auto last = c.status().lastSyncAt;
    *s.transportFails = true;
    change(QStringLiteral("Sense xarxa"));
    // The failure is reported through the status and not thrown to whoever asked for the run.
    EXPECT_NO_THROW(waitTask(c.syncNow()));
    EXPECT_EQ(c.status().phase, SyncPhase::idle);
    EXPECT_EQ(c.status().issue, SyncIssue::failed);
    // The detail carries the message thrown by the openTransport option of SyncedScope.
    EXPECT_TRUE(c.status().detail && c.status().detail->contains(QStringLiteral("El transport no s'obre")));
    EXPECT_EQ(c.status().lastSyncAt, last);

    *s.transportFails = false;
    // Taken after the failed run. The group added before that failure is still waiting, so the
    // next run must change the file.
    const auto before = s.google.contentOf(QStringLiteral("estat.json.gz"));
    waitTask(c.syncNow());
    EXPECT_EQ(c.status().phase, SyncPhase::idle);
    EXPECT_FALSE(c.status().issue);
    EXPECT_NE(s.google.contentOf(QStringLiteral("estat.json.gz")), before);
}

TEST_F(SyncControllerTest, ADriveErasedElsewhereDisconnectsWithItsIssue) {
    s.connect();
    // Another device erases the Drive data.
    SyncService other(s.f.db());
    // The second service shares the database and the login but bypasses c, so c learns of the
    // erasure only from what its next run finds on Drive.
    auto client = networkClientWithRule(std::nullopt);
    auto transport = std::make_shared<DriveSyncTransport>(
        client, [this](bool refresh) { return s.auth->accessToken(refresh); },
        GoogleHosts::sameBase(s.google.base()));
    waitTask(other.eraseRemote(transport));
    waitTask(c.syncNow());
    EXPECT_EQ(c.status().phase, SyncPhase::disconnected);
    // The issue is what tells this apart from a disconnection that the user asked for.
    EXPECT_EQ(c.status().issue, SyncIssue::driveErased);
    EXPECT_FALSE(s.store->current());
}

TEST_F(SyncControllerTest, EraseDriveLeavesTheMarkerAndDisconnects) {
    // Without an account there is nothing to erase and the task throws, while syncNow() reports
    // its failures in the status.
    EXPECT_THROW(waitTask(c.eraseDrive()), DriveException);
    s.connect();
    waitTask(c.eraseDrive());
    EXPECT_EQ(c.status().phase, SyncPhase::disconnected);
    // The state file is not removed: its content becomes the marker, so contentOf() must still
    // find it.
    EXPECT_TRUE(isErasedMarker(*s.google.contentOf(QStringLiteral("estat.json.gz"))));
    EXPECT_TRUE(s.google.countStartingWith(QStringLiteral("esborrat-")) > 0);
}

TEST_F(SyncControllerTest, AMergingRestoreNeedsASuccessfulSyncFirst) {
    s.connect();
    const auto backups = waitTask(c.autoBackups());
    ASSERT_EQ(backups.size(), 1);
    // Shared and const, because the same downloaded data is passed to the merge question and to
    // both restores.
    auto backup = std::make_shared<const BackupData>(waitTask(c.downloadAutoBackup(backups.first())));
    // True here with a connected account; without sign-in the same question gives false, as a
    // later test checks.
    EXPECT_TRUE(waitTask(c.restoreMerges(backup)));
    waitTask(c.restoreAutoBackup(backup));
    EXPECT_EQ(c.status().phase, SyncPhase::idle);
    EXPECT_EQ(c.status().account, s.google.email);

    s.google.goOffline();
    // The restore synchronises first, so being offline stops it with its own exception even though
    // the backup is already in memory.
    EXPECT_THROW(waitTask(c.restoreAutoBackup(backup)), AutoBackupSyncFailed);
    EXPECT_EQ(
        restoreSyncFailedMessage(c.status()),
        QStringLiteral("Abans de restaurar cal sincronitzar, i ara no s'ha pogut. Comprova la connexió i "
                       "torna-ho a provar."));
}

TEST_F(SyncControllerTest, ACancelledConnectGoesBackToTheStatusBefore) {
    // The browser is reported as opened but never returns to the loopback page, so the sign-in
    // stays pending until it is cancelled.
    s.browserAnswers = false;
    auto connecting = c.connectAccount();
    // Connecting starts asynchronously, so the test waits for the phase before it asks whether the
    // connect can be cancelled.
    ASSERT_TRUE(test::pumpUntil([&] { return c.status().phase == SyncPhase::connecting; }));
    EXPECT_TRUE(c.canCancelConnect());
    c.cancelConnect();
    waitTask(std::move(connecting));
    EXPECT_EQ(c.status().phase, SyncPhase::disconnected);
    EXPECT_FALSE(c.status().issue);
}

TEST_F(SyncControllerTest, NoticesMergeOncePerNewMessageAndDismissalsStick) {
    using Report = QList<QPair<SyncNotice, QStringList>>;
    SyncNoticeMap none;
    // Both messages are new to the empty map, so they are kept in the order reported. The second
    // merge brings only "b", which is already there, and the map stays equal.
    const SyncNoticeMap first = c.mergeNotices(none, Report{{SyncNotice::dataSkipped, {"a", "b"}}});
    EXPECT_EQ(first.value(SyncNotice::dataSkipped), (QStringList{"a", "b"}));
    // Nothing new: the same map comes back.
    EXPECT_EQ(c.mergeNotices(first, Report{{SyncNotice::dataSkipped, {"b"}}}), first);

    QStringList many;
    for (int i = 0; i < 25; ++i)
        many << QStringLiteral("m%1").arg(i);
    // The 25 messages run from m0 to m24. The cap must keep the end of the list, so m24 is still
    // last and any dropped ones are earlier.
    const SyncNoticeMap capped = c.mergeNotices(none, Report{{SyncNotice::dataSkipped, many}});
    EXPECT_EQ(capped.value(SyncNotice::dataSkipped).size(), SyncController::kMaxNoticesPerKind);
    EXPECT_EQ(capped.value(SyncNotice::dataSkipped).last(), QStringLiteral("m24"));
}

TEST(SyncControllerScheduleTest, AChangeStartsARunAfterThePause) {
    // A pause of 50 ms replaces the default 20 s, so the run comes while the test is pumping
    // events.
    test::SyncedScope s(std::chrono::milliseconds(50));
    s.connect();
    // Read after connecting, so that the upload of the first run is not mistaken for that of the
    // change.
    const auto before = s.google.contentOf(QStringLiteral("estat.json.gz"));
    test::seed::group(s.f.db(), QStringLiteral("Canvi"));
    // The change is synchronised without anyone asking for it.
    EXPECT_TRUE(
        test::pumpUntil([&] { return s.google.contentOf(QStringLiteral("estat.json.gz")) != before; }));
}

// A restore from the start-up failure closes the database, and a controller may be made over it
// then (the database replaced, the program ending): with a connected account, it starts no run
// and records nothing, and neither does a run asked of it.
TEST(SyncControllerScheduleTest, OverAClosedDatabaseNothingSyncs) {
    test::SyncedScope s;
    s.connect();
    // Taken before the database starts to close, so that any entry added by the new controller
    // would show as a difference.
    const QStringList before = s.f.log().recentEntries();
    const auto state = s.google.contentOf(QStringLiteral("estat.json.gz"));
    // Not waited for here: the controller is rebuilt once closing has been asked for, and the last
    // line checks that the closing does finish.
    QFuture<void> closing = s.f.scope->closeDatabase();
    s.f.scope->local<SyncControllers>().rebuild();
    // Asked for after rebuild(), so that this is the controller made over the closing database.
    SyncController& c = s.controller();
    waitTask(c.started());
    waitTask(c.syncNow());
    EXPECT_EQ(s.f.log().recentEntries(), before) << s.f.log().recentEntries().join('\n').toStdString();
    EXPECT_EQ(s.google.contentOf(QStringLiteral("estat.json.gz")), state);
    EXPECT_TRUE(test::pumpUntil([&] { return closing.isFinished(); }));
}

TEST(SyncControllerScheduleTest, WithoutSignInSyncIsUnavailableAndNeverRuns) {
    test::ScopeFixture f;
    // No auth is set, and that is what makes the phase unavailable instead of disconnected.
    SyncController::Options options;
    options.startTimers = false;
    // The options go in before the controller is first asked for, the same order that SyncedScope
    // follows.
    f.scope->local<SyncControllers>().setOptions(options);
    SyncController& c = syncController(*f.scope);
    waitTask(c.started());
    EXPECT_EQ(c.status().phase, SyncPhase::unavailable);
    // The task completes without an exception and the phase does not move.
    waitTask(c.syncNow());
    EXPECT_EQ(c.status().phase, SyncPhase::unavailable);
    auto backup = std::make_shared<const BackupData>();
    EXPECT_FALSE(waitTask(c.restoreMerges(backup)));
}

TEST(SyncTextsTest, LastSyncLineAndDetail) {
    // A fixed time makes the limits exact: 59 s ago is still "a moment", 60 s is 1 minute, 3599 s
    // rounds down to 59 minutes, and 3600 s switches to the clock time, 11:00.
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0));
    EXPECT_EQ(syncLastText(std::nullopt, now), QStringLiteral("Encara no s'ha sincronitzat"));
    EXPECT_EQ(syncLastText(now.addSecs(-59), now), QStringLiteral("Sincronitzat fa un moment"));
    // A last sync 30 s in the future, as after the clock is set back, reads as just now and not as
    // a negative time.
    EXPECT_EQ(syncLastText(now.addSecs(30), now), QStringLiteral("Sincronitzat fa un moment"));
    EXPECT_EQ(syncLastText(now.addSecs(-60), now), QStringLiteral("Sincronitzat fa 1 minut"));
    EXPECT_EQ(syncLastText(now.addSecs(-3599), now), QStringLiteral("Sincronitzat fa 59 minuts"));
    EXPECT_EQ(syncLastText(now.addSecs(-3600), now), QStringLiteral("Última sincronia: 11:00"));
    // One day before 2 March is 1 March, so the text goes on with the day number.
    EXPECT_TRUE(syncLastText(now.addDays(-1), now).startsWith(QStringLiteral("Última sincronia: 1 ")));

    // Up to 600 characters the detail stays whole. At 601 it is cut to the first 300 plus an
    // ellipsis, 301 in all. Runs of white space become one space and the ends are trimmed.
    EXPECT_EQ(syncDetailText(QString(600, QLatin1Char('x'))).size(), 600);
    EXPECT_EQ(syncDetailText(QString(601, QLatin1Char('x'))), QString(300, QLatin1Char('x')) + QChar(u'…'));
    EXPECT_EQ(syncDetailText(QStringLiteral("  a \n\t b ")), QStringLiteral("a b"));

    // The detail invalid_client is what turns a plain failure into the text about a problem that
    // trying again will not solve.
    SyncStatus failed =
        SyncStatus::of(SyncPhase::idle).withIssue(SyncIssue::failed, QStringLiteral("invalid_client"));
    EXPECT_TRUE(syncShowsDetail(failed));
    EXPECT_TRUE(
        syncStatusIssueText(failed)->startsWith(QStringLiteral("Hi ha un problema entre Brevalo i Google")));
    // An offline issue hides its detail even when it has one.
    EXPECT_FALSE(syncShowsDetail(failed.withIssue(SyncIssue::offline, QStringLiteral("x"))));
}

// The texts that ask the teacher to write to us name the built-in address; without one, the
// sentence that would name it is left out and what stands around it still reads whole.
TEST(SyncTextsTest, TheSupportAddressIsNamedOnlyWhenBuiltIn) {
    // The override outlives the test, so the guard removes it however the test ends and later
    // tests do not inherit it.
    const auto unset = qScopeGuard([] { setSupportAddressOverride(std::nullopt); });
    const SyncStatus setup =
        SyncStatus::of(SyncPhase::idle).withIssue(SyncIssue::failed, QStringLiteral("invalid_client"));
    setSupportAddressOverride(QStringLiteral("suport@example.cat"));
    EXPECT_TRUE(syncNoticeText(SyncNotice::dataSkipped)
                    .endsWith(QStringLiteral("versió més nova de Brevalo i, si torna a passar, escriu-nos a "
                                             "suport@example.cat i copia-hi el detall d'aquí sota.")));
    EXPECT_TRUE(syncNoticeText(SyncNotice::brokenStateReplaced)
                    .endsWith(QStringLiteral("torna-la a esborrar. Si torna a passar, escriu-nos a "
                                             "suport@example.cat i copia-hi el detall d'aquí sota.")));
    EXPECT_EQ(
        *syncStatusIssueText(setup),
        QStringLiteral("Hi ha un problema entre Brevalo i Google que no s'arreglarà tornant-ho a provar. "
                       "Escriu-nos a suport@example.cat i copia-hi el detall d'aquí sota."));

    setSupportAddressOverride(QString());
    EXPECT_TRUE(
        syncNoticeText(SyncNotice::dataSkipped)
            .endsWith(QStringLiteral("Comprova que tots els aparells tenen la versió més nova de Brevalo.")));
    EXPECT_TRUE(syncNoticeText(SyncNotice::brokenStateReplaced)
                    .endsWith(QStringLiteral("si en veus alguna, torna-la a esborrar.")));
    EXPECT_EQ(
        *syncStatusIssueText(setup),
        QStringLiteral("Hi ha un problema entre Brevalo i Google que no s'arreglarà tornant-ho a provar."));
    // The first letter is left out so that the search finds both "Escriu-nos" and "escriu-nos".
    for (const QString& text : {syncNoticeText(SyncNotice::dataSkipped),
                                syncNoticeText(SyncNotice::brokenStateReplaced), *syncStatusIssueText(setup)})
        EXPECT_FALSE(text.contains(QStringLiteral("scriu-nos"))) << text.toStdString();
}

} // namespace
} // namespace brevalo
