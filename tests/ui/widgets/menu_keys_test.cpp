// Popup menus walked with the arrow keys while the keyboard's focus ring is in use.
#include "support/input.h"
#include "support/menu_walk.h"
#include "support/wait.h"
#include "ui/desktop_conventions.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using test::pumpUntil;
using test::walkMenu;

// A window with a plain button, then a tool button with a three-entry menu, recording the labels
// chosen. The member order matters: window comes before the buttons and more before menu, because
// each initializer uses the earlier one as parent. Those parents also delete them.
struct MenuWindow {
    QWidget window;
    QPushButton* before = new QPushButton(QStringLiteral("abans"), &window);
    QToolButton* more = new QToolButton(&window);
    QMenu* menu = new QMenu(more);
    QStringList triggered;

    MenuWindow() {
        auto* row = new QHBoxLayout(&window);
        row->addWidget(before);
        row->addWidget(more);
        more->setObjectName(QStringLiteral("more"));
        menu->setObjectName(QStringLiteral("more-menu"));
        for (const QString& label :
             {QStringLiteral("Primera"), QStringLiteral("Segona"), QStringLiteral("Tercera")})
            QObject::connect(menu->addAction(label), &QAction::triggered,
                             [this, label] { triggered << label; });
        // setMenu does not take ownership; the menu is freed because it was created as a child of
        // the button.
        more->setMenu(menu);
        // Opens the menu on the press itself, without a delay or a default action.
        more->setPopupMode(QToolButton::InstantPopup);
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        pumpUntil([&] { return QApplication::activeWindow() == &window; });
    }
};

TEST(MenuKeysTest, ArrowsWalkAMenuOpenedByKeyOrByPointerAndReturnChooses) {
    applyTheme(Brightness::light);
    struct Case {
        const char* name;
        bool byKeyboard;
    };
    for (const Case c : {Case{"Return on the focused button", true}, Case{"a click", false}}) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so neither the ring nor the recorded labels carry over.
        MenuWindow w;
        w.before->setFocus();
        // Tab moves the focus on and brings up the ring, so this case opens the menu with the ring
        // already around its button.
        if (c.byKeyboard) {
            QTest::keyClick(w.before, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), w.more);
            auto* ring = w.window.findChild<FocusRing*>(QStringLiteral("focus-ring"));
            ASSERT_NE(ring, nullptr);
            ASSERT_TRUE(pumpUntil([&] { return ring->isVisible() && ring->target() == w.more; }));
        }
        const test::MenuWalk walk = walkMenu(
            [&] {
                if (c.byKeyboard)
                    QTest::keyClick(w.more, Qt::Key_Return);
                else
                    test::click(w.more, Qt::LeftButton);
            },
            {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return});
        EXPECT_EQ(walk.menu, "more-menu");
        // The first Down enters the menu at Primera, then Down, Up and Down give Segona, Primera
        // and Segona. Return adds no entry: it chooses Segona and closes the menu.
        EXPECT_EQ(walk.active, (QStringList{"Primera", "Segona", "Primera", "Segona"}));
        EXPECT_TRUE(walk.closed);
        EXPECT_EQ(w.triggered, QStringList{"Segona"});
        // No ring was made inside the menu, and the window's ring follows the focus again.
        EXPECT_EQ(w.menu->findChild<FocusRing*>(), nullptr);
        // Sent to whichever control has the focus once the menu is closed, and the ring is
        // compared with the focus after the Tab, so no particular control is assumed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* ring = w.window.findChild<FocusRing*>(QStringLiteral("focus-ring"));
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(
            pumpUntil([&] { return ring->isVisible() && ring->target() == QApplication::focusWidget(); }));
    }
}

// A ring asked to follow its own window, or a control of another window, stays hidden.
TEST(MenuKeysTest, TheRingFollowsOnlyControlsInsideItsWindow) {
    applyTheme(Brightness::light);
    MenuWindow w;
    QWidget other;
    auto* elsewhere = new QPushButton(QStringLiteral("fora"), &other);
    other.show();
    FocusRing* ring = FocusRing::of(&w.window);
    // The casts give both pointers one type, which the braced list needs.
    for (QWidget* target : {static_cast<QWidget*>(&w.window), static_cast<QWidget*>(elsewhere)}) {
        ring->follow(target);
        EXPECT_FALSE(ring->isVisible());
    }
    // A control inside the window brings the ring out, so the two refusals above did not switch it
    // off for good.
    ring->follow(w.more);
    EXPECT_TRUE(ring->isVisible());
    // A borderless field shows its focus by its caret alone.
    auto* field = new QLineEdit(&w.window);
    // A child added after its window was shown stays hidden until it is shown itself.
    field->show();
    ring->follow(field);
    EXPECT_TRUE(ring->isVisible());
    // The same field is followed before and after this, so the property alone accounts for the
    // ring going away.
    field->setProperty("brevaloFocusBorderless", true);
    ring->follow(field);
    EXPECT_FALSE(ring->isVisible());
}

} // namespace
} // namespace brevalo
