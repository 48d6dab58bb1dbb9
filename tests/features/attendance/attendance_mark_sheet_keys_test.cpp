// The mark sheet with the keyboard: it opens on the student's current mark, Return in the note
// saves it and Ctrl+Return saves and closes, as "Fet" does.
#include "data/app_database.h"
#include "data/repositories/attendance_repository.h"
#include "features/attendance/attendance_mark_sheet.h"
#include "features/attendance/attendance_values.h"
#include "support/app_scope_fixture.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/theme.h"
#include "ui/widgets/snack_bar.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using S = AttendanceStatus;
using test::pumpUntil;

const QString kDay = QStringLiteral("2026-11-17");

class MarkSheetKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        applyTheme(Brightness::light);
        host.resize(900, 800);
        messenger = new SnackMessenger(&host);
        host.show();
        groupId = test::seed::group(f.db(), QStringLiteral("2n B"));
        student.id = test::seed::student(f.db(), groupId, QStringLiteral("Anna"), QStringLiteral("Puig"));
        student.firstName = QStringLiteral("Anna");
        student.lastName = QStringLiteral("Puig");
    }
    void TearDown() override {
        delete sheet;
        test::deliverPosted();
    }
    void mark(S status) {
        const qint64 g = groupId, s = student.id;
        test::await(
            f.db().transaction([=](Db& db) { AttendanceRepository::setStatus(db, kDay, g, 0, status, s); }));
    }
    std::optional<AttendanceRecord> row() {
        const qint64 g = groupId, s = student.id;
        const auto rows =
            test::await(f.db().run([=](Db& db) { return AttendanceRepository::getDay(db, g, kDay, 0); }));
        return rows.contains(s) ? std::optional(rows.value(s)) : std::nullopt;
    }
    // Shown at once, as the page shows it: the day's marks arrive afterwards.
    void open() {
        sheet = new AttendanceMarkSheet(*f.scope, groupId, kDay, student, 0, false, messenger, &host);
        sheet->show();
    }

    test::ScopeFixture f;
    QWidget host;
    SnackMessenger* messenger = nullptr;
    qint64 groupId = 0;
    Student student;
    QPointer<AttendanceMarkSheet> sheet;
};

TEST_F(MarkSheetKeysTest, TheFocusStartsOnTheCurrentMark) {
    for (S status : {S::late, S::absent, S::present}) {
        mark(status);
        open();
        EXPECT_TRUE(pumpUntil([&] { return sheet->focusWidget() == sheet->segment(status); }))
            << int(status) << " focus: "
            << (sheet->focusWidget() ? sheet->focusWidget()->objectName().toStdString() : "none");
        delete sheet;
    }
}

// The page's list holds the day's marks, and a mark written from it reaches them a moment later:
// a sheet opened in that moment starts on the older mark and goes on to the newer one.
TEST_F(MarkSheetKeysTest, TheFocusFollowsAMarkWrittenJustBeforeTheSheetOpened) {
    const auto marks =
        f.scope->watch<AttendanceDayRecordsValue>(AttendanceDayRecordsValue::Key{groupId, kDay, 0});
    mark(S::absent);
    ASSERT_TRUE(pumpUntil([&] {
        return marks->hasValue() && marks->value()->contains(student.id) &&
               marks->value()->value(student.id).status == S::absent;
    }));
    // Written without letting the list hear of it yet.
    const qint64 g = groupId, s = student.id;
    f.db()
        .transaction([=](Db& db) { AttendanceRepository::setStatus(db, kDay, g, 0, S::late, s); })
        .waitForFinished();
    open();
    EXPECT_TRUE(pumpUntil([&] { return sheet->focusWidget() == sheet->segment(S::late); }))
        << (sheet->focusWidget() ? sheet->focusWidget()->objectName().toStdString() : "none");

    // Once the teacher has moved the focus, a later mark leaves it where it is.
    sheet->segment(S::present)->setFocus(Qt::TabFocusReason);
    mark(S::absent);
    ASSERT_TRUE(pumpUntil([&] { return sheet->segment(S::absent)->isChecked(); }));
    EXPECT_EQ(sheet->focusWidget(), sheet->segment(S::present));
}

TEST_F(MarkSheetKeysTest, ReturnSavesTheNoteAndCtrlReturnSavesAndCloses) {
    mark(S::late);
    open();
    ASSERT_TRUE(pumpUntil([&] { return sheet->noteField()->isEnabled(); }));
    QLineEdit* note = sheet->noteField();
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("8:40"));
    QTest::keyClick(note, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return row()->note == QStringLiteral("8:40"); }));
    EXPECT_TRUE(sheet->isVisible());

    QTest::keyClicks(note, QStringLiteral(" amb justificant"));
    QTest::keyClick(note, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return sheet->isHidden(); }));
    EXPECT_TRUE(pumpUntil([&] { return row()->note == QStringLiteral("8:40 amb justificant"); }));
}

} // namespace
} // namespace brevalo
