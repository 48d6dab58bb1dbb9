/*
 * Tests the page where the marks of one activity are typed, together with the dialog that fills
 * the blanks. The tests seed a class, open the page, type into its rows and compare three places:
 * the row itself, the statistics card and the grade stored in the database. Saving is
 * asynchronous, so stored values and counts are awaited, while errors and focus are checked right
 * after the key press. Several tests change the activity in the database while the page is open,
 * to check that it follows the live data.
 */
#include "features/grades/grade_entry_screen.h"

#include "domain/day_format.h"
#include "features/grades/grade_dialogs.h"
#include "grades_test_support.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace brevalo;
using namespace brevalo::test;
using namespace brevalo::test::grades;

namespace {

// Adds to the shared screen test a way to open the page on one activity.
struct GradeEntryScreenTest : ScreenTest {

    // Returns once the rows are listed. The QPointer lets a test delete the page itself and still
    // hold a pointer that does not dangle.
    QPointer<GradeEntryScreen> open(const Class& c, qint64 activityId) {
        auto* screen = new GradeEntryScreen(scope, c.group, activityId);
        host.put(screen);
        pumpUntil([&] { return screen->bodyState() == "list"; });
        return screen;
    }
};

} // namespace

// Return on a row either reports an error and stays, or accepts the mark and goes to the next
// field. The activity is out of 20, so the stored 15 is shown as equal to 7,5 out of 10.
TEST_F(GradeEntryScreenTest, ReturnSavesAndMovesOnAndTheCardCounts) {
    const Class c = makeClass(db, 3, 1, 40, 20);
    setScore(db, c.activities[0], c.students[1], 15);
    auto screen = open(c, c.activities[0]);
    ASSERT_EQ(screen->bodyState(), "list");
    EXPECT_EQ(screen->subtitle(),
              "Exàmens · " + formatDayCompact(QStringLiteral("2026-10-10")) + " · sobre 20");
    NumericGradeRow* first = screen->numericRow(c.students[0]);
    NumericGradeRow* second = screen->numericRow(c.students[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->field()->text(), "15");
    EXPECT_EQ(second->equivalentText(), "Equival a un 7,5");
    EXPECT_EQ(screen->stats()->gradedText(), "Amb nota: 1 de 3");

    first->field()->setFocus();
    // Text that is neither a number nor a special mark keeps the focus on the field, so the typing
    // can be corrected there.
    QTest::keyClicks(first->field(), QStringLiteral("abc"));
    QTest::keyClick(first->field(), Qt::Key_Return);
    EXPECT_EQ(first->errorText(), "Escriu una nota, NP o Ex");
    EXPECT_TRUE(first->field()->hasFocus());

    // The decimal comma is accepted and the focus moves at once; only the count on the card, from
    // 1 to 2 of 3, has to wait for the write.
    first->field()->setText(QStringLiteral("18,5"));
    QTest::keyClick(first->field(), Qt::Key_Return);
    EXPECT_TRUE(second->field()->hasFocus());
    ASSERT_TRUE(pumpUntil([&] { return screen->stats()->gradedText() == "Amb nota: 2 de 3"; }));
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[0])->score, 18.5);
    // Return over the stored mark writes nothing and moves on.
    QTest::keyClick(second->field(), Qt::Key_Return);
    EXPECT_TRUE(screen->numericRow(c.students[2])->field()->hasFocus());
}

// Fields are filled without Return, so the marks can only be stored by the page's closing. The
// three students cover a new mark, a cleared one and an invalid one.
TEST_F(GradeEntryScreenTest, ClosingThePageSavesWhatWasTyped) {
    const Class c = makeClass(db, 3, 1);
    await(db.transaction([&](Db& s) {
        GradebookRepository::setGrade(s, c.activities[0], c.students[1], 6.0, GradeStatus::normal,
                                      QStringLiteral("llegir"));
    }));
    auto screen = open(c, c.activities[0]);
    screen->numericRow(c.students[0])->field()->setText(QStringLiteral("8"));
    screen->numericRow(c.students[1])->field()->setText(QString()); // clears the mark, keeps the comment
    screen->numericRow(c.students[2])->field()->setText(QStringLiteral("nota")); // invalid: not saved
    // Deleting the page starts the writes but does not wait for them, hence the waits below.
    delete screen.data();
    ASSERT_TRUE(pumpUntil([&] { return gradeOf(db, c.activities[0], c.students[0]).has_value(); }));
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[0])->score, 8.0);
    // Clearing the field removes the score but not the record, because the record still carries
    // the comment. The third student, whose text was invalid, gets no record at all.
    ASSERT_TRUE(pumpUntil([&] { return !gradeOf(db, c.activities[0], c.students[1])->score.has_value(); }));
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[1])->comment, "llegir");
    EXPECT_FALSE(gradeOf(db, c.activities[0], c.students[2]).has_value());
}

// An action from a row's menu is stored and announced with an undo. Applying the status a student
// already has must show no snack.
TEST_F(GradeEntryScreenTest, RowActionsOfferUndoAndASameStatusSaysNothing) {
    const Class c = makeClass(db, 2, 1);
    setScore(db, c.activities[0], c.students[0], 7);
    auto screen = open(c, c.activities[0]);
    SnackMessenger* snacks = screen->messenger();
    auto snackText = [&] { return snacks->current() ? snacks->current()->text() : QString(); };
    auto acting = screen->rowAction(c.students[0], GradeRowAction::notSubmitted);
    ASSERT_TRUE(pumpUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), "No presentat: Alumne 1 Cognom");
    // The status is read without waiting, so this also checks that the snack appears only after
    // the write is done.
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[0])->status, GradeStatus::notSubmitted);
    auto* undo = snacks->current()->findChild<QAbstractButton*>(QStringLiteral("snack-action"));
    ASSERT_NE(undo, nullptr);
    undo->click();
    ASSERT_TRUE(pumpUntil([&] { return gradeOf(db, c.activities[0], c.students[0])->score == 7.0; }));
    // The undo has to reach the field as well as the database: the row shows 7 again once the live
    // data has come round.
    ASSERT_TRUE(pumpUntil([&] { return screen->numericRow(c.students[0])->field()->text() == "7"; }));

    snacks->removeAll();
    auto again = screen->rowAction(c.students[1], GradeRowAction::exempt);
    ASSERT_TRUE(pumpUntil([&] { return snackText() == "Exempt: Alumne 2 Cognom"; }));
    // The earlier snack is removed first, otherwise its text would still be there and hide whether
    // the repeated action adds one. Draining then gives a wrong snack the time to appear.
    snacks->removeAll();
    auto same = screen->rowAction(c.students[1], GradeRowAction::exempt);
    drain(db);
    EXPECT_EQ(snackText(), "");
}

TEST_F(GradeEntryScreenTest, TheFillDialogStartsWithTheMaximumAndReadsSpecialMarks) {
    // The dialog is for 2 blanks and a maximum of 8. Nothing typed and a number out of range give
    // different errors, so 9 is refused with the range from 0 to 8, while NP passes although it is
    // no number.
    FillBlanksDialog dialog(2, 8);
    EXPECT_EQ(dialog.field()->text(), "8");
    dialog.field()->setText(QString());
    dialog.submit();
    EXPECT_EQ(dialog.errorText(), "Escriu una nota, NP o Ex");
    dialog.field()->setText(QStringLiteral("9"));
    dialog.submit();
    EXPECT_EQ(dialog.errorText(), "Ha de ser entre 0 i 8");
    dialog.field()->setText(QStringLiteral("NP"));
    dialog.submit();
    ASSERT_TRUE(dialog.result().has_value());
    EXPECT_EQ(*dialog.result(), GradeInput::ofStatus(GradeStatus::notSubmitted));

    // A maximum of more decimals than a mark shows starts whole, so that "Omple" takes it as it is.
    FillBlanksDialog finer(2, 7.125);
    EXPECT_EQ(finer.field()->text(), "7,125");
    finer.submit();
    EXPECT_EQ(finer.errorText(), QString());
    ASSERT_TRUE(finer.result().has_value());
    EXPECT_EQ(*finer.result(), GradeInput::ofScore(7.125));
}

namespace {

// The app bar's shown controls and texts, besides the back button.
QStringList appBarShows(GradeEntryScreen* screen) {
    QStringList shown;
    // Visibility is asked relative to the screen, so only what is hidden within the page is
    // skipped. Labels are listed by their text and buttons by their object name, and labels
    // without text are left out.
    for (QWidget* w : screen->appBar()->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(screen) || w->objectName() == u"app-bar-back")
            continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            shown << label->text();
        else if (qobject_cast<QAbstractButton*>(w))
            shown << w->objectName();
    }
    return shown;
}

// Deletes the activity's row but first keeps a copy in a temporary table, so that
// bringActivityBack() can restore it with the same id. The copy is only made if none exists, so
// each removal needs to be followed by a return before the next.
void removeActivity(AppDatabase& db, qint64 activityId) {
    await(db.run([activityId](Db& s) {
        s.exec(
            QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS kept AS SELECT * FROM activities WHERE id = %1")
                .arg(activityId));
        s.exec(QStringLiteral("DELETE FROM activities WHERE id = %1").arg(activityId));
    }));
}

// Puts the kept row back column for column, then drops the copy so that another removal can make a
// new one.
void bringActivityBack(AppDatabase& db) {
    await(db.run([](Db& s) {
        s.exec(QStringLiteral("INSERT INTO activities SELECT * FROM temp.kept"));
        s.exec(QStringLiteral("DROP TABLE temp.kept"));
    }));
}

} // namespace

// Gone, the page's app bar holds nothing of the activity; back, it has one title and one set of
// buttons again.
TEST_F(GradeEntryScreenTest, TheAppBarIsEmptyWhileTheActivityIsGone) {
    const Class c = makeClass(db, 2, 1, 40, 20);
    auto screen = open(c, c.activities[0]);
    const QString subtitle = screen->subtitle();
    // The list is compared in order and as a whole, so an extra title or button left over from
    // before would fail it just as a missing one would.
    const QStringList present{"Prova 1", subtitle, "grade-entry-edit", "grade-entry-menu"};
    EXPECT_EQ(appBarShows(screen), present);

    removeActivity(db, c.activities[0]);
    ASSERT_TRUE(pumpUntil([&] { return screen->activityState() == "gone"; }));
    EXPECT_EQ(appBarShows(screen), QStringList());
    EXPECT_EQ(screen->subtitle(), "");

    bringActivityBack(db);
    ASSERT_TRUE(pumpUntil([&] { return screen->activityState() == "present"; }));
    EXPECT_EQ(appBarShows(screen), present);
    // appBarShows() skips hidden widgets, while findChildren also finds those. Counting here makes
    // sure that the first set of buttons was removed and not merely hidden behind a second one.
    EXPECT_EQ(screen->appBar()->findChildren<QWidget*>(QStringLiteral("grade-entry-edit")).size(), 1);
    EXPECT_EQ(screen->appBar()->findChildren<QWidget*>(QStringLiteral("grade-entry-menu")).size(), 1);
}

// Out of 20, the "/20" stays beside the mark as it is typed and once it is saved.
TEST_F(GradeEntryScreenTest, TheMaximumStaysBesideTheMark) {
    const Class c = makeClass(db, 2, 1, 40, 20);
    setScore(db, c.activities[0], c.students[1], 15);
    auto screen = open(c, c.activities[0]);
    // The first student has no mark, so one is typed and not yet saved; the second already has 15
    // stored. The suffix has to show in both cases.
    for (const qint64 id : c.students) {
        NumericGradeRow* row = screen->numericRow(id);
        auto* suffix = row->findChild<QLabel*>(QStringLiteral("grade-suffix"));
        ASSERT_NE(suffix, nullptr);
        QLineEdit* field = row->field();
        if (field->text().isEmpty())
            QTest::keyClicks(field, QStringLiteral("12,5"));
        EXPECT_FALSE(field->text().isEmpty());
        EXPECT_TRUE(suffix->isVisibleTo(field)) << field->isVisible();
        EXPECT_EQ(suffix->text(), "/20");
        EXPECT_TRUE(field->placeholderText().isEmpty());
        // Inside the field at its right end, with the text kept clear of it.
        EXPECT_EQ(suffix->parentWidget(), field);
        EXPECT_LE(suffix->geometry().right(), field->rect().right());
        // The right text margin is at least as wide as the suffix, so a long mark scrolls before
        // it runs under the label.
        EXPECT_GE(field->textMargins().right(), suffix->width());
    }
}

// The maximum changed while the page is open (from its own "Edita l'activitat", or by a sync): the
// marks typed afterwards are read against the new one.
TEST_F(GradeEntryScreenTest, MarksFollowAMaximumChangedWhileThePageIsOpen) {
    const Class c = makeClass(db, 2, 1, 40, 20);
    auto screen = open(c, c.activities[0]);
    // Changes only the maximum, directly in the database and not through the page. The id and the
    // number are copied into the lambda because it runs on the database's worker.
    const auto setMax = [&](double max) {
        const qint64 id = c.activities[0];
        await(db.transaction([=](Db& s) {
            ActivityChanges changes;
            changes.maxScore = max;
            GradebookRepository::updateActivity(s, id, changes);
        }));
    };
    // Types a mark, presses Return and hands back the row as looked up afterwards, so that the
    // caller reads the one the page holds now.
    const auto typeAndReturn = [&](qint64 student, const QString& text) {
        NumericGradeRow* row = screen->numericRow(student);
        row->field()->setFocus();
        row->field()->setText(text);
        QTest::keyClick(row->field(), Qt::Key_Return);
        return screen->numericRow(student);
    };

    setMax(10);
    // With a maximum of 10 the subtitle leaves out the \"sobre\" part, so its disappearance shows
    // that the new maximum has reached the page.
    ASSERT_TRUE(pumpUntil([&] { return !screen->subtitle().contains("sobre"); }));
    // 15 was a good mark out of 20 but is too high out of 10, so it must give an error and store
    // nothing.
    NumericGradeRow* first = typeAndReturn(c.students[0], QStringLiteral("15"));
    EXPECT_FALSE(first->errorText().isEmpty());
    drain(db);
    EXPECT_FALSE(gradeOf(db, c.activities[0], c.students[0]).has_value());

    // 30 lies above both earlier maximums, so it is only accepted if the row reads it against 40.
    setMax(40);
    ASSERT_TRUE(pumpUntil([&] { return screen->subtitle().contains("sobre 40"); }));
    NumericGradeRow* second = typeAndReturn(c.students[1], QStringLiteral("30"));
    EXPECT_EQ(second->errorText(), "");
    ASSERT_TRUE(pumpUntil([&] { return gradeOf(db, c.activities[0], c.students[1]).has_value(); }));
    EXPECT_EQ(gradeOf(db, c.activities[0], c.students[1])->score, 30.0);
    auto* suffix = screen->numericRow(c.students[1])->findChild<QLabel*>(QStringLiteral("grade-suffix"));
    ASSERT_NE(suffix, nullptr);
    EXPECT_EQ(suffix->text(), "/40");
}

namespace {

// The shown level chips of the card, and the first pair of them that share pixels.
QList<QWidget*> shownChips(GradeEntryStats* stats) {
    QList<QWidget*> chips;
    for (QWidget* chip : stats->findChildren<QWidget*>(QStringLiteral("level-chip")))
        if (chip->isVisibleTo(stats))
            chips << chip;
    return chips;
}

// Compares each pair once and names the first two that overlap, or returns an empty string.
// Geometry is relative to the parent, so the chips have to share one. Chips that only touch do not
// count as overlapping.
std::string overlapping(const QList<QWidget*>& chips) {
    for (int i = 0; i < chips.size(); ++i)
        for (int j = i + 1; j < chips.size(); ++j)
            if (chips[i]->geometry().intersects(chips[j]->geometry()))
                return (static_cast<QLabel*>(chips[i])->text() + " on " +
                        static_cast<QLabel*>(chips[j])->text())
                    .toStdString();
    return {};
}

} // namespace

// Marks typed one after another change the counts, and with them the chips' widths: every time,
// the chips stand side by side, each as wide as its text, and none covers another.
TEST_F(GradeEntryScreenTest, LevelChipsMakeRoomForTheirNewCounts) {
    const Class c = makeClass(db, 14, 1); // the default scale: NA, AS, AN, AE
    auto screen = open(c, c.activities[0]);
    // One mark for each of the 14 students, spread over the scale so that the counts of different
    // levels grow in turn and new chips appear between old ones.
    const QStringList marks{"2", "9", "3", "7", "4", "1", "3", "2", "8", "4", "2", "3", "9", "1"};
    for (int i = 0; i < marks.size(); ++i) {
        NumericGradeRow* row = screen->numericRow(c.students[i]);
        ASSERT_NE(row, nullptr);
        row->field()->setFocus();
        row->field()->setText(marks[i]);
        QTest::keyClick(row->field(), Qt::Key_Return);
        const QString graded = QStringLiteral("Amb nota: %1 de 14").arg(i + 1);
        ASSERT_TRUE(pumpUntil([&] { return screen->stats()->gradedText() == graded; }));
        // The card's text changes before its layout is redone, as Qt posts layout requests as
        // events. Delivering them first makes the geometry below the settled one.
        deliverPosted();
        const QList<QWidget*> chips = shownChips(screen->stats());
        ASSERT_FALSE(chips.isEmpty());
        EXPECT_EQ(overlapping(chips), "") << "after " << i + 1 << " marks";
        for (QWidget* chip : chips) {
            // A chip narrower than its size hint would cut its text even without touching another,
            // and one outside the card's rectangle would be clipped, so both are checked besides
            // the overlap.
            EXPECT_GE(chip->width(), chip->sizeHint().width())
                << static_cast<QLabel*>(chip)->text().toStdString() << " after " << i + 1 << " marks";
            EXPECT_TRUE(screen->stats()->rect().contains(chip->geometry())) << "after " << i + 1 << " marks";
        }
    }
}
