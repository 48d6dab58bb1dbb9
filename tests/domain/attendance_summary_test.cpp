/*
 * Checks how a list of marks is reduced to day counts, mark counts and a rate. Absences and half
 * days are judged per day, across its sessions, while the attendance rate is taken over single
 * marks.
 */
#include "domain/attendance_summary.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// By default a mark is unjustified and belongs to session 0, so the tests spell out just what
// differs.
AttendanceMark mark(AttendanceStatus status, const char* day, int session = 0, bool justified = false) {
    return AttendanceMark{status, justified, QString::fromUtf8(day), session};
}

constexpr auto present = AttendanceStatus::present;
constexpr auto absent = AttendanceStatus::absent;
constexpr auto late = AttendanceStatus::late;

} // namespace

TEST(AttendanceSummaryTest, NoMarksGiveNoRate) {
    const AttendanceSummary s = summarizeAttendance({});
    EXPECT_EQ(s, AttendanceSummary{});
    // With no marks there is nothing to divide by, so the rate is absent and not zero.
    EXPECT_EQ(s.attendanceRate(), std::nullopt);
}

TEST(AttendanceSummaryTest, DayIsJustifiedOnlyWhenEveryAbsenceIs) {
    const AttendanceSummary s = summarizeAttendance({
        mark(absent, "2024-10-01", 0, true), mark(absent, "2024-10-01", 1, false), // mixed day
        mark(absent, "2024-10-02", 0, false), mark(absent, "2024-10-02", 1, true), // mixed, other order
        mark(absent, "2024-10-03", 0, true), mark(absent, "2024-10-03", 1, true),  // fully justified
    });
    EXPECT_EQ(s.absentDays, 3);
    EXPECT_EQ(s.justifiedAbsentDays, 1);
    EXPECT_EQ(s.absentMarks, 6);
    EXPECT_TRUE(s.usesSessions);
    EXPECT_EQ(s.halfDays, 0);
    EXPECT_EQ(s.attendanceRate(), 0.0);
}

TEST(AttendanceSummaryTest, HalfDaysAndRateCountMarks) {
    // The absence and the presence are two marks, one of them attended, which gives 0.5.
    const AttendanceSummary half =
        summarizeAttendance({mark(absent, "2024-10-01", 0), mark(present, "2024-10-01", 1)});
    EXPECT_EQ(half.halfDays, 1);
    EXPECT_EQ(half.attendanceRate(), 0.5);

    const AttendanceSummary s = summarizeAttendance({
        mark(present, "2024-10-01"),
        mark(late, "2024-10-02", 0, true),
        mark(late, "2024-10-03"),
        mark(absent, "2024-10-03"), // late the same day: a half day
        mark(absent, "2024-10-04"),
    });
    EXPECT_EQ(s.present, 1);
    EXPECT_EQ(s.late, 2);
    EXPECT_EQ(s.justifiedLate, 1);
    EXPECT_EQ(s.absentDays, 2);
    EXPECT_EQ(s.absentMarks, 2);
    EXPECT_EQ(s.halfDays, 1);
    EXPECT_FALSE(s.usesSessions);
    // Late counts as attended: one present and two late out of five marks.
    EXPECT_DOUBLE_EQ(*s.attendanceRate(), 3.0 / 5.0);
}
