/*
 * Checks how stored backup times become a reminder: the latest usable time is picked, the 14-day
 * rule turns it into an optional BackupReminder, and the title, explanation and card are built
 * from that value. The settings tests run the same rule with times taken from AppSettings. The
 * date tests measure from one fixed moment, so their results do not shift with the clock.
 */
#include "features/groups/backup_reminder.h"

#include "features/groups/home_test_support.h"
#include "state/shared_values.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

// Local time on purpose: the comparison with toUTC() further down needs two values that differ in
// time spec but not in instant.
const QDateTime kNow(QDate(2026, 11, 16), QTime(10, 0));

// Counts days as exact 24-hour spans, so daysAgo(14) is 1,209,600,000 ms before kNow even when a
// clock change falls in between.
QDateTime daysAgo(double days) {
    return kNow.addMSecs(-qint64(days * 86400.0 * 1000.0));
}

TEST(LatestBackupAt, SkipsMissingAndFarFutureTimesAndComparesInstants) {
    EXPECT_EQ(latestBackupAt({}, kNow), std::nullopt);
    EXPECT_EQ(latestBackupAt({std::nullopt, std::nullopt}, kNow), std::nullopt);
    // Up to a day ahead still counts; more than that is ignored.
    EXPECT_EQ(latestBackupAt({kNow.addSecs(86400)}, kNow), kNow.addSecs(86400));
    EXPECT_EQ(latestBackupAt({kNow.addSecs(86401)}, kNow), std::nullopt);
    // The time five days ahead is dropped first; of the two left, one day ago is later than three.
    EXPECT_EQ(latestBackupAt({daysAgo(3), kNow.addDays(5), daysAgo(1)}, kNow), daysAgo(1));
    // The same instant written in UTC is not "later" than its local form.
    const QDateTime local = daysAgo(2);
    const QDateTime utc = local.toUTC();
    // QDateTime's == compares instants, so comparing the values would pass whichever came back.
    // The time spec shows that the first of two equal instants is kept.
    EXPECT_EQ(latestBackupAt({local, utc}, kNow)->timeSpec(), local.timeSpec());
}

TEST(BackupReminderFor, FollowsTheFourteenDayRule) {
    struct Case {
        const char* what;
        std::optional<QDateTime> latest;
        int students;
        std::optional<BackupReminder> expected;
    };
    // The limit is strict and the day count rounds down: 14 days sharp gives nothing, one
    // millisecond more gives a reminder of 14. A time too far ahead gives the same reminder as no
    // backup, and without students there is none at all.
    const Case cases[] = {
        {"no students", std::nullopt, 0, std::nullopt},
        {"no students, old backup", daysAgo(100), 0, std::nullopt},
        {"never backed up", std::nullopt, 3, BackupReminder{}},
        {"far future", kNow.addDays(2), 3, BackupReminder{}},
        {"exactly 14 days", daysAgo(14), 3, std::nullopt},
        {"14 days and a millisecond", daysAgo(14).addMSecs(-1), 3, BackupReminder{14, false}},
        {"15 days", daysAgo(15), 3, BackupReminder{15, false}},
        {"yesterday", daysAgo(1), 3, std::nullopt},
        {"within the next day", kNow.addSecs(3600), 3, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backupReminderFor(c.latest, kNow, c.students), c.expected) << c.what;
}

TEST(BackupReminderForSettings, CountsLocalCopiesOnlyWhenTheyAreAway) {
    auto settings = [] {
        AppSettings s;
        return s;
    };
    AppSettings onlyLocal = settings();
    onlyLocal.localBackupAt = daysAgo(1);
    // The copy is one day old, but with no folder chosen it does not count as a backup. It only
    // sets the second field, which changes the wording.
    EXPECT_EQ(backupReminderForSettings(onlyLocal, kNow, 5), (BackupReminder{std::nullopt, true}));

    AppSettings chosenFolder = onlyLocal;
    chosenFolder.localBackupDir = QStringLiteral("/media/usb/copies");
    EXPECT_EQ(backupReminderForSettings(chosenFolder, kNow, 5), std::nullopt);

    AppSettings switchedOff = onlyLocal;
    switchedOff.localBackupEnabled = false;
    // The local time is still stored, yet with local copies switched off it neither counts nor
    // sets the second field.
    EXPECT_EQ(backupReminderForSettings(switchedOff, kNow, 5), BackupReminder{});

    AppSettings manualOld = onlyLocal;
    manualOld.lastBackupAt = daysAgo(20);
    // The days come from the manual backup, 20 days old, and not from yesterday's local copy,
    // which still sets the second field.
    EXPECT_EQ(backupReminderForSettings(manualOld, kNow, 5), (BackupReminder{20, true}));

    AppSettings synced = settings();
    synced.syncConfigured = true;
    synced.autoBackupAt = daysAgo(30);
    EXPECT_EQ(backupReminderForSettings(synced, kNow, 5), (BackupReminder{30, false}));

    AppSettings future = settings();
    future.lastBackupAt = kNow.addDays(2);
    EXPECT_EQ(backupReminderForSettings(future, kNow, 5), BackupReminder{});

    // The same settings gave a 20-day reminder with five students; zero students silence it.
    EXPECT_EQ(backupReminderForSettings(manualOld, kNow, 0), std::nullopt);
}

TEST(BackupReminderTexts, TitleAndExplanationByCase) {
    EXPECT_EQ(backupReminderTitle({}), QStringLiteral("Encara no has fet cap còpia de seguretat"));
    EXPECT_EQ(backupReminderTitle({std::nullopt, true}),
              QStringLiteral("Encara no has fet cap còpia fora d'aquest ordinador"));
    EXPECT_EQ(backupReminderTitle({15, false}),
              QStringLiteral("Fa 15 dies que no fas cap còpia de seguretat"));
    EXPECT_EQ(backupReminderTitle({1, false}), QStringLiteral("Fa 1 dia que no fas cap còpia de seguretat"));
    EXPECT_EQ(backupReminderTitle({20, true}),
              QStringLiteral("Fa 20 dies que no fas cap còpia fora d'aquest ordinador"));
    // Both flags are on here, and the text about local copies wins over the one about sync.
    EXPECT_TRUE(backupReminderExplanation({std::nullopt, true}, true).startsWith("Tens còpies automàtiques"));
    EXPECT_TRUE(backupReminderExplanation({30, false}, true).startsWith("La sincronia no és una còpia"));
    EXPECT_TRUE(
        backupReminderExplanation({}, false).startsWith("Les dades només es desen en aquest dispositiu"));
}

TEST(BackupReminderCard, CloseButtonDismissesForTheRun) {
    test::ScopeFixture f;
    AppScope& scope = *f.scope;
    BackupReminderCard card(scope, BackupReminder{}, nullptr);
    // Read before the click, so the later true can only come from the button.
    EXPECT_FALSE(BackupReminderDismissed::of(scope).value());
    auto* close = card.findChild<QToolButton*>(QStringLiteral("backup-dismiss"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Amaga l'avís"));
    close->click();
    EXPECT_TRUE(BackupReminderDismissed::of(scope).value());
    // One flag per running app.
    EXPECT_EQ(&BackupReminderDismissed::of(scope), &BackupReminderDismissed::of(scope));
}

} // namespace
} // namespace brevalo
