// Every popup menu of the program's screens, opened from its button with the keyboard and walked
// with the arrow keys, as a keyboard user does.
#include "data/app_database.h"
#include "data/demo/demo_data.h"
#include "data/repositories/settings_repository.h"
#include "data/settings_keys.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/menu_walk.h"
#include "support/wait.h"
#include "ui/desktop_conventions.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/term_selector.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// The buttons of `page` that open a menu: a tool button's own menu, the "…opcions" buttons of
// cards and rows, the term selector. One of each kind (rows repeat the same button).
QList<QAbstractButton*> menuButtons(QWidget* page) {
    QList<QAbstractButton*> out;
    // The key is object name and tooltip together, so ten row buttons that share both give one
    // entry, the first that findChildren meets. Two buttons with the same tooltip but different
    // names are both kept.
    QSet<QString> kinds;
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
        // A hidden or disabled button cannot take the keyboard focus, so the focus check in the
        // walk would fail on it.
        if (!b->isVisible() || !b->isEnabled())
            continue;
        auto* tool = qobject_cast<QToolButton*>(b);
        // The tool button cast is null for other buttons, hence the check before menu(). For the
        // term selector it is the parent that has the type, as the button itself sits inside a
        // TermSelectorButton.
        const bool opens = (tool != nullptr && tool->menu() != nullptr) ||
                           b->toolTip().startsWith(QStringLiteral("Més opcions")) ||
                           b->toolTip().startsWith(QStringLiteral("Opcions")) ||
                           qobject_cast<TermSelectorButton*>(b->parentWidget()) != nullptr;
        const QString kind = b->objectName() + QLatin1Char('|') + b->toolTip();
        // Only buttons that open something enter the set, so a plain button with the same name and
        // tooltip does not hide one with a menu.
        if (opens && !kinds.contains(kind)) {
            kinds.insert(kind);
            out << b;
        }
    }
    return out;
}

} // namespace

TEST(MenusByKeyboardTest, EveryMenuOfTheScreensIsWalkedWithTheArrows) {
    applyTheme(Brightness::light);
    test::ScopeFixture f;
    struct Ids {
        qint64 group = 0;
        qint64 activity = 0;
    };
    const Ids ids = test::await(f.db().run([](Db& db) {
        Ids out;
        out.group = loadDemoData(db, std::nullopt);
        // Stored before the root widget is built, so the program finds it set from its start.
        SettingsRepository::setValue(db, settingKey::onboardingDone, QStringLiteral("true"));
        // The lowest id makes the choice the same on every run. An activity is tied to its group
        // through its category, hence the join.
        auto st = db.prepare(
            QStringLiteral("SELECT a.id FROM activities a JOIN categories c ON c.id = a.category_id "
                           "WHERE c.group_id = ? AND a.type = 'numeric' ORDER BY a.id LIMIT 1"));
        st.bind(1, static_cast<int64_t>(out.group));
        // Without a matching row the id stays 0. That is asserted outside the lambda, because
        // gtest's ASSERT macros return void and this lambda returns a value.
        if (st.executeStep())
            out.activity = st.getColumn(0).getInt64();
        return out;
    }));
    ASSERT_NE(ids.activity, 0);
    NotaraApp root(*f.scope);
    root.resize(1400, 900);
    root.show();
    root.activateWindow();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("routed-app"); }));
    Router& router = appRouter(*f.scope);

    const QStringList places{location::home(),
                             location::group(ids.group, GroupTab::attendance),
                             location::group(ids.group, GroupTab::grades),
                             location::group(ids.group, GroupTab::points),
                             location::group(ids.group, GroupTab::students),
                             location::activity(ids.group, ids.activity),
                             location::formula(ids.group),
                             location::competencies(ids.group),
                             location::attendanceHistory(ids.group),
                             location::settingsReasons()};
    QStringList walked;
    for (const QString& place : places) {
        SCOPED_TRACE(place.toStdString());
        router.go(place);
        // The buttons are collected only after the pending database work and posted events. A page
        // still filling would lack the row and card buttons, and their menus would be skipped
        // without a failure.
        test::drain(f.db());
        test::deliverPosted();
        QWidget* page = router.topPage();
        ASSERT_NE(page, nullptr);
        // These plain pointers are used for the whole inner loop, so the page must keep its
        // widgets meanwhile. The walk sends arrow keys only and never Return on an entry, which
        // could change the page.
        const QList<QAbstractButton*> buttons = menuButtons(page);
        for (QAbstractButton* button : buttons) {
            const QString name = button->objectName().isEmpty() ? button->toolTip() : button->objectName();
            SCOPED_TRACE(name.toStdString());
            // The keyboard is in use (its ring shows) when the menu opens and is walked.
            QApplication::setActiveWindow(&root);
            ASSERT_TRUE(test::pumpUntil([&] { return QApplication::activeWindow() == &root; }));
            button->setFocus(Qt::TabFocusReason);
            // A key press the button does nothing with: it makes the keyboard count as in use
            // without opening the menu early.
            QTest::keyClick(button, Qt::Key_F13);
            ASSERT_TRUE(keyboardInUse());
            // Return is sent to this button next, so the focus must still be on it after the key
            // press.
            ASSERT_EQ(root.focusWidget(), button);
            // The opening is passed as a callable, not done beforehand, because a popup menu can
            // run an event loop of its own and hold up the caller until it closes.
            const test::MenuWalk walk = test::walkMenu([&] { QTest::keyClick(button, Qt::Key_Return); },
                                                       {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up});
            EXPECT_FALSE(walk.menu.isEmpty()) << "no menu opened";
            // One active entry is noted per key, so Down, Down, Up must give three. The size check
            // does not stop the test, so value(0) is used below: on an empty list it gives a
            // default value where at(0) would be out of range.
            EXPECT_EQ(walk.active.size(), 3);
            EXPECT_FALSE(walk.active.value(0).isEmpty()) << "Down chose no entry";
            EXPECT_TRUE(walk.closed);
            // Name and tooltip both go in the line, since the check at the end looks for some
            // menus by name and for others by tooltip.
            walked << place + QStringLiteral(": ") + button->objectName() + QLatin1Char(' ') +
                          button->toolTip();
        }
    }
    // The grades tab's menu and term selector, a grade row's menu, a group card's, a student's.
    for (const QString& expected :
         {QStringLiteral("gradebook-menu"), QStringLiteral("grade-row-menu"),
          QStringLiteral("Opcions del grup"), QStringLiteral("Opcions de l'alumne")})
        EXPECT_TRUE(walked.join(QLatin1Char('\n')).contains(expected))
            << expected.toStdString() << " was not walked";
}
