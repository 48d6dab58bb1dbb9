/*
 * Tests the home page: how groups are split into current, archived and earlier years, the texts it
 * shows, and how the page keeps up with the database while it is open. The first tests call plain
 * functions with fixed years and times. HomeScreenTest opens the page in a routed window with
 * open(), then changes groups or settings and waits for the page to follow. "Today" comes from the
 * fixture's clock, in November 2026, so the results do not depend on the machine's date. Where a
 * test expects nothing to appear, it drains the database first, so that the check cannot pass just
 * by being early.
 */
#include "features/groups/home_screen.h"

#include "data/course_terms/course_terms_notice.h"
#include "data/settings_keys.h"
#include "features/groups/backup_reminder.h"
#include "features/groups/course_terms_notice_text.h"
#include "features/groups/group_card.h"
#include "features/groups/groups_screens.h"
#include "features/groups/home_body.h"
#include "features/groups/home_test_support.h"
#include "l10n/app_localizations.h"
#include "shell/routes.h"
#include "ui/widgets/empty_state.h"

#include "support/input.h"
#include "support/pointer.h"
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brevalo {
namespace {

using test::await;
namespace seed = test::seed;
using test::pumpUntil;
using test::RoutedWindow;
using test::setSetting;

// The id is repeated in the name, G1, G2 and so on; the school year is given apart, in the hash of
// courses.
ClassGroup group(qint64 id, bool archived = false) {
    ClassGroup g;
    g.id = id;
    g.name = QStringLiteral("G%1").arg(id);
    g.archived = archived;
    return g;
}

TEST(HomeSections, PartitionsByCourseThenArchiveFlag) {
    const QList<ClassGroup> groups{group(1), group(2, true), group(3), group(4, true), group(5), group(6)};
    QHash<qint64, GroupCourses> courses;
    courses[1] = {{}, 2026};
    courses[2] = {{}, 2026};
    courses[3] = {{}, 2024};
    courses[4] = {{}, 2025}; // archived and earlier: goes to its year, not the archive
    courses[5] = {{}, 2027}; // later than today's year: current
    // 6 has no entry: current
    const HomeSections s = partitionGroups(groups, courses, 2026);
    auto ids = [](const QList<ClassGroup>& list) {
        QList<qint64> out;
        for (const auto& g : list)
            out << g.id;
        return out;
    };
    EXPECT_EQ(ids(s.current), (QList<qint64>{1, 5, 6}));
    EXPECT_EQ(ids(s.archived), (QList<qint64>{2}));
    ASSERT_EQ(s.earlier.size(), 2);
    // Earlier years come latest first.
    EXPECT_EQ(s.earlier[0].first, 2025);
    EXPECT_EQ(ids(s.earlier[0].second), (QList<qint64>{4}));
    EXPECT_EQ(s.earlier[1].first, 2024);
}

TEST(HomeLayout, ColumnsTitlesAndGreetings) {
    // The values on both sides of each limit: two columns from 600, three from 1100.
    EXPECT_EQ(homeColumns(599), 1);
    EXPECT_EQ(homeColumns(600), 2);
    EXPECT_EQ(homeColumns(1099), 2);
    EXPECT_EQ(homeColumns(1100), 3);
    // Three cards of 325 take 975 of the 1000 and leave 25 for the two gaps and the rounding.
    EXPECT_EQ(homeCardWidth(1000, 3), 325);
    EXPECT_EQ(earlierCourseTitle(2023, 1), QStringLiteral("Curs 2023-24 (1 grup)"));
    EXPECT_EQ(earlierCourseTitle(2023, 3), QStringLiteral("Curs 2023-24 (3 grups)"));
    // The second year is cut to two digits and keeps its zero: 1999 is followed by 00.
    EXPECT_EQ(earlierCourseTitle(1999, 2), QStringLiteral("Curs 1999-00 (2 grups)"));
    EXPECT_EQ(homeGreeting(QTime(13, 59)), QStringLiteral("Bon dia"));
    // A greeting changes on the hour itself: the afternoon starts at 14:00 and the evening at
    // 20:00.
    EXPECT_EQ(homeGreeting(QTime(14, 0)), QStringLiteral("Bona tarda"));
    EXPECT_EQ(homeGreeting(QTime(19, 59)), QStringLiteral("Bona tarda"));
    EXPECT_EQ(homeGreeting(QTime(20, 0)), QStringLiteral("Bon vespre"));
    // Spaces around the name are dropped, and a name made of spaces alone takes the comma with it.
    EXPECT_EQ(homeGreetingLine(QTime(9, 0), QStringLiteral("  Marta ")), QStringLiteral("Bon dia, Marta"));
    EXPECT_EQ(homeGreetingLine(QTime(9, 0), QStringLiteral("   ")), QStringLiteral("Bon dia"));
}

TEST(CourseTermsNoticeText, NamesTheSchoolYearsOfShiftsAndMoves) {
    const AppLocalizations& l10n = catalan();
    CourseTermsChanges shifts;
    // The school year comes from the corrected start day. 10 September 2024 and 8 January 2025
    // fall in the same one, so 2024-25 is named once for both terms.
    shifts.shifted = {ShiftedTerm{1, "1r", "", "", "2024-09-10", "2024-12-20", "a"},
                      ShiftedTerm{2, "2n", "", "", "2025-01-08", "2025-03-31", "b"}};
    EXPECT_EQ(
        courseTermsNoticeText(l10n, shifts),
        QStringLiteral("2 trimestres del curs 2024-25 tenien les dates d'un altre curs: ja tornen a ser del "
                       "seu curs. Revisa'n les dates si les havies canviat."));
    CourseTermsChanges moves;
    // Three moves, but all of group 7: the text counts groups, so it speaks of one.
    for (int i = 0; i < 3; ++i)
        moves.moved << MovedBlocks{7, "3r A", i, 10 + i, 2024, {}, QStringLiteral("m%1").arg(i)};
    EXPECT_EQ(
        courseTermsNoticeText(l10n, moves),
        QStringLiteral("La fórmula d'un grup era en un trimestre d'un altre curs: ara és al curs 2024-25, el "
                       "de les seves notes."));
    CourseTermsChanges both = shifts;
    both.shifted.resize(1);
    // A start day that cannot be read does not stop the text; its year counts as 0 and is written
    // 0-01.
    both.shifted[0].toStart = QStringLiteral("no és un dia");
    // The years are given as 2025, then 2023, and the text names them in ascending order.
    both.moved = {MovedBlocks{7, "", 1, 2, 2025, {}, "x"}, MovedBlocks{8, "", 1, 2, 2023, {}, "y"}};
    EXPECT_EQ(courseTermsNoticeText(l10n, both),
              QStringLiteral(
                  "Un trimestre del curs 0-01 tenia les dates d'un altre curs: ja torna a ser del seu curs. "
                  "Revisa'n les dates si les havies canviat. La fórmula de 2 grups era en un trimestre "
                  "d'un altre curs: ara és al curs 2023-24, 2025-26, el de les seves notes."));
}

CourseTermsChanges noticeOf(qint64 termId) {
    CourseTermsChanges c;
    // The last value differs from term to term, so the notices for terms 1 and 2 count as two
    // different changes when they are joined.
    c.shifted = {ShiftedTerm{termId, "1r", "2023-09-01", "2023-12-20", "2024-09-01", "2024-12-20",
                             QStringLiteral("shift:%1").arg(termId)}};
    return c;
}

// Writes the notice as JSON text under the settings key, where the code under test looks for a
// pending one.
void storeNotice(AppScope& scope, const CourseTermsChanges& notice) {
    setSetting(scope, settingKey::courseTermsNotice, QString::fromStdString(notice.toJson().dump()));
}

TEST(CourseTermsNoticeClear, KeepsANewerNoticeWrittenMeanwhile) {
    test::ScopeFixture f;
    AppScope& scope = *f.scope;
    const CourseTermsChanges shown = noticeOf(1);
    // What the database holds after a second change came in while the first was on screen: both
    // changes in one notice.
    const CourseTermsChanges newer = shown.followedBy(noticeOf(2));
    storeNotice(scope, newer);
    // The clearing compares what was shown with what is stored. They differ here, so nothing is
    // removed; otherwise the change to term 2 would never be told.
    EXPECT_FALSE(await(scope.database().run([&](Db& db) { return clearShownCourseTermsNotice(db, shown); })));
    EXPECT_EQ(await(scope.database().run([](Db& db) { return pendingCourseTermsNotice(db); })), newer);
    // Now the stored notice is the one shown, and it goes.
    EXPECT_TRUE(await(scope.database().run([&](Db& db) { return clearShownCourseTermsNotice(db, newer); })));
    EXPECT_EQ(await(scope.database().run([](Db& db) { return pendingCourseTermsNotice(db); })), std::nullopt);
}

class HomeScreenTest : public ::testing::Test {
protected:
    // Set before the first window, so that "/" leads to the home screen.
    void SetUp() override { setSetting(scope, QStringLiteral("onboardingDone"), QStringLiteral("true")); }

    // Null while another kind of page is on top.
    HomeScreen* home() { return qobject_cast<HomeScreen*>(appRouter(scope).topPage()); }
    // Opens the home page and waits until its groups are on screen.
    void open() {
        window = std::make_unique<RoutedWindow>(scope);
        appRouter(scope).go(QStringLiteral("/"));
        // The page has two ways to be ready: a body once there are groups, or the welcome message
        // when there are none. Waiting for the body alone would hang on an empty database.
        ASSERT_TRUE(pumpUntil([&] {
            return home() != nullptr &&
                   (home()->body() != nullptr ||
                    home()->findChild<EmptyState*>(QStringLiteral("home-welcome")) != nullptr);
        }));
        // Everything else the page watches has arrived too.
        test::drain(scope.database());
    }
    // Needs open() first, which creates the window. Gives null when no such widget exists, and
    // tests rely on that to show that something is absent.
    template <class T = QWidget> T* find(const QString& name) { return window->find<T>(name); }
    void expectNoGapBeforeTheLastCards(bool reminder);

    // The window goes first when the fixture is destroyed, as it is declared last and was built on
    // the scope.
    test::ScopeFixture f;
    AppScope& scope = *f.scope;
    std::unique_ptr<RoutedWindow> window;
};

TEST_F(HomeScreenTest, WelcomePageWithoutGroups) {
    open();
    auto* empty = home()->findChild<EmptyState*>(QStringLiteral("home-welcome"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("Et donem la benvinguda!"));
    EXPECT_NE(find<QPushButton>(QStringLiteral("create-first-group")), nullptr);
    // This button exists but is hidden, unlike the tools and the reminder below, which are not
    // there at all.
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("new-group"))->isVisible());
    EXPECT_EQ(find(QStringLiteral("home-tools")), nullptr);
    EXPECT_EQ(find(QStringLiteral("backup-reminder")), nullptr);
}

TEST_F(HomeScreenTest, SectionsFollowTheGroupsLive) {
    const qint64 current =
        seed::group(scope.database(), QStringLiteral("3r A"), {.subject = QStringLiteral("Matemàtiques")});
    const qint64 archived = seed::group(scope.database(), QStringLiteral("2n B"), {.archived = true});
    const qint64 old = seed::group(scope.database(), QStringLiteral("1r C"), {.archived = true});
    // Archived and from October 2024: the year decides where it goes, so the archive's header
    // counts one group, not two.
    seed::createdAt(scope.database(), old, QDateTime(QDate(2024, 10, 1), QTime(9, 0)));
    open();
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("courseGroups2024")) != nullptr; }));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("new-group"))->isVisible());
    EXPECT_NE(find(QStringLiteral("group-card-%1").arg(current)), nullptr);
    auto* archivedHeader = find<QAbstractButton>(QStringLiteral("archivedGroups"));
    ASSERT_NE(archivedHeader, nullptr);
    EXPECT_EQ(archivedHeader->text(), QStringLiteral("Grups arxivats (1)"));
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("courseGroups2024"))->text(),
              QStringLiteral("Curs 2024-25 (1 grup)"));
    // Folded at first; opening remembers across rebuilds.
    EXPECT_FALSE(find(QStringLiteral("archivedGroups-content"))->isVisible());
    test::click(archivedHeader, Qt::LeftButton);
    EXPECT_TRUE(find(QStringLiteral("archivedGroups-content"))->isVisible());
    auto* archivedCard = find<GroupCard>(QStringLiteral("group-card-%1").arg(archived));
    ASSERT_NE(archivedCard, nullptr);
    EXPECT_TRUE(archivedCard->muted());
    EXPECT_EQ(archivedCard->badgeSymbol(), QStringLiteral("inventory_2"));
    // The archived group of an earlier year is in its year's section.
    auto* oldCard = find<GroupCard>(QStringLiteral("group-card-%1").arg(old));
    ASSERT_NE(oldCard, nullptr);
    // Ancestry can be checked while the section is still folded.
    EXPECT_TRUE(find(QStringLiteral("courseGroups2024-content"))->isAncestorOf(oldCard));
    EXPECT_EQ(oldCard->badgeSymbol(), QStringLiteral("history"));
    EXPECT_TRUE(oldCard->menuKeys().contains(QStringLiteral("continueCourse")));
    EXPECT_FALSE(oldCard->menuKeys().contains(QStringLiteral("archive")));
    EXPECT_EQ(oldCard->findChild<QWidget*>(QStringLiteral("group-quick-grades")), nullptr);

    seed::students(scope.database(), current, 2);
    // The new count can replace the card, so it is looked up again on each try.
    ASSERT_TRUE(pumpUntil([&] {
        auto* card = find<GroupCard>(QStringLiteral("group-card-%1").arg(current));
        return card != nullptr && card->detailText() == QStringLiteral("Matemàtiques  ·  2 alumnes");
    }));
    // Adding the students refreshed the page, and the section opened by hand has to stay open.
    EXPECT_TRUE(find(QStringLiteral("archivedGroups-content"))->isVisible());
}

// Reads started before the page, once in, give its first build the cards: nothing waits for
// another turn of the event loop. Let go, they leave the page following the data on its own.
TEST_F(HomeScreenTest, FirstReadsStartedBeforeThePageGiveItsFirstBuildTheCards) {
    const qint64 group = seed::group(scope.database(), QStringLiteral("3r A"));
    seed::students(scope.database(), group, 3);
    // Starts the queries without a page. A page made after they have answered takes their results
    // over.
    startHomeReads(scope);
    // The school years with data are asked for last, and the reader answers in order.
    ASSERT_TRUE(pumpUntil([&] { return scope.groupCourses().hasValue(); }));
    HomeScreen page(scope);
    // Nothing runs between the constructor and this line, so the body must have been built inside
    // the constructor.
    ASSERT_NE(page.body(), nullptr); // no loading state in between
    const auto card = [&] { return page.findChild<GroupCard*>(QStringLiteral("group-card-%1").arg(group)); };
    ASSERT_NE(card(), nullptr);
    // The student count was among the early reads as well, so the first build shows 3 and not an
    // empty group.
    EXPECT_EQ(card()->detailText(), QStringLiteral("3 alumnes"));

    // The page holds the queries now; it follows the data on its own.
    seed::students(scope.database(), group, 1);
    // One more student makes 4. The early reads are finished, so this change comes through the
    // page's own queries.
    ASSERT_TRUE(
        pumpUntil([&] { return card() != nullptr && card()->detailText() == QStringLiteral("4 alumnes"); }));

    // Taken over once: a page opened later waits for its own reads rather than take old ones.
    seed::students(scope.database(), group, 1);
    HomeScreen later(scope);
    // No body yet, even though the early reads did finish once: their results went to the first
    // page. Handing them out again would show this one a count of 3.
    EXPECT_EQ(later.body(), nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        auto* c = later.findChild<GroupCard*>(QStringLiteral("group-card-%1").arg(group));
        return c != nullptr && c->detailText() == QStringLiteral("5 alumnes");
    }));
}

TEST_F(HomeScreenTest, MessagesInPlaceOfCurrentGroups) {
    const qint64 old = seed::group(scope.database(), QStringLiteral("4t A"));
    // October 2025 is course 2025-26, one before the clock's, so there are groups but none of this
    // year.
    seed::createdAt(scope.database(), old, QDateTime(QDate(2025, 10, 1), QTime(9, 0)));
    open();
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("home-new-course")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("home-new-course"))
                  ->findChild<QLabel*>(QStringLiteral("home-message-title"))
                  ->text(),
              QStringLiteral("Ha començat el curs 2026-27"));
    // With an archived current-year group, the all-archived message wins.
    seed::group(scope.database(), QStringLiteral("2n A"), {.archived = true});
    // The two messages exclude each other, and adding one archived group of this year swaps them
    // while the page is open.
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("home-all-archived")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("home-new-course")), nullptr);
}

TEST_F(HomeScreenTest, BackupReminderUsesTheInjectedClock) {
    const qint64 id = seed::group(scope.database(), QStringLiteral("3r A"));
    // The reminder is about student data, so the group gets a student.
    seed::students(scope.database(), id, 1);
    // Six days before the fixture's clock, weeks before the machine's date: no reminder is due.
    setSetting(scope, QStringLiteral("lastBackupAt"), QStringLiteral("2026-11-10T10:00:00"));
    setSetting(scope, QStringLiteral("localBackupEnabled"), QStringLiteral("false"));
    open();
    EXPECT_EQ(find(QStringLiteral("backup-reminder")), nullptr);

    setSetting(scope, QStringLiteral("lastBackupAt"), QStringLiteral("2026-10-01T10:00:00"));
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("backup-reminder")) != nullptr; }));
    // From 1 October to 16 November, the fixture's day, is 46 days: 31 to 1 November and 15 more.
    EXPECT_EQ(find<BackupReminderCard>(QStringLiteral("backup-reminder"))->title(),
              QStringLiteral("Fa 46 dies que no fas cap còpia de seguretat"));
    test::click(find<QAbstractButton>(QStringLiteral("backup-dismiss")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("backup-reminder")) == nullptr; }));
    // Hidden for the rest of the run, also when the reminder changes.
    setSetting(scope, QStringLiteral("lastBackupAt"), QStringLiteral("2026-09-01T10:00:00"));
    // This date would make the reminder due by 76 days. Draining first lets the page see it, so
    // the absence comes from the dismissal.
    test::drain(scope.database());
    EXPECT_EQ(find(QStringLiteral("backup-reminder")), nullptr);
}

// Goes through the three cases in turn: no group of this year gives a message, one is opened
// straight away, two bring up a sheet to choose from.
TEST_F(HomeScreenTest, GroupToolsAskOnlyWhenThereIsAChoice) {
    open();
    // No group at all shows the welcome page; a group of an earlier year offers no tool target.
    const qint64 old = seed::group(scope.database(), QStringLiteral("Vell"));
    seed::createdAt(scope.database(), old, QDateTime(QDate(2024, 10, 1), QTime(9, 0)));
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("courseGroups2024")) != nullptr; }));
    // The tools need the groups' school years, so everything has to be read before the click.
    test::drain(scope.database());
    test::click(find<QAbstractButton>(QStringLiteral("tool-reports")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil(
        [&] { return window->snackText() == QStringLiteral("Encara no tens cap grup en aquest curs."); }));

    const qint64 a = seed::group(scope.database(), QStringLiteral("3r A"));
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("group-card-%1").arg(a)) != nullptr; }));
    test::click(find<QAbstractButton>(QStringLiteral("tool-competencies")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil(
        [&] { return appRouter(scope).location() == QStringLiteral("/groups/%1/competencies").arg(a); }));

    // The tool has left the home page; the next round has to start there again.
    appRouter(scope).go(QStringLiteral("/"));
    const qint64 b =
        seed::group(scope.database(), QStringLiteral("3r B"), {.subject = QStringLiteral("Física")});
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("group-card-%1").arg(b)) != nullptr; }));
    test::click(find<QAbstractButton>(QStringLiteral("tool-reports")), Qt::LeftButton);
    QDialog* sheet = nullptr;
    ASSERT_TRUE(
        pumpUntil([&] { return (sheet = test::openDialog(QStringLiteral("pick-group-sheet"))) != nullptr; }));
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("pick-group-title"))->text(),
              QStringLiteral("Informes de quin grup?"));
    // An earlier group is not offered here either.
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("pick-group-%1").arg(old)), nullptr);
    // The second group is picked, so the location shows that the choice was used and not just the
    // first group.
    test::click(sheet->findChild<QAbstractButton*>(QStringLiteral("pick-group-%1").arg(b)), Qt::LeftButton);
    ASSERT_TRUE(
        pumpUntil([&] { return appRouter(scope).location() == QStringLiteral("/groups/%1/report").arg(b); }));
}

// With more groups than the first frame shows, the cards below it come right after that frame:
// all of them, in the groups' order on screen and for the keyboard, before the tools.
TEST_F(HomeScreenTest, CardsPastTheFirstFrameFollowInOrder) {
    QList<qint64> ids;
    // One transaction, so that the sixty groups arrive as a single change.
    await(scope.database().transaction([&](Db& db) {
        for (int i = 0; i < 60; ++i)
            ids << seed::group(db, QStringLiteral("Grup %1").arg(i, 2, 10, QLatin1Char('0')));
    }));
    open();
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("group-card-%1").arg(ids.last())) != nullptr; }));
    QList<qint64> shown;
    QWidget* tools = find(QStringLiteral("tool-rubrics"));
    ASSERT_NE(tools, nullptr);
    bool toolsAfterCards = false;
    // Follows the order of the Tab key from the first card. Qt's focus chain is a ring, so the
    // walk ends at the tool button rather than at a last widget.
    for (QWidget* w = find(QStringLiteral("group-card-%1").arg(ids.first()));
         w != nullptr && !toolsAfterCards; w = w->nextInFocusChain()) {
        // The buttons inside the cards are in the chain too and are passed over.
        if (auto* card = qobject_cast<GroupCard*>(w))
            shown << card->group().id;
        toolsAfterCards = w == tools;
    }
    // Equal lists also mean that no card is missing or comes twice.
    EXPECT_EQ(shown, ids);
    EXPECT_TRUE(toolsAfterCards);
    // Placed row after row, none on another.
    QWidget* previous = nullptr;
    for (const qint64 id : ids) {
        QWidget* card = find(QStringLiteral("group-card-%1").arg(id));
        ASSERT_TRUE(card->isVisible());
        if (previous != nullptr) {
            // The next card is either in a lower row or further right in the same one.
            EXPECT_TRUE(card->y() > previous->y() ||
                        (card->y() == previous->y() && card->x() > previous->x()));
        }
        previous = card;
    }
}

// Only the cards a frame shows are built before it: every frame drawn while cards are still to
// come has built cards down to the bottom of the view, at the top or scrolled down when the groups
// change, below the backup reminder or with none.
void HomeScreenTest::expectNoGapBeforeTheLastCards(bool reminder) {
    // Far more than fit the window, so some frames have to be drawn before the last cards exist.
    const int groups = 60;
    const qint64 first = await(scope.database().transaction([&](Db& db) {
        QList<qint64> ids;
        for (int i = 0; i < groups; ++i)
            ids << seed::group(db, QStringLiteral("Grup %1").arg(i, 2, 10, QLatin1Char('0')));
        return ids.first();
    }));
    if (reminder) {
        // Students with no backup for weeks.
        seed::students(scope.database(), first, 1);
        setSetting(scope, QStringLiteral("lastBackupAt"), QStringLiteral("2026-10-01T10:00:00"));
        setSetting(scope, QStringLiteral("localBackupEnabled"), QStringLiteral("false"));
    }
    // Looks at paint events as they are about to be delivered, which is the moment when a gap
    // would become visible.
    struct Frames : QObject {
        int partial = 0;
        QStringList gaps;
        QElapsedTimer sinceOpen;
        qint64 firstPaintMs = -1;
        bool eventFilter(QObject* watched, QEvent* event) override {
            // The answer is false on each path, so the filter watches and the widget still gets
            // its event.
            if (event->type() != QEvent::Paint || watched->objectName() != QLatin1String("home-content"))
                return false;
            if (firstPaintMs < 0)
                firstPaintMs = sinceOpen.elapsed();
            HomeBody* b = nullptr;
            // The paint goes to the inner content widget; its scroll area, found by climbing up,
            // knows how much is in view.
            for (QWidget* w = static_cast<QWidget*>(watched); w != nullptr && b == nullptr;
                 w = w->parentWidget())
                b = qobject_cast<HomeBody*>(w);
            if (b == nullptr)
                return false;
            const QList<GroupCard*> cards = b->widget()->findChildren<GroupCard*>();
            // With all the cards there, an empty strip at the bottom is no sign of anything late.
            if (cards.size() >= groups)
                return false;
            ++partial;
            int bottom = 0;
            // Measured in the viewport's coordinates, so the scroll position is already taken into
            // account.
            for (GroupCard* card : cards)
                bottom = std::max(bottom, card->mapTo(b->viewport(), QPoint(0, card->height())).y());
            // With a view 800 high, cards that end at 760 leave a strip of 40 empty, while an end
            // at 900 covers it.
            if (bottom < b->viewport()->height())
                gaps << QStringLiteral("%1 cards end at %2 of %3, scrolled to %4")
                            .arg(cards.size())
                            .arg(bottom)
                            .arg(b->viewport()->height())
                            .arg(b->verticalScrollBar()->value());
            return false;
        }
        // The filter reads this member and not the function's constant of the same name, because
        // the total grows from 60 to 61 during the test.
        int groups = 0;
    } frames;
    frames.groups = groups;
    // In place before the page opens, or the first frame would be missed.
    qApp->installEventFilter(&frames);
    frames.sinceOpen.start();
    open();
    ASSERT_TRUE(
        pumpUntil([&] { return home()->body()->widget()->findChildren<GroupCard*>().size() == groups; }));
    EXPECT_EQ(find(QStringLiteral("backup-reminder")) != nullptr, reminder);
    // The rest of the cards come anyway once the first frame is late (300 ms), as on a loaded machine.
    if (frames.firstPaintMs < 300) {
        // Keeps the test from passing for nothing: without a single unfinished frame the list of
        // gaps would be empty anyway.
        EXPECT_GT(frames.partial, 0) << "every card was built before the first frame";
    }

    // Scrolled half way down, a new group rebuilds the page.
    QScrollBar* scroll = home()->body()->verticalScrollBar();
    // Half way down, cards above the view must be there as well before the ones in it can be
    // drawn.
    scroll->setValue(scroll->maximum() / 2);
    // Raised before the group is added: with 60 still set, a rebuilt page lacking its last card
    // would pass for complete.
    frames.groups = groups + 1;
    seed::group(scope.database(), QStringLiteral("Grup nou"));
    ASSERT_TRUE(
        pumpUntil([&] { return home()->body()->widget()->findChildren<GroupCard*>().size() == groups + 1; }));
    qApp->removeEventFilter(&frames);
    // Judges the frames of both rounds together; each gap tells how many cards there were and
    // where they ended.
    EXPECT_TRUE(frames.gaps.isEmpty()) << frames.gaps.join(QStringLiteral("; ")).toStdString();
}

TEST_F(HomeScreenTest, FramesBeforeTheLastCardsShowNoGap) {
    expectNoGapBeforeTheLastCards(false);
}

// The reminder pushes the cards down, so a different number of them fills the first view.
TEST_F(HomeScreenTest, FramesBeforeTheLastCardsShowNoGapBelowTheReminder) {
    expectNoGapBeforeTheLastCards(true);
}

TEST_F(HomeScreenTest, CourseTermsNoticeIsAnnouncedOnceAndCanBeUndone) {
    seed::group(scope.database(), QStringLiteral("3r A"));
    open();
    // A real row, so that the undo has a term whose dates it can put back.
    const qint64 termId = await(scope.database().transaction([](Db& db) {
        return SettingsRepository::addTerm(db, QStringLiteral("1r"), QStringLiteral("2026-09-01"),
                                           QStringLiteral("2026-12-20"));
    }));
    CourseTermsChanges notice;
    // Tells of a move from 2025 to 2026, in line with the dates stored above. The last value is
    // the key under which the undo files the change.
    notice.shifted = {ShiftedTerm{termId, "1r", "2025-09-01", "2025-12-20", "2026-09-01", "2026-12-20",
                                  QStringLiteral("shift:t1:2025-09-01")}};
    // Stored while the page is open, which must pick the notice up without being opened again.
    storeNotice(scope, notice);
    ASSERT_TRUE(pumpUntil(
        [&] { return window->snackText().startsWith(QStringLiteral("Un trimestre del curs 2026-27")); }));
    // Showing the notice clears it from the settings, which is what keeps it from being announced
    // again.
    ASSERT_TRUE(pumpUntil([&] {
        return !await(scope.database().run([](Db& db) { return pendingCourseTermsNotice(db); })).has_value();
    }));
    auto* undo = window->messenger->current()->findChild<QAbstractButton*>(QStringLiteral("snack-action"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), QStringLiteral("Desfés"));
    test::click(undo, Qt::LeftButton);
    auto startOf = [&] {
        const auto terms =
            await(scope.database().run([](Db& db) { return SettingsRepository::getTerms(db); }));
        for (const Term& term : terms)
            if (term.id == termId)
                return term.startDay;
        // An empty text when the term is gone, which the wait below treats like any other wrong
        // date.
        return QString();
    };
    ASSERT_TRUE(pumpUntil([&] { return startOf() == QStringLiteral("2025-09-01"); }))
        << startOf().toStdString() << " / " << window->snackText().toStdString();
    const auto declined = await(scope.database().run([](Db& db) { return readCourseTermsDeclined(db); }));
    // The undo also records the change as declined, apart from putting the dates back.
    EXPECT_TRUE(declined.contains(QStringLiteral("shift:t1:2025-09-01")));
}

// The reminder closed with the pointer keeps its place, empty, while a second press could still
// come: that press lands on it, not on a group moved up under the pointer; the card goes once the
// pointer has left it.
TEST_F(HomeScreenTest, TheReminderClosedWithThePointerMovesNothingUnderIt) {
    for (const QString& name : {QStringLiteral("3r A"), QStringLiteral("3r B"), QStringLiteral("4t A")})
        seed::students(scope.database(), seed::group(scope.database(), name), 2);
    setSetting(scope, QStringLiteral("lastBackupAt"), QStringLiteral("2026-10-01T10:00:00"));
    setSetting(scope, QStringLiteral("localBackupEnabled"), QStringLiteral("false"));
    open();
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("backup-reminder")) != nullptr; }));
    auto* close = find<QAbstractButton>(QStringLiteral("backup-dismiss"));
    // A button that has not been laid out has an empty rectangle and offers the pointer no place
    // to aim at.
    ASSERT_TRUE(pumpUntil([&] { return close->isVisible() && !close->rect().isEmpty(); }));
    const test::Pointer pointer = test::pointerOn(close);
    // Climbs from the widget under the pointer, since that can be a child of the reminder. It is
    // asked afresh on each call, as the page may move while the pointer stays.
    const auto onReminder = [&] {
        for (QWidget* w = pointer.under(); w != nullptr; w = w->parentWidget())
            if (w->objectName() == QStringLiteral("backup-reminder"))
                return true;
        return false;
    };
    ASSERT_TRUE(onReminder());
    // A group opened by mistake would add a page, so the number of pages tells whether the second
    // press reached a card.
    const int depth = appRouter(scope).depth();

    pointer.click();
    // The condition is the failure: the reminder must stay under the pointer for as long as a
    // second press would still count as a double click.
    test::withinDoubleClick([&] { return !onReminder(); });
    EXPECT_TRUE(onReminder());
    pointer.secondPress();
    test::drain(scope.database());
    // Drained first, so that a page opened by the second press would have shown up by now.
    EXPECT_EQ(appRouter(scope).depth(), depth);
    EXPECT_NE(home(), nullptr);

    // To the bottom left corner of the window, away from the reminder, which may now give up its
    // place.
    test::Pointer{pointer.window, QPoint(4, pointer.window->height() - 4)}.moveThere();
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("backup-reminder")) == nullptr; }));
    // The dismissal is kept in the scope and not in the card, so it outlives the card that has
    // just gone.
    EXPECT_TRUE(BackupReminderDismissed::of(scope).value());
}

} // namespace
} // namespace brevalo
