// The desktop's keys in a group's pages, in the whole program: Backspace never navigates, Escape
// ends what is open before it goes back, Ctrl+Z presses the snack's "Desfés", the arrow keys move
// inside a list or a grid that is one Tab stop, and Ctrl+1…4 open the group's tabs.
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/points_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "features/attendance/attendance_tab.h"
#include "features/attendance/attendance_values.h"
#include "features/group/group_shell.h"
#include "features/points/points_tab.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/keyboard_walk.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

QWidget* focused() {
    return QApplication::focusWidget();
}

QString focusName() {
    return focused() ? focused()->objectName() : QString();
}

// The widgets in reading order: by line, then across.
QList<QWidget*> byPlace(QList<QWidget*> widgets) {
    std::sort(widgets.begin(), widgets.end(), [](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(a->window(), QPoint(0, 0)), pb = b->mapTo(b->window(), QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return widgets;
}

template <class T = QWidget> T* shown(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

class DesktopKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        applyTheme(Brightness::light);
        test::await(f.db().run([this](Db& db) {
            groupId = test::seed::group(db, QStringLiteral("1r A"));
            studentIds = test::seed::students(db, groupId, 12);
            SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        }));
        reasons = test::await(f.db().run([](Db& db) { return PointsRepository::getReasons(db); }));
        root = std::make_unique<NotaraApp>(*f.scope);
        test::showWithKeyboard(root.get(), QSize(1400, 900));
        ASSERT_TRUE(test::pumpUntil([&] { return root->shownFrame() == QStringLiteral("routed-app"); }));
    }
    void TearDown() override { root.reset(); }

    Router& router() { return appRouter(*f.scope); }

    // Opens the group on `tab` from Home, so that going back has somewhere to go.
    void openGroup(GroupTab tab) {
        router().go(location::home());
        runDetached([](Router* r, QString where) -> QCoro::Task<void> {
            co_await r->push(where);
        }(&router(), location::group(groupId, tab)));
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location::group(groupId, tab); }));
        shell = shown<GroupShellScreen>(root.get(), QStringLiteral("group-shell"));
        ASSERT_NE(shell, nullptr);
    }

    // The points tab with every student's card on screen.
    PointsTab* openPoints() {
        openGroup(GroupTab::points);
        auto* tab = qobject_cast<PointsTab*>(shell->tabPage(GroupTab::points));
        EXPECT_NE(tab, nullptr);
        EXPECT_TRUE(test::pumpUntil([&] {
            return tab && shown(root.get(), QStringLiteral("points-student-%1").arg(studentIds.last())) &&
                   shown(root.get(), QStringLiteral("points-reason-%1").arg(reasons.first().id));
        }));
        return tab;
    }

    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(focused() ? focused() : root.get(), Qt::Key(k), mods);
        test::deliverPosted();
    }

    // The i-th student card on screen, in reading order.
    QWidget* card(int i) {
        QList<QWidget*> cards;
        for (const qint64 id : studentIds)
            cards << shown(root.get(), QStringLiteral("points-student-%1").arg(id));
        return cards.contains(nullptr) ? nullptr : byPlace(cards).value(i);
    }

    int pointCount() {
        return int(test::await(f.db().run([g = groupId](Db& db) {
                       return PointsRepository::getGroupPoints(db, g, QStringLiteral("2000-01-01"),
                                                               QStringLiteral("2100-01-01"));
                   })).size());
    }

    test::ScopeFixture f;
    std::unique_ptr<NotaraApp> root;
    qint64 groupId = 0;
    QList<qint64> studentIds;
    QList<PointReason> reasons;
    GroupShellScreen* shell = nullptr;
};

TEST_F(DesktopKeysTest, BackspaceNeverLeavesAPageWhileTheBackKeysDo) {
    for (const GroupTab tab : {GroupTab::grades, GroupTab::points, GroupTab::students}) {
        SCOPED_TRACE(groupTabName(tab).toStdString());
        openGroup(tab);
        const QString here = router().location();
        // Outside any text field: on the tab's button in the navigation.
        QWidget* nav = shown(root.get(), QStringLiteral("nav-") + groupTabName(tab));
        ASSERT_NE(nav, nullptr);
        nav->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Backspace);
        test::deliverPosted();
        EXPECT_EQ(router().location(), here);
        key(Qt::Key_Left, Qt::AltModifier);
        EXPECT_TRUE(test::pumpUntil([&] { return router().location() == location::home(); }));
    }
}

TEST_F(DesktopKeysTest, EscapeEndsBurstModeBeforeItLeavesThePointsTab) {
    PointsTab* tab = openPoints();
    ASSERT_NE(tab, nullptr);
    const QString here = router().location();
    QWidget* chip = shown(root.get(), QStringLiteral("points-reason-%1").arg(reasons.first().id));
    // From the chip that started it, and from anywhere else on the page (the navigation).
    for (QWidget* from : {chip, shown(root.get(), QStringLiteral("nav-points"))}) {
        ASSERT_NE(from, nullptr);
        chip->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        ASSERT_EQ(tab->burstReasonId(), std::optional<qint64>(reasons.first().id));
        from->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Escape);
        EXPECT_EQ(tab->burstReasonId(), std::nullopt);
        EXPECT_EQ(router().location(), here);
    }
    // With no mode left, Escape goes back.
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return router().location() == location::home(); }));
}

TEST_F(DesktopKeysTest, CtrlZPressesTheUndoOfTheSnackAndTabReachesIt) {
    PointsTab* tab = openPoints();
    ASSERT_NE(tab, nullptr);
    // Long enough for a loaded machine; the snack's own time is another test's.
    shell->tabMessenger(GroupTab::points)->setDisplayTime(600000);
    tab->toggleBurst(reasons.first().id);
    card(0)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return pointCount() == 1; }));
    SnackBar* snack = nullptr;
    ASSERT_TRUE(
        test::pumpUntil([&] { return (snack = shown<SnackBar>(root.get(), QStringLiteral("snack-bar"))); }));
    EXPECT_EQ(snack->actionLabel(), QStringLiteral("Desfés"));

    // Tab reaches the snack's action while it shows.
    const QList<QWidget*> cycle = test::tabCycle(root.get());
    EXPECT_TRUE(std::any_of(cycle.begin(), cycle.end(),
                            [](QWidget* w) { return w->objectName() == QStringLiteral("snack-action"); }));

    // Ctrl+Z, outside a text field, is that action.
    card(0)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(test::pumpUntil([&] { return pointCount() == 0; }));
    EXPECT_EQ(shown<SnackBar>(root.get(), QStringLiteral("snack-bar")), nullptr);

    // Nothing on screen to undo: the key does nothing (and the next point stays).
    key(Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return pointCount() == 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return shown<SnackBar>(root.get(), QStringLiteral("snack-bar")); }));
    shown<SnackBar>(root.get(), QStringLiteral("snack-bar"))->close();
    key(Qt::Key_Z, Qt::ControlModifier);
    test::drain(f.db());
    EXPECT_EQ(pointCount(), 1);
}

TEST_F(DesktopKeysTest, ASnackWithTheFocusStaysUntilTheFocusLeaves) {
    openPoints();
    SnackMessenger* messenger = shell->tabMessenger(GroupTab::points);
    ASSERT_NE(messenger, nullptr);
    messenger->setDisplayTime(20);
    QPointer<SnackBar> snack =
        messenger->show(QStringLiteral("Fet"), SnackAction{QStringLiteral("Desfés"), [] {}}, false);
    card(3)->setFocus(Qt::TabFocusReason);
    auto* action = snack->findChild<QWidget*>(QStringLiteral("snack-action"));
    ASSERT_NE(action, nullptr);
    action->setFocus(Qt::TabFocusReason);
    // A timer due well after the snack's own has run: so has the snack's.
    bool later = false;
    QTimer::singleShot(200, [&] { later = true; });
    ASSERT_TRUE(test::pumpUntil([&] { return later; }));
    EXPECT_TRUE(snack && snack->isVisible()) << "the focus is on it";
    // The focus leaves: its time starts again and it goes; the focus was not left behind in it.
    key(Qt::Key_Tab);
    EXPECT_TRUE(test::pumpUntil([&] { return !snack; }));

    // Closed under the focus, it gives the focus back where it was.
    snack = messenger->show(QStringLiteral("Fet"), SnackAction{QStringLiteral("Desfés"), [] {}}, true);
    card(3)->setFocus(Qt::TabFocusReason);
    snack->findChild<QWidget*>(QStringLiteral("snack-action"))->setFocus(Qt::TabFocusReason);
    snack->close();
    EXPECT_EQ(focused(), card(3));
}

TEST_F(DesktopKeysTest, ArrowKeysMoveBetweenTheStudentCardsAndTheReasonsByTheirPlaces) {
    openPoints();
    QWidget* first = card(0);
    ASSERT_NE(first, nullptr);
    // The card below the first: the first card of the next line.
    QWidget* below = nullptr;
    for (int i = 1; i < studentIds.size() && !below; ++i)
        if (card(i)->y() > first->y() + first->height() / 2)
            below = card(i);
    ASSERT_NE(below, nullptr) << "the cards take more than one line";
    ASSERT_NE(below, card(1));

    first->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), card(1)) << test::describe(focused()).toStdString();
    key(Qt::Key_Left);
    EXPECT_EQ(focused(), first);
    key(Qt::Key_Left);
    EXPECT_EQ(focused(), first) << "the arrows never leave the grid";
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), below);
    key(Qt::Key_Up);
    EXPECT_EQ(focused(), first);
    key(Qt::Key_End);
    EXPECT_EQ(focused(), card(int(studentIds.size()) - 1));

    // The grid is one Tab stop, entered again on the card it was left on.
    const QList<QWidget*> cycle = test::tabCycle(root.get());
    EXPECT_EQ(std::count_if(
                  cycle.begin(), cycle.end(),
                  [](QWidget* w) { return w->objectName().startsWith(QStringLiteral("points-student-")); }),
              1);
    card(4)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    EXPECT_FALSE(focusName().startsWith(QStringLiteral("points-student-")));
    key(Qt::Key_Backtab);
    EXPECT_EQ(focused(), card(4));
    EXPECT_EQ(test::unreachableControls(shell, test::tabCycle(root.get())), QStringList());

    // The student's sheet: Down goes to the reason below, not to the next one.
    card(4)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    QWidget* sheet = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (QWidget* w = shown(top, QStringLiteral("points-sheet-reason-%1").arg(reasons.first().id)))
                sheet = w->parentWidget();
        return sheet != nullptr;
    }));
    QList<QWidget*> buttons;
    for (const PointReason& r : reasons)
        buttons << sheet->findChild<QWidget*>(QStringLiteral("points-sheet-reason-%1").arg(r.id));
    buttons = byPlace(buttons);
    ASSERT_GE(buttons.size(), 3);
    QWidget* under = nullptr;
    for (QWidget* b : buttons)
        if (!under && b->y() > buttons[0]->y() + buttons[0]->height() / 2)
            under = b;
    ASSERT_NE(under, nullptr);
    ASSERT_NE(buttons[1], under) << "the reasons take more than one column";
    buttons[0]->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), under);
    key(Qt::Key_Up);
    EXPECT_EQ(focused(), buttons[0]);
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), buttons[1]);

    // Escape closes the sheet, and only the sheet (its buttons go with it).
    const QPointer<QWidget> firstReason = buttons[0];
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return !firstReason || !firstReason->isVisible(); }));
    EXPECT_EQ(router().location(), location::group(groupId, GroupTab::points));
}

TEST_F(DesktopKeysTest, CtrlNumberOpensTheGroupsTabsAndAListIsOneTabStop) {
    openPoints();
    card(2)->setFocus(Qt::TabFocusReason);
    const struct {
        int key;
        GroupTab tab;
    } cases[] = {{Qt::Key_2, GroupTab::grades},
                 {Qt::Key_4, GroupTab::students},
                 {Qt::Key_1, GroupTab::attendance},
                 {Qt::Key_3, GroupTab::points}};
    for (const auto& c : cases) {
        SCOPED_TRACE(groupTabName(c.tab).toStdString());
        key(c.key, Qt::ControlModifier);
        EXPECT_EQ(shell->currentTab(), c.tab);
        // The focus goes into the tab it opened.
        QWidget* slot = shell->findChild<QWidget*>(QStringLiteral("group-slot-") + groupTabName(c.tab));
        EXPECT_TRUE(test::pumpUntil([&] { return focused() && slot->isAncestorOf(focused()); }));
    }

    // The students' list: one Tab stop, Up and Down between rows, the menu key opens a row's "⋮".
    key(Qt::Key_4, Qt::ControlModifier);
    const auto row = [&](int i) {
        QList<QWidget*> rows;
        for (const qint64 id : studentIds)
            rows << shown(root.get(), QStringLiteral("student-row-%1").arg(id));
        return rows.contains(nullptr) ? nullptr : byPlace(rows).value(i);
    };
    ASSERT_TRUE(test::pumpUntil([&] { return row(11) != nullptr; }));
    const QList<QWidget*> cycle = test::tabCycle(root.get());
    EXPECT_EQ(std::count_if(cycle.begin(), cycle.end(),
                            [](QWidget* w) {
                                return w->objectName().startsWith(QStringLiteral("student-row-")) ||
                                       w->objectName().startsWith(QStringLiteral("student-menu-"));
                            }),
              1);
    EXPECT_EQ(test::unreachableControls(shell, cycle), QStringList());
    row(0)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), row(1));
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), row(1)) << "a column takes only Up and Down";
    key(Qt::Key_Menu);
    QMenu* menu = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    EXPECT_TRUE(row(1)->isAncestorOf(menu->parentWidget()));
    menu->close();
    EXPECT_TRUE(test::pumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));

    // Not from under a dialog.
    QWidget* attendance = shell->findChild<QWidget*>(QStringLiteral("group-slot-attendance"));
    ASSERT_NE(attendance, nullptr);
    auto answered = std::make_shared<bool>(false);
    runDetached([](QWidget* context, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await confirmDialog(context, QStringLiteral("D'acord"), QStringLiteral("Segur?"));
        *done = true;
    }(row(1), answered));
    ASSERT_TRUE(test::pumpUntil([&] { return shown(root.get(), QStringLiteral("confirm-dialog")); }));
    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(shell->currentTab(), GroupTab::students);
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return *answered; }));
}

// The shown widgets under the window (and its sheets) whose names match `pattern`, in reading order.
QList<QWidget*> shownMatching(QWidget* root, const QString& pattern) {
    const QRegularExpression re(QStringLiteral("^(") + pattern + QStringLiteral(")$"));
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>(re))
        if (w->isVisible())
            out << w;
    return byPlace(out);
}

// The item under `from`: on the nearest line below, the nearest across.
QWidget* itemBelow(const QList<QWidget*>& items, QWidget* from) {
    const auto top = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)); };
    QWidget* best = nullptr;
    for (QWidget* w : items) {
        if (top(w).y() <= top(from).y() + from->height() / 2)
            continue;
        if (best == nullptr || top(w).y() < top(best).y() - best->height() / 2 ||
            (std::abs(top(w).y() - top(best).y()) < best->height() / 2 &&
             std::abs(top(w).x() - top(from).x()) < std::abs(top(best).x() - top(from).x())))
            best = w;
    }
    return best;
}

// Each long list of the program is one Tab stop, with Up and Down (and, in a grid, Left and Right)
// between its items by their places, and the menu key for an item's "⋮".
TEST_F(DesktopKeysTest, EveryLongListIsOneTabStopWithArrowsInside) {
    const qint64 activityId = test::await(f.db().transaction([g = groupId](Db& db) {
        qint64 term = 0;
        for (const Term& t : SettingsRepository::getTerms(db))
            if (t.startDay <= QStringLiteral("2026-11-16") && t.endDay >= QStringLiteral("2026-11-16"))
                term = t.id;
        if (term == 0)
            term = test::seed::term(db, QStringLiteral("1r trimestre"), QStringLiteral("2026-09-01"),
                                    QStringLiteral("2026-12-22"));
        const qint64 block = GradebookRepository::addCategory(db, g, term, QStringLiteral("Exàmens"), 100,
                                                              CategoryKind::standard);
        for (int i = 0; i < 5; ++i)
            test::seed::group(db, QStringLiteral("Grup %1").arg(i));
        return GradebookRepository::addActivity(db, block, QStringLiteral("Prova"),
                                                QStringLiteral("2026-10-10"), 10, 1, ActivityType::numeric,
                                                std::nullopt, QString());
    }));
    if (*f.scope->single<AttendanceViewModeValue>().value() == AttendanceViewMode::grid)
        AttendanceViewModeValue::toggle(*f.scope);

    const struct {
        const char* what;
        QString where;
        QString items;  // the items' names
        QString others; // controls inside the items that are no Tab stops of their own
        bool across;    // Left and Right move too
        bool menu;      // the menu key opens the item's "⋮"
    } cases[] = {
        {"grade entry", location::activity(groupId, activityId), QStringLiteral("grade-field-\\d+"),
         QStringLiteral("grade-row-menu"), false, true},
        {"attendance list", location::group(groupId, GroupTab::attendance),
         QStringLiteral("attendance-row-\\d+"), QStringLiteral("attendance-choice-.*"), false, false},
        {"home", location::home(), QStringLiteral("group-card-\\d+"),
         QStringLiteral("group-menu|group-quick-.*"), true, true},
        {"settings reasons", location::settingsReasons(), QStringLiteral("reason-\\d+"),
         QStringLiteral("reason-menu-\\d+|reason-drag-\\d+"), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        router().go(c.where);
        QList<QWidget*> items;
        ASSERT_TRUE(test::pumpUntil([&] {
            items = shownMatching(root.get(), c.items);
            return router().location() == c.where && items.size() >= 4;
        }));
        const QList<QWidget*> cycle = test::tabCycle(root.get());
        const QRegularExpression item(QStringLiteral("^(") + c.items + QStringLiteral(")$"));
        const QRegularExpression other(QStringLiteral("^(") + c.others + QStringLiteral(")$"));
        EXPECT_EQ(std::count_if(cycle.begin(), cycle.end(),
                                [&](QWidget* w) { return item.match(w->objectName()).hasMatch(); }),
                  1);
        EXPECT_EQ(std::count_if(cycle.begin(), cycle.end(),
                                [&](QWidget* w) { return other.match(w->objectName()).hasMatch(); }),
                  0);

        items = shownMatching(root.get(), c.items);
        QWidget* first = items.first();
        QWidget* below = itemBelow(items, first);
        ASSERT_NE(below, nullptr);
        first->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Down);
        EXPECT_EQ(focusName(), below->objectName());
        key(Qt::Key_Up);
        EXPECT_EQ(focusName(), first->objectName());
        key(Qt::Key_Right);
        if (c.across)
            EXPECT_EQ(focusName(), items[1]->objectName()) << "a grid takes Left and Right";
        else
            EXPECT_EQ(focusName(), first->objectName()) << "a column takes only Up and Down";
        first->setFocus(Qt::TabFocusReason);
        // Tab leaves the list, and comes back on the item it left.
        below->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
        EXPECT_FALSE(item.match(focusName()).hasMatch()) << focusName().toStdString();
        key(Qt::Key_Backtab);
        EXPECT_EQ(focused(), below);

        if (c.menu) {
            key(Qt::Key_Menu);
            QMenu* menu = nullptr;
            ASSERT_TRUE(test::pumpUntil([&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr;
            }));
            // The menu of the item's own row.
            QWidget* row = below;
            while (row->parentWidget() != nullptr && !row->parentWidget()->isAncestorOf(first))
                row = row->parentWidget();
            EXPECT_TRUE(row->isAncestorOf(menu) || row->isAncestorOf(menu->parentWidget()))
                << test::describe(menu->parentWidget()).toStdString();
            menu->close();
            EXPECT_TRUE(test::pumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        }
    }

    // The attendance row marks by its letters.
    openGroup(GroupTab::attendance);
    auto* attendance = qobject_cast<AttendanceTab*>(shell->tabPage(GroupTab::attendance));
    ASSERT_NE(attendance, nullptr);
    const QString rowName = QStringLiteral("attendance-row-%1").arg(studentIds[2]);
    ASSERT_TRUE(test::pumpUntil([&] { return !attendance->loading() && shown(root.get(), rowName); }));
    test::deliverPosted();
    QApplication::setActiveWindow(root.get());
    shown(root.get(), rowName)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_F);
    EXPECT_TRUE(test::pumpUntil([&] {
        auto* absent =
            shown<QAbstractButton>(root.get(), QStringLiteral("attendance-choice-%1-f").arg(studentIds[2]));
        return absent != nullptr && absent->isChecked();
    }));
    EXPECT_EQ(focusName(), rowName);
}

// A list built again under the focus keeps it on a control of the page: archiving a reason moves
// it to the reason that took its place, not to the list's scrolling container.
TEST_F(DesktopKeysTest, AfterAnArchiveTheFocusStaysOnTheList) {
    router().go(location::settingsReasons());
    const qint64 archived = reasons[1].id;
    QWidget* tile = nullptr;
    ASSERT_TRUE(test::pumpUntil(
        [&] { return (tile = shown(root.get(), QStringLiteral("reason-%1").arg(archived))) != nullptr; }));
    tile->setFocus(Qt::TabFocusReason);
    auto* archive = shown(root.get(), QStringLiteral("reason-menu-%1").arg(archived))
                        ->findChild<QAction*>(QStringLiteral("reason-archive"));
    ASSERT_NE(archive, nullptr);
    archive->trigger();
    ASSERT_TRUE(test::pumpUntil(
        [&] { return shown(root.get(), QStringLiteral("reason-archived-%1").arg(archived)) != nullptr; }));
    const QString next = QStringLiteral("reason-%1").arg(reasons[2].id);
    EXPECT_TRUE(test::pumpUntil([&] { return focusName() == next; })) << focusName().toStdString();
}

// After a snack's "Desfés", by its button or by Ctrl+Z, the focus is on a useful control of the
// page: the one it was on (or the control that took its place), never nowhere, on the back button
// or on a container.
TEST_F(DesktopKeysTest, AfterAnUndoTheFocusIsOnAUsefulControl) {
    const auto useful = [](QWidget* w, QWidget* page) {
        return w != nullptr && page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
               w->objectName() != QStringLiteral("app-bar-back") && w->isVisible();
    };
    const auto pressUndo = [&](bool byKey) {
        SnackBar* snack = nullptr;
        ASSERT_TRUE(test::pumpUntil([&] {
            snack = nullptr;
            for (SnackBar* s : root->findChildren<SnackBar*>())
                if (s->isVisible() && s->actionLabel() == QStringLiteral("Desfés"))
                    snack = s;
            return snack != nullptr;
        }));
        if (byKey) {
            key(Qt::Key_Z, Qt::ControlModifier);
        } else {
            auto* action = snack->findChild<QWidget*>(QStringLiteral("snack-action"));
            action->setFocus(Qt::TabFocusReason);
            key(Qt::Key_Return);
        }
    };
    const auto reasonArchived = [&](qint64 id) {
        return test::await(f.db().run([id](Db& db) {
            for (const PointReason& r : PointsRepository::getReasons(db, true))
                if (r.id == id)
                    return r.archived;
            return false;
        }));
    };

    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Ctrl+Z" : "the snack's button");
        // The reasons' settings: the list is built again after the undo.
        router().go(location::settingsReasons());
        const qint64 archived = reasons[1].id;
        const QString kept = QStringLiteral("reason-%1").arg(reasons[3].id);
        QWidget* tile = nullptr;
        ASSERT_TRUE(test::pumpUntil([&] { return (tile = shown(root.get(), kept)) != nullptr; }));
        QWidget* page = tile;
        while (page->objectName() != QStringLiteral("point-reasons-screen") && page->parentWidget())
            page = page->parentWidget();
        auto* archive = shown(root.get(), QStringLiteral("reason-menu-%1").arg(archived))
                            ->findChild<QAction*>(QStringLiteral("reason-archive"));
        ASSERT_NE(archive, nullptr);
        archive->trigger();
        ASSERT_TRUE(test::pumpUntil([&] { return reasonArchived(archived); }));
        // The list as built again without the archived reason, not the one before it.
        const QString archivedName = QStringLiteral("reason-archived-%1").arg(archived);
        ASSERT_TRUE(test::pumpUntil([&] {
            return shown(root.get(), archivedName) != nullptr && (tile = shown(root.get(), kept)) != nullptr;
        }));
        tile->setFocus(Qt::TabFocusReason);
        pressUndo(byKey);
        ASSERT_TRUE(test::pumpUntil([&] { return !reasonArchived(archived); }));
        EXPECT_TRUE(test::pumpUntil([&] { return useful(focused(), page); }))
            << test::describe(focused() ? focused() : root.get()).toStdString();
        // By Ctrl+Z the focus goes back to the reason it was on; from the snack's own button, which
        // goes away, any useful control of the page will do.
        if (byKey) {
            EXPECT_TRUE(test::pumpUntil([&] { return focusName() == kept; }))
                << "back on the reason it was on, not " << focusName().toStdString();
        }

        // The points tab: the point given and taken back.
        PointsTab* tab = openPoints();
        ASSERT_NE(tab, nullptr);
        shell->tabMessenger(GroupTab::points)->setDisplayTime(600000);
        tab->toggleBurst(reasons.first().id);
        card(1)->setFocus(Qt::TabFocusReason);
        const int before = pointCount();
        key(Qt::Key_Return);
        ASSERT_TRUE(test::pumpUntil([&] { return pointCount() == before + 1; }));
        card(1)->setFocus(Qt::TabFocusReason);
        const QString cardName = focusName();
        pressUndo(byKey);
        ASSERT_TRUE(test::pumpUntil([&] { return pointCount() == before; }));
        QWidget* slot = shell->findChild<QWidget*>(QStringLiteral("group-slot-points"));
        EXPECT_TRUE(test::pumpUntil([&] { return useful(focused(), slot); }));
        EXPECT_TRUE(test::pumpUntil([&] { return focusName() == cardName; })) << focusName().toStdString();
        tab->toggleBurst(reasons.first().id);
    }
}

} // namespace
} // namespace brevalo
