/*
 * Checks the rules that turn attendance marks into counts, labels, orderings and pending edits.
 * Days travel as yyyy-MM-dd strings and every "today" is passed in, so no result depends on the
 * clock. Rows of marks are reduced to per-student summaries, which then drive the absence
 * ordering, while rows of daily counts are grouped by day and one session is merged with the
 * other. The last part exercises OptimisticMarks, which holds state between calls, so the steps of
 * those tests build on each other and can't be reordered.
 */
#include "domain/attendance_rules.h"

#include "domain/day_format.h"
#include "domain/days.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace brevalo;

namespace {

// These names go into plain status parameters and into lists of optional statuses, where
// std::nullopt stands for a student without a mark.
constexpr auto P = AttendanceStatus::present;
constexpr auto A = AttendanceStatus::absent;
constexpr auto L = AttendanceStatus::late;

// isOutsideTerms is handed this local type, so it works on whatever row type it is given and not
// on one fixed class. Both days belong to the term.
struct T {
    QString startDay;
    QString endDay;
};

// The id links a row to its summary in the map, and the names decide between students with equal
// marks.
struct S {
    qint64 id;
    QString firstName;
    QString lastName;
};

// One mark of one student in one session of a day. Two rows with the same student and day but
// different sessions are what makes a half day possible.
struct Rec {
    qint64 studentId;
    AttendanceStatus status;
    bool justified;
    QString day;
    qint64 session;
};

// Builds a summary as if each absent day had a single absent mark, so absentMarks equals
// absentDays. The fields not set here keep their defaults.
AttendanceSummary summary(int absentDays, int late) {
    AttendanceSummary s;
    s.absentDays = absentDays;
    s.absentMarks = absentDays;
    s.late = late;
    return s;
}

} // namespace

TEST(AttendanceRulesTest, CountsAndAllMarked) {
    // An empty list has nobody unmarked, yet allMarked() must be false: a class without students
    // isn't reported as finished.
    const AttendanceCounts none = countStatuses({});
    EXPECT_EQ(none, AttendanceCounts{});
    EXPECT_FALSE(none.allMarked());

    // The four numbers are present, absent, late and unmarked, so P, A, L, P gives 2, 1, 1, 0 and
    // a total of 4.
    const AttendanceCounts all = countStatuses({P, A, L, P});
    EXPECT_EQ(all, (AttendanceCounts{2, 1, 1, 0}));
    EXPECT_EQ(all.total(), 4);
    EXPECT_TRUE(all.allMarked());

    // The nullopt entry goes into the fourth count, and a single one is enough to make allMarked()
    // false.
    const AttendanceCounts one = countStatuses({P, std::nullopt, L});
    EXPECT_EQ(one, (AttendanceCounts{1, 0, 1, 1}));
    EXPECT_FALSE(one.allMarked());
}

TEST(AttendanceRulesTest, WeekdaysSkipWeekendsAcrossMonthsAndYears) {
    struct Case {
        const char* day;
        const char* next;
        const char* previous;
    };
    // Each row gives a day, the next weekday and the previous one. The result is never the day
    // itself: Friday the 27th moves on to Monday the 30th, and both weekend days lead to the same
    // Monday and the same Friday.
    const Case cases[] = {
        {"2026-03-27", "2026-03-30", "2026-03-26"}, // Friday
        {"2026-03-28", "2026-03-30", "2026-03-27"}, // Saturday
        {"2026-03-29", "2026-03-30", "2026-03-27"}, // Sunday
        {"2026-03-30", "2026-03-31", "2026-03-27"}, // Monday
        {"2027-12-31", "2028-01-03", "2027-12-30"}, // Friday, end of the year
        {"2026-03-02", "2026-03-03", "2026-02-27"}, // Monday, back into February
    };
    // The day is streamed into each check so that a failure names its row.
    for (const Case& c : cases) {
        EXPECT_EQ(nextWeekday(QString::fromLatin1(c.day)), QString::fromLatin1(c.next)) << c.day;
        EXPECT_EQ(previousWeekday(QString::fromLatin1(c.day)), QString::fromLatin1(c.previous)) << c.day;
    }
    EXPECT_TRUE(isWeekendDay(QStringLiteral("2026-03-28")));
    EXPECT_TRUE(isWeekendDay(QStringLiteral("2026-03-29")));
    EXPECT_FALSE(isWeekendDay(QStringLiteral("2026-03-27")));
    // 30 February is rejected and not rolled over to a day in March, which would give an answer
    // for a day nobody meant.
    EXPECT_THROW(isWeekendDay(QStringLiteral("2026-02-30")), DayKeyFormatError);
}

// The offset counts calendar days. Where clocks go forward that weekend, the two midnights are 47
// hours apart, and dividing by 24 and cutting the fraction would give 1 instead of 2.
TEST(AttendanceRulesTest, DayOffsetAndLabels) {
    // The spring clock change falls on that weekend.
    EXPECT_EQ(dayOffset(QStringLiteral("2026-03-30"), QStringLiteral("2026-03-28")), 2);
    // The sign follows first argument minus second, so an earlier first day is negative.
    EXPECT_EQ(dayOffset(QStringLiteral("2026-03-28"), QStringLiteral("2026-03-30")), -2);
    // Six days are left in October, then come 30 in November, 31 in December and one more to reach
    // 1 January: 68.
    EXPECT_EQ(dayOffset(QStringLiteral("2027-01-01"), QStringLiteral("2026-10-25")), 68);

    const AppLocalizations& l10n = catalan();
    // A fixed reference day keeps the labels the same whenever the test runs.
    const QString today = QStringLiteral("2026-03-18");
    const auto label = [&](const char* day) {
        return attendanceDayLabel(l10n, QString::fromLatin1(day), today);
    };
    EXPECT_EQ(label("2026-03-18"), QStringLiteral("Avui · ") + formatDayWithWeekday(today));
    EXPECT_EQ(label("2026-03-17"),
              QStringLiteral("Ahir · ") + formatDayWithWeekday(QStringLiteral("2026-03-17")));
    EXPECT_EQ(label("2026-03-19"),
              QStringLiteral("Demà · ") + formatDayWithWeekday(QStringLiteral("2026-03-19")));
    // Two days back has no word of its own: just the offsets -1, 0 and 1 get a prefix, and other
    // days show the bare date.
    EXPECT_EQ(label("2026-03-16"), formatDayWithWeekday(QStringLiteral("2026-03-16")));

    // The day within the month has no effect on the label, as the 3rd here and the 31st below
    // show.
    EXPECT_EQ(attendanceMonthLabel(QStringLiteral("2025-03-03")), QStringLiteral("Març de 2025"));
    EXPECT_EQ(attendanceMonthLabel(QStringLiteral("2024-10-31")), QStringLiteral("Octubre de 2024"));
    // An empty text has no first letter to read and must come back empty.
    EXPECT_EQ(capitalizeFirst(QString()), QString());
    EXPECT_EQ(capitalizeFirst(QStringLiteral("dilluns, 3")), QStringLiteral("Dilluns, 3"));
    // The first letter is raised by Unicode rules, so an accented one changes too and keeps its
    // accent.
    EXPECT_EQ(capitalizeFirst(QStringLiteral("èxit")), QStringLiteral("Èxit"));
}

// The rate is rounded to a whole percent before it meets the limits of 90 and 80. 0.8995 becomes
// 90 and is good, 0.8949 becomes 89 and is a warning, 0.7949 becomes 79 and is bad. Comparing the
// raw rate with 0.9 would put 0.8995 one level lower.
TEST(AttendanceRulesTest, RateLevelsRoundToWholePercents) {
    // No rate at all is its own level, distinct from a rate of 0.0, which is bad.
    EXPECT_EQ(attendanceRateLevel(std::nullopt), AttendanceRateLevel::none);
    const std::pair<double, AttendanceRateLevel> cases[] = {
        {1.0, AttendanceRateLevel::good},    {0.9, AttendanceRateLevel::good},
        {0.8995, AttendanceRateLevel::good}, {0.8949, AttendanceRateLevel::warning},
        {0.8, AttendanceRateLevel::warning}, {0.7949, AttendanceRateLevel::bad},
        {0.0, AttendanceRateLevel::bad},
    };
    for (const auto& [rate, level] : cases)
        EXPECT_EQ(attendanceRateLevel(rate), level) << rate;
}

TEST(AttendanceRulesTest, OutsideTerms) {
    const QList<T> terms = {{QStringLiteral("2025-09-08"), QStringLiteral("2025-12-19")},
                            {QStringLiteral("2026-01-08"), QStringLiteral("2026-03-27")}};
    // Without terms, no day can be inside one, so the day counts as outside.
    EXPECT_TRUE(isOutsideTerms(QList<T>{}, QStringLiteral("2025-10-01")));
    EXPECT_FALSE(isOutsideTerms(terms, QStringLiteral("2025-12-19"))); // the end day is inside
    EXPECT_FALSE(isOutsideTerms(terms, QStringLiteral("2026-01-08")));
    // Falls in the gap after the first term ends on 19 December and before the second starts on 8
    // January.
    EXPECT_TRUE(isOutsideTerms(terms, QStringLiteral("2025-12-24")));
}

TEST(AttendanceRulesTest, StudentsByAbsencesThenLatesThenName) {
    const QList<S> students = {{1, QStringLiteral("Anna"), QStringLiteral("Puig")},
                               {2, QStringLiteral("Biel"), QStringLiteral("Roca")},
                               {3, QStringLiteral("Carla"), QStringLiteral("Abril")},
                               {4, QStringLiteral("Dani"), QStringLiteral("Serra")},
                               {5, QStringLiteral("Eva"), QStringLiteral("Bosch")}};
    // Student 4 leads with three absent days. Students 1, 2 and 5 tie on two, and the five late
    // marks put 2 ahead of the other two.
    const QMap<qint64, AttendanceSummary> summaries = {
        {1, summary(2, 0)}, {2, summary(2, 5)}, {3, summary(0, 1)}, {4, summary(3, 0)}, {5, summary(2, 0)}};
    QList<qint64> order;
    for (const S& s : sortStudentsByAbsences(students, summaries))
        order << s.id;
    // 5 (Bosch) before 1 (Puig) on the name; 3 has no absence and comes last despite a late mark.
    EXPECT_EQ(order, (QList<qint64>{4, 2, 5, 1, 3}));
    EXPECT_EQ(students.first().id, 1); // the given list is not changed

    // A student missing from the map counts as having nothing.
    QList<qint64> withMissing;
    // The other four students tie at zero, so their last names decide: Bosch, Puig, Roca, Serra,
    // which is 5, 1, 2, 4.
    for (const S& s : sortStudentsByAbsences(students, {{3, summary(1, 0)}}))
        withMissing << s.id;
    EXPECT_EQ(withMissing, (QList<qint64>{3, 5, 1, 2, 4}));
}

TEST(AttendanceRulesTest, SummariesPerStudent) {
    // On 10 March student 7 is absent in session 0 and present in session 1, which makes a half
    // day. The rows of student 9 are mixed in, so grouping can't rely on neighbouring rows.
    const QList<Rec> records = {{7, A, true, QStringLiteral("2025-03-10"), 0},
                                {9, P, false, QStringLiteral("2025-03-10"), 0},
                                {7, P, false, QStringLiteral("2025-03-10"), 1},
                                {7, L, false, QStringLiteral("2025-03-11"), 0}};
    const auto out = summarizeByStudent(records);
    // Indexing a constant Qt map yields a default value for a missing key, so the size is checked
    // first to tell a missing student from one with zeros.
    ASSERT_EQ(out.size(), 2);
    // A half day still counts as an absent day, so the same 10 March appears in absentDays and in
    // halfDays.
    EXPECT_EQ(out[7].absentDays, 1);
    EXPECT_EQ(out[7].justifiedAbsentDays, 1);
    EXPECT_EQ(out[7].halfDays, 1);
    EXPECT_EQ(out[7].late, 1);
    EXPECT_TRUE(out[7].usesSessions);
    EXPECT_EQ(out[9].present, 1);
    EXPECT_TRUE(summarizeByStudent(QList<Rec>{}).isEmpty());
}

TEST(AttendanceRulesTest, DayCountsNewestFirstAndMergedBySession) {
    // Each row is a count, a day and a status. The two rows of 12 March become 4 present and 1
    // absent, and that day comes first although the input starts with an older one.
    const QList<DayCounts> morning = groupDayCounts({{3, QStringLiteral("2025-03-10"), P},
                                                     {1, QStringLiteral("2025-03-12"), A},
                                                     {2, QStringLiteral("2025-03-10"), L},
                                                     {4, QStringLiteral("2025-03-12"), P}});
    // This stops the test on a wrong size, because the lines below index into the list.
    ASSERT_EQ(morning.size(), 2);
    // The last member stays nullopt until a second session is merged in, so "no second session"
    // differs from "a second session with zero marks".
    EXPECT_EQ(morning[0], (DayCounts{QStringLiteral("2025-03-12"), {4, 1, 0, 0}, std::nullopt}));
    EXPECT_EQ(morning[1], (DayCounts{QStringLiteral("2025-03-10"), {3, 0, 2, 0}, std::nullopt}));

    const QList<DayCounts> afternoon = groupDayCounts({{5, QStringLiteral("2025-03-11"), A}});
    const QList<DayCounts> merged = mergeSessionDayCounts(morning, afternoon);
    ASSERT_EQ(merged.size(), 3);
    // After the merge, a day known to the morning alone has zero afternoon counts in place of
    // nullopt.
    EXPECT_EQ(merged[0], (DayCounts{QStringLiteral("2025-03-12"), {4, 1, 0, 0}, AttendanceCounts{}}));
    // A day known to the afternoon alone gets zero morning counts and takes its place by date
    // between the two morning days.
    EXPECT_EQ(merged[1], (DayCounts{QStringLiteral("2025-03-11"), {}, AttendanceCounts{0, 5, 0, 0}}));
    EXPECT_EQ(merged[2].day, QStringLiteral("2025-03-10"));
    EXPECT_TRUE(mergeSessionDayCounts({}, {}).isEmpty());
}

TEST(AttendanceRulesTest, OptimisticMarksBelongToOneDay) {
    const QString a = QStringLiteral("2025-03-10");
    const QString b = QStringLiteral("2025-03-11");
    OptimisticMarks marks;
    // Without an entry, resolve() hands back the stored status given as its last argument.
    EXPECT_EQ(marks.resolve(a, 1, P), P);
    marks.put(a, 1, A);
    // An entry holding nullopt is not the same as having no entry: it hides the stored L below,
    // where a missing entry would let it through.
    marks.put(a, 2, std::nullopt); // a pending removal
    EXPECT_EQ(marks.resolve(a, 1, P), A);
    EXPECT_EQ(marks.resolve(a, 2, L), std::nullopt);
    EXPECT_EQ(marks.resolve(b, 1, P), P); // another day ignores the entries

    // Still present in the stored data: the absence stays; the removal is not there yet either.
    EXPECT_FALSE(marks.reconcile(a, {{1, P}, {2, L}}));
    // The stored status equals the pending one for student 1, but it belongs to another day, so
    // nothing is cleared.
    EXPECT_FALSE(marks.reconcile(b, {{1, A}}));
    EXPECT_EQ(marks.size(), 2);
    // The removal has landed.
    EXPECT_TRUE(marks.reconcile(a, {{1, P}}));
    // reconcile() removes the entries that the stored data already shows and returns true if it
    // removed some. Student 2 was missing from that data, which matches the removal, while the
    // absence of student 1 still differed from P and stays.
    EXPECT_EQ(marks.resolve(a, 1, P), A);
    EXPECT_TRUE(marks.reconcile(a, {{1, A}}));
    EXPECT_EQ(marks.size(), 0);

    marks.put(a, 3, L);
    // drop() needs the day of the entry as well as the student, so the mark of student 3 survives.
    marks.drop(b, 3); // another day: nothing
    EXPECT_EQ(marks.resolve(a, 3, std::nullopt), L);
    // Entries of one day are held at a time, so a caller can't keep pending marks for two days in
    // one object.
    marks.put(b, 4, P); // a new day forgets the old entries
    EXPECT_EQ(marks.resolve(a, 3, std::nullopt), std::nullopt);
    marks.drop(b, 4);
    EXPECT_EQ(marks.resolve(b, 4, A), A);
}

TEST(AttendanceRulesTest, LabelsAndLetters) {
    // The justified flag alters absences and late marks; for a present or unmarked student it is
    // ignored.
    EXPECT_EQ(attendanceLabel(P, true), QStringLiteral("Present"));
    EXPECT_EQ(attendanceLabel(A), QStringLiteral("Falta"));
    EXPECT_EQ(attendanceLabel(A, true), QStringLiteral("Falta justificada"));
    EXPECT_EQ(attendanceLabel(L, true), QStringLiteral("Retard justificat"));
    EXPECT_EQ(attendanceLabel(std::nullopt, true), QStringLiteral("Sense marcar"));
    EXPECT_EQ(attendanceLetter(L), QStringLiteral("R"));
    EXPECT_EQ(attendanceSessionLabel(0), QStringLiteral("Matí"));
    EXPECT_EQ(attendanceSessionLabel(1), QStringLiteral("Tarda"));
}

// A removal undone before the page's data showed it: the data goes from absent to absent, and the
// pending removal must not hide the mark for ever.
TEST(AttendanceRulesTest, AWrittenMarkGoesWhenALaterReadShowsAnotherStatus) {
    const QString a = QStringLiteral("2025-03-10");
    OptimisticMarks marks;
    // An entry moves from put() to settle() once its write has finished, and is then compared with
    // later reads. Until settle(), dropIfReplaced() must leave it alone, since a read may predate
    // the write.
    marks.put(a, 1, std::nullopt);
    marks.put(a, 2, P);
    // Still being written: nothing settled to check, whatever the data shows.
    EXPECT_TRUE(marks.settledUnshown(a, {{1, A}}).isEmpty());
    EXPECT_FALSE(marks.dropIfReplaced(a, 1, A));

    marks.settle(a, 1);
    marks.settle(a, 2);
    // The data shows 1 as absent where a removal was written, and lacks 2 where present was
    // written, so both are still unshown.
    QList<qint64> unshown = marks.settledUnshown(a, {{1, A}});
    // Sorted so that the check doesn't depend on the order in which the ids come back.
    std::sort(unshown.begin(), unshown.end());
    EXPECT_EQ(unshown, (QList<qint64>{1, 2}));
    // Here the data agrees with both writes: student 1 is missing, as after a removal, and student
    // 2 is present.
    EXPECT_TRUE(marks.settledUnshown(a, {{2, P}}).isEmpty());
    // A read after the write that shows the written status: the data will catch up, the entry stays.
    EXPECT_FALSE(marks.dropIfReplaced(a, 1, std::nullopt));
    EXPECT_EQ(marks.resolve(a, 1, A), std::nullopt);
    // A read after the write that shows another status: a later write replaced it.
    EXPECT_TRUE(marks.dropIfReplaced(a, 1, A));
    EXPECT_EQ(marks.resolve(a, 1, A), A);
    // A new write of the same student is pending again, not settled.
    marks.put(a, 2, L);
    // P differs from the new L, which would drop a settled entry. put() has made it pending again,
    // so it holds.
    EXPECT_FALSE(marks.dropIfReplaced(a, 2, P));
    EXPECT_EQ(marks.resolve(a, 2, P), L);
}
