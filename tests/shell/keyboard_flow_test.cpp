// A new teacher's first day with the keyboard alone: from the empty home to a group with an
// imported class list, by Tab, typing and Enter.
#include "data/app_database.h"
#include "data/repositories/groups_repository.h"
#include "shell/app.h"
#include "support/app_scope_fixture.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

QString focusName() {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// Presses Tab until the control named `name` has the focus; false when it is never reached.
bool tabTo(QWidget* root, const QString& name) {
    for (int i = 0; i < 120; ++i) {
        if (focusName() == name)
            return true;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : root, Qt::Key_Tab);
        test::deliverPosted();
    }
    return focusName() == name;
}

void press(QWidget* root, Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : root, key);
}

// Waits until a control named `name` is on screen.
bool shows(QWidget* root, const QString& name) {
    return test::pumpUntil([&] {
        for (QWidget* w : root->findChildren<QWidget*>(name))
            if (w->isVisible())
                return true;
        return false;
    });
}

} // namespace

TEST(KeyboardFlowTest, FromTheFirstStartToAnImportedClassList) {
    applyTheme(Brightness::light);
    test::ScopeFixture f;
    NotaraApp root(*f.scope);
    root.resize(1400, 900);
    root.show();
    root.activateWindow();
    ASSERT_TRUE(test::pumpUntil([&] { return root.shownFrame() == QStringLiteral("routed-app"); }));

    // A first start opens onboarding: skip to its form and start with empty data.
    ASSERT_TRUE(shows(&root, QStringLiteral("onboarding-skip")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("onboarding-skip")));
    press(&root, Qt::Key_Return);
    ASSERT_TRUE(shows(&root, QStringLiteral("onboarding-start")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("onboarding-start")));
    press(&root, Qt::Key_Return);

    // The welcome page's own button: there are no groups yet.
    ASSERT_TRUE(shows(&root, QStringLiteral("create-first-group")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("create-first-group")));
    // The keyboard's ring marks where the focus is.
    auto* ring = root.findChild<FocusRing*>(QStringLiteral("focus-ring"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->target(), QApplication::focusWidget());
    press(&root, Qt::Key_Return);

    ASSERT_TRUE(shows(&root, QStringLiteral("group-name")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("group-name")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1r A"));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("save-button")));
    press(&root, Qt::Key_Return);

    ASSERT_TRUE(shows(&root, QStringLiteral("nav-students")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("nav-students")));
    press(&root, Qt::Key_Return);
    ASSERT_TRUE(shows(&root, QStringLiteral("students-import")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("students-import")));
    press(&root, Qt::Key_Return);

    ASSERT_TRUE(shows(&root, QStringLiteral("import-show-paste")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("import-show-paste")));
    press(&root, Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([] { return focusName() == QStringLiteral("import-paste-text"); }));
    auto* paste = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(paste, nullptr);
    paste->setPlainText(QStringLiteral("Puig i Soler, Anna\nVidal Roca, Marc"));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("import-continue")));
    press(&root, Qt::Key_Return);
    ASSERT_TRUE(shows(&root, QStringLiteral("import-submit")));
    ASSERT_TRUE(tabTo(&root, QStringLiteral("import-submit")));
    press(&root, Qt::Key_Return);

    ASSERT_TRUE(test::pumpUntil([&] {
        QFuture<int> count = f.db().run([](Db& db) {
            int n = 0;
            for (const ClassGroup& g : GroupsRepository::getGroups(db))
                n += int(GroupsRepository::getStudents(db, g.id).size());
            return n;
        });
        return test::await(count) == 2;
    }));
    // Back on the group's students.
    ASSERT_TRUE(shows(&root, QStringLiteral("students-import")));
}
