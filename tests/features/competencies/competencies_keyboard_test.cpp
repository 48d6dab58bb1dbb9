// The competency pages and the activity form used with the keyboard alone: Tab reaches every
// control a pointer can use, and the main actions open and close from the keyboard.
#include "data/tables/table_ops.h"
#include "features/activities/activity_form.h"
#include "features/competencies/bulk_competencies_sheet.h"
#include "features/competencies/competencies_screen.h"
#include "features/competencies/competencies_test_support.h"
#include "features/competencies/curriculum_import_page.h"
#include "support/keyboard_walk.h"
#include "ui/widgets/card.h"

#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace brevalo {
namespace {

using test::await;
using test::pumpUntil;
using test::tabCycle;
using test::unreachableControls;

// Each test calls seedPages() before it builds a widget. The ids kept here are zero until then,
// and the tests need them for object names such as competency-<id>.
class CompetenciesKeyboardTest : public test::CompetenciesFixture {
protected:
    // Two competencies with criteria, one linked to an activity, and a student with a support plan
    // and a personal competency.
    void seedPages() {
        ce1 = competency(QStringLiteral("CE1"), QStringLiteral("Comprendre textos orals"));
        criterion(ce1, QStringLiteral("1.1"), QStringLiteral("Identificar el sentit global"));
        criterion(ce1, QStringLiteral("1.2"), QStringLiteral("Interpretar la intenció"));
        competency(QStringLiteral("CE2"), QStringLiteral("Produir textos escrits"));
        activityId = activity(block(termId), QStringLiteral("Examen"));
        write([=, this](Db& db) { GradebookRepository::setActivityCompetencies(db, activityId, {ce1}); });
        anna = write([=, this](Db& db) {
            const qint64 id =
                test::seed::student(db, groupId, QStringLiteral("Anna"), QStringLiteral("Puig"));
            // Runs in the same write as the insert, after it, because the row must exist before
            // the flag can be set on it.
            executeSql(db, QStringLiteral("UPDATE students SET support_plan = 1 WHERE id = ?"), {id});
            return id;
        });
        write([=, this](Db& db) {
            // The student id as last argument makes P1 personal to Anna, which keeps it out of the
            // two group competencies that stored() is expected to give later.
            return GradebookRepository::addCompetency(db, QStringLiteral("P1"), QStringLiteral("Sumar"),
                                                      groupId, anna);
        });
    }
    static QString focusedName() {
        // With no focused widget the result is an empty string, so it can be put in a failure
        // message at any moment.
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }
    // Tabs from the window's focus until the control named `name` has it.
    static bool tabTo(QWidget* window, const QString& name) {
        // tabCycle() has finished its whole walk before the first name is compared, so the focus
        // must be set on the match afterwards. If several controls share the name, the first one
        // in Tab order is taken.
        for (QWidget* w : tabCycle(window))
            if (w->objectName() == name) {
                w->setFocus(Qt::TabFocusReason);
                return true;
            }
        // Not in the cycle: the focus stays wherever the walk left it, and callers must check the
        // result before they send a key.
        return false;
    }
    qint64 ce1 = 0;
    qint64 activityId = 0;
    qint64 anna = 0;
};

TEST_F(CompetenciesKeyboardTest, TabReachesEveryControlOfTheCompetenciesScreenAndItsDialog) {
    seedPages();
    auto* screen = new CompetenciesScreen(*f.scope, groupId, &host);
    place(screen);
    // Both a group card and a personal card must be on screen first, since the walk can only meet
    // controls that exist when it starts.
    ASSERT_NE(waitShown(QStringLiteral("competency-%1").arg(ce1)), nullptr);
    ASSERT_NE(waitShown(QStringLiteral("personal-competency-menu")), nullptr);
    test::drain(f.db());
    test::deliverPosted();

    const QList<QWidget*> reached = tabCycle(&host);
    EXPECT_EQ(unreachableControls(&host, reached), QStringList());
    // Guards the check above, which would also pass on a screen that showed no controls.
    EXPECT_GT(reached.size(), 4);

    // The floating add button opens the competency dialog from the keyboard; every field of the
    // dialog is reachable, and Escape closes it with nothing written.
    ASSERT_TRUE(tabTo(&host, QStringLiteral("competencies-add")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QWidget* dialog = waitTopLevel(QStringLiteral("competency-dialog"));
    ASSERT_NE(dialog, nullptr);
    const QList<QWidget*> inDialog = tabCycle(dialog);
    EXPECT_EQ(unreachableControls(dialog, inDialog), QStringList());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return topLevel(QStringLiteral("competency-dialog")) == nullptr; }));
    EXPECT_EQ(stored().size(), 2) << "the group's own competencies, as before";

    // A card's menu opens with the keyboard and holds its actions.
    ASSERT_TRUE(tabTo(&host, QStringLiteral("competency-menu-%1").arg(ce1)));
    auto* menuButton = qobject_cast<QToolButton*>(QApplication::focusWidget());
    ASSERT_NE(menuButton, nullptr);
    QMenu* menu = menuButton->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    // A tool button's menu runs its own event loop and holds the key click below until it closes.
    // The timer therefore has to be set first; it fires inside that loop and closes the menu.
    QTimer::singleShot(0, menu, [menu] { menu->close(); });
    QTest::keyClick(menuButton, Qt::Key_Space);
    EXPECT_FALSE(menu->actions().isEmpty());
}

// A personal competency deleted with the focus on its card's menu (as its confirmation leaves it):
// the list is built again and the focus goes to the menu of the card that took its place.
TEST_F(CompetenciesKeyboardTest, AfterAPersonalCompetencyGoesTheFocusStaysInItsList) {
    seedPages();
    write([this](Db& db) {
        return GradebookRepository::addCompetency(db, QStringLiteral("P2"), QStringLiteral("Restar"), groupId,
                                                  anna);
    });
    auto* screen = new CompetenciesScreen(*f.scope, groupId, &host);
    place(screen);
    // The cards' menu buttons share one object name, so they are told apart by their height on the
    // screen. The list is made anew at every call because a rebuild replaces the buttons.
    const auto menus = [&] {
        QList<QWidget*> shown;
        for (QWidget* w : host.findChildren<QWidget*>(QStringLiteral("personal-competency-menu")))
            if (w->isVisible())
                shown.append(w);
        std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) {
            return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
        });
        return shown;
    };
    ASSERT_TRUE(pumpUntil([&] { return menus().size() == 2; }));
    QWidget* first = menus().first();
    // The card's object name ends in the competency's id: a name ending in "-7" gives 7. Text that
    // is no number gives 0, which the next line rejects.
    const qint64 gone = first->parentWidget()->objectName().section(u'-', -1).toLongLong();
    ASSERT_GT(gone, 0) << first->parentWidget()->objectName().toStdString();
    first->setFocus(Qt::TabFocusReason);
    // Qt gives the focus only within an active window, so the test waits until it has really
    // arrived before deleting.
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == first; }));
    // Deletes through the repository, not the card's menu, so the screen has to notice the change
    // by itself.
    write([gone](Db& db) { return GradebookRepository::deleteCompetency(db, gone); });
    // From here on the pointer in first may refer to a deleted widget, so the next check asks
    // menus() again.
    ASSERT_TRUE(pumpUntil([&] { return menus().size() == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == menus().first(); }))
        << focusedName().toStdString();
}

// The three parts share one host. The first two delete their widget at the end, so that the next
// walk over the host does not meet its controls.
TEST_F(CompetenciesKeyboardTest, TabReachesEveryControlOfTheActivityFormTheBulkSheetAndTheImportPage) {
    seedPages();
    {
        std::optional<ActivityInitial> initial =
            await(f.db().run([id = activityId](Db& db) { return readActivityInitial(db, id); }));
        auto* form = new ActivityForm(*f.scope, groupId, termId, initial, std::nullopt, &host);
        place(form);
        ASSERT_NE(waitShown(QStringLiteral("activity-name")), nullptr);
        test::drain(f.db());
        test::deliverPosted();
        const QList<QWidget*> reached = tabCycle(&host);
        EXPECT_EQ(unreachableControls(&host, reached), QStringList()) << "activity form";
        delete form;
    }
    {
        auto* screen = new CompetenciesScreen(*f.scope, groupId, &host);
        place(screen);
        ASSERT_NE(waitShown(QStringLiteral("competency-%1").arg(ce1)), nullptr);
        // Not awaited, as the test has to go on while the sheet is open; the result is kept until
        // the end of the block.
        auto opening = showBulkCompetenciesSheet(screen, *f.scope, {}, groupId);
        QWidget* sheet = waitTopLevel(QStringLiteral("bulk-competencies-sheet"));
        ASSERT_NE(sheet, nullptr);
        // Without text the confirm button is disabled and Tab would skip it. Two lines with code
        // and description let the walk cover the button too.
        sheet->findChild<QPlainTextEdit*>(QStringLiteral("bulk-competencies-text"))
            ->setPlainText(QStringLiteral("CE3. Llegir\nCE4. Escriure"));
        test::deliverPosted();
        const QList<QWidget*> reached = tabCycle(sheet);
        EXPECT_EQ(unreachableControls(sheet, reached), QStringList()) << "bulk sheet";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The sheet was opened from the screen, so it must be gone before the screen is deleted.
        EXPECT_TRUE(
            pumpUntil([&] { return topLevel(QStringLiteral("bulk-competencies-sheet")) == nullptr; }));
        delete screen;
    }
    {
        auto* page = new CurriculumImportPage(*f.scope, groupId, &host);
        place(page);
        ASSERT_NE(waitShown(QStringLiteral("curriculum-search")), nullptr);
        ListTile* subject = nullptr;
        // Tiles can exist while still hidden, so this polls for the first visible one. The
        // assignment inside the return stores it in subject and ends the wait.
        ASSERT_TRUE(pumpUntil([&] {
            for (ListTile* tile : host.findChildren<ListTile*>(QStringLiteral("curriculum-subject")))
                if (tile->isVisible())
                    return (subject = tile) != nullptr;
            return false;
        }));
        // A subject is chosen from the keyboard.
        subject->setFocus(Qt::TabFocusReason);
        // Sent to the focused tile; the add button awaited next shows that Return did choose the
        // subject. The walk after it covers the page in that state, not the list of subjects.
        QTest::keyClick(subject, Qt::Key_Return);
        ASSERT_NE(waitShown(QStringLiteral("curriculum-add")), nullptr);
        test::deliverPosted();
        const QList<QWidget*> reached = tabCycle(&host);
        EXPECT_EQ(unreachableControls(&host, reached), QStringList()) << "curriculum import";
    }
}

} // namespace
} // namespace brevalo
