#pragma once

// The demo class's first start, driven by the keyboard: the fixture of the keyboard walks.

#include "data/app_database.h"
#include "data/demo/demo_data.h"
#include "data/repositories/groups_repository.h"
#include "features/group/group_shell.h"
#include "shell/app.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/keyboard_walk.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace brevalo::test {

// Waits until a control named `name` is on screen under `root`.
inline bool showsIn(QWidget* root, const QString& name) {
    return pumpUntil([&] { return shownIn(root, name) != nullptr; });
}

// The whole program in a window that has the keyboard, with the keys and the database reads a walk
// through it takes. A fixture below sets up the folder and the demo class.
class ProgramByKeyboard : public ::testing::Test {
protected:
    void TearDown() override { root.reset(); }

    // Shows the program; it has started once its routed page is up.
    void showProgram(QSize size = QSize(1400, 900)) {
        root = std::make_unique<NotaraApp>(*f.scope);
        test::showWithKeyboard(root.get(), size);
        ASSERT_TRUE(test::pumpUntil([&] { return root->shownFrame() == QStringLiteral("routed-app"); }));
    }
    // The students of the group, in the order the program lists them.
    QList<qint64> studentsOf(qint64 group) {
        return test::await(f.db().run([group](Db& db) {
            QList<qint64> ids;
            for (const Student& s : GroupsRepository::getStudents(db, group))
                ids << s.id;
            return ids;
        }));
    }

    Router& router() { return appRouter(*f.scope); }
    QWidget* focused() const { return QApplication::focusWidget(); }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { test::press(root.get(), k, mods); }
    template <class T = QWidget> T* waitShown(const QString& name) { return test::waitShownNamed<T>(name); }
    template <class T = QWidget> T* shown(const QString& name) { return test::shownNamed<T>(name); }
    std::string where() {
        return (focused() ? test::describe(focused()) : QStringLiteral("<none>")).toStdString() + " at " +
               router().location().toStdString();
    }

    // The first column of the first row the query answers, as a number; -1 when none.
    qint64 number(const QString& sql) {
        return test::await(f.db().run([sql](Db& db) -> qint64 {
            auto st = db.prepare(sql);
            return st.executeStep() && !st.getColumn(0).isNull() ? st.getColumn(0).getInt64() : -1;
        }));
    }
    QString text(const QString& sql) {
        return test::await(f.db().run([sql](Db& db) {
            auto st = db.prepare(sql);
            return st.executeStep() ? QString::fromStdString(st.getColumn(0).getString()) : QString();
        }));
    }

    test::ScopeFixture f;
    std::unique_ptr<NotaraApp> root;
    qint64 groupId = 0;
    QList<qint64> students;
};

// The demo class's day by keyboard alone, over the whole program: keys that must not leave a page,
// Escape that ends what is innermost, Ctrl+Z on the snack's "Desfés", Delete on a mark, the keys
// that save forms, and where the focus lands after each step.
class DemoDayByKeyboard : public ProgramByKeyboard {
protected:
    void SetUp() override {
        applyTheme(Brightness::light);
        showProgram();
        // The first start: the demo class, chosen on onboarding's last page.
        ASSERT_TRUE(showsIn(root.get(), QStringLiteral("onboarding-skip")));
        ASSERT_TRUE(tabTo(root.get(), QStringLiteral("onboarding-skip")));
        key(Qt::Key_Return);
        ASSERT_TRUE(showsIn(root.get(), QStringLiteral("onboarding-demo")));
        ASSERT_TRUE(tabTo(root.get(), QStringLiteral("onboarding-demo")));
        key(Qt::Key_Return);
        ASSERT_TRUE(test::pumpUntil([&] {
            groupId = number(QStringLiteral("SELECT id FROM groups WHERE name = '%1'").arg(kDemoGroupName));
            return groupId > 0 && router().location() == location::group(groupId);
        }));
        shell = waitShown<GroupShellScreen>(QStringLiteral("group-shell"));
        ASSERT_NE(shell, nullptr);
        for (const GroupTab tab : kGroupTabs)
            if (SnackMessenger* messenger = shell->tabMessenger(tab))
                messenger->setDisplayTime(600000); // long enough for a loaded machine
        students = studentsOf(groupId);
        ASSERT_EQ(students.size(), kDemoStudentCount);
    }

    // The snack on screen, its text and action; null when none.
    SnackBar* snack() { return shown<SnackBar>(QStringLiteral("snack-bar")); }
    bool waitSnack(const QString& start) {
        return test::pumpUntil([&] { return snack() != nullptr && snack()->text().startsWith(start); });
    }
    void closeSnacks() {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (SnackMessenger* m : top->findChildren<SnackMessenger*>())
                m->removeAll();
        test::deliverPosted();
    }
    // Whether the focus is on a shown control inside `box` (and not `box` itself).
    bool focusInside(QWidget* box) {
        return box != nullptr && focused() != nullptr && focused() != box && focused()->isVisible() &&
               box->isAncestorOf(focused());
    }
    // The keyboard's ring is shown on the control with the focus.
    bool ringOnFocus() {
        auto* ring = root->findChild<FocusRing*>(QStringLiteral("focus-ring"));
        return ring != nullptr && ring->isVisible() && ring->target() == focused();
    }
    // Opens the group's tab with its Ctrl+number; goes there by the router (and fails) when the
    // key does not.
    void ctrlTab(GroupTab tab) {
        key(Qt::Key_1 + int(tab), Qt::ControlModifier);
        const bool byKey = test::pumpUntil([&] { return shell->currentTab() == tab; }, 3000);
        EXPECT_TRUE(byKey) << "Ctrl+" << int(tab) + 1 << " did not open " << groupTabName(tab).toStdString();
        if (!byKey)
            router().go(location::group(groupId, tab));
        ASSERT_TRUE(test::pumpUntil([&] { return shell->currentTab() == tab; }));
        test::drain(f.db());
    }

    GroupShellScreen* shell = nullptr;
};

} // namespace brevalo::test
