/*
 * Tests how a school year gets its terms, first as a calculation on plain values and then as rows
 * in a database. courseTemplate copies the terms of a neighbouring school year or falls back to
 * three defaults, with dayRangesOverlap covering the date comparison. startCourse writes such a
 * template into the fixture's emptied terms table, and restoreDroppedCourseTerms brings back
 * default terms that survive only as tombstones. A school year is named by the year it begins in,
 * so 2025 runs from September 2025 into 2026. The database tests read uids, sort orders and sync
 * stamps back with SQL, because those columns matter as much as the dates.
 */
#include "data/course_terms/course_template.h"

#include "data/course_terms/course_terms_fixture.h"
#include "data/sync/sync_settings.h"

#include <QRegularExpression>

using namespace brevalo;
using namespace brevalo::test;

namespace {

// Days are passed on as text without parsing, so a case can hand in an impossible date such as
// 2023-13-40. The uid and sort order are not set, as the expected templates hold just a name and
// two days.
Term termRow(qint64 id, const QString& name, const QString& start, const QString& end) {
    Term t;
    t.id = id;
    t.name = name;
    t.startDay = start;
    t.endDay = end;
    return t;
}

// The first term lies in calendar year y and the other two in y + 1: for 2025 they start on
// 2025-09-01, 2026-01-07 and 2026-04-01.
QList<TermTemplate> defaultsOf(int y) {
    const QString a = QString::number(y), b = QString::number(y + 1);
    return {{"1r trimestre", a + "-09-01", a + "-12-23"},
            {"2n trimestre", b + "-01-07", b + "-03-31"},
            {"3r trimestre", b + "-04-01", b + "-06-30"}};
}

using CourseTermsTemplateDbTest = CourseTermsTest;

} // namespace

// Whole years are added to or taken from the source days, so February needs care. A start on
// 2024-02-29 becomes 2025-03-01, not 28 February, which would collide with the previous term's
// last day. An end on the last day of February stays the last day: 2024-02-29 becomes 2025-02-28,
// and 2023-02-28 becomes 2024-02-29.
TEST(CourseTermsTemplateTest, CopiesTheNearestSchoolYearOrFallsBackToTheDefaults) {
    struct Case {
        const char* what;
        QList<Term> terms;
        int year;
        QList<TermTemplate> expected;
    };
    // The source is one whole school year. For 2025, terms from 2021 and 2023 give a copy of 2023
    // moved by two years; terms from 2026 and 2027 give 2026 moved back by one, so 2027-01-08
    // turns into 2026-01-08. In the overlap case "First" ends on 2023-12-31 and "Second" starts on
    // 2023-12-01, so the later start loses and "Third" still fits.
    const QList<Case> cases = {
        {"no terms at all", {}, 2025, defaultsOf(2025)},
        {"back-to-back terms stay back to back across a leap day",
         {termRow(1, "A", "2023-09-12", "2024-02-28"), termRow(2, "B", "2024-02-29", "2024-06-21")},
         2024,
         {{"A", "2024-09-12", "2025-02-28"}, {"B", "2025-03-01", "2025-06-21"}}},
        {"an end on 29 February stays the month's last day",
         {termRow(1, "A", "2023-09-01", "2024-02-29")},
         2024,
         {{"A", "2024-09-01", "2025-02-28"}}},
        {"an end on 28 February of a common year becomes the 29th of a leap year",
         {termRow(1, "A", "2022-09-01", "2023-02-28")},
         2023,
         {{"A", "2023-09-01", "2024-02-29"}}},
        {"the latest earlier school year is the source",
         {termRow(1, "Old", "2021-09-01", "2021-12-20"), termRow(2, "New", "2023-09-05", "2023-12-22")},
         2025,
         {{"New", "2025-09-05", "2025-12-22"}}},
        {"only later school years: the earliest of them, moved back",
         {termRow(1, "Later", "2027-09-01", "2027-12-20"), termRow(2, "Q1", "2026-09-10", "2026-12-20"),
          termRow(3, "Q2", "2027-01-08", "2027-03-28")},
         2025,
         {{"Q1", "2025-09-10", "2025-12-20"}, {"Q2", "2026-01-08", "2026-03-28"}}},
        {"source terms are taken by start day; an overlapping one is left out",
         {termRow(1, "Second", "2023-12-01", "2024-03-31"), termRow(2, "First", "2023-09-01", "2023-12-31"),
          termRow(3, "Third", "2024-04-01", "2024-06-30")},
         2024,
         {{"First", "2024-09-01", "2024-12-31"}, {"Third", "2025-04-01", "2025-06-30"}}},
        {"a malformed day abandons the copy",
         {termRow(1, "Bad", "2023-13-40", "2023-12-20")},
         2024,
         defaultsOf(2024)},
        {"a copy without any usable term gives the defaults",
         {termRow(1, "Backwards", "2023-10-01", "2023-09-01")},
         2024,
         defaultsOf(2024)},
    };
    // The case text is printed on a mismatch, and EXPECT lets the remaining cases run.
    for (const Case& c : cases)
        EXPECT_EQ(courseTemplate(c.terms, c.year), c.expected) << c.what;
}

TEST(CourseTermsTemplateTest, OverlapIncludesBothEnds) {
    // The shared day 2025-01-10 is enough for an overlap. Ending one day earlier makes the ranges
    // back to back, which is allowed, and a range lying wholly inside another overlaps too.
    EXPECT_TRUE(dayRangesOverlap("2025-01-01", "2025-01-10", "2025-01-10", "2025-01-20"));
    EXPECT_FALSE(dayRangesOverlap("2025-01-01", "2025-01-09", "2025-01-10", "2025-01-20"));
    EXPECT_TRUE(dayRangesOverlap("2025-01-05", "2025-01-06", "2025-01-01", "2025-01-20"));
}

// With no terms to copy, startCourse inserts the defaults and returns their ids. Each uid is built
// from the school year and the position in the template, as in term-default-2025-26-0 for the
// first term of 2025.
TEST_F(CourseTermsTemplateDbTest, EmptyDatabaseGetsTheDefaultTermsAsSeededRows) {
    const QList<qint64> ids = startCourse(s, 2025);
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(terms(), (QStringList{"1r trimestre 2025-09-01..2025-12-23 term-default-2025-26-0",
                                    "2n trimestre 2026-01-07..2026-03-31 term-default-2025-26-1",
                                    "3r trimestre 2026-04-01..2026-06-30 term-default-2025-26-2"}));
    EXPECT_EQ(column(s, "SELECT sort_order FROM terms ORDER BY id"), (QStringList{"0", "1", "2"}));
    // The seeded rows carry stamp 0 and no field times instead of the time of the insert, but they
    // do name this device.
    EXPECT_EQ(column(s, "SELECT DISTINCT sync_updated_at FROM terms"), QStringList{"0"});
    EXPECT_EQ(column(s, "SELECT DISTINCT sync_device FROM terms"), QStringList{ensureDeviceId(s)});
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM terms WHERE sync_field_times IS NOT NULL"), 0);
    // The inserts must leave the sync-applying mark cleared, or the change-tracking triggers would
    // stay muted for later edits.
    EXPECT_FALSE(isSyncApplying(s));

    // Started once: nothing more, even with a single term left.
    s.exec("DELETE FROM terms WHERE sort_order > 0");
    EXPECT_TRUE(startCourse(s, 2025).isEmpty());
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM terms"), 1);
}

// Both existing terms belong to school year 2024, so the template for 2025 has two terms. Position
// 0 finds its default uid free; position 1 finds it held by "B" and needs another, since two terms
// must not share one.
TEST_F(CourseTermsTemplateDbTest, TakenUidGetsARandomOneAndNewTermsComeLast) {
    term("A", "2024-09-01", "2024-12-20", std::nullopt, 4);
    // The teacher moved 2025's second term back into 2024; it keeps its uid.
    term("B", "2025-01-07", "2025-06-20", QStringLiteral("term-default-2025-26-1"), 7);
    const QList<qint64> ids = startCourse(s, 2025);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(text(s, QStringLiteral("SELECT uid FROM terms WHERE id = %1").arg(ids[0])),
              "term-default-2025-26-0");
    const QString random = text(s, QStringLiteral("SELECT uid FROM terms WHERE id = %1").arg(ids[1]));
    // The replacement uid is 32 lower-case hexadecimal digits.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(random).hasMatch()) << random.toStdString();
    // New terms continue after the highest sort order in the table, here 7, which gives 8 and 9.
    EXPECT_EQ(integer(s, QStringLiteral("SELECT sort_order FROM terms WHERE id = %1").arg(ids[0])), 8);
    EXPECT_EQ(integer(s, QStringLiteral("SELECT sort_order FROM terms WHERE id = %1").arg(ids[1])), 9);
}

TEST_F(CourseTermsTemplateDbTest, TombstoneOfADefaultUidIsOvertakenAndRemoved) {
    s.exec("INSERT INTO sync_tombstones (table_name, sync_key, deleted_at) "
           "VALUES ('terms', 'term-default-2025-26-0', 1700000000000)");
    startCourse(s, 2025);
    // The first term must be newer than the deletion recorded for its uid, so its stamp is
    // 1700000000000 + 1. The other two have no tombstone and keep 0.
    EXPECT_EQ(column(s, "SELECT sync_updated_at FROM terms ORDER BY sort_order"),
              (QStringList{"1700000000001", "0", "0"}));
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM sync_tombstones"), 0);
}

// The trigger lets two inserts through and aborts the third. A count of 0 afterwards therefore
// shows that the first two were rolled back as well, so a school year is never left half started.
TEST_F(CourseTermsTemplateDbTest, AFailedInsertCreatesNoTermAndUnmutesTheTriggers) {
    s.exec("CREATE TEMP TRIGGER refuse_third BEFORE INSERT ON main.terms WHEN NEW.name = '3r trimestre' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(startCourse(s, 2025), SqliteFailure);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM terms"), 0);
    EXPECT_FALSE(isSyncApplying(s));
}

// The two tombstones stand for different deletions: the one with deleted_at 1 is restored, the one
// with a real time in milliseconds is respected. The first default term is still there, so the
// school year has a term and the restored one fits beside it.
TEST_F(CourseTermsTemplateDbTest, RestoresOnlyTermsTheMergeDroppedAndThatFit) {
    term("1r trimestre", "2025-09-01", "2025-12-23", QStringLiteral("term-default-2025-26-0"));
    s.exec("INSERT INTO sync_tombstones (table_name, sync_key, deleted_at) VALUES "
           "('terms', 'term-default-2025-26-1', 1), ('terms', 'term-default-2025-26-2', 1700000000000)");

    const QList<qint64> ids = restoreDroppedCourseTerms(s, 2025);
    ASSERT_EQ(ids.size(), 1);
    // The stamp is the tombstone's deleted_at plus one, 1 + 1 = 2, which puts the restored row
    // just after its deletion.
    EXPECT_EQ(
        text(s, QStringLiteral("SELECT name || ' ' || start_day || ' ' || uid || ' ' || sync_updated_at "
                               "FROM terms WHERE id = %1")
                    .arg(ids[0])),
        "2n trimestre 2026-01-07 term-default-2025-26-1 2");
    // The teacher's deletion stays a deletion.
    EXPECT_EQ(column(s, "SELECT sync_key FROM sync_tombstones"), QStringList{"term-default-2025-26-2"});
    // A second call has nothing to do, because the first one used up the tombstone it restored
    // from.
    EXPECT_TRUE(restoreDroppedCourseTerms(s, 2025).isEmpty());
}

TEST_F(CourseTermsTemplateDbTest, RestoreLeavesAloneOverlapsAndSchoolYearsWithoutTerms) {
    s.exec("INSERT INTO sync_tombstones (table_name, sync_key, deleted_at) VALUES "
           "('terms', 'term-default-2025-26-1', 1), ('terms', 'term-default-2024-25-0', 1)");
    term("Hivern", "2026-01-10", "2026-02-15");
    // The dropped term would run from 2026-01-07 to 2026-03-31 and so overlap "Hivern", which the
    // user may have made in its place.
    EXPECT_TRUE(restoreDroppedCourseTerms(s, 2025).isEmpty());
    // School year 2024 has a restorable tombstone but no term at all, and restoring does not start
    // a school year.
    EXPECT_TRUE(restoreDroppedCourseTerms(s, 2024).isEmpty());
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM terms"), 1);
}
