/*
 * Checks how groups are matched to school years, which start in July: 2025-06-30 belongs to 2024
 * and 2025-07-01 to 2025. Plain tests pass lists of terms to the functions that sort terms into
 * years and choose the year and term a group's pages open on. The database tests write rows, load
 * the school years of the groups and compare both the set of years with data and the one year
 * picked for the group. Two larger tests hold the indexed day lookups and the cache against a full
 * reading of the same rows.
 */
#include "data/repositories/group_courses.h"

#include "data/schema_test_support.h"
#include "domain/school_year.h"
#include "support/seed.h"

#include <gtest/gtest.h>

#include <functional>

using namespace brevalo;

namespace {

using schema_test::SchemaFile;

// Without an end the term lasts a single day, which is enough for tests that look at the start
// alone.
Term term(qint64 id, const QString& start, const QString& end = {}) {
    Term t;
    t.id = id;
    t.name = QStringLiteral("T%1").arg(id);
    t.startDay = start;
    t.endDay = end.isEmpty() ? start : end;
    return t;
}

QSet<int> years(std::initializer_list<int> list) {
    return QSet<int>(list.begin(), list.end());
}

// Database rows for the school years of groups: the group, its students and the terms as the app
// writes them, what hangs from them with plain SQL.
struct GroupCoursesDbTest : ::testing::Test {
    SchemaFile file;
    // Refers into file, which must therefore be built first.
    Db& s = file.db;

    // Terms that come with the schema would bring school years of their own, so a test starts with
    // none and works with the ids it gets back from termFrom.
    void SetUp() override { s.exec("DELETE FROM terms"); }

    // The result is the id of the connection's latest insert, so it means nothing for a statement
    // that adds no row; the test that passes an UPDATE ignores it.
    qint64 insert(const QString& sql) {
        s.exec(sql);
        return s.sql().getLastInsertRowid();
    }
    // Overwrites the creation time the seed gave, at noon, so that a time zone shift of less than
    // twelve hours cannot change the day.
    qint64 group(const QDate& created) {
        const qint64 id = test::seed::group(s, QStringLiteral("G"));
        test::seed::createdAt(s, id, QDateTime(created, QTime(12, 0)));
        return id;
    }
    qint64 studentOf(qint64 groupId) { return test::seed::student(s, groupId, QStringLiteral("A")); }
    qint64 termFrom(const QString& start) { return test::seed::term(s, QStringLiteral("T"), start, start); }
    // A block in the term with one activity dated in another school year.
    qint64 activity(qint64 groupId, qint64 termId) {
        const qint64 block = insert(
            QStringLiteral(
                "INSERT INTO categories (group_id, term_id, name, kind) VALUES (%1, %2, 'B', 'standard')")
                .arg(groupId)
                .arg(termId));
        // The 2030 date is there to be ignored: a mark follows its term, so under a term of
        // September 2023 it has to count in 2023.
        return insert(QStringLiteral("INSERT INTO activities (category_id, name, day, type) "
                                     "VALUES (%1, 'A', '2030-01-01', 'numeric')")
                          .arg(block));
    }
    // The score goes in unquoted, so that the text NULL becomes an SQL null and 7.5 a number,
    // while the status is quoted. The row always carries a comment, which lets a null score with
    // status normal stand for a row that holds a comment alone.
    void grade(qint64 activityId, qint64 studentId, const QString& score, const QString& status) {
        insert(QStringLiteral("INSERT INTO grades (activity_id, student_id, score, status, comment) "
                              "VALUES (%1, %2, %3, '%4', 'comentari')")
                   .arg(activityId)
                   .arg(studentId)
                   .arg(score, status));
    }
    // A group absent from the result gives a default GroupCourses instead of an error, so a check
    // for an empty set of years alone would not notice that it is missing.
    GroupCourses load(qint64 groupId, int current = 2025) {
        return loadGroupCourses(s, current).value(groupId);
    }
};

} // namespace

TEST(GroupCoursesTest, SchoolYearOfATerm) {
    // Unpadded dates and an impossible month still give their year, so 2023-13-40 counts as 2023,
    // while text without a year gives 0.
    const struct {
        const char* start;
        int expected;
    } cases[] = {{"2024-09-01", 2024},
                 {"2025-03-01", 2024},
                 {"2025-06-30", 2024},
                 {"2025-07-01", 2025},
                 {"2024-9-1", 2024},
                 {"2023-13-40", 2023},
                 {"x", 0},
                 {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(courseOfTerm(term(1, c.start)), c.expected) << c.start;
}

TEST(GroupCoursesTest, TermsOfACourseAndCoursesOfTerms) {
    // Terms 1 and 4 both belong to 2024, the latter through its January start, and terms 2 and 3
    // to 2023, so two years come out of four terms.
    const QList<Term> terms = {term(1, "2024-09-01"), term(2, "2023-09-01"), term(3, "2024-01-07"),
                               term(4, "2025-01-07")};
    EXPECT_EQ(coursesOf(terms), QList<int>({2024, 2023}));
    QList<qint64> ids;
    for (const Term& t : termsOfCourse(terms, 2024))
        ids << t.id;
    EXPECT_EQ(ids, QList<qint64>({1, 4}));
    EXPECT_TRUE(termsOfCourse(terms, 2022).isEmpty());
    EXPECT_TRUE(coursesOf({}).isEmpty());
}

TEST(GroupCoursesTest, EqualityIgnoresTheOrderOfCourses) {
    // The years are held as a set, so the hash has to be independent of insertion order as well.
    // The set and the chosen year both take part in equality.
    GroupCourses a{years({2023, 2024, 2021}), 2024};
    GroupCourses b{years({2021, 2024, 2023}), 2024};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, (GroupCourses{years({2023, 2024}), 2024}));
    EXPECT_NE(a, (GroupCourses{years({2023, 2024, 2021}), 2023}));
    // A table added to or dropped from those that feed the school years has to change this number
    // too.
    EXPECT_EQ(groupCoursesTables().names().size(), 9);
}

TEST_F(GroupCoursesDbTest, AGroupWithoutDataBelongsToItsCreationButNeverTheFuture) {
    const qint64 g = group(QDate(2024, 10, 1));
    // Created in October 2024, the group belongs to 2024. That still holds when the current year
    // is 2026, but with 2023 as the current year the result is held down to 2023.
    for (const auto& [current, expected] : {std::pair{2024, 2024}, {2026, 2024}, {2023, 2023}}) {
        const GroupCourses got = load(g, current);
        EXPECT_TRUE(got.courses.isEmpty());
        EXPECT_EQ(got.course, expected) << current;
    }
}

TEST_F(GroupCoursesDbTest, MarksCountInTheSchoolYearOfTheirTerm) {
    const qint64 g = group(QDate(2024, 10, 1));
    const qint64 st = studentOf(g);
    // The chosen year is the later of the creation and the newest year with data: the later of
    // 2024 and 2023 is 2024 here, and the later of 2022 and 2025 is 2025 for the second group.
    grade(activity(g, termFrom("2023-09-01")), st, "7.5", "normal");
    // Data before its creation never pulls a group back.
    EXPECT_EQ(load(g), (GroupCourses{years({2023}), 2024}));

    const qint64 later = group(QDate(2022, 10, 1));
    // An exempt status counts as a mark without any score, and a term starting in January 2026
    // lies in 2025.
    grade(activity(later, termFrom("2026-01-07")), studentOf(later), "NULL", "exempt");
    EXPECT_EQ(load(later), (GroupCourses{years({2025}), 2025}));
}

TEST_F(GroupCoursesDbTest, OnlyRealMarksAndNonBlankCommentsCount) {
    const qint64 t2023 = termFrom("2023-09-01");
    const qint64 t2022 = termFrom("2022-09-01");
    const qint64 g = group(QDate(2021, 10, 1));
    const qint64 st = studentOf(g);
    // A grade row holding only a comment, an empty block and a blank report comment count for nothing.
    grade(activity(g, t2023), st, "NULL", "normal");
    insert(QStringLiteral(
               "INSERT INTO categories (group_id, term_id, name, kind) VALUES (%1, %2, 'E', 'standard')")
               .arg(g)
               .arg(t2022));
    insert(QStringLiteral("INSERT INTO student_comments (student_id, term_id, body) VALUES (%1, %2, '   ')")
               .arg(st)
               .arg(t2022));
    // With nothing that counts, the set is empty and the year falls back to the creation in
    // October 2021.
    EXPECT_EQ(load(g), (GroupCourses{{}, 2021}));

    // Blanks around the text do not matter as long as something is left after trimming. The
    // comment now counts in 2022, the year of its term.
    insert(
        QStringLiteral("UPDATE student_comments SET body = ' Treballa bé ' WHERE student_id = %1").arg(st));
    EXPECT_EQ(load(g).courses, years({2022}));

    // A rubric level marks a block too.
    const qint64 rubric = insert("INSERT INTO rubrics (name) VALUES ('R')");
    const qint64 level = insert(
        QStringLiteral("INSERT INTO rubric_levels (rubric_id, name, score) VALUES (%1, 'L', 4)").arg(rubric));
    const qint64 criterion =
        insert(QStringLiteral("INSERT INTO rubric_criteria (rubric_id, name) VALUES (%1, 'C')").arg(rubric));
    const qint64 t2020 = termFrom("2020-09-01");
    // No row in grades is written for this activity, so 2020 can come from the assessment alone.
    // The newest of the two years, 2022, stays the chosen one.
    insert(QStringLiteral("INSERT INTO rubric_assessments (activity_id, student_id, criterion_id, level_id) "
                          "VALUES (%1, %2, %3, %4)")
               .arg(activity(g, t2020))
               .arg(st)
               .arg(criterion)
               .arg(level));
    EXPECT_EQ(load(g), (GroupCourses{years({2022, 2020}), 2022}));
}

TEST_F(GroupCoursesDbTest, PointsAndAttendanceCountByTheirOwnDay) {
    const qint64 g = group(QDate(2023, 10, 1));
    const qint64 st = studentOf(g);
    auto point = [&](const char* day) {
        insert(QStringLiteral("INSERT INTO point_events (student_id, group_id, label, value, day) "
                              "VALUES (%1, %2, 'P', 1, '%3')")
                   .arg(st)
                   .arg(g)
                   .arg(QLatin1String(day)));
    };
    point("2025-06-30");
    EXPECT_EQ(load(g).courses, years({2024}));
    point("2025-07-01");
    point("2025-6-3x"); // malformed: skipped
    EXPECT_EQ(load(g), (GroupCourses{years({2024, 2025}), 2025}));

    // A day in February 2022 lies in 2021, one year after the group's creation, and so moves the
    // group forward.
    const qint64 other = group(QDate(2020, 10, 1));
    insert(QStringLiteral("INSERT INTO attendance_records (student_id, group_id, day, status) "
                          "VALUES (%1, %2, '2022-02-14', 'absent')")
               .arg(studentOf(other))
               .arg(other));
    EXPECT_EQ(load(other), (GroupCourses{years({2021}), 2021}));
    // One call answers for both groups.
    EXPECT_EQ(loadGroupCourses(s, 2025).size(), 2);
}

// The days are found through the (group, day) index, skipping the months that cannot change a
// school year; whatever the days hold, the school years must be those of reading every row and
// taking the first seven characters. Groups a and b share the days; d has them all, in both tables.
TEST_F(GroupCoursesDbTest, IndexedDayLookupsMatchReadingEveryRow) {
    // Equal creation dates leave the days as the only difference between the groups; c gets no
    // days and must come out empty.
    const qint64 a = group(QDate(2019, 10, 1));
    const qint64 b = group(QDate(2019, 10, 1));
    const qint64 c = group(QDate(2019, 10, 1));
    const qint64 d = group(QDate(2019, 10, 1));
    const qint64 sa = studentOf(a), sb = studentOf(b), sd = studentOf(d);
    // Plain dates around the turn of the school year are mixed with odd ones that a search by text
    // ranges could miss or misread, because their place in the sort order does not follow from the
    // month they give.
    const QStringList days = {
        "2024-09-01",
        "2024-09-15",
        "2024-10-02",
        "2025-06-30",
        "2025-07-01",  // plain
        "2024-1 x",    // month " 1 " after trimming: January
        "20241-1-01",  // a five-digit year
        "+2022-1-05",  // a signed year
        "2021-0",      // shorter than a month
        "2021-07",     // exactly a month
        "2023-13-01",  // no such month
        " 2026-08-01", // a leading space leaves month 0
        "2026-8-01",   // unpadded: the seventh character is a hyphen
        QString("2027-1") + QChar(0x00e9) + "x",
        QString("2028-0") + QString::fromUcs4(U"\U0001D7D8") + "y", // a character outside the BMP
        QString("2029-1") + QString::fromUcs4(U"\U0010FFFF") + "z", // the last code point
        "2031-10-01",
        QString("2031-1") + QChar(0x00a0) + "x", // a no-break space after the 1: January
        "2032-0 x",                              // month 0
        "2032- 9-01",                            // September with a space
        "",
    };
    // Parameters one to three mean the same in both statements. The session exists for attendance
    // alone and takes the day's index, so that no two records of a student share one.
    auto put = [&](bool points, qint64 g, qint64 st, const QString& day, int session) {
        auto ins = s.prepare(points ? "INSERT INTO point_events (student_id, group_id, label, value, day) "
                                      "VALUES (?, ?, 'P', 1, ?)"
                                    : "INSERT INTO attendance_records (student_id, group_id, day, session, "
                                      "status) VALUES (?, ?, ?, ?, 'absent')");
        ins.bind(1, static_cast<int64_t>(st));
        ins.bind(2, static_cast<int64_t>(g));
        ins.bind(3, day.toStdString());
        if (!points)
            ins.bind(4, session);
        ins.exec();
    };
    int i = 0;
    for (const QString& day : days) {
        // Every third day goes to attendance and the others to points, while even indexes go to b
        // and odd ones to a. Index 0 is thus attendance of b, index 1 a point of a, and the
        // five-digit year at index 6 attendance of b.
        put(i % 3 != 0, i % 2 ? a : b, i % 2 ? sa : sb, day, i);
        put(true, d, sd, day, i);
        put(false, d, sd, day, i);
        ++i;
    }
    // A day stored as bytes, as an outside copy might hold it.
    insert(QStringLiteral("INSERT INTO point_events (student_id, group_id, label, value, day) VALUES "
                          "(%1, %2, 'P', 1, X'323033302D31302D3031')")
               .arg(sa)
               .arg(a));

    QHash<qint64, QSet<int>> expected;
    // The added -01 completes a date from the first seven characters, and UNION drops repeats, so
    // 2024-09-01 and 2024-09-15 arrive as one row. For a day stored as bytes substr counts bytes
    // instead of characters. Days from which tryCourseOfDay gets no school year are left out.
    auto all = s.prepare("SELECT group_id, substr(day, 1, 7) || '-01' FROM point_events UNION "
                         "SELECT group_id, substr(day, 1, 7) || '-01' FROM attendance_records");
    while (all.executeStep())
        if (const auto course = tryCourseOfDay(QString::fromStdString(all.getColumn(1).getString())))
            expected[all.getColumn(0).getInt64()].insert(*course);
    // These checks are on the reference itself: without the unusual years in it, the comparison
    // below could pass without having tested them.
    ASSERT_TRUE(expected.value(a).contains(2030));
    ASSERT_TRUE(expected.value(b).contains(20240) || expected.value(a).contains(20240));
    // Each only from a month the lookups step past: September's jump, October's and June's.
    ASSERT_TRUE(expected.value(d).contains(2023) && expected.value(d).contains(2030) &&
                expected.value(d).contains(2025));

    const auto loaded = loadGroupCourses(s, 2025);
    for (const qint64 g : {a, b, c, d})
        EXPECT_EQ(loaded.value(g).courses, expected.value(g)) << "group " << g;
}

// After each write the cache reads again only what the written tables can change; whatever the
// write, it must answer what reading everything answers.
TEST_F(GroupCoursesDbTest, RefreshAfterEachWriteMatchesReadingEverything) {
    QSet<QString> written;
    // Collects table names over several commits, since one step may write more than once before
    // the cache is refreshed.
    s.setCommitListener([&](const QSet<QString>& tables) { written.unite(tables); });
    GroupCoursesCache cache;
    // This refresh passes no set at all, which differs from the empty set used near the end: that
    // one says that no table was written.
    EXPECT_TRUE(cache.refresh(s, 2025, std::nullopt).isEmpty()); // empty tables

    const qint64 t2023 = termFrom("2023-09-01");
    const qint64 t2024 = termFrom("2025-01-07");
    const qint64 a = group(QDate(2024, 10, 1));
    const qint64 b = group(QDate(2021, 10, 1));
    const qint64 sa = studentOf(a), sb = studentOf(b);
    qint64 activityA = 0, pointB = 0, comment = 0;
    // The steps build on each other and run in order: activityA, pointB and comment carry ids from
    // the step that inserts a row to the one that changes or deletes it. The first step is empty
    // because its rows were added above.
    const struct {
        const char* what;
        std::function<void()> write;
    } steps[] = {
        {"groups and students added", [] {}},
        {"a mark in a past term", [&] { grade(activityA = activity(a, t2023), sa, "6", "normal"); }},
        {"the mark cleared",
         [&] {
             // The row stays, with status normal and its comment, so group a has to lose 2023
             // again.
             s.exec(QStringLiteral("UPDATE grades SET score = NULL WHERE activity_id = %1").arg(activityA));
         }},
        {"a special mark", [&] { s.exec(QStringLiteral("UPDATE grades SET status = 'exempt'")); }},
        {"a point in another year",
         [&] {
             // March 2022 lies in 2021, the year b was created in. With 2025 as the current year
             // the set of years changes while the chosen year stays the same.
             pointB =
                 insert(QStringLiteral("INSERT INTO point_events (student_id, group_id, label, value, day) "
                                       "VALUES (%1, %2, 'P', 1, '2022-03-01')")
                            .arg(sb)
                            .arg(b));
         }},
        {"attendance in another year",
         [&] {
             // Group a already has 2023 from its exempt mark, so it now draws its years from two
             // tables and a refresh of one must keep what the other gave.
             insert(QStringLiteral("INSERT INTO attendance_records (student_id, group_id, day, status) "
                                   "VALUES (%1, %2, '2019-11-04', 'late')")
                        .arg(sa)
                        .arg(a));
         }},
        {"the point deleted",
         [&] { s.exec(QStringLiteral("DELETE FROM point_events WHERE id = %1").arg(pointB)); }},
        {"a report comment",
         [&] {
             comment = insert(QStringLiteral("INSERT INTO student_comments (student_id, term_id, body) "
                                             "VALUES (%1, %2, 'Bé')")
                                  .arg(sb)
                                  .arg(t2024));
         }},
        {"the comment blanked",
         [&] {
             // A blank is left instead of an empty text, so the comment stops counting through
             // trimming.
             s.exec(QStringLiteral("UPDATE student_comments SET body = ' ' WHERE id = %1").arg(comment));
         }},
        {"a term moved to another year",
         [&] {
             // Group a still has its exempt mark under this term, so its year moves from 2023 to
             // 2021 although no mark is written.
             s.exec(QStringLiteral("UPDATE terms SET start_day = '2021-09-01' WHERE id = %1").arg(t2023));
         }},
        {"a group created again",
         [&] { test::seed::createdAt(s, b, QDateTime(QDate(2026, 1, 10), QTime(9, 0))); }},
        {"the grades deleted", [&] { s.exec(QStringLiteral("DELETE FROM grades")); }},
        {"a mark in the other group, beside a block without marks in the same school year",
         [&] {
             // This block and activity in the January 2025 term get no mark; the mark goes under a
             // new term of September 2024. Both terms lie in 2024, so the marked block has to be
             // found whichever of the two is read first.
             activity(b, t2024);
             grade(activity(b, termFrom("2024-09-02")), sb, "9", "normal");
         }},
        {"a group deleted", [&] { s.exec(QStringLiteral("DELETE FROM \"groups\" WHERE id = %1").arg(a)); }},
        {"every term deleted", [&] { s.exec(QStringLiteral("DELETE FROM terms")); }},
    };
    for (const auto& step : steps) {
        // The order matters: written is filled through the commit listener, so publishing has to
        // come between the write and the refresh.
        step.write();
        s.publishPending(); // as the worker does after each job
        // The second refresh gets the same tables but another current year, and the answer must
        // follow it: a group created in 2024 without data is in 2024 when the current year is
        // 2025, and in 2019 when it is 2019.
        for (const int current : {2025, 2019})
            EXPECT_EQ(cache.refresh(s, current, written), loadGroupCourses(s, current))
                << step.what << ", current school year " << current;
        // Emptied so that the next step names its own tables alone; leftovers would hide a table
        // the cache fails to react to.
        written.clear();
    }

    // A part that no written table feeds is not read again: a mark the refresh is not told of stays
    // unseen until its table is named.
    const auto before = cache.refresh(s, 2025, QSet<QString>());
    // Makes sure b is in the answer, so that the equality further down also covers its years.
    ASSERT_TRUE(before.contains(b));
    // The mark brings a new term, block and activity with it, yet naming grades alone is enough
    // below for 2015 to appear.
    grade(activity(b, termFrom("2015-09-01")), sb, "5", "normal");
    EXPECT_EQ(cache.refresh(s, 2025, QSet<QString>{QStringLiteral("point_events")}), before);
    EXPECT_TRUE(
        cache.refresh(s, 2025, QSet<QString>{QStringLiteral("grades")}).value(b).courses.contains(2015));
}

TEST(GroupTermCourseTest, SchoolYearOfAGroupsPages) {
    const QList<Term> terms = {term(1, "2022-09-01"), term(2, "2023-09-01"), term(3, "2025-01-07"),
                               term(4, "2025-09-01"), term(5, "2026-01-07")};
    // Blocks decide first, through the latest-starting term that has them: terms 2 and 5 give 2025
    // even with 2024 as the current year. Without known blocks the year of the data is used if it
    // is past and has terms, as 2023 is. 2021 has no terms and 2026 is later, so both give the
    // current 2025.
    const struct {
        QSet<qint64> blocks;
        int current;
        std::optional<int> data;
        int expected;
        const char* what;
    } cases[] = {
        {{2, 4}, 2025, std::nullopt, 2025, "blocks in the current year win"},
        {{2, 1}, 2025, std::nullopt, 2023, "latest-starting past block term"},
        {{2, 5}, 2024, std::nullopt, 2025, "only later blocks"},
        {{99}, 2025, 2023, 2023, "unknown block term ids count as none"},
        {{}, 2025, 2023, 2023, "data in a past year with terms"},
        {{}, 2025, 2021, 2025, "data in a past year without terms"},
        {{}, 2025, 2026, 2025, "data in a later year"},
        {{}, 2025, std::nullopt, 2025, "nothing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(groupTermCourse(terms, c.blocks, c.current, c.data), c.expected) << c.what;
    EXPECT_EQ(lastTermWithBlocks(terms, {1, 2})->id, 2);
    // Without blocks there is no term to return, so a caller has to test the result before using
    // it.
    EXPECT_FALSE(lastTermWithBlocks(terms, {}));
    // Equal starts: the first in list order.
    EXPECT_EQ(lastTermWithBlocks({term(7, "2024-01-01"), term(8, "2024-01-01")}, {7, 8})->id, 7);
}

TEST(GroupTermForTest, TermAGroupsPagesOpenOn) {
    const QList<Term> terms = {term(1, "2023-09-01", "2023-12-22"), term(2, "2024-01-08", "2024-03-22"),
                               term(3, "2024-09-01", "2024-12-23"), term(4, "2025-01-07", "2025-03-31"),
                               term(5, "2025-04-01", "2025-06-30")};
    // This day lies in term 4 and in the school year 2024, which terms 3, 4 and 5 share.
    const QString today = QStringLiteral("2025-02-10");
    struct Case {
        QSet<qint64> blocks;
        std::optional<int> data;
        std::optional<qint64> chosen;
        // Maps a school year to a term id.
        QHash<int, qint64> remembered;
        std::optional<qint64> expected;
        const char* what;
    };
    // A chosen term wins even from another year, as long as it exists. A remembered one is taken
    // if it belongs to the year shown, so term 1 is passed over for 2024 because it lies in 2023.
    // In a past year the last term with blocks is taken, here 1 although 2 starts later; when the
    // year comes from data alone, it is 2.
    const QList<Case> cases = {
        {{4}, std::nullopt, 1, {}, 1, "chosen term of another year"},
        {{}, std::nullopt, 77, {}, 4, "a chosen term that is gone"},
        {{}, std::nullopt, std::nullopt, {{2024, 5}}, 5, "remembered for the year shown"},
        {{}, std::nullopt, std::nullopt, {{2024, 1}}, 4, "remembered of the wrong year"},
        {{}, std::nullopt, std::nullopt, {{2023, 1}}, 4, "remembered for a year not shown"},
        {{1}, std::nullopt, std::nullopt, {}, 1, "past year: last term with blocks"},
        {{}, 2023, std::nullopt, {}, 2, "past year by data: its latest-starting term"},
        {{}, std::nullopt, std::nullopt, {}, 4, "today's term"},
    };
    for (const auto& c : cases) {
        const auto got = groupTermFor(c.blocks, c.data, c.chosen, c.remembered, terms, today);
        // Stops here when no term is found, since the next line dereferences it.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        EXPECT_EQ(got->id, *c.expected) << c.what;
    }
    // With an empty list of terms there is nothing to fall back on, so even a chosen id gives no
    // term.
    EXPECT_FALSE(groupTermFor({}, std::nullopt, 1, {}, {}, today));
}

TEST(GroupTermForTest, FallsBackToAllTermsAndToTheClock) {
    // Only past school years have terms: the latest-ending of all of them.
    const QList<Term> past = {term(1, "2022-09-01", "2022-12-22"), term(2, "2023-09-01", "2023-12-22"),
                              term(3, "2023-01-09", "2023-06-20")};
    // Term 2 ends on 2023-12-22, after term 3, although term 3 comes later in the list.
    EXPECT_EQ(groupTermFor({}, 2025, std::nullopt, {}, past, "2025-10-01")->id, 2);
    // A malformed today: the school year comes from the clock, the day text still picks the term.
    const QDateTime now(QDate(2023, 10, 5), QTime(9, 0));
    // October 2023 on the clock means the school year 2023, to which term 2 alone belongs. Term 3
    // starts in January 2023 and so lies in 2022, which is why remembering it for 2023 changes
    // nothing below.
    EXPECT_EQ(groupTermFor({}, std::nullopt, std::nullopt, {}, past, "avui", now)->id, 2);
    EXPECT_EQ(groupTermFor({}, std::nullopt, std::nullopt, {{2023, 3}}, past, "avui", now)->id, 2);
}
