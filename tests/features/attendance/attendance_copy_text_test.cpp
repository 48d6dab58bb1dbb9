/*
 * Checks the one-line attendance summary meant for copying, and the reading of an arrival time out
 * of a free note. Both are plain function calls, so no database or window is involved. The summary
 * takes one map of marks per list, keyed by student id, along with the group's students, who
 * supply the names and their order. The time found in a late student's note goes into the brackets
 * after the name.
 */
#include "features/attendance/attendance_copy_text.h"

#include "features/attendance/attendance_test_support.h"
#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace brevalo {
namespace {

using S = AttendanceStatus;

Student student(qint64 id, const QString& first, const QString& last) {
    return test::attendanceStudent(id, first, last);
}

AttendanceRecord mark(qint64 studentId, S status, bool justified = false, const QString& note = {}) {
    AttendanceRecord r;
    r.studentId = studentId;
    r.status = status;
    r.justified = justified;
    r.note = note;
    return r;
}

// The map is sorted by id and drops the order of the rows, and a second row for the same student
// would replace the first.
QMap<qint64, AttendanceRecord> marks(const QList<AttendanceRecord>& rows) {
    QMap<qint64, AttendanceRecord> out;
    for (const AttendanceRecord& r : rows)
        out.insert(r.studentId, r);
    return out;
}

const QString kDay = QStringLiteral("2025-03-12");

TEST(LateTimeOfTest, ReadsTheFirstTimeOfTheNote) {
    // Minutes need two digits, the hour ends at 23 and a leading zero is dropped, so "09.15"
    // becomes "9:15". A match may not run on into more digits or letters, which rules out
    // "12.03.2025", "8:05:30" and "9 hores". A capital H counts after an hour alone, but not
    // between hour and minutes.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"ha arribat a les 8:05", "8:05"},
        {"09.15", "9:15"},
        {"8h30", "8:30"},
        {"8 h 30", "8:30"},
        {"8'30", "8:30"},
        {"a les 9h", "9:00"},
        {"9H", "9:00"},
        {"19h", "19:00"},
        {"23:59", "23:59"},
        {"9 hores", std::nullopt},
        {"8H30", std::nullopt},
        {"12.03.2025", std::nullopt},
        {"8:05:30", std::nullopt},
        {"24:00", std::nullopt},
        {"arriba 10:5", std::nullopt},
        {"", std::nullopt},
        // The form with minutes wins even when an hour alone comes first.
        {"cap a les 9h, en realitat 9:20", "9:20"},
        {"tard (8.45) i després 10.00", "8:45"},
    };
    for (const auto& [note, expected] : cases) {
        const auto got = lateTimeOf(QString::fromUtf8(note));
        if (expected)
            EXPECT_EQ(got, std::optional<QString>(QString::fromUtf8(*expected))) << note;
        else
            EXPECT_EQ(got, std::nullopt) << note;
    }
}

class AttendanceCopyTextTest : public ::testing::Test {
protected:
    const AppLocalizations& l10n = catalan();
    // Marc's names have spaces around them and Laia's last name is blank, so the expected texts
    // also show that names are trimmed and that an empty last name leaves no comma.
    QList<Student> students = {student(1, QStringLiteral("Anna"), QStringLiteral("Puig")),
                               student(2, QStringLiteral(" Marc "), QStringLiteral(" Roca ")),
                               student(3, QStringLiteral("Pau"), QStringLiteral("Soler")),
                               student(4, QStringLiteral("Laia"), QStringLiteral("   ")),
                               student(5, QStringLiteral("Oriol"), QStringLiteral("Vidal"))};
    // Each entry of lists is one calling of the register: one entry for a group with a single
    // list, two for morning and afternoon.
    QString text(const QString& group, const QList<QMap<qint64, AttendanceRecord>>& lists) {
        return attendanceCopyText(kDay, group, l10n, lists, students);
    }
};

TEST_F(AttendanceCopyTextTest, OneListNamesAbsencesAndLatesInStudentOrder) {
    // The rows are given out of order, yet Puig comes before Roca as in students. Oriol, who is
    // present, is not named at all.
    const auto day = marks({mark(3, S::late, false, QStringLiteral("ha arribat a les 8.05")),
                            mark(1, S::absent, true), mark(2, S::absent), mark(5, S::present)});
    EXPECT_EQ(text(QStringLiteral("2n B"), {day}),
              QStringLiteral("12/03/2025 · 2n B · Faltes: Puig, Anna (justificada); Roca, Marc. "
                             "Retards: Soler, Pau (8:05)."));
}

TEST_F(AttendanceCopyTextTest, LateDetailsAndBareNames) {
    const auto day =
        marks({mark(3, S::late, true, QStringLiteral("9h")), mark(4, S::late), mark(5, S::late, true)});
    // A blank group name disappears together with its separator. The excuse comes before the time
    // inside the brackets, and Laia, with neither, gets no brackets.
    EXPECT_EQ(text(QStringLiteral("  "), {day}),
              QStringLiteral(
                  "12/03/2025 · Retards: Soler, Pau (justificat, 9:00); Laia; Vidal, Oriol (justificat)."));
}

TEST_F(AttendanceCopyTextTest, EmptyAndAllPresentLists) {
    EXPECT_EQ(text(QStringLiteral("1r A"), {marks({mark(1, S::present)})}),
              QStringLiteral("12/03/2025 · 1r A · Cap falta ni retard."));
    // One list without rows reads the same as no lists at all: not taken. A single present mark,
    // as in the case above, is enough for the list to count as taken.
    EXPECT_EQ(text(QStringLiteral("1r A"), {{}}), QStringLiteral("12/03/2025 · 1r A · Sense passar llista."));
    EXPECT_EQ(text(QString(), {}), QStringLiteral("12/03/2025 · Sense passar llista."));
    // A row of a student who is no longer in the list is passed over.
    EXPECT_EQ(text(QString(), {marks({mark(99, S::absent)})}),
              QStringLiteral("12/03/2025 · Cap falta ni retard."));
}

TEST_F(AttendanceCopyTextTest, TwoListsNameEachList) {
    // With two lists each one is named, even when it was not taken, and the full stop comes only
    // after the last.
    EXPECT_EQ(text(QStringLiteral("2n B"), {marks({mark(2, S::absent)}), {}}),
              QStringLiteral("12/03/2025 · 2n B · Matí — Faltes: Roca, Marc · Tarda — Sense passar llista."));
    EXPECT_EQ(
        text(QStringLiteral("2n B"), {marks({mark(1, S::present)}), marks({mark(1, S::late)})}),
        QStringLiteral("12/03/2025 · 2n B · Matí — Cap falta ni retard · Tarda — Retards: Puig, Anna."));
}

} // namespace
} // namespace brevalo
