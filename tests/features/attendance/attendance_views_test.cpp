/*
 * Exercises the attendance widgets and their helper functions without a scope or a database. Marks
 * and days go in through constructors, setMark and setDays, and the tests read back text, sizes,
 * button states and emitted signals. Today is passed in beside the chosen day, so the expected
 * dates stay fixed whenever the tests run.
 */
#include "features/attendance/attendance_views.h"

#include "features/attendance/attendance_style.h"
#include "features/attendance/attendance_test_support.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using S = AttendanceStatus;

Student student(qint64 id, const QString& first, const QString& last) {
    return test::attendanceStudent(id, first, last);
}

// The height does not simply scale: doubling the text adds 42 to 120, giving 162 and not 240.
// Leaving the argument out is the same as a scale of 1.0.
TEST(AttendanceViewsTest, CardHeightFollowsTheTextScale) {
    EXPECT_EQ(attendanceCardExtent(1.0), 120);
    EXPECT_EQ(attendanceCardExtent(2.0), 162);
    EXPECT_EQ(attendanceCardExtent(), 120);
}

// The range covers whole calendar years around today, so any day of 2026 gives 1 January 2024 to
// 31 December 2028. A chosen day outside it is moved to the nearer end: 2022-05-04 becomes the
// first day and 2031-01-01 the last.
TEST(AttendanceViewsTest, PickerKeepsToTwoYearsEachSide) {
    const DatePickerRange old =
        attendancePickerRange(QStringLiteral("2022-05-04"), QStringLiteral("2026-11-16"));
    EXPECT_EQ(old.first, QDate(2024, 1, 1));
    EXPECT_EQ(old.last, QDate(2028, 12, 31));
    EXPECT_EQ(old.start, QDate(2024, 1, 1));
    EXPECT_EQ(attendancePickerRange(QStringLiteral("2031-01-01"), QStringLiteral("2026-11-16")).start,
              QDate(2028, 12, 31));
    EXPECT_EQ(attendancePickerRange(QStringLiteral("2026-11-14"), QStringLiteral("2026-11-16")).start,
              QDate(2026, 11, 14)); // a Saturday stays: only the arrows skip weekends
}

// The first argument is the chosen day and the second is today, which matters for the label:
// "Avui" appears only when the two are equal.
TEST(AttendanceViewsTest, ArrowsSkipWeekends) {
    AttendanceDaySelector selector(QStringLiteral("2026-11-16"), QStringLiteral("2026-11-16"));
    QSignalSpy spy(&selector, &AttendanceDaySelector::daySelected);
    selector.findChild<QToolButton*>(QStringLiteral("attendance-day-prev"))->click();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toString(), QStringLiteral("2026-11-13")); // Monday to Friday
    // takeFirst() has emptied the spy, so the next signal must be that of the click. If setDays
    // itself emitted daySelected, the 20th would be read here in place of the 23rd.
    selector.setDays(QStringLiteral("2026-11-20"), QStringLiteral("2026-11-16"));
    selector.findChild<QToolButton*>(QStringLiteral("attendance-day-next"))->click();
    EXPECT_EQ(spy.takeFirst().at(0).toString(), QStringLiteral("2026-11-23")); // Friday to Monday
    EXPECT_TRUE(selector.labelText().startsWith(QStringLiteral("dv., 20")));
    selector.setDays(QStringLiteral("2026-11-16"), QStringLiteral("2026-11-16"));
    EXPECT_TRUE(selector.labelText().startsWith(QStringLiteral("Avui · dl., 16")));
}

// The day fits the button at any width: whole when there is room, else cut at its end with "…",
// and back whole when the room comes back.
TEST(AttendanceViewsTest, TheDayFitsItsButtonAtAnyWidth) {
    AttendanceDaySelector selector(QStringLiteral("2026-11-16"), QStringLiteral("2026-11-16"));
    auto* label = selector.findChild<QPushButton*>(QStringLiteral("attendance-day-label"));
    ASSERT_NE(label, nullptr);
    selector.show();
    const QString full = selector.labelText();
    // The widths shrink, grow a little and return to 600, so the last round shows that the full
    // text is restored from the stored day and not from the shortened label.
    for (const int width : {600, 220, 300, 600}) {
        SCOPED_TRACE(width);
        selector.resize(width, selector.sizeHint().height());
        // Resizing the selector reaches the label through the layout, so its width is awaited
        // first; the posted events are then delivered so that the text has been fitted before it
        // is measured.
        ASSERT_TRUE(test::pumpUntil([&] { return label->width() < width && label->width() > 0; }));
        test::deliverPosted();
        // A size hint no wider than the button means that the text, with the button's own margins,
        // is not clipped.
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        if (label->text() != full) {
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
            // Without its last character, the ellipsis, a shortened label must be an exact
            // beginning of the full text.
            EXPECT_TRUE(full.startsWith(label->text().chopped(1)));
        }
        if (width == 600)
            EXPECT_EQ(label->text(), full);
    }
}

// An empty mark has no badge and the thin border, and is read out as "Sense marcar". The badge
// needs a status; the excuse needs the flag and a status other than present.
TEST(AttendanceViewsTest, CardShowsBadgeAndExcuseOnlyWhenTheyApply) {
    StudentAttendanceCard card(nullptr, student(1, QStringLiteral("Anna"), QStringLiteral("Puig")), {});
    card.resize(130, 120);
    EXPECT_FALSE(card.showsBadge());
    EXPECT_EQ(card.borderWidth(), 1.0);
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Anna Puig: Sense marcar"));

    // The fields are the status, the justified flag and the note flag, in that order.
    card.setMark({S::late, true, false});
    EXPECT_TRUE(card.showsBadge());
    EXPECT_TRUE(card.showsJustified());
    EXPECT_EQ(card.borderWidth(), 1.5);
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Anna Puig: Retard justificat"));

    // Present never shows the excuse, whatever the flag says.
    card.setMark({S::present, true, true});
    EXPECT_TRUE(card.showsBadge());
    EXPECT_FALSE(card.showsJustified());

    // Keyboard: Space taps, the menu key opens more options.
    QSignalSpy taps(&card, &QAbstractButton::clicked);
    QSignalSpy options(&card, &StudentAttendanceCard::longPressed);
    QTest::keyClick(&card, Qt::Key_Space);
    QTest::keyClick(&card, Qt::Key_Menu);
    EXPECT_EQ(taps.size(), 1);
    EXPECT_EQ(options.size(), 1);
}

// The blank last name checks that the shown name is trimmed: it must be "Laia" with no spaces
// after it.
TEST(AttendanceViewsTest, ListRowChoosesAndRemoves) {
    AttendanceListRow row(nullptr, student(4, QStringLiteral("Laia"), QStringLiteral("  ")),
                          {S::absent, false, false});
    EXPECT_EQ(row.nameText(), QStringLiteral("Laia"));
    EXPECT_FALSE(row.showsJustified());
    EXPECT_TRUE(row.choiceButton(S::absent)->isChecked());
    QList<MaybeStatus> chosen;
    QObject::connect(&row, &AttendanceListRow::chosen, [&](MaybeStatus s) { chosen << s; });
    row.choiceButton(S::absent)->click(); // the selected letter takes the mark away
    row.choiceButton(S::late)->click();
    EXPECT_EQ(chosen, (QList<MaybeStatus>{std::nullopt, S::late}));

    // Setting a mark from outside must move the checked letter as well, leaving the old one
    // unchecked.
    row.setMark({S::late, true, true});
    EXPECT_TRUE(row.showsJustified());
    EXPECT_TRUE(row.showsNote());
    EXPECT_TRUE(row.choiceButton(S::late)->isChecked());
    EXPECT_FALSE(row.choiceButton(S::absent)->isChecked());
    row.setMark({S::present, true, false});
    EXPECT_FALSE(row.showsJustified());

    QSignalSpy opened(&row, &AttendanceListRow::opened);
    QTest::keyClick(&row, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 1);
}

TEST(AttendanceViewsTest, StatusColours) {
    EXPECT_EQ(attendanceColor(S::present), QColor::fromRgba(0xFF2E7D32));
    EXPECT_EQ(attendanceOnColor(S::present), QColor(Qt::white));
    EXPECT_EQ(attendanceOnColor(S::absent), QColor(Qt::white));
    // Late and unmarked take a nearly opaque black, alpha 222 of 255 or about 87%, where present
    // and absent take white.
    EXPECT_EQ(attendanceOnColor(S::late), QColor(0, 0, 0, 222));
    EXPECT_EQ(attendanceOnColor(std::nullopt), QColor(0, 0, 0, 222));
    EXPECT_EQ(attendanceInk(S::late), QColor::fromRgba(0xFF8A6500));
}

// Counts one under another line up: every figure is as wide as any other.
TEST(AttendanceViewsTest, PillFiguresAreTabular) {
    // The width of "11" is the reference because 1 is usually the narrowest figure in a
    // proportional font. Every count compared has two digits, so a different width can only come
    // from the shapes of the figures.
    const int ones = AttendancePill(S::absent, QStringLiteral("11"), false).sizeHint().width();
    for (const char* count : {"10", "44", "77", "88"})
        EXPECT_EQ(AttendancePill(S::absent, QString::fromLatin1(count), false).sizeHint().width(), ones)
            << count;
}

} // namespace
} // namespace brevalo
