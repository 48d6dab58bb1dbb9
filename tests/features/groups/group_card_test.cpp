/*
 * Tests the card that stands for a group on the home page and the actions reached from it:
 * opening, deleting, archiving, continuing and handing over. Most tests seed groups, call open()
 * to show the home page in a routed window, act on the card and then check the router's location,
 * the snack bar or the stored row. The page may replace its cards when the data changes, so a card
 * is looked up again by id after a change instead of being kept in a pointer. Deleting is tested
 * without the page, through its own dialog and messenger.
 */
#include "features/groups/group_card.h"

#include "data/repositories/groups_repository.h"
#include "features/groups/group_actions.h"
#include "features/groups/home_screen.h"
#include "features/groups/home_test_support.h"
#include "shell/routes.h"
#include "ui/feedback.h"

#include "support/input.h"
#include "support/screenshots.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::await;
namespace seed = test::seed;
using test::pumpUntil;
using test::setSetting;

class GroupCardTest : public ::testing::Test {
protected:
    // Written before a window exists, because open() counts on "/" leading to the home screen.
    void SetUp() override { setSetting(scope, QStringLiteral("onboardingDone"), QStringLiteral("true")); }
    void open() {
        window = std::make_unique<test::RoutedWindow>(scope);
        appRouter(scope).go(QStringLiteral("/"));
        // A failed ASSERT leaves open() but not the test that called it, which is one reason why
        // the tests check for their card right afterwards.
        ASSERT_TRUE(
            pumpUntil([&] { return qobject_cast<HomeScreen*>(appRouter(scope).topPage()) != nullptr; }));
    }
    GroupCard* card(qint64 id) { return window->find<GroupCard>(QStringLiteral("group-card-%1").arg(id)); }
    // Gives null when the wait runs out, so a caller has to check before it uses the card.
    GroupCard* waitCard(qint64 id) {
        pumpUntil([&] { return card(id) != nullptr; });
        return card(id);
    }
    // Reads the row itself rather than what a card shows; empty once the group has been deleted.
    std::optional<ClassGroup> stored(qint64 id) {
        return await(scope.database().run([id](Db& db) { return GroupsRepository::getGroup(db, id); }));
    }
    void answerDialog(const QString& button) {
        QDialog* dialog = nullptr;
        // The condition also stores the dialog, so the pointer is set when the wait ends well.
        ASSERT_TRUE(pumpUntil(
            [&] { return (dialog = test::openDialog(QStringLiteral("confirm-dialog"))) != nullptr; }));
        test::click(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
    }
    // Null both without a snack bar and with one that offers no action.
    QAbstractButton* snackAction() {
        SnackBar* snack = window->messenger->current();
        return snack != nullptr ? snack->findChild<QAbstractButton*>(QStringLiteral("snack-action"))
                                : nullptr;
    }

    // The order of these three matters: scope refers into f, and window, declared last, is
    // destroyed first, while the scope it was built on still exists.
    test::ScopeFixture f;
    AppScope& scope = *f.scope;
    std::unique_ptr<test::RoutedWindow> window;
};

TEST_F(GroupCardTest, DetailLineAndTapTargets) {
    const qint64 plain = seed::group(scope.database(), QStringLiteral("3r A"));
    const qint64 subject =
        seed::group(scope.database(), QStringLiteral("3r B"), {.subject = QStringLiteral("Física")});
    const qint64 old = seed::group(scope.database(), QStringLiteral("1r C"));
    // October 2024 puts the group into the section of course 2024, whose cards lead to their
    // grades.
    seed::createdAt(scope.database(), old, QDateTime(QDate(2024, 10, 1), QTime(9, 0)));
    open();
    ASSERT_NE(waitCard(plain), nullptr);
    // Without a subject the line is the student count alone; with one, the subject comes first.
    EXPECT_EQ(card(plain)->detailText(), QStringLiteral("Cap alumne"));
    EXPECT_EQ(waitCard(subject)->detailText(), QStringLiteral("Física  ·  Cap alumne"));
    auto* notes = card(plain)->findChild<QAbstractButton*>(QStringLiteral("group-quick-grades"));
    ASSERT_NE(notes, nullptr);
    // The group's name is in it because the same button is on other cards too, and a screen reader
    // has to tell them apart.
    EXPECT_EQ(notes->accessibleName(), QStringLiteral("Notes · 3r A"));

    test::click(notes, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil(
        [&] { return appRouter(scope).location() == QStringLiteral("/groups/%1?tab=grades").arg(plain); }));
    appRouter(scope).go(QStringLiteral("/"));
    // Near the corner, so that the press lands on the card itself and not on a button inside it. A
    // card of this year opens the group without a tab.
    test::click(waitCard(plain), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(
        pumpUntil([&] { return appRouter(scope).location() == QStringLiteral("/groups/%1").arg(plain); }));
    appRouter(scope).go(QStringLiteral("/"));
    auto* section = window->waitFor<QAbstractButton>(QStringLiteral("courseGroups2024"));
    ASSERT_NE(section, nullptr);
    // The section of an earlier year starts folded; its card can be clicked once it is open.
    section->click();
    GroupCard* oldCard = waitCard(old);
    ASSERT_NE(oldCard, nullptr);
    test::click(oldCard, Qt::LeftButton, {}, QPoint(20, 20));
    // For a group of an earlier year the card itself goes to the grades tab, which took the extra
    // button for a current one.
    ASSERT_TRUE(pumpUntil(
        [&] { return appRouter(scope).location() == QStringLiteral("/groups/%1?tab=grades").arg(old); }));
}

// A name shows whole while it fits two lines and ends cut on the second when it does not; the
// detail line is cut to its width and shows whole again when the card widens.
TEST_F(GroupCardTest, LongNamesAndDetailsAreCutToTheCard) {
    const QString longName =
        QStringLiteral("4t ESO C — Tecnologia i digitalització, grup de tarda amb desdoblament");
    const qint64 shortId = seed::group(scope.database(), QStringLiteral("3r A"));
    const qint64 longId = seed::group(scope.database(), longName,
                                      {.subject = QStringLiteral("Tecnologia i digitalització aplicada")});
    open();
    ASSERT_NE(waitCard(longId), nullptr);
    auto nameOf = [&](qint64 id) { return card(id)->findChild<QLabel*>(QStringLiteral("group-card-name")); };
    EXPECT_EQ(nameOf(shortId)->text(), QStringLiteral("3r A"));
    QLabel* name = nameOf(longId);
    // The cut depends on the width, which the label gets when it is laid out, so the text changes
    // some time after the card exists.
    ASSERT_TRUE(pumpUntil([&] { return name->text() != longName; }));
    EXPECT_TRUE(name->text().endsWith(QChar(u'…'))) << name->text().toStdString();
    // Two lines, with 2 pixels to spare for rounding.
    EXPECT_LE(name->heightForWidth(name->width()), QFontMetrics(name->font()).lineSpacing() * 2 + 2);

    // Alone, wide enough for everything.
    GroupCard wide(scope, *stored(longId), 3, false, std::nullopt, nullptr);
    // This card is in no layout, so the test sets its width and asks the card for the height that
    // goes with it.
    wide.resize(3000, wide.heightForWidth(3000));
    wide.show();
    auto* wideName = wide.findChild<QLabel*>(QStringLiteral("group-card-name"));
    ASSERT_TRUE(pumpUntil([&] { return wideName->text() == longName; }));
    // The 3 is the count given to the constructor; no student was seeded for this group.
    EXPECT_EQ(wide.detailText(), QStringLiteral("Tecnologia i digitalització aplicada  ·  3 alumnes"));
    auto* detail = wide.findChild<QLabel*>(QStringLiteral("group-card-detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), wide.detailText());
    wide.resize(260, wide.heightForWidth(260));
    // detailText() stays whole while the label is cut. That is what lets the line grow back when
    // the card widens again.
    ASSERT_TRUE(pumpUntil([&] { return detail->text() != wide.detailText(); }));
    EXPECT_TRUE(detail->text().contains(QChar(u'…'))) << detail->text().toStdString();
    EXPECT_LE(detail->fontMetrics().horizontalAdvance(detail->text()), detail->width());
    wide.resize(3000, wide.heightForWidth(3000));
    ASSERT_TRUE(
        pumpUntil([&] { return detail->text() == wide.detailText() && wideName->text() == longName; }));
}

// Stands in for the handover page: a task that is finished as soon as it starts.
QCoro::Task<void> nothingMore() {
    co_return;
}

// Lets a test see from outside when the task ends. The optional keeps "still running" apart from
// an answer of false, and out has to live until the task is done.
QCoro::Task<void> keepResult(QCoro::Task<bool> task, std::optional<bool>* out) {
    *out = co_await std::move(task);
}

// "Esborra" is the one entry of the menu drawn in the error colour: its icon and its label, in
// both themes.
TEST_F(GroupCardTest, DeleteEntryIsDrawnInTheErrorColour) {
    const qint64 id = seed::group(scope.database(), QStringLiteral("3r A"));
    open();
    ASSERT_NE(waitCard(id), nullptr);
    // How wide the reddish part of the entry's row is, from its first reddish column to its last:
    // the icon alone is 20 wide, the icon and the label much more.
    auto redSpan = [](const QImage& image, const QRect& row) {
        int first = -1;
        int last = -1;
        for (int x = row.left(); x <= row.right(); ++x)
            for (int y = row.top(); y <= row.bottom(); ++y) {
                const QColor c = image.pixelColor(x, y);
                // Red must lead the stronger of the other two by more than 40: (200, 60, 50) leads
                // by 140 and counts, a grey such as (120, 120, 120) leads by 0 and does not.
                if (c.red() - std::max(c.green(), c.blue()) > 40) {
                    first = first < 0 ? x : first;
                    last = x;
                    // One reddish pixel is enough for a column.
                    break;
                }
            }
        // Both ends count: columns 100 to 119 give 20. Without any red the answer is 0, not 1.
        return first < 0 ? 0 : last - first + 1;
    };
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyTheme(brightness);
        test::click(card(id)->findChild<QToolButton*>(QStringLiteral("group-menu")), Qt::LeftButton);
        QMenu* menu = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            // A popup menu is a window of its own, so it is searched among the top-level widgets;
            // the visibility test passes over one that has been closed but still exists.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("group-menu-popup") && w->isVisible())
                    menu = qobject_cast<QMenu*>(w);
            return menu != nullptr;
        }));
        const QImage image = menu->grab().toImage();
        if (const QString folder = test::screenshotFolder(); !folder.isEmpty())
            image.save(folder + QStringLiteral("/group-menu-") + test::themeName(brightness) +
                       QStringLiteral(".png"));
        auto row = [&](const char* name) {
            return menu->actionGeometry(menu->findChild<QAction*>(QString::fromLatin1(name)));
        };
        // An icon of 20 cannot reach 48, so this fails when the label is not red as well. The edit
        // entry shows that the measure finds no red in an ordinary row.
        EXPECT_GT(redSpan(image, row("group-menu-delete")), 48) << test::themeName(brightness).toStdString();
        EXPECT_EQ(redSpan(image, row("group-menu-edit")), 0) << test::themeName(brightness).toStdString();
        // Out of the way before the theme changes, so that the next round meets its own popup.
        menu->close();
        pumpUntil([&] { return !menu->isVisible(); });
    }
    // Later tests start from the light theme.
    applyTheme(Brightness::light);
}

TEST_F(GroupCardTest, DeleteAsksAndHasNoUndo) {
    const qint64 id = seed::group(scope.database(), QStringLiteral("3r A"));
    const ClassGroup group = *stored(id);
    // A bare widget with a messenger of its own is enough here: the dialog and the snack bar need
    // no home page.
    QWidget context;
    SnackMessenger messenger(&context);
    std::optional<bool> result;
    // The task stops at the dialog and goes on when answerDialog clicks, so it has to be started
    // first.
    auto cancelled = keepResult(confirmDeleteGroup(&context, scope, group), &result);
    answerDialog(QStringLiteral("confirm-cancel"));
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_TRUE(stored(id).has_value());

    // Otherwise the next wait would end on the first answer.
    result.reset();
    auto confirmed = keepResult(confirmDeleteGroup(&context, scope, group), &result);
    answerDialog(QStringLiteral("confirm-ok"));
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    ASSERT_NE(messenger.current(), nullptr);
    EXPECT_EQ(messenger.current()->text(), QStringLiteral("S'ha esborrat «3r A»"));
    EXPECT_FALSE(messenger.current()->hasAction());
    EXPECT_FALSE(stored(id).has_value());
}

TEST_F(GroupCardTest, ArchiveMovesTheCardAndUndoBringsItBack) {
    const qint64 id = seed::group(scope.database(), QStringLiteral("3r A"));
    // A second group stays current, so the page does not switch to its message for archived groups
    // alone.
    seed::group(scope.database(), QStringLiteral("3r B"));
    open();
    ASSERT_NE(waitCard(id), nullptr);
    card(id)->runMenuEntry(QStringLiteral("archive"));
    ASSERT_TRUE(pumpUntil([&] { return window->snackText() == QStringLiteral("S'ha arxivat «3r A»"); }));
    // The card may be missing for a moment while it moves between sections, hence the test for
    // null on each try.
    ASSERT_TRUE(pumpUntil([&] { return card(id) != nullptr && card(id)->muted(); }));
    // Being muted is not enough: the card must also sit inside the archive section, which can be
    // checked while that is folded.
    EXPECT_TRUE(window->find<QWidget>(QStringLiteral("archivedGroups-content"))->isAncestorOf(card(id)));
    ASSERT_NE(snackAction(), nullptr);
    test::click(snackAction(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return card(id) != nullptr && !card(id)->muted(); }));
    EXPECT_FALSE(stored(id)->archived);
}

TEST_F(GroupCardTest, ContinuingAnEarlierGroupAndUndoingIt) {
    const qint64 id = seed::group(scope.database(), QStringLiteral("1r C"), {.archived = true});
    seed::createdAt(scope.database(), id, QDateTime(QDate(2024, 10, 1), QTime(9, 0)));
    open();
    auto* section = window->waitFor<QAbstractButton>(QStringLiteral("courseGroups2024"));
    ASSERT_NE(section, nullptr);
    section->click();
    ASSERT_NE(waitCard(id), nullptr);
    // An earlier group offers "continueCourse" and no "archive" entry, although this one is
    // archived.
    EXPECT_EQ(card(id)->menuKeys(), (QStringList{"edit", "handover", "continueCourse", "delete"}));
    card(id)->runMenuEntry(QStringLiteral("continueCourse"));
    ASSERT_TRUE(pumpUntil([&] {
        return window->snackText() ==
               QStringLiteral("«1r C» ja és d'aquest curs, amb la mateixa fórmula. Les notes "
                              "de l'any passat no canvien.");
    }));
    // Continuing takes the group out of the archive and into this year at the same time.
    ASSERT_TRUE(pumpUntil([&] { return card(id) != nullptr && !card(id)->muted(); }));
    EXPECT_FALSE(stored(id)->archived);
    test::click(snackAction(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return stored(id)->archived; }));
    // The creation date decides the school year, so the undo has to bring back the exact date
    // along with the archived flag.
    EXPECT_EQ(stored(id)->createdAt, QDateTime(QDate(2024, 10, 1), QTime(9, 0)));
}

TEST_F(GroupCardTest, HandoverGetsTheSchoolYearOfItsSection) {
    std::vector<std::optional<int>> asked;
    // Replaces the real opener with one that notes the year it is given. It refers to the local
    // asked, which is why the test puts an empty opener back at the end.
    setHandoverOpener([&asked](QWidget*, qint64, std::optional<int> course) {
        asked.push_back(course);
        return nothingMore();
    });
    const qint64 current = seed::group(scope.database(), QStringLiteral("3r A"));
    const qint64 old = seed::group(scope.database(), QStringLiteral("1r C"));
    seed::createdAt(scope.database(), old, QDateTime(QDate(2023, 10, 1), QTime(9, 0)));
    open();
    waitCard(current)->runMenuEntry(QStringLiteral("handover"));
    auto* section = window->waitFor<QAbstractButton>(QStringLiteral("courseGroups2023"));
    ASSERT_NE(section, nullptr);
    section->click();
    waitCard(old)->runMenuEntry(QStringLiteral("handover"));
    ASSERT_TRUE(pumpUntil([&] { return asked.size() == 2; }));
    // A current group passes no year; one in an earlier section passes the year of that section.
    EXPECT_EQ(asked[0], std::nullopt);
    EXPECT_EQ(asked[1], 2023);
    setHandoverOpener({});
}

TEST_F(GroupCardTest, ContinueButtonStaysDisabledForAMissingGroup) {
    ContinueGroupButton missing(scope, 999, true);
    // The button follows this value: once it has loaded, the group is known to be missing.
    auto group = scope.watch<GroupValue>(999);
    ASSERT_TRUE(pumpUntil([&] { return group->hasValue() && !group->isLoading(); }));
    // Before the wait above, a disabled button could have meant that the group was still loading.
    EXPECT_FALSE(missing.isEnabled());
    const qint64 id = seed::group(scope.database(), QStringLiteral("3r A"));
    ContinueGroupButton present(scope, id, false);
    ASSERT_TRUE(pumpUntil([&] { return present.isEnabled(); }));
    EXPECT_EQ(present.text(), QStringLiteral("Continua amb aquest grup aquest curs"));
}

} // namespace
} // namespace brevalo
