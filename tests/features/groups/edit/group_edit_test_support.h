#pragma once

#include "data/repositories/groups_repository.h"
#include "features/groups/edit/group_edit_screen.h"
#include "shell/routes.h"
#include "support/app_scope_fixture.h"
#include "support/input.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/router.h"
#include "ui/widgets/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo::test {

// A window with its own messenger showing a router whose home and group pages are plain labels,
// so the group form and the picker pages are the real ones.
struct GroupFormHarness : ::testing::Test {
    ScopeFixture f;
    AppScope& scope = *f.scope;
    QWidget host;
    SnackMessenger* messenger = nullptr;
    std::unique_ptr<Router> router;
    // The extra value each group page was opened with.
    QList<QVariant> groupExtras;
    std::optional<QVariant> popped;

    void SetUp() override {
        messenger = new SnackMessenger(&host);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        QHash<QString, PageBuilder> builders;
        builders.insert(route::home, [](const RouteState&) { return new QLabel(QStringLiteral("inici")); });
        builders.insert(route::group, [this](const RouteState& s) {
            groupExtras << s.extra;
            auto* page = new QLabel(QStringLiteral("grup"));
            page->setObjectName(QStringLiteral("group-page"));
            return page;
        });
        builders.insert(route::groupNew,
                        [this](const RouteState&) { return new GroupEditScreen(scope, std::nullopt); });
        builders.insert(route::groupEdit, [this](const RouteState& s) {
            return new GroupEditScreen(scope, routeId(s, QStringLiteral("groupId")));
        });
        router = std::make_unique<Router>(appRouteTable(), builders);
        layout->addWidget(router->view());
        host.resize(900, 900);
        host.show();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
                dialog->reject();
        router.reset();
        deliverPosted();
    }

    GroupEditScreen* page() const { return qobject_cast<GroupEditScreen*>(router->topPage()); }

    // Opens "/groups/new" above home.
    GroupEditScreen* openNew() {
        router->go(QStringLiteral("/groups/new"));
        GroupEditScreen* screen = page();
        EXPECT_NE(screen, nullptr);
        // What the form reads as it opens (the groups, the remembered stage) has arrived.
        drain(f.db());
        return screen;
    }
    // Pushes the edit form above the group's page; `popped` gets what it closes with.
    GroupEditScreen* openEdit(qint64 group) {
        router->go(QStringLiteral("/groups/%1").arg(group));
        popped.reset();
        // Captures would die with the lambda; the coroutine keeps its parameters.
        auto task = [](GroupFormHarness* self, QString where) -> QCoro::Task<void> {
            self->popped = co_await self->router->push(where);
        };
        QCoro::connect(task(this, QStringLiteral("/groups/%1/edit").arg(group)), router.get(), [] {});
        GroupEditScreen* screen = page();
        EXPECT_NE(screen, nullptr);
        if (screen) {
            EXPECT_TRUE(pumpUntil(
                [screen] { return screen->findChild<QWidget*>("group-edit-loading")->isHidden(); }));
        }
        drain(f.db());
        return screen;
    }

    // Picks the students of `fromGroup` (all ticked, as the picker opens) and comes back to the form.
    void pickStudentsOf(GroupEditScreen* screen, qint64 fromGroup) {
        click(screen, QStringLiteral("import-students-pick"));
        ASSERT_TRUE(
            pumpUntil([&] { return router->topPage()->objectName() == QStringLiteral("pick-group-page"); }));
        QWidget* groupsPage = router->topPage();
        const QString row = QStringLiteral("pick-group-%1").arg(fromGroup);
        ASSERT_TRUE(pumpUntil([&] { return shown(groupsPage, row); }));
        test::click(find<QWidget>(groupsPage, row), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil(
            [&] { return router->topPage()->objectName() == QStringLiteral("pick-students-page"); }));
        QWidget* studentsPage = router->topPage();
        ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>(studentsPage, "pick-import")->isEnabled(); }));
        click(studentsPage, QStringLiteral("pick-import"));
        ASSERT_TRUE(pumpUntil([&] { return router->topPage() == screen; }));
        // The form takes the pick when its own wait for the picker ends, a turn after the pop.
        ASSERT_TRUE(pumpUntil([&] { return shown(screen, QStringLiteral("import-students-card")); }));
    }

    template <class W> static W* find(QWidget* root, const QString& name) {
        W* w = root->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    static bool shown(QWidget* root, const QString& name) {
        auto* w = root->findChild<QWidget*>(name);
        return w != nullptr && w->isVisibleTo(root);
    }
    static void click(QWidget* root, const QString& name) {
        auto* button = find<QAbstractButton>(root, name);
        if (button)
            test::click(button, Qt::LeftButton, {}, button->rect().center());
    }
    static void type(QWidget* root, const QString& field, const QString& text) {
        auto* edit = find<QLineEdit>(root, field);
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    QString snack() const { return messenger->current() ? messenger->current()->text() : QString(); }
};

} // namespace brevalo::test
