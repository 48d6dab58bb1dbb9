// Where the focus lands after a step taken by keyboard, when the next key would act on it: on a
// control that changes nothing, in view, clear of the app bar and of the snack, and ringed.
#include "data/repositories/gradebook_repository.h"
#include "features/grades/gradebook_tab.h"
#include "features/grades/grid_model.h"
#include "features/grades/grid_view.h"
#include "support/demo_day.h"
#include "support/fake_native_services.h"
#include "support/menu_walk.h"
#include "support/screenshots.h"
#include "support/seed.h"
#include "support/temp_dir.h"

#include <QAbstractItemView>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTableView>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

using test::tabTo;

QRect inWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

std::string rectText(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class FocusWhereKeysAct : public test::DemoDayByKeyboard {
protected:
    // The first student of the tab, or its first grade cell: where a tab opened by any way starts.
    bool onFirstStudentOf(GroupTab tab, qint64 student) {
        const QString name = test::focusName();
        switch (tab) {
        case GroupTab::attendance:
            return name == QStringLiteral("attendance-card-%1").arg(student) ||
                   name == QStringLiteral("attendance-row-%1").arg(student);
        case GroupTab::grades: {
            auto* cells = qobject_cast<QTableView*>(focused());
            // The first column holds the names: the first mark is the next one.
            return name == QStringLiteral("gradebook-cells") && cells->currentIndex().row() == 0 &&
                   cells->currentIndex().column() == 1;
        }
        case GroupTab::points:
            return name == QStringLiteral("points-student-%1").arg(student);
        case GroupTab::students:
            return name == QStringLiteral("student-row-%1").arg(student);
        }
        return false;
    }
    void goHome() {
        router().go(location::home());
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location::home(); }));
    }
    // A group of three students, with a formula of three blocks of activities and no activity.
    qint64 groupWithAFormula() {
        const qint64 bare =
            test::seed::group(f.db(), QStringLiteral("1r A"), {.subject = QStringLiteral("Català")});
        test::seed::students(f.db(), bare, 3);
        router().go(location::formula(bare));
        EXPECT_TRUE(waitShown(QStringLiteral("formula-preset-1")));
        EXPECT_TRUE(tabTo(root.get(), QStringLiteral("formula-preset-1"))) << where();
        key(Qt::Key_Return);
        EXPECT_TRUE(waitSnack(QStringLiteral("Fórmula creada")));
        closeSnacks();
        return bare;
    }
};

} // namespace

// From Home's group card, inside the group by Ctrl+1…4, and right after creating a group, a tab
// opens on its first student (the first grade cell in "Notes"), never on the rail; back on Home the
// focus is on the group just made, not on a control that would act at the next Return.
TEST_F(FocusWhereKeysAct, ATabOpensOnItsFirstStudentFromEveryWayIn) {
    // The card's shortcuts: "Assistència", "Notes" and "Punts".
    for (const GroupTab tab : {GroupTab::attendance, GroupTab::grades, GroupTab::points}) {
        SCOPED_TRACE("from the card: " + groupTabName(tab).toStdString());
        goHome();
        ASSERT_TRUE(tabTo(root.get(), QStringLiteral("group-card-%1").arg(groupId))) << where();
        key(Qt::Key_1 + int(tab), Qt::ControlModifier);
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location::group(groupId, tab); }));
        shell = waitShown<GroupShellScreen>(QStringLiteral("group-shell"));
        EXPECT_TRUE(test::pumpUntil([&] { return onFirstStudentOf(tab, students[0]); }))
            << "the focus is on " << where();
        EXPECT_TRUE(ringOnFocus());
    }
    // Inside the group, each tab by its key, from the one before it.
    for (const GroupTab tab : {GroupTab::grades, GroupTab::attendance, GroupTab::students, GroupTab::points,
                               GroupTab::attendance, GroupTab::grades}) {
        SCOPED_TRACE("by its key: " + groupTabName(tab).toStdString());
        ctrlTab(tab);
        EXPECT_TRUE(test::pumpUntil([&] { return onFirstStudentOf(tab, students[0]); }))
            << "the focus is on " << where();
    }

    // A new group: "Crea el grup" opens its students, with the focus on them and not on the rail.
    goHome();
    ASSERT_TRUE(waitShown(QStringLiteral("new-group")));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("new-group"))) << where();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitShown(QStringLiteral("group-name")));
    ASSERT_TRUE(test::pumpUntil([] { return test::focusName() == QStringLiteral("group-name"); })) << where();
    QTest::keyClicks(focused(), QStringLiteral("1r C"));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("save-button"))) << where();
    key(Qt::Key_Return);
    qint64 made = -1;
    ASSERT_TRUE(test::pumpUntil([&] {
        made = number(QStringLiteral("SELECT id FROM groups WHERE name = '1r C'"));
        return made > 0 && router().location() == location::group(made, GroupTab::students);
    }));
    auto* madeShell = waitShown<GroupShellScreen>(QStringLiteral("group-shell"));
    ASSERT_NE(madeShell, nullptr);
    QWidget* slot = madeShell->findChild<QWidget*>(QStringLiteral("group-slot-students"));
    EXPECT_TRUE(test::pumpUntil([&] { return focusInside(slot); }))
        << "after \"Crea el grup\" the focus is on " << where();

    // Back on Home: on the new group's card, which Return only opens again.
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location::home(); }));
    EXPECT_TRUE(test::pumpUntil([&] {
        return test::focusName() == QStringLiteral("group-card-%1").arg(made);
    })) << "back on Home the focus is on "
        << where();
    test::drain(f.db());
    EXPECT_EQ(test::focusName(), QStringLiteral("group-card-%1").arg(made)) << where();
}

// A group's "Notes" with a formula and no activity: back from "Nova activitat" the focus is on
// that button, and the empty table is no Tab stop. With an activity, the table's ring ends with
// its last row.
TEST_F(FocusWhereKeysAct, TheGradesTableWithoutAndWithActivities) {
    const qint64 bare = groupWithAFormula();
    router().go(location::group(bare, GroupTab::grades));
    ASSERT_TRUE(
        test::pumpUntil([&] { return router().location() == location::group(bare, GroupTab::grades); }));
    const QString opener = QStringLiteral("gradebook-new-activity-%1").arg(bare);
    ASSERT_TRUE(waitShown(opener));
    ASSERT_TRUE(tabTo(root.get(), opener)) << where();
    key(Qt::Key_Return);
    ASSERT_NE(waitShown(QStringLiteral("activity-name")), nullptr);
    key(Qt::Key_Escape);
    ASSERT_TRUE(
        test::pumpUntil([&] { return router().location() == location::group(bare, GroupTab::grades); }));
    EXPECT_TRUE(test::pumpUntil([&] { return test::focusName() == opener; }))
        << "back from the activity form the focus is on " << where();
    test::drain(f.db());
    for (QWidget* stop : test::tabCycle(root.get())) {
        const QWidget* table = stop->parentWidget();
        EXPECT_FALSE(table != nullptr && table->objectName() == QStringLiteral("gradebook-table"))
            << "the empty table holds a Tab stop: " << test::describe(stop).toStdString();
    }

    // One activity: the ring around the cells ends at the last row, above the floating button.
    test::await(f.db().run([bare](Db& db) {
        auto st =
            db.prepare(QStringLiteral("SELECT id FROM categories WHERE group_id = ? ORDER BY id LIMIT 1"));
        st.bind(1, static_cast<int64_t>(bare));
        st.executeStep();
        GradebookRepository::addActivity(db, st.getColumn(0).getInt64(), QStringLiteral("Dictat"),
                                         QStringLiteral("2026-11-16"), 10, 1, ActivityType::numeric,
                                         std::nullopt, QString());
    }));
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* cells = shown<QTableView>(QStringLiteral("gradebook-cells"));
        return cells != nullptr && cells->model()->columnCount() > 0;
    }));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("gradebook-cells"))) << where();
    auto* cells = qobject_cast<QTableView*>(focused());
    ASSERT_TRUE(test::pumpUntil([&] { return ringOnFocus(); }));
    auto* ring = root->findChild<FocusRing*>(QStringLiteral("focus-ring"));
    if (const QString folder = test::screenshotFolder(); !folder.isEmpty())
        test::saveScreenshot(root.get(), folder, QStringLiteral("focus-grid-few-rows-light"));
    const int rowsEnd =
        cells->viewport()->mapTo(root.get(), QPoint(0, 0)).y() + cells->verticalHeader()->length();
    EXPECT_LE(ring->geometry().bottom(), rowsEnd + 1)
        << "ring " << rectText(ring->geometry()) << " past the rows ending at " << rowsEnd;
    QWidget* fab = shown(opener);
    ASSERT_NE(fab, nullptr);
    EXPECT_FALSE(ring->geometry().intersects(inWindow(fab)))
        << "ring " << rectText(ring->geometry()) << " under the button at " << rectText(inWindow(fab));
}

// "Fes una còpia ara" keeps its place in view with its ring; after a restore the snack does not
// cover the focused button.
TEST_F(FocusWhereKeysAct, TheBackupButtonsStayInViewAndClearOfTheSnack) {
    test::FakeNativeServices native;
    test::TempDir files;
    const QString path = files.file(QStringLiteral("copia.brevalo"));
    native.saveAnswer = path;
    router().go(location::settingsBackup());
    ASSERT_TRUE(waitShown(QStringLiteral("backup-export")));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("backup-export"))) << where();
    key(Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return QFile::exists(path); }));
    test::drain(f.db());
    const auto clearOfTheBar = [&] {
        QWidget* w = focused();
        if (w == nullptr || test::focusName() != QStringLiteral("backup-export"))
            return false;
        const QRect at = inWindow(w);
        for (QWidget* bar : router().topPage()->findChildren<QWidget*>(QStringLiteral("app-bar")))
            if (bar->isVisible() && inWindow(bar).intersects(at))
                return false;
        for (QWidget* a = w->parentWidget(); a != nullptr; a = a->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(a);
                scroll && !inWindow(scroll->viewport()).contains(at))
                return false;
        return true;
    };
    EXPECT_TRUE(test::pumpUntil([&] { return clearOfTheBar() && ringOnFocus(); }))
        << "after the copy the focus is on " << where() << " at "
        << (focused() ? rectText(inWindow(focused())) : "") << (ringOnFocus() ? "" : " without its ring");
    if (const QString folder = test::screenshotFolder(); !folder.isEmpty())
        test::saveScreenshot(root.get(), folder, QStringLiteral("focus-backup-export-light"));

    // The restore in the dark theme.
    applyTheme(Brightness::dark);
    native.openAnswer = path;
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("backup-restore"))) << where();
    key(Qt::Key_Return);
    ASSERT_NE(waitShown(QStringLiteral("confirm-ok")), nullptr);
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("confirm-ok"))) << where();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitSnack(QStringLiteral("S'han restaurat les dades")));
    test::drain(f.db());
    EXPECT_TRUE(test::pumpUntil([&] {
        return focused() != nullptr && snack() != nullptr &&
               !inWindow(focused()).intersects(inWindow(snack()));
    })) << "the snack at "
        << (snack() ? rectText(inWindow(snack())) : "") << " covers " << where() << " at "
        << (focused() ? rectText(inWindow(focused())) : "");
    if (const QString folder = test::screenshotFolder(); !folder.isEmpty())
        test::saveScreenshot(root.get(), folder, QStringLiteral("focus-backup-restored-dark"));
    applyTheme(Brightness::light);
}

// The student form starts on "Nom"; the report preview saves by Ctrl+S.
TEST_F(FocusWhereKeysAct, TheStudentFormStartsOnTheNameAndThePreviewSavesByCtrlS) {
    for (const QString& page : {location::studentEdit(groupId, students[0]), location::studentNew(groupId)}) {
        router().go(location::group(groupId));
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location::group(groupId); }));
        router().go(page);
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == page; }));
        EXPECT_TRUE(test::pumpUntil([] { return test::focusName() == QStringLiteral("student-first-name"); }))
            << page.toStdString() << " opened with the focus on " << where();
        test::drain(f.db());
        EXPECT_EQ(test::focusName(), QStringLiteral("student-first-name")) << page.toStdString();
    }

    test::FakeNativeServices native;
    test::TempDir files;
    const QString path = files.file(QStringLiteral("informe.pdf"));
    native.saveAnswer = path;
    router().go(location::student(groupId, students[0]));
    ASSERT_TRUE(
        test::pumpUntil([&] { return router().location() == location::student(groupId, students[0]); }));
    ASSERT_TRUE(tabTo(root.get(), QStringLiteral("student-detail-pdf"))) << where();
    key(Qt::Key_Return);
    ASSERT_NE(waitShown(QStringLiteral("report-preview")), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* save = shown(QStringLiteral("preview-save"));
        return save != nullptr && save->isEnabled() && shown(QStringLiteral("preview-pages")) != nullptr;
    }));
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(test::pumpUntil([&] { return QFile::exists(path); })) << "Ctrl+S saved nothing";
}

// "Observacions privades" shows one ring, around its whole box, clear of its text.
TEST_F(FocusWhereKeysAct, TheNotesFieldHasOneRingAroundItsBox) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        applyTheme(b);
        router().go(location::studentEdit(groupId, students[0]));
        ASSERT_TRUE(test::pumpUntil(
            [&] { return router().location() == location::studentEdit(groupId, students[0]); }));
        ASSERT_TRUE(tabTo(root.get(), QStringLiteral("student-notes-editor"))) << where();
        auto* box = shown(QStringLiteral("student-notes"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return ringOnFocus(); }));
        auto* ring = root->findChild<FocusRing*>(QStringLiteral("focus-ring"));
        EXPECT_TRUE(ring->geometry().contains(inWindow(box)))
            << "ring " << rectText(ring->geometry()) << " inside the box at " << rectText(inWindow(box));
        if (const QString folder = test::screenshotFolder(); !folder.isEmpty())
            test::saveScreenshot(root.get(), folder,
                                 QStringLiteral("focus-student-notes-") + (b == Brightness::dark
                                                                               ? QStringLiteral("dark")
                                                                               : QStringLiteral("light")));
        router().go(location::group(groupId));
        ASSERT_TRUE(test::pumpUntil([&] { return router().location() == location::group(groupId); }));
    }
    applyTheme(Brightness::light);
}

// A level chosen in a rubric's assessment moves the list to the next criterion with its title in
// view below the student's header, in both themes.
TEST_F(FocusWhereKeysAct, TheNextCriterionShowsItsTitleAfterALevel) {
    const test::seed::RubricActivity made = test::await(f.db().transaction([g = groupId](Db& db) {
        return test::seed::threeLevelRubricActivity(db, g,
                                                    {QStringLiteral("Veu"), QStringLiteral("Ordre"),
                                                     QStringLiteral("Suport"), QStringLiteral("Temps")});
    }));
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
        applyTheme(b);
        const int student = b == Brightness::dark ? 1 : 0;
        router().go(location::rubricAssess(groupId, made.activity, students[student]));
        ASSERT_TRUE(waitShown(QStringLiteral("criterion-card-%1").arg(made.criteria.last())));
        auto* view = shown(QStringLiteral("assess-view"));
        auto* list = shown<QScrollArea>(QStringLiteral("assess-list"));
        ASSERT_TRUE(view && list);
        ASSERT_TRUE(tabTo(root.get(), QStringLiteral("level-%1-").arg(made.criteria[0]), true)) << where();
        for (int i = 1; i < made.criteria.size(); ++i) {
            key(Qt::Key_Space);
            const QString next = QStringLiteral("level-%1-").arg(made.criteria[i]);
            ASSERT_TRUE(test::pumpUntil([&] { return test::focusName().startsWith(next); })) << where();
            // Once the list has come to rest.
            ASSERT_TRUE(test::pumpUntil([&] {
                for (QVariantAnimation* a : view->findChildren<QVariantAnimation*>())
                    if (a->state() == QAbstractAnimation::Running)
                        return false;
                return true;
            }));
            auto* title = shown(QStringLiteral("criterion-name-%1").arg(made.criteria[i]));
            ASSERT_NE(title, nullptr);
            const QRect viewport = inWindow(list->viewport());
            EXPECT_GE(inWindow(title).top(), viewport.top())
                << "criterion " << i + 1 << ": its title at " << rectText(inWindow(title))
                << " in the list at " << rectText(viewport);
            EXPECT_TRUE(viewport.contains(inWindow(focused()))) << where();
            EXPECT_TRUE(ringOnFocus());
            if (const QString folder = test::screenshotFolder(); !folder.isEmpty() && i == 1)
                test::saveScreenshot(root.get(), folder,
                                     QStringLiteral("focus-rubric-next-") + (b == Brightness::dark
                                                                                 ? QStringLiteral("dark")
                                                                                 : QStringLiteral("light")));
        }
    }
    applyTheme(Brightness::light);
}
