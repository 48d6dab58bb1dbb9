/*
 * Checks the conversion between dates and day keys, the arithmetic on keys and the school year
 * built on them. Keys are written zero-padded but read leniently, so a key that has passed through
 * parsing and writing is in its normal form. Impossible days raise an error and are never rolled
 * over to a real one. The school year carries the number of the year in which it starts, on 1
 * July.
 */
#include "domain/days.h"
#include "domain/school_year.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// Returns the error's message, or a marker text if the key was accepted, so a caller can tell the
// two outcomes apart. It also checks that the error carries the rejected key unchanged.
QString messageOfParse(const QString& key) {
    try {
        parseDayKey(key);
    } catch (const DayKeyFormatError& e) {
        EXPECT_EQ(e.source(), key);
        return e.message();
    }
    return QStringLiteral("<parsed>");
}

} // namespace

TEST(DaysTest, DayKeyPadsYearMonthAndDay) {
    // The padding gives every key the same width, so comparing keys as text orders them by date.
    EXPECT_EQ(dayKey(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
    EXPECT_EQ(dayKey(QDate(987, 12, 1)), QStringLiteral("0987-12-01"));
    EXPECT_EQ(dayKey(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59))), QStringLiteral("2024-03-05"));
    // A UTC moment keeps its own calendar fields.
    EXPECT_EQ(dayKey(QDateTime(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC)), QStringLiteral("2024-03-05"));
    // A null date has no fields to write and is refused, so no malformed key can come out.
    EXPECT_THROW(dayKey(QDate()), DayArgumentError);
}

TEST(DaysTest, ParseAcceptsRealDaysOnly) {
    EXPECT_EQ(parseDayKey(QStringLiteral("2024-02-29")), QDate(2024, 2, 29).startOfDay());
    EXPECT_EQ(parseDayKey(QStringLiteral("2024-02-29")).time(), QTime(0, 0));
    EXPECT_EQ(dayKey(parseDayKey(QStringLiteral("2024-1-5"))), QStringLiteral("2024-01-05"));
    // Each part is read as a number by itself, so blanks, a plus sign and missing zeros are
    // accepted.
    EXPECT_EQ(parseDayKeyDate(QStringLiteral(" +2024- 09 -1 ")), QDate(2024, 9, 1));

    // Wrong part counts and impossible dates share one message. The leading dash in "-2024-01-01"
    // splits off an extra part, so it fails on the count and isn't read as a negative year.
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-04-31", "2024-01-00", "2024-01",
                            "2024-01-01-01", "-2024-01-01", "20240101"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(messageOfParse(QString::fromUtf8(bad)), QStringLiteral("Dia no vàlid"));
    }
    // A part that is not a number is still a format error of the same kind, with its own message.
    for (const char* bad : {"2024-xx-01", "2024-01-", "2024-1.5-01", "", "99999999999999999999-01-01"}) {
        // SCOPED_TRACE adds the key to a failure reported inside the helper, which otherwise
        // wouldn't say which one it was.
        SCOPED_TRACE(bad);
        const QString message = messageOfParse(QString::fromUtf8(bad));
        EXPECT_NE(message, QStringLiteral("<parsed>"));
    }
    EXPECT_EQ(messageOfParse(QStringLiteral("2024-xx-01")), QStringLiteral("Nombre no vàlid"));
    // A format failure like any other parse error, so callers catch both kinds as one.
    EXPECT_THROW(parseDayKey(QStringLiteral("2023-02-29")), FormatFailure);
}

TEST(DaysTest, AddDaysCarriesOverMonthsAndYears) {
    EXPECT_EQ(addDays(QStringLiteral("2024-12-31"), 1), QStringLiteral("2025-01-01"));
    // 2024 is a leap year, so the day before 1 March is the 29th.
    EXPECT_EQ(addDays(QStringLiteral("2024-03-01"), -1), QStringLiteral("2024-02-29"));
    // Adding zero days still rewrites the key in its padded form.
    EXPECT_EQ(addDays(QStringLiteral("2024-9-1"), 0), QStringLiteral("2024-09-01"));
    EXPECT_THROW(addDays(QStringLiteral("2024-02-30"), 1), DayKeyFormatError);
}

TEST(DaysTest, DayInRangeIncludesBothEnds) {
    const QString from = QStringLiteral("2024-09-01"), to = QStringLiteral("2024-12-23");
    EXPECT_TRUE(dayInRange(from, from, to));
    EXPECT_TRUE(dayInRange(to, from, to));
    EXPECT_TRUE(dayInRange(QStringLiteral("2024-10-15"), from, to));
    EXPECT_FALSE(dayInRange(QStringLiteral("2024-12-24"), from, to));
    EXPECT_FALSE(dayInRange(QStringLiteral("2024-08-31"), from, to));
}

TEST(DaysTest, TodayKeyUsesTheGivenMoment) {
    EXPECT_EQ(todayKey(QDateTime(QDate(2025, 1, 2), QTime(0, 0, 1))), QStringLiteral("2025-01-02"));
    // The real clock is used here, so just the length of the key can be checked.
    EXPECT_EQ(todayKey().size(), 10);
}

TEST(DaysTest, ShiftByYearsKeepsDaysInsideTheMonth) {
    struct Case {
        const char* day;
        int years;
        bool keepMonthEnd;
        const char* expected;
    };
    // keepMonthEnd matters when the start is the last day of its month: 28 February 2023 moves to
    // 29 February 2024 with it and to the 28th without it. A day the target month lacks is pulled
    // back to its last day, as with 29 February 2024 moved to 2025.
    const Case cases[] = {
        {"2024-02-29", 1, false, "2025-02-28"}, {"2023-02-28", 1, false, "2024-02-28"},
        {"2023-02-28", 1, true, "2024-02-29"},  {"2024-06-30", -1, true, "2023-06-30"},
        {"2024-09-15", 2, true, "2026-09-15"},  {"2024-02-29", 4, false, "2028-02-29"},
        {"2024-02-29", -1, true, "2023-02-28"}, {"2024-1-31", 1, false, "2025-01-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(shiftDayByYears(QString::fromUtf8(c.day), c.years, c.keepMonthEnd),
                  QString::fromUtf8(c.expected));
    }
    EXPECT_THROW(shiftDayByYears(QStringLiteral("2024-02-30"), 1), DayKeyFormatError);
}

TEST(SchoolYearTest, YearTurnsOnFirstOfJuly) {
    // June still belongs to the year that began the summer before, so this is 2024 and the next
    // day is 2025.
    EXPECT_EQ(schoolYearOf(QStringLiteral("2025-06-30")), 2024);
    EXPECT_EQ(schoolYearOf(QStringLiteral("2025-07-01")), 2025);
    EXPECT_EQ(schoolYearOf(QStringLiteral("2025-01-01")), 2024);
    EXPECT_EQ(schoolYearOf(QDate(2024, 12, 31)), 2024);
    EXPECT_EQ(schoolYearOf(QDateTime(QDate(2025, 6, 30), QTime(23, 59))), 2024);
    EXPECT_THROW(schoolYearOf(QStringLiteral("2025-6")), DayKeyFormatError);
    try {
        // A null date-time is an argument error and not a format error, as there is no key to
        // blame.
        schoolYearOf(QDateTime());
        FAIL() << "a null date-time has no school year";
    } catch (const ArgumentFailure& e) {
        EXPECT_EQ(e.name(), QStringLiteral("day"));
        EXPECT_EQ(e.message(), QStringLiteral("Ha de ser un dia"));
    }
}

TEST(SchoolYearTest, TryCourseOfDayGivesNoneForBadKeys) {
    EXPECT_EQ(tryCourseOfDay(QStringLiteral("2024-09-01")), 2024);
    // Where schoolYearOf() would throw on a bad key, this variant returns nullopt, for a word as
    // well as for an impossible day.
    EXPECT_EQ(tryCourseOfDay(QStringLiteral("demà")), std::nullopt);
    EXPECT_EQ(tryCourseOfDay(QStringLiteral("2024-02-30")), std::nullopt);
    EXPECT_EQ(tryCourseOfDay(QString()), std::nullopt);
}

TEST(SchoolYearTest, LabelsAndWindows) {
    EXPECT_EQ(courseLabel(2024), QStringLiteral("2024-25"));
    // The second part is the following year modulo 100, padded to two digits: 2100 gives 00 and
    // 2009 gives 09.
    EXPECT_EQ(courseLabel(2099), QStringLiteral("2099-00"));
    EXPECT_EQ(courseLabel(2008), QStringLiteral("2008-09"));
    EXPECT_EQ(courseWindow(2024), std::make_pair(QStringLiteral("2024-07-01"), QStringLiteral("2025-06-30")));
    // Both ends of the window map back to the same school year and the day after it to the next,
    // so consecutive windows leave no gap.
    const auto [first, last] = courseWindow(2024);
    EXPECT_EQ(schoolYearOf(first), 2024);
    EXPECT_EQ(schoolYearOf(last), 2024);
    EXPECT_EQ(schoolYearOf(addDays(last, 1)), 2025);
}
