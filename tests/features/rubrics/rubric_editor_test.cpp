/*
 * Checks the rubric editor: its levels, criteria, name and description, and the menu entries that
 * duplicate or delete a rubric. Tests work through key presses and menu actions, then compare the
 * stored rubric with what the page shows. The two can differ for a moment after a write, so a test
 * waits for the one that its next step depends on. Adding or editing a level leads through a
 * dialog, and so does a deletion, whose snack bar then tells that the change is stored.
 */
#include "features/rubrics/rubric_in_use.h"
#include "features/rubrics/rubric_library_test_support.h"
#include "features/rubrics/rubrics_widgets.h"
#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"
#include "ui/widgets/card.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

namespace brevalo {
namespace {

using namespace test::rubrics;
using test::pumpUntil;

// Stands between the number and the percent sign in a weight line, so that the two do not break
// apart; an ordinary space would not compare equal.
const QString nbsp = QString(QChar(0x00A0));

// Adds helpers that read the stored names in order and that work the editor by object name. Those
// that act through menus report a missing entry as a failure, but a failed assertion leaves only
// the helper and not the test that called it.
class RubricEditorTest : public RubricsPageTest {
protected:
    // Joins name and score, as in "Baix 2.5" or "Mig 5", so one list checks the order and the
    // values together. The score has a dot here, whatever form it was typed in.
    QStringList levelNames(qint64 id) {
        QStringList out;
        // Held in a local while the loop runs, since a loop over a member of a temporary would be
        // left with data that is gone.
        const RubricDetail stored = *detail(id);
        for (const RubricLevel& l : stored.levels)
            out << QStringLiteral("%1 %2").arg(l.name).arg(l.score);
        return out;
    }
    QStringList criterionNames(qint64 id) {
        QStringList out;
        const RubricDetail stored = *detail(id);
        for (const RubricCriterion& c : stored.criteria)
            out << c.name;
        return out;
    }
    // Opens a row of the levels card with Enter.
    RubricLevelDialog* openLevel(const QString& rowName) {
        // A fatal assertion can be used only in a function that returns nothing, so a missing row
        // is reported with `EXPECT_NE` and null goes back to the caller to check.
        auto* row = inEditor<ListTile>(rowName);
        EXPECT_NE(row, nullptr) << rowName.toStdString();
        if (row == nullptr)
            return nullptr;
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Return);
        return waitForTopLevel<RubricLevelDialog>(QStringLiteral("level-dialog"));
    }
    // Replaces the text by key presses, so the field reacts as it does to a user. An empty `text`
    // just clears it, and the focus stays in the field until a test moves it.
    void fill(QLineEdit* field, const QString& text) {
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    void criterionAction(qint64 criterionId, const QString& action) {
        auto* button = inEditor<QToolButton>(QStringLiteral("criterion-menu-%1").arg(criterionId));
        ASSERT_NE(button, nullptr);
        for (QAction* a : button->findChild<QMenu*>()->actions())
            if (a->objectName() == action) {
                // A disabled entry would do nothing when triggered, and the test would fail much
                // later in a wait; this stops it here with the entry's name.
                ASSERT_TRUE(a->isEnabled()) << action.toStdString();
                a->trigger();
                return;
            }
        FAIL() << "no entry " << action.toStdString();
    }
    // False stands for a disabled entry and also for one that is not in the menu.
    bool actionEnabled(qint64 criterionId, const QString& action) {
        auto* button = inEditor<QToolButton>(QStringLiteral("criterion-menu-%1").arg(criterionId));
        for (QAction* a : button->findChild<QMenu*>()->actions())
            if (a->objectName() == action)
                return a->isEnabled();
        return false;
    }
    void menuAction(const QString& name) {
        QToolButton* menu = editor()->menuButton();
        // The button may come into view only once the rubric is loaded, so it is waited for before
        // its entries are used.
        ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }));
        for (QAction* a : menu->findChild<QMenu*>()->actions())
            if (a->objectName() == name) {
                a->trigger();
                return;
            }
        FAIL() << "no entry " << name.toStdString();
    }
};

// Walks from three levels to five and back to four. At three no level can be deleted and a note
// says why; at five no more can be added and the add row says so.
TEST_F(RubricEditorTest, LevelsStayBetweenThreeAndFive) {
    const qint64 id = plainRubric();
    openEditor(id);
    const RubricDetail stored = *detail(id);
    for (const RubricLevel& l : stored.levels)
        EXPECT_FALSE(inEditor<QToolButton>(QStringLiteral("level-delete-%1").arg(l.id))->isEnabled());
    EXPECT_NE(inEditor<QLabel>(QStringLiteral("levels-min-note")), nullptr);
    EXPECT_EQ(inEditor<QLabel>(QStringLiteral("levels-min-note"))->text(),
              QStringLiteral("Calen almenys 3 nivells"));

    // A new level takes its place by score.
    RubricLevelDialog* dialog = openLevel(QStringLiteral("level-add"));
    ASSERT_NE(dialog, nullptr);
    fill(dialog->nameField(), QStringLiteral("Notable"));
    fill(dialog->scoreField(), QStringLiteral("7,5"));
    press(dialog, QStringLiteral("dialog-save"));
    // The stored rubric is waited for first. The note disappears from the page later, which is why
    // it gets a wait of its own below.
    ASSERT_TRUE(pumpUntil([&] { return detail(id)->levels.size() == 4; }));
    EXPECT_EQ(levelNames(id), QStringList({"Baix 2.5", "Mig 5", "Notable 7.5", "Alt 10"}));
    ASSERT_TRUE(pumpUntil([&] { return inEditor<QLabel>(QStringLiteral("levels-min-note")) == nullptr; }));
    // Kept as an id and not as a place: Baix is first now, but moves to second once the level with
    // score 0 goes in ahead of it.
    const qint64 first = detail(id)->levels[0].id;
    EXPECT_TRUE(inEditor<QToolButton>(QStringLiteral("level-delete-%1").arg(first))->isEnabled());

    dialog = openLevel(QStringLiteral("level-add"));
    ASSERT_NE(dialog, nullptr);
    fill(dialog->nameField(), QStringLiteral("Zero"));
    fill(dialog->scoreField(), QStringLiteral("0"));
    press(dialog, QStringLiteral("dialog-save"));
    // The fifth level disables the add row. The row is looked up on each pass, as the page may
    // rebuild it when the levels change.
    ASSERT_TRUE(pumpUntil([&] {
        auto* add = inEditor<ListTile>(QStringLiteral("level-add"));
        return add != nullptr && !add->isEnabled();
    }));
    EXPECT_EQ(inEditor<ListTile>(QStringLiteral("level-add"))->subtitle(),
              QStringLiteral("Com a màxim, 5 nivells"));
    EXPECT_EQ(levelNames(id).first(), QStringLiteral("Zero 0"));

    // An unused level goes after the plain confirmation.
    QToolButton* remove = inEditor<QToolButton>(QStringLiteral("level-delete-%1").arg(first));
    remove->setFocus(Qt::TabFocusReason);
    QTest::keyClick(remove, Qt::Key_Space);
    QDialog* confirm = waitForTopLevel<QDialog>(QStringLiteral("confirm-dialog"));
    ASSERT_NE(confirm, nullptr);
    press(confirm, QStringLiteral("confirm-ok"));
    ASSERT_TRUE(snackIs(QStringLiteral("Nivell esborrat")));
    // The snack bar has reported the deletion, so the count can be read without another wait: five
    // less one.
    EXPECT_EQ(detail(id)->levels.size(), 4);
}

// Saving the dialog with nothing altered must not raise the question about changing a rubric, and
// the stored levels must come out the same.
TEST_F(RubricEditorTest, AnUnchangedLevelIsWrittenWithoutAQuestion) {
    const qint64 id = plainRubric();
    openEditor(id);
    const qint64 mid = detail(id)->levels[1].id;
    RubricLevelDialog* dialog = openLevel(QStringLiteral("level-%1").arg(mid));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->scoreField()->text(), QStringLiteral("5"));
    press(dialog, QStringLiteral("dialog-save"));
    // A question that does not come gives nothing to wait for, so the database is drained before
    // its absence is checked.
    test::drain(f.db());
    EXPECT_EQ(shownTopLevel(QStringLiteral("rubric-change-dialog")), nullptr);
    EXPECT_EQ(levelNames(id), QStringList({"Baix 2.5", "Mig 5", "Alt 10"}));
}

// Covers the weight shares, the moves and the deletions of criteria. The weights 1, 1 and 2 add up
// to 4, so U has 1/4 = 25 % and T has 2/4 = 50 %.
TEST_F(RubricEditorTest, CriteriaShowSharesMoveAndKeepAtLeastOne) {
    const qint64 id = rubric(QStringLiteral("R"), {{"A", 2}, {"B", 6}, {"C", 10}},
                             {{QString(), QStringLiteral("U"), 1},
                              {QStringLiteral("Què"), QStringLiteral("D"), 1},
                              {QString(), QStringLiteral("T"), 2}});
    openEditor(id);
    const RubricDetail d = *detail(id);
    EXPECT_EQ(RubricCriteriaList::weightLine(d, 0),
              QStringLiteral("Pes 1 · 25") + nbsp + QStringLiteral("%"));
    EXPECT_EQ(RubricCriteriaList::weightLine(d, 2),
              QStringLiteral("Pes 2 · 50") + nbsp + QStringLiteral("%"));
    // With each weight at 0 the sum is 0 and no share can be worked out, so the line shows a dash
    // in its place. The copy is changed in memory only; the stored rubric keeps its weights.
    RubricDetail none = d;
    for (RubricCriterion& c : none.criteria)
        c.weight = 0;
    EXPECT_EQ(RubricCriteriaList::weightLine(none, 1), QStringLiteral("Pes 0 · —"));

    const qint64 u = d.criteria[0].id, t = d.criteria[2].id;
    // The first criterion cannot go up and the last cannot go down.
    EXPECT_FALSE(actionEnabled(u, QStringLiteral("criterion-up")));
    EXPECT_FALSE(actionEnabled(t, QStringLiteral("criterion-down")));
    // What the page shows, which the next action works from.
    const auto shown = [&] {
        QStringList out;
        if (const std::optional<RubricDetail> now = editor()->detail())
            for (const RubricCriterion& c : now->criteria)
                out << c.name;
        return out;
    };
    // The order goes from U, D, T to D, U, T when U moves down, and to D, T, U when T moves up.
    criterionAction(u, QStringLiteral("criterion-down"));
    ASSERT_TRUE(pumpUntil([&] { return criterionNames(id) == QStringList({"D", "U", "T"}); }));
    // The stored order is not enough here: if the page still had U, D, T, the next move would
    // start from the wrong neighbours.
    ASSERT_TRUE(pumpUntil([&] { return shown() == QStringList({"D", "U", "T"}); }));
    criterionAction(t, QStringLiteral("criterion-up"));
    ASSERT_TRUE(pumpUntil([&] { return criterionNames(id) == QStringList({"D", "T", "U"}); }));

    // Unused criteria go after the plain confirmation, down to the last one.
    for (const qint64 gone : {u, t}) {
        // The criterion must be on the page before its menu can be opened, and the page may still
        // be catching up with the step before.
        ASSERT_TRUE(pumpUntil(
            [&] { return inEditor<QWidget>(QStringLiteral("criterion-%1").arg(gone)) != nullptr; }));
        criterionAction(gone, QStringLiteral("criterion-delete"));
        QDialog* confirm = waitForTopLevel<QDialog>(QStringLiteral("confirm-dialog"));
        ASSERT_NE(confirm, nullptr);
        press(confirm, QStringLiteral("confirm-ok"));
        ASSERT_TRUE(snackIs(QStringLiteral("Criteri esborrat")));
        // Both rounds end with the same text, so the first message is removed; otherwise `snackIs`
        // would accept it in the second round before anything was deleted.
        window->messenger->removeAll();
        ASSERT_TRUE(pumpUntil(
            [&] { return inEditor<QWidget>(QStringLiteral("criterion-%1").arg(gone)) == nullptr; }));
    }
    ASSERT_TRUE(pumpUntil([&] { return inEditor<QLabel>(QStringLiteral("criteria-min-note")) != nullptr; }));
    // D alone is left, and the last criterion cannot be deleted.
    EXPECT_FALSE(actionEnabled(detail(id)->criteria[0].id, QStringLiteral("criterion-delete")));
}

// The name is written when the field is left or Enter is pressed, and what is still open is
// written when the page goes. A name of spaces alone counts as empty and never replaces the stored
// one.
TEST_F(RubricEditorTest, NameIsRequiredAndWrittenWhenLeftOrWhenThePageCloses) {
    const qint64 id = plainRubric(QStringLiteral("Oral"));
    RubricEditorScreen* screen = openEditor(id);
    RubricNameFields* fields = screen->editorBody()->nameFields();
    QLineEdit* name = fields->nameField();
    fill(name, QStringLiteral("   "));
    // Moving the focus to the description is what leaves the name field and sets off the check.
    fields->descriptionField()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(fields->nameError(), QStringLiteral("Obligatori"));
    // The rejected name must not be stored. The drain gives a write the time to show up before the
    // old name is looked for.
    test::drain(f.db());
    EXPECT_EQ(detail(id)->rubric.name, QStringLiteral("Oral"));
    // Typing a name clears the error; Enter writes it trimmed.
    fill(name, QStringLiteral("  Oral 2 "));
    EXPECT_EQ(fields->nameError(), QString());
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return detail(id)->rubric.name == QStringLiteral("Oral 2"); }));
    ASSERT_TRUE(pumpUntil([&] { return screen->appBar()->title() == QStringLiteral("Oral 2"); }));

    // Leaving the page with an empty name and a new description keeps the name, writes the rest.
    fill(name, QString());
    fields->descriptionField()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(fields->descriptionField(), QStringLiteral("Exposicions"));
    router().go(location::rubrics());
    // The description is still unsaved when the route changes; it is written as the editor closes.
    // Posted events are delivered on each pass because the page goes away only through them.
    ASSERT_TRUE(pumpUntil([&] {
        test::deliverPosted(); // the closed page goes
        return detail(id)->rubric.description == QStringLiteral("Exposicions");
    }));
    EXPECT_EQ(detail(id)->rubric.name, QStringLiteral("Oral 2"));
}

// The copy takes the name with "(còpia)" added, and a second copy of the same rubric gets a number
// as well, since the first name is taken. The copy has the levels and criteria of the original.
TEST_F(RubricEditorTest, DuplicatingNamesTheCopyAndOpensIt) {
    const qint64 id = plainRubric(QStringLiteral("Debat"));
    openEditor(id);
    menuAction(QStringLiteral("rubric-duplicate"));
    ASSERT_TRUE(snackIs(QStringLiteral("Rúbrica duplicada")));
    ASSERT_TRUE(pumpUntil([&] { return summaries().size() == 2; }));
    const RubricSummary copy = summaries()[1];
    EXPECT_EQ(copy.rubric.name, QStringLiteral("Debat (còpia)"));
    EXPECT_EQ(copy.levelCount, 3);
    EXPECT_EQ(copy.criterionCount, 2);
    EXPECT_TRUE(editorShows(copy.rubric.id));

    // The editor now shows the copy, so the original is opened again; otherwise the copy itself
    // would be duplicated.
    openEditor(id);
    menuAction(QStringLiteral("rubric-duplicate"));
    ASSERT_TRUE(pumpUntil([&] { return summaries().size() == 3; }));
    EXPECT_EQ(summaries()[2].rubric.name, QStringLiteral("Debat (còpia) (2)"));
}

// A rubric that an activity uses gets a dialog listing its uses in place of the question, and
// stays. One that is not used is deleted after the confirmation.
TEST_F(RubricEditorTest, DeletingAskesFirstAndIsBlockedWhileInUse) {
    const qint64 used = plainRubric(QStringLiteral("Usada"));
    const qint64 activity = useIn(used, QStringLiteral("2n B"));
    const qint64 free = plainRubric(QStringLiteral("Lliure"));

    openEditor(used);
    // The banner shows that the editor knows of the use; the delete entry is chosen only after
    // that.
    ASSERT_TRUE(
        pumpUntil([&] { return inEditor<QWidget>(QStringLiteral("rubric-in-use-banner")) != nullptr; }));
    menuAction(QStringLiteral("rubric-delete"));
    QDialog* blocked = waitForTopLevel<QDialog>(QStringLiteral("rubric-delete-blocked-dialog"));
    ASSERT_NE(blocked, nullptr);
    auto* use = blocked->findChild<ListTile*>(QStringLiteral("rubric-use-%1").arg(activity));
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->title(), QStringLiteral("Exposició"));
    EXPECT_TRUE(use->subtitle().startsWith(QStringLiteral("2n B · ")));
    EXPECT_TRUE(use->subtitle().endsWith(QStringLiteral("Encara sense notes")));
    // Tapping the use opens the activity's form.
    use->setFocus(Qt::TabFocusReason);
    QTest::keyClick(use, Qt::Key_Return);
    ASSERT_TRUE(
        pumpUntil([&] { return router().location() == location::activityEdit(m_groups[0], activity); }));
    // Both rubrics are still stored, so the blocked attempt has deleted nothing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rubrics")), 2);

    // From the library, a free rubric goes after the question and the page goes back.
    RubricsScreen* library = openLibrary();
    ASSERT_TRUE(pumpUntil([&] { return library->card(free) != nullptr; }));
    // Opened from its card and not directly, so that the library lies below the editor and there
    // is a page to go back to.
    QTest::keyClick(library->card(free), Qt::Key_Return);
    ASSERT_TRUE(editorShows(free));
    menuAction(QStringLiteral("rubric-delete"));
    QDialog* confirm = waitForTopLevel<QDialog>(QStringLiteral("confirm-dialog"));
    ASSERT_NE(confirm, nullptr);
    press(confirm, QStringLiteral("confirm-ok"));
    ASSERT_TRUE(snackIs(QStringLiteral("Rúbrica esborrada")));
    // Compares with the same library object: the editor must close and uncover that page, not open
    // another.
    ASSERT_TRUE(pumpUntil([&] { return router().topPage() == library; }));
    EXPECT_FALSE(detail(free).has_value());
}

// No rubric has the id 999, so the page shows its notice, hides the menu and falls back to the
// general title.
TEST_F(RubricEditorTest, AMissingRubricSaysSoWithoutMenu) {
    RubricEditorScreen* screen = nullptr;
    router().go(location::rubric(999));
    // The editor is fetched on each pass, as it may not be on top yet right after the route
    // changes.
    ASSERT_TRUE(pumpUntil([&] {
        screen = editor();
        return screen != nullptr &&
               screen->findChild<QWidget*>(QStringLiteral("rubric-not-found")) != nullptr;
    }));
    EXPECT_FALSE(screen->menuButton()->isVisible());
    EXPECT_EQ(screen->appBar()->title(), QStringLiteral("Rúbrica"));
}

} // namespace
} // namespace brevalo
