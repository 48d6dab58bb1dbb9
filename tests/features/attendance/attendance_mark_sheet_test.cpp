/*
 * Tests the sheet in which one student's mark for a day is set, excused, annotated or removed. The
 * fixture shows the sheet directly on a host widget and waits for the day's records; the tests
 * then use its controls and compare them with the row in the database. Status and excuse are
 * written at once, while the note is kept in its field until it is submitted or the sheet closes.
 * The last two tests open the sheet from a page instead, to check its place in the window and its
 * behaviour when the program ends.
 */
#include "features/attendance/attendance_mark_sheet.h"

#include "data/app_database.h"
#include "data/repositories/attendance_repository.h"
#include "support/app_scope_fixture.h"
#include "support/qstring_printer.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/dialog_host.h"
#include "ui/error_reporting.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using S = AttendanceStatus;
using test::pumpUntil;
using Repo = AttendanceRepository;

// The sheet is expected to call this date "Avui", so it has to agree with the day the test scope
// takes as today.
const QString kToday = QStringLiteral("2026-11-16");

// Anna Puig in the group, as the pages hand a student to the sheet.
Student seedAnna(test::ScopeFixture& f, qint64 groupId) {
    Student student;
    student.id = test::seed::student(f.db(), groupId, QStringLiteral("Anna"), QStringLiteral("Puig"));
    student.firstName = QStringLiteral("Anna");
    student.lastName = QStringLiteral("Puig");
    return student;
}

// Holds one group with one student, who has no mark until a test writes one, and opens the sheet
// on request.
class AttendanceMarkSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Wide enough for the segments to show their icons; the test for narrow sheets changes the
        // size itself.
        host.resize(900, 800);
        messenger = new SnackMessenger(&host);
        host.show();
        groupId = test::seed::group(f.db(), QStringLiteral("2n B"));
        studentId = test::seed::student(f.db(), groupId, QStringLiteral("Anna"), QStringLiteral("Puig"));
        student.id = studentId;
        student.firstName = QStringLiteral("Anna");
        student.lastName = QStringLiteral("Puig");
    }
    void TearDown() override {
        // Works whether or not the test has already deleted the sheet: the QPointer is null by
        // then, and deleting null does nothing.
        delete sheet;
        test::deliverPosted();
    }

    AttendanceMarkSheet* open(qint64 session = 0, bool two = false) {
        sheet = new AttendanceMarkSheet(*f.scope, groupId, kToday, student, session, two, messenger, &host);
        sheet->show();
        // The controls depend on the day's records, so the sheet is handed back only once these
        // have a value and the queued events have run. Checks made earlier could see the controls
        // before they are filled.
        EXPECT_TRUE(
            pumpUntil([&] { return f.scope->watch<AttendanceDayRecordsValue>(key(session))->hasValue(); }));
        test::deliverPosted();
        return sheet;
    }
    AttendanceDayRecordsValue::Key key(qint64 session = 0) const { return {groupId, kToday, session}; }
    // Reads the database and not the sheet. No value means that the student has no row, which is
    // different from being marked present.
    std::optional<AttendanceRecord> row(qint64 session = 0) {
        const qint64 g = groupId;
        const auto rows =
            test::await(f.db().run([=](Db& db) { return Repo::getDay(db, g, kToday, session); }));
        return rows.contains(studentId) ? std::optional<AttendanceRecord>(rows.value(studentId))
                                        : std::nullopt;
    }
    // Writes to list 0 only, the one that open() uses by default.
    void mark(S status) {
        const qint64 g = groupId, s = studentId;
        test::await(f.db().transaction([=](Db& db) { Repo::setStatus(db, kToday, g, 0, status, s); }));
    }

    // Declared before host, so it is destroyed after it: the widgets go while the scope they use
    // still exists.
    test::ScopeFixture f;
    QWidget host;
    SnackMessenger* messenger = nullptr;
    qint64 groupId = 0;
    qint64 studentId = 0;
    Student student;
    // Becomes null by itself when the sheet is deleted, which lets a test delete one sheet and
    // open another.
    QPointer<AttendanceMarkSheet> sheet;
};

TEST_F(AttendanceMarkSheetTest, AnUnmarkedStudentCanOnlyBeMarked) {
    open();
    // No segment stands for "unmarked", so without a row all three are off, and so are the excuse,
    // the note and the remove button, which need a row to act on.
    for (S s : {S::present, S::absent, S::late})
        EXPECT_FALSE(sheet->segment(s)->isChecked());
    EXPECT_FALSE(sheet->justifiedSwitch()->isEnabled());
    EXPECT_FALSE(sheet->noteField()->isEnabled());
    EXPECT_FALSE(sheet->removeButton()->isEnabled());
    EXPECT_EQ(sheet->justifiedTitle(), QStringLiteral("Justificada"));

    sheet->segment(S::absent)->click();
    ASSERT_TRUE(pumpUntil([&] { return sheet->segment(S::absent)->isChecked(); }));
    EXPECT_TRUE(sheet->justifiedSwitch()->isEnabled());
    EXPECT_TRUE(sheet->noteField()->isEnabled());
    EXPECT_EQ(sheet->noteField()->text(), QString());
    EXPECT_EQ(row()->status, S::absent);

    // The excuse is set first so that going to present has something to clear.
    sheet->justifiedSwitch()->click();
    ASSERT_TRUE(pumpUntil([&] { return row()->justified; }));
    // Present clears the excuse; back to absent it stays off.
    sheet->segment(S::present)->click();
    ASSERT_TRUE(pumpUntil([&] { return sheet->segment(S::present)->isChecked(); }));
    EXPECT_FALSE(sheet->justifiedSwitch()->isChecked());
    EXPECT_FALSE(sheet->justifiedSwitch()->isEnabled());
    sheet->segment(S::late)->click();
    ASSERT_TRUE(pumpUntil([&] { return sheet->segment(S::late)->isChecked(); }));
    EXPECT_FALSE(sheet->justifiedSwitch()->isChecked());
    // The title follows the status: "Justificada" for an absence, "Justificat" for a late arrival.
    EXPECT_EQ(sheet->justifiedTitle(), QStringLiteral("Justificat"));
    // Tapping the selected segment changes nothing.
    sheet->segment(S::late)->click();
    // Lets a possible write land before the row is read; otherwise an unwanted change could be
    // missed.
    test::drain(f.db());
    EXPECT_EQ(row()->status, S::late);
}

TEST_F(AttendanceMarkSheetTest, TheNoteIsWrittenOnceWhenTheSheetCloses) {
    mark(S::absent);
    open();
    ASSERT_TRUE(sheet->noteField()->isEnabled());
    // Typed but not submitted, so at this point the note is only in the field.
    sheet->noteField()->setText(QStringLiteral("  ha portat el justificant  "));
    // A live update of the same mark keeps what is being typed.
    const qint64 id = row()->id;
    test::await(f.db().run([=](Db& db) { Repo::setJustified(db, id, true); }));
    // Shows that the update has reached the sheet; only then does an unchanged note field prove
    // anything.
    ASSERT_TRUE(pumpUntil([&] { return sheet->justifiedSwitch()->isChecked(); }));
    EXPECT_EQ(sheet->noteField()->text(), QStringLiteral("  ha portat el justificant  "));

    QTest::keyClick(sheet, Qt::Key_Escape); // closed another way than "Fet"
    // The spaces around the note are trimmed on saving, though the field kept them while the sheet
    // was open.
    ASSERT_TRUE(pumpUntil([&] { return row()->note == QStringLiteral("ha portat el justificant"); }));
}

TEST_F(AttendanceMarkSheetTest, DoneSavesAndClosingWithoutChangesWritesNothing) {
    mark(S::late);
    open();
    sheet->noteField()->setText(QStringLiteral("8:40"));
    sheet->doneButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return sheet->isHidden(); }));
    EXPECT_EQ(row()->note, QStringLiteral("8:40"));
    // Deleted here because open() points the member at a new sheet and would lose hold of this
    // one.
    delete sheet;

    open();
    int writes = 0;
    // Connected after the sheet has opened and loaded, so only changes made on closing are
    // counted.
    QObject::connect(&f.db(), &AppDatabase::tablesChanged, &host, [&] { ++writes; });
    // The note field still holds the stored "8:40", so there is nothing new to save.
    sheet->reject();
    test::drain(f.db());
    EXPECT_EQ(writes, 0);
}

TEST_F(AttendanceMarkSheetTest, BlanksClearANote) {
    mark(S::absent);
    const qint64 id = row()->id;
    test::await(f.db().run([id](Db& db) { Repo::setNote(db, id, QStringLiteral("metge")); }));
    open();
    EXPECT_EQ(sheet->noteField()->text(), QStringLiteral("metge"));
    sheet->noteField()->setText(QStringLiteral("   "));
    QTest::keyClick(sheet->noteField(), Qt::Key_Return); // submitting saves and keeps the sheet
    // Three spaces are trimmed to nothing, and the empty text replaces "metge" rather than being
    // ignored.
    ASSERT_TRUE(pumpUntil([&] { return row()->note.isEmpty(); }));
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(AttendanceMarkSheetTest, RemovingHandsBackTheRowWithTheTypedNote) {
    mark(S::absent);
    open();
    // Taken before the removal, since the row cannot be read afterwards.
    const qint64 id = row()->id;
    sheet->noteField()->setText(QStringLiteral(" encara sense desar "));
    sheet->removeButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return sheet->isHidden(); }));
    ASSERT_TRUE(sheet->removedRow().has_value());
    EXPECT_EQ(sheet->removedRow()->id, id);
    // The returned row carries the text from the field, trimmed, although it was never saved. An
    // undo built on this row can therefore bring back what was typed.
    EXPECT_EQ(sheet->removedRow()->note, QStringLiteral("encara sense desar"));
    test::drain(f.db());
    EXPECT_EQ(row(), std::nullopt); // closing wrote nothing back
}

TEST_F(AttendanceMarkSheetTest, DayLineNamesTheListOfAGroupWithTwo) {
    // The list is named only for a group with two: list 1 adds "Tarda", while the single list
    // below adds nothing.
    open(1, true);
    EXPECT_EQ(sheet->dayLine(), QStringLiteral("Avui · dl., 16 de nov. · Tarda"));
    delete sheet;
    open(0, false);
    EXPECT_EQ(sheet->dayLine(), QStringLiteral("Avui · dl., 16 de nov."));
}

TEST_F(AttendanceMarkSheetTest, NarrowSheetsDropTheIcons) {
    host.resize(360, 700);
    open();
    ASSERT_TRUE(pumpUntil([&] { return !sheet->segmentsShowIcons(); }));
    // The sheet is not opened again, so it has to bring the icons back on the resize alone.
    host.resize(900, 700);
    ASSERT_TRUE(pumpUntil([&] { return sheet->segmentsShowIcons(); }));
}

TEST_F(AttendanceMarkSheetTest, AFailedWriteShowsTheErrorLineAndKeepsTheSheet) {
    mark(S::absent);
    open();
    // Makes the database refuse every update of an attendance row. The mark must be written before
    // this, so that the click changes an existing row and runs into the trigger.
    test::await(f.db().run([](Db& db) {
        db.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON attendance_records "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }));
    sheet->segment(S::late)->click();
    ASSERT_TRUE(
        pumpUntil([&] { return sheet->errorText().startsWith(QStringLiteral("No s'ha pogut desar: ")); }));
    // The selection stays on the stored mark and does not move to the one that failed.
    EXPECT_TRUE(sheet->segment(S::absent)->isChecked());
    sheet->noteField()->setText(QStringLiteral("x"));
    // The note cannot be saved either, and "Fet" must then leave the sheet open, so the typed text
    // is not lost.
    sheet->doneButton()->click();
    test::drain(f.db());
    EXPECT_TRUE(sheet->isVisible());
}

// Opened from a page, the sheet lies at the bottom of the window over the page, dimmed.
TEST(AttendanceMarkSheetScrimTest, TheSheetDimsThePageBehindIt) {
    test::ScopeFixture f;
    const qint64 groupId = test::seed::group(f.db(), QStringLiteral("2n B"));
    const Student student = seedAnna(f, groupId);
    QWidget window;
    window.resize(900, 800);
    auto* page = new QWidget(&window);
    // The page is painted plain white, which gives the brightness check further down a known
    // starting point.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);
    (new QVBoxLayout(&window))->addWidget(page);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    // Set before the sheet is asked for, so that it opens inside this window and not as a window
    // of its own.
    hostDialogsIn(&window);
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return page->isVisible(); }));

    // The task ends only when the sheet closes, so it is kept and waited for at the end; waiting
    // here would block the test.
    auto shown = showAttendanceMarkSheet(page, *f.scope, kToday, groupId, 0, false, student);
    QDialog* sheet = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        sheet = window.findChild<QDialog*>(QStringLiteral("attendance-mark-sheet"));
        return sheet != nullptr && sheet->isVisible();
    }));
    EXPECT_FALSE(sheet->isWindow());
    // The position is converted to the window's coordinates, because the sheet's direct parent
    // need not be the window.
    const QRect placed(sheet->mapTo(&window, QPoint(0, 0)), sheet->size());
    EXPECT_EQ(placed.bottom(), window.rect().bottom());
    EXPECT_LE(placed.width(), 640);
    // This point is in the top left corner, away from the sheet at the bottom. White has a
    // lightness of 255, so a value between 100 and 230 means darkened but still visible.
    const QColor dimmed = window.grab().toImage().pixelColor(10, 10);
    EXPECT_LT(dimmed.lightness(), 230) << "the page is not dimmed";
    EXPECT_GT(dimmed.lightness(), 100) << "the page is hidden";
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Closing with Escape removes nothing, so no removed row comes back.
    EXPECT_FALSE(QCoro::waitFor(std::move(shown)).has_value());
}

// A note typed in the sheet is kept when the program ends with the sheet still open: the window
// closes, the database closes, and only then do the window and the sheet go.
TEST(AttendanceMarkSheetScrimTest, TheNoteIsWrittenWhenTheProgramEndsWithTheSheetOpen) {
    test::ScopeFixture f;
    const qint64 groupId = test::seed::group(f.db(), QStringLiteral("2n B"));
    const Student student = seedAnna(f, groupId);
    // The note field is enabled only for a student with a mark, so one is written before the sheet
    // opens.
    test::await(
        f.db().transaction([=](Db& db) { Repo::setStatus(db, kToday, groupId, 0, S::absent, student.id); }));
    // Held by a smart pointer so that the test can destroy the window at a chosen moment, after
    // the database has closed.
    auto window = std::make_unique<QWidget>();
    window->resize(900, 800);
    auto* page = new QWidget(window.get());
    (new QVBoxLayout(window.get()))->addWidget(page);
    hostDialogsIn(window.get());
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return page->isVisible(); }));

    auto shown = showAttendanceMarkSheet(page, *f.scope, kToday, groupId, 0, false, student);
    QLineEdit* note = nullptr;
    // Waits for the field to be enabled as well as visible, since typing before the mark has
    // loaded would go nowhere.
    ASSERT_TRUE(pumpUntil([&] {
        note = window->findChild<QLineEdit*>(QStringLiteral("attendance-note"));
        return note != nullptr && note->isVisible() && note->isEnabled();
    }));
    QTest::keyClicks(note, QStringLiteral("malalt"));
    window->close();
    // The typed note has to be written by the time this finishes; the window and the sheet are
    // destroyed only afterwards, too late to save through the closed database.
    test::await(f.scope->closeDatabase());
    window.reset();
    test::deliverPosted();
    // Lets go of the closed database, so the read below does not go through it.
    f.scope->invalidateDatabase();
    const auto rows = test::await(f.db().run([=](Db& db) { return Repo::getDay(db, groupId, kToday, 0); }));
    ASSERT_TRUE(rows.contains(student.id));
    EXPECT_EQ(rows.value(student.id).note, QStringLiteral("malalt"));
}

} // namespace
} // namespace brevalo
