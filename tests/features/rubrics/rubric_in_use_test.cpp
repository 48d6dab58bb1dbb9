/*
 * Tests the rubric editor on a rubric that an activity already uses and that has marks given. The
 * fixture stores the rubric and five assessments and opens the editor; the tests then work the
 * widgets by keyboard, wait for the dialog that asks how to apply a change, pick an answer and
 * compare its texts and the stored rows with what was expected. Page and database follow a key
 * press with some delay, so most results are polled with pumpUntil before they are checked. The
 * last test needs no page and calls the text helpers directly.
 */
#include "features/rubrics/rubric_in_use.h"
#include "features/rubrics/rubric_library_test_support.h"
#include "features/rubrics/rubrics_widgets.h"
#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"
#include "ui/style.h"
#include "ui/widgets/card.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace brevalo {
namespace {

using namespace test::rubrics;
using test::pumpUntil;

// A rubric of levels 2,5 / 5 / 7,5 / 10 and criteria C1, C2, used by one activity of three
// students: the first has Alt on both, the second Alt and Mig, the third Mig on C1 only.
class RubricInUseTest : public RubricsPageTest {
protected:
    // The editor is opened as the last step, so that it loads a rubric whose use and marks are
    // already stored.
    void SetUp() override {
        RubricsPageTest::SetUp();
        // A level is a name and a score; a criterion is a description, a name and a weight. The
        // descriptions are left empty and both weights are 1, so the two criteria count alike.
        id = rubric(QStringLiteral("Oral"),
                    {{QStringLiteral("Baix"), 2.5},
                     {QStringLiteral("Mig"), 5},
                     {QStringLiteral("Bé"), 7.5},
                     {QStringLiteral("Alt"), 10}},
                    {{QString(), QStringLiteral("C1"), 1}, {QString(), QStringLiteral("C2"), 1}});
        // The ids are taken by position, which relies on levels and criteria coming back in the
        // order given above: index 1 is "Mig" and index 3 is "Alt". Adding a level before them
        // means changing these indexes.
        const RubricDetail d = *detail(id);
        mig = d.levels[1].id;
        alt = d.levels[3].id;
        c1 = d.criteria[0].id;
        c2 = d.criteria[1].id;
        activity = useIn(id);
        // The counts expected further down come from these five rows. "Alt" is chosen three times
        // but by two students only, and "Mig" is chosen twice, once by the second student and once
        // by the third.
        assess(activity, m_students[0], c1, alt);
        assess(activity, m_students[0], c2, alt);
        assess(activity, m_students[1], c1, alt);
        assess(activity, m_students[1], c2, mig);
        assess(activity, m_students[2], c1, mig);
        openEditor(id);
    }
    // Edits the level "Alt" to `score` and waits for the change dialog.
    QDialog* changeAlt(const QString& score) {
        auto* row = inEditor<ListTile>(QStringLiteral("level-%1").arg(alt));
        // The ASSERT macros return without a value, so they cannot be used in a function that
        // returns a pointer. The failure is recorded here and null is returned, which is why
        // callers check the result with ASSERT_NE.
        EXPECT_NE(row, nullptr);
        if (row == nullptr)
            return nullptr;
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Return);
        auto* dialog = waitForTopLevel<RubricLevelDialog>(QStringLiteral("level-dialog"));
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr)
            return nullptr;
        // With the old score selected, the typed keys replace it; without this they would be added
        // to the text already there.
        dialog->scoreField()->selectAll();
        QTest::keyClicks(dialog->scoreField(), score);
        press(dialog, QStringLiteral("dialog-save"));
        return waitForTopLevel<QDialog>(QStringLiteral("rubric-change-dialog"));
    }
    // A label that is not found gives an empty string, so a comparison with the expected text
    // fails instead of dereferencing null.
    QString text(QWidget* dialog, const QString& name) {
        auto* label = dialog->findChild<QLabel*>(name);
        return label != nullptr ? label->text() : QString();
    }
    // Reads the stored score, not the one on screen. The level is looked up by name so that this
    // works for a copy too, whose level ids the test does not know. A result of -1 means there is
    // no "Alt" and matches no score used here.
    double altScore(qint64 rubricId) {
        const RubricDetail stored = *detail(rubricId);
        for (const RubricLevel& l : stored.levels)
            if (l.name == QStringLiteral("Alt"))
                return l.score;
        return -1;
    }

    qint64 id = 0, mig = 0, alt = 0, c1 = 0, c2 = 0, activity = 0;
};

TEST_F(RubricInUseTest, BannerListsTheUsesWithTheirMarks) {
    ASSERT_TRUE(
        pumpUntil([&] { return inEditor<QWidget>(QStringLiteral("rubric-in-use-banner")) != nullptr; }));
    EXPECT_EQ(
        inEditor<QLabel>(QStringLiteral("rubric-in-use-text"))->text(),
        QStringLiteral("La fa servir 1 activitat. Abans de desar un canvi que modifiqui notes ja posades, "
                       "se't preguntarà què vols fer."));
    auto* button = inEditor<QPushButton>(QStringLiteral("rubric-uses-button"));
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    QDialog* uses = waitForTopLevel<QDialog>(QStringLiteral("rubric-uses-dialog"));
    ASSERT_NE(uses, nullptr);
    auto* row = uses->findChild<ListTile*>(QStringLiteral("rubric-use-%1").arg(activity));
    ASSERT_NE(row, nullptr);
    // All three students count, although the third is assessed on C1 only: one assessed criterion
    // is enough to be listed as having a mark.
    EXPECT_TRUE(row->subtitle().endsWith(QStringLiteral("\n3 alumnes amb nota")))
        << row->subtitle().toStdString();
    // Tapping it opens the activity's grade entry.
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return router().location() == location::activity(m_groups[0], activity); }));
}

TEST_F(RubricInUseTest, ACopyCarriesTheChangeAndLeavesTheRubricAndItsGrades) {
    QDialog* dialog = changeAlt(QStringLiteral("9"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Vols canviar la nota del nivell «Alt»?"));
    // Moving "Alt" from 10 to 9 touches three assessments but two marks, those of the first and
    // second students. The third student has only "Mig", so that mark stays.
    EXPECT_EQ(text(dialog, QStringLiteral("rubric-change-grades")),
              QStringLiteral("Aquest canvi modificarà 2 notes ja posades."));
    auto* use = dialog->findChild<ListTile*>(QStringLiteral("rubric-use-%1").arg(activity));
    ASSERT_NE(use, nullptr);
    EXPECT_TRUE(use->subtitle().endsWith(QStringLiteral("\nHi canvien 2 notes")));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("rubric-change-everywhere"))->text(),
              QStringLiteral("Canvia-la a tot arreu"));
    EXPECT_TRUE(
        text(dialog, QStringLiteral("rubric-change-copy-help")).contains(QStringLiteral("amb el canvi")));

    press(dialog, QStringLiteral("rubric-change-copy"));
    ASSERT_TRUE(snackIs(
        QStringLiteral("S'ha creat «Oral (còpia)» amb el canvi. Les notes ja posades no han canviat.")));
    // The copy's id is not known beforehand, so the test waits for a second rubric and then takes
    // the one whose id is not the original's.
    ASSERT_TRUE(pumpUntil([&] { return summaries().size() == 2; }));
    qint64 copy = 0;
    for (const RubricSummary& s : summaries())
        if (s.rubric.id != id)
            copy = s.rubric.id;
    EXPECT_TRUE(editorShows(copy));
    EXPECT_EQ(altScore(copy), 9);
    EXPECT_EQ(altScore(id), 10);
    // Still the five rows from SetUp: making the copy neither removed assessments nor duplicated
    // them.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rubric_assessments")), 5);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM activities WHERE rubric_id = %1").arg(id)), 1);
}

TEST_F(RubricInUseTest, CancelWritesNothingAndEverywhereChangesTheRubric) {
    QDialog* dialog = changeAlt(QStringLiteral("9"));
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("rubric-change-cancel"));
    // The closed dialog has to be gone before changeAlt runs again, because the next one is looked
    // up by the same name.
    ASSERT_TRUE(pumpUntil([&] { return shownTopLevel(QStringLiteral("rubric-change-dialog")) == nullptr; }));
    // The checks below expect that nothing happened, so pending database work is drained first; a
    // late write could otherwise go unnoticed.
    test::drain(f.db());
    EXPECT_EQ(altScore(id), 10);
    EXPECT_EQ(summaries().size(), 1);

    dialog = changeAlt(QStringLiteral("9"));
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("rubric-change-everywhere"));
    ASSERT_TRUE(pumpUntil([&] { return altScore(id) == 9; }));
    // One rubric and the same editor: this answer edits the rubric in place, where the copy would
    // have made a second one.
    EXPECT_EQ(summaries().size(), 1);
    EXPECT_TRUE(editorShows(id));
}

TEST_F(RubricInUseTest, DeletingAChosenLevelTellsWhatIsLost) {
    QToolButton* remove = inEditor<QToolButton>(QStringLiteral("level-delete-%1").arg(mig));
    ASSERT_NE(remove, nullptr);
    remove->setFocus(Qt::TabFocusReason);
    QTest::keyClick(remove, Qt::Key_Space);
    QDialog* dialog = waitForTopLevel<QDialog>(QStringLiteral("rubric-change-dialog"));
    ASSERT_NE(dialog, nullptr);
    // The two assessments are the second student's on C2 and the third student's on C1.
    EXPECT_EQ(text(dialog, QStringLiteral("rubric-change-lost")),
              QStringLiteral(
                  "Aquest nivell està triat en 2 avaluacions ja fetes: si l'esborres, es perdran i aquells "
                  "criteris quedaran sense avaluar."));
    EXPECT_TRUE(text(dialog, QStringLiteral("rubric-change-copy-help"))
                    .contains(QStringLiteral("sense aquest nivell")));
    auto* everywhere = dialog->findChild<QPushButton*>(QStringLiteral("rubric-change-everywhere"));
    EXPECT_EQ(everywhere->text(), QStringLiteral("Esborra'l a tot arreu"));
    EXPECT_EQ(buttonKindOf(everywhere), ButtonKind::destructive);
    press(dialog, QStringLiteral("rubric-change-everywhere"));
    ASSERT_TRUE(snackIs(QStringLiteral("Nivell esborrat")));
    EXPECT_EQ(detail(id)->levels.size(), 3);
    // Five assessments less the two that had chosen "Mig".
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rubric_assessments")), 3);
}

TEST_F(RubricInUseTest, ANewCriterionOfAUsedRubricChangesNoMarkAndIsWrittenAtOnce) {
    // Nobody is assessed on it yet and no criterion is linked, so no result moves.
    auto* add = inEditor<QPushButton>(QStringLiteral("criterion-add"));
    add->setFocus(Qt::TabFocusReason);
    QTest::keyClick(add, Qt::Key_Space);
    auto* dialog = waitForTopLevel<RubricCriterionDialog>(QStringLiteral("criterion-dialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Veu"));
    press(dialog, QStringLiteral("dialog-save"));
    // No change dialog is answered between saving and this wait, so the third criterion can only
    // arrive if it is written without asking.
    ASSERT_TRUE(pumpUntil([&] { return detail(id)->criteria.size() == 3; }));
    EXPECT_EQ(detail(id)->criteria[2].name, QStringLiteral("Veu"));
}

TEST_F(RubricInUseTest, UsesOfArchivedGroupsSaySo) {
    RubricUse use;
    use.groupName = QStringLiteral("4t C");
    use.termName = QStringLiteral("1r trimestre");
    EXPECT_EQ(rubricUseSubtitle(use), QStringLiteral("4t C · 1r trimestre"));
    use.groupArchived = true;
    EXPECT_EQ(rubricUseSubtitle(use), QStringLiteral("4t C (arxivat) · 1r trimestre"));
    const AppLocalizations& l10n = catalan();
    // The spaces around the name are dropped before the suffix is added.
    EXPECT_EQ(rubricCopyName(l10n, QStringLiteral(" Oral "), {}), QStringLiteral("Oral (còpia)"));
    // Taken names are compared without regard to case, so "oral (CÒPIA)" blocks "Oral (còpia)" and
    // a number follows.
    EXPECT_EQ(rubricCopyName(l10n, QStringLiteral("Oral"), {QStringLiteral("oral (CÒPIA)")}),
              QStringLiteral("Oral (còpia) (2)"));
    const QString longName(80, QLatin1Char('x'));
    // The suffix " (còpia)" has 8 characters and would make this name 88 long; the result has to
    // stay at 80.
    EXPECT_EQ(rubricCopyName(l10n, longName, {}).size(), 80);
}

} // namespace
} // namespace brevalo
