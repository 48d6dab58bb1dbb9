/*
 * Checks how settings rows become an AppSettings value, how settings and terms are written,
 * patched and watched, and how a day is matched to a term. Settings are stored as text by key;
 * fromMap turns that text into typed fields and falls back to a default where a value is absent or
 * unreadable. Tests of stored rows use the fixture's connection, while those of watchers open an
 * AppDatabase of their own, as emissions follow its committed transactions.
 */
#include "data/repositories/settings_repository.h"

#include "base/app_error.h"
#include "data/schema_test_support.h"
#include "support/seed.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

using schema_test::SchemaFile;

// First column of the first row (null reads as 0 / "").
qint64 integer(Db& db, const QString& sql) {
    // With no row the result is 0, so a missing row and a stored 0 look the same to the caller.
    auto st = db.prepare(sql);
    return st.executeStep() ? qint64(st.getColumn(0).getInt64()) : 0;
}
QString text(Db& db, const QString& sql) {
    auto st = db.prepare(sql);
    return st.executeStep() ? QString::fromUtf8(st.getColumn(0).getText()) : QString();
}

using Map = QHash<QString, QString>;

Term term(qint64 id, const QString& start, const QString& end, qint64 sortOrder = 0) {
    Term t;
    t.id = id;
    t.name = QStringLiteral("T%1").arg(id);
    t.startDay = start;
    t.endDay = end;
    t.sortOrder = sortOrder;
    return t;
}

struct SettingsRepositoryTest : ::testing::Test {
    SchemaFile file;
    Db& s = file.db;

    // A new schema already holds terms, so tests that count rows or check orders must start from
    // none.
    void clearTerms() { s.exec("DELETE FROM terms"); }
};

} // namespace

// ---- AppSettings --------------------------------------------------------------------------------

TEST(AppSettingsTest, EmptyTableGivesTheDefaults) {
    const AppSettings s = AppSettings::fromMap({});
    EXPECT_EQ(s.teacherName, "");
    EXPECT_EQ(s.schoolName, "");
    EXPECT_EQ(s.gradeScale, GradeScale::catalan);
    EXPECT_FALSE(s.missingAsZero);
    EXPECT_FALSE(s.onboardingDone);
    EXPECT_FALSE(s.lastBackupAt);
    EXPECT_FALSE(s.autoBackupAt);
    EXPECT_FALSE(s.localBackupAt);
    EXPECT_TRUE(s.localBackupEnabled);
    EXPECT_FALSE(s.localBackupDir);
    EXPECT_FALSE(s.syncConfigured);
    EXPECT_EQ(s.themePreference, ThemePreference::system);
    // Reading an empty table and default construction must agree: the watcher test below compares
    // its first emission with AppSettings{}.
    EXPECT_EQ(s, AppSettings{});
}

TEST(AppSettingsTest, ReadsEachKeyByItsRule) {
    struct Case {
        Map values;
        std::function<bool(const AppSettings&)> holds;
        const char* what;
    };
    // Values are compared exactly, case included. missingAsZero, off by default, turns on only for
    // "true"; localBackupEnabled, on by default, turns off only for "false", so "no" and "FALSE"
    // leave it on. Unknown enum names fall back to the default. syncConfigured needs either a
    // non-empty syncAccount or a syncLastAt row, which counts even when its text is empty. An
    // empty localBackupDir reads as none.
    const QList<Case> cases = {
        {{{"teacherName", " Anna "}}, [](auto& s) { return s.teacherName == " Anna "; }, "names as stored"},
        {{{"gradeScale", "numeric"}}, [](auto& s) { return s.gradeScale == GradeScale::numeric; }, "numeric"},
        {{{"gradeScale", "Numeric"}}, [](auto& s) { return s.gradeScale == GradeScale::catalan; }, "case"},
        {{{"gradeScale", "x"}}, [](auto& s) { return s.gradeScale == GradeScale::catalan; }, "unknown scale"},
        {{{"missingAsZero", "true"}}, [](auto& s) { return s.missingAsZero; }, "flag on"},
        {{{"missingAsZero", "True"}}, [](auto& s) { return !s.missingAsZero; }, "capital T"},
        {{{"onboardingDone", "1"}}, [](auto& s) { return !s.onboardingDone; }, "1 is no flag"},
        {{{"localBackupEnabled", "false"}}, [](auto& s) { return !s.localBackupEnabled; }, "local off"},
        {{{"localBackupEnabled", "no"}}, [](auto& s) { return s.localBackupEnabled; }, "only false is off"},
        {{{"localBackupEnabled", "FALSE"}}, [](auto& s) { return s.localBackupEnabled; }, "FALSE"},
        {{{"localBackupDir", ""}}, [](auto& s) { return !s.localBackupDir; }, "empty dir"},
        {{{"localBackupDir", "/b"}}, [](auto& s) { return s.localBackupDir == QString("/b"); }, "dir"},
        {{{"syncAccount", ""}, {"syncLastAt", ""}}, [](auto& s) { return s.syncConfigured; }, "last run"},
        {{{"syncAccount", "a@b.c"}}, [](auto& s) { return s.syncConfigured; }, "account"},
        {{{"syncAccount", ""}}, [](auto& s) { return !s.syncConfigured; }, "empty account"},
        {{{"themePreference", "dark"}},
         [](auto& s) { return s.themePreference == ThemePreference::dark; },
         "dark"},
        {{{"themePreference", "night"}},
         [](auto& s) { return s.themePreference == ThemePreference::system; },
         "unknown theme"},
        {{{"lastBackupAt", "yesterday"}}, [](auto& s) { return !s.lastBackupAt; }, "unreadable time"},
        {{{"autoBackupAt", "2025-01-02T03:04:05.000Z"}},
         [](auto& s) { return s.autoBackupAt == QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC); },
         "utc time"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(AppSettings::fromMap(c.values))) << c.what;
}

TEST(AppSettingsTest, KeysItDoesNotReadLeaveItEqual) {
    // deviceId and curriculumStage do not reach AppSettings, so maps that differ only there give
    // equal values, and equal values must hash alike.
    const AppSettings a = AppSettings::fromMap({{"teacherName", "Pau"}, {"deviceId", "abc"}});
    const AppSettings b = AppSettings::fromMap({{"teacherName", "Pau"}, {"curriculumStage", "eso"}});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, AppSettings::fromMap({{"teacherName", "Pau"}, {"missingAsZero", "true"}}));
}

TEST(AppSettingsTest, ParsesIsoTimes) {
    const QDate day(2024, 5, 1);
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // Text without a zone is local time; a Z or an offset gives UTC. The offset is subtracted:
    // 10:20:30+02:00 is 08:20:30 and 10:20:30-0130 is 11:50:30. Fractions are cut to milliseconds,
    // so .123456 becomes 123 and .5 becomes 500. Impossible dates and hours, a T with no time
    // after it, empty text and a bare run of digits are refused.
    const QList<Case> cases = {
        {"2024-05-01", QDateTime(day, QTime(0, 0))},
        {"2024-05-01 10:20", QDateTime(day, QTime(10, 20))},
        {"2024-05-01T10:20:30.123456", QDateTime(day, QTime(10, 20, 30, 123))},
        {"20240501T102030Z", QDateTime(day, QTime(10, 20, 30), Qt::UTC)},
        {"2024-05-01T10:20:30.5z", QDateTime(day, QTime(10, 20, 30, 500), Qt::UTC)},
        {"2024-05-01T10:20:30+02:00", QDateTime(day, QTime(8, 20, 30), Qt::UTC)},
        {"2024-05-01T10:20:30-0130", QDateTime(day, QTime(11, 50, 30), Qt::UTC)},
        {"2024-13-01", std::nullopt},
        {"2024-02-30T10:00", std::nullopt},
        {"2024-05-01T25:00", std::nullopt},
        {"2024-05-01T", std::nullopt},
        {"", std::nullopt},
        {"1714557600", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = tryParseIsoDateTime(QString::fromLatin1(c.text));
        // ASSERT ends the test on a mismatch, so below, expected holds a value wherever got does.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.text;
            // QDateTime equality compares moments, so a local time could equal a UTC one; the kind
            // of time is checked apart.
            EXPECT_EQ(got->timeSpec(), c.expected->timeSpec()) << c.text;
        }
    }
}

// ---- settings rows --------------------------------------------------------------------------------

TEST_F(SettingsRepositoryTest, WritesAndReadsValues) {
    // setValue returns the row's id. Getting the same id again below shows an update in place, not
    // a deletion and a new row.
    const qint64 row = SettingsRepository::setValue(s, "teacherName", "Marta");
    EXPECT_GT(row, 0);
    // A second write replaces the value in the same row.
    EXPECT_EQ(SettingsRepository::setValue(s, "teacherName", "Marta Puig"), row);
    SettingsRepository::setBool(s, "missingAsZero", true);
    SettingsRepository::setBool(s, "localBackupEnabled", false);
    SettingsRepository::setValue(s, "gradeScale", "numeric");
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM settings WHERE key = 'teacherName'"), 1);
    // Flags are stored as the words "true" and "false", the exact texts fromMap looks for.
    EXPECT_EQ(text(s, "SELECT value FROM settings WHERE key = 'localBackupEnabled'"), "false");

    const AppSettings read = SettingsRepository::getSettings(s);
    EXPECT_EQ(read.teacherName, "Marta Puig");
    EXPECT_TRUE(read.missingAsZero);
    EXPECT_FALSE(read.localBackupEnabled);
    EXPECT_EQ(read.gradeScale, GradeScale::numeric);
    EXPECT_EQ(SettingsRepository::readValues(s).value("missingAsZero"), "true");
}

TEST_F(SettingsRepositoryTest, RemovesOnlyTheListedKeys) {
    for (const char* key : {"a", "b", "c"})
        SettingsRepository::setValue(s, key, "x");
    // An empty list removes nothing, rather than acting as no filter.
    EXPECT_EQ(SettingsRepository::removeValues(s, {}), 0);
    // Only a and c exist, so two rows go. The quote in "it's" would break a statement that had the
    // keys pasted in bare.
    EXPECT_EQ(SettingsRepository::removeValues(s, {"a", "c", "missing", "it's"}), 2);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM settings WHERE key IN ('a','b','c')"), 1);
}

TEST_F(SettingsRepositoryTest, WatchEmitsOnListenAndAfterCommittedWrites) {
    test::TempDir dir;
    // The repository watches this database; the fixture's own connection plays no part here.
    AppDatabase database(dir.file("w.sqlite"), schemaOpener());
    SettingsRepository repo(database);
    QList<AppSettings> seen;
    auto sub = repo.watchSettings().listen([&](const AppSettings& v) { seen.append(v); });
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.first(), AppSettings{});
    test::await(
        database.transaction([](Db& d) { SettingsRepository::setValue(d, "schoolName", "Institut"); }));
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.last().schoolName, "Institut");
}

// ---- terms ------------------------------------------------------------------------------------

TEST_F(SettingsRepositoryTest, NewTermsComeAfterTheHighestOrder) {
    clearTerms();
    const qint64 first = SettingsRepository::addTerm(s, "  1r trimestre ", "2024-09-01", "2024-12-23");
    EXPECT_EQ(integer(s, QStringLiteral("SELECT sort_order FROM terms WHERE id = %1").arg(first)), 0);
    EXPECT_EQ(text(s, QStringLiteral("SELECT name FROM terms WHERE id = %1").arg(first)), "1r trimestre");
    SettingsRepository::addTerm(s, "B", "2025-01-07", "2025-03-31");
    // Leaves a gap. The next term gets 5 + 1 = 6, where counting the rows would give 2 and place C
    // before B.
    s.exec("UPDATE terms SET sort_order = 5 WHERE name = 'B'");
    const qint64 third = SettingsRepository::addTerm(s, "C", "2025-04-01", "2025-06-30");
    EXPECT_EQ(integer(s, QStringLiteral("SELECT sort_order FROM terms WHERE id = %1").arg(third)), 6);
}

TEST_F(SettingsRepositoryTest, TermsAreOrderedBySortOrderThenStart) {
    clearTerms();
    // The rows go in out of order: "first" has the latest start but order -1, and the two at 0 go
    // by start day, though "late" is inserted before "early".
    s.exec("INSERT INTO terms (name, start_day, end_day, sort_order) VALUES "
           "('late', '2025-04-01', '2025-06-30', 0), ('early', '2024-09-01', '2024-12-23', 0), "
           "('first', '2026-01-01', '2026-02-01', -1)");
    QStringList names;
    for (const Term& t : SettingsRepository::getTerms(s))
        names << t.name;
    EXPECT_EQ(names, QStringList({"first", "early", "late"}));
}

TEST_F(SettingsRepositoryTest, AFailedAdditionLeavesNoRow) {
    clearTerms();
    EXPECT_THROW(SettingsRepository::addTerm(s, QString(41, QLatin1Char('x')), "2024-09-01", "2024-12-23"),
                 InvalidDataFailure);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM terms"), 0);
}

TEST_F(SettingsRepositoryTest, UpdatesOnlyTheGivenColumns) {
    clearTerms();
    const qint64 id = SettingsRepository::addTerm(s, "A", "2024-09-01", "2024-12-23");
    EXPECT_EQ(SettingsRepository::updateTerm(s, id, {}), 0);
    // startDay is not named, so it stays unset in the patch and the stored value is kept.
    EXPECT_EQ(SettingsRepository::updateTerm(s, id, {.name = " Primer ", .endDay = "2024-12-20"}), 1);
    const Term t = SettingsRepository::getTerms(s).first();
    EXPECT_EQ(t.name, "Primer");
    EXPECT_EQ(t.startDay, "2024-09-01");
    EXPECT_EQ(t.endDay, "2024-12-20");
    EXPECT_EQ(SettingsRepository::updateTerm(s, id + 100, {.name = "X"}), 0);
}

TEST_F(SettingsRepositoryTest, DeletingATermTakesItsBlocksAndComments) {
    clearTerms();
    const qint64 id = SettingsRepository::addTerm(s, "A", "2024-09-01", "2024-12-23");
    const qint64 other = SettingsRepository::addTerm(s, "B", "2025-01-07", "2025-03-31");
    const qint64 group = test::seed::group(s, QStringLiteral("G"));
    const qint64 student = test::seed::student(s, group, QStringLiteral("Anna"));
    // Both terms get one block and one comment, so a deletion that reached too far would leave 0
    // rows below.
    for (qint64 t : {id, other}) {
        s.exec(QStringLiteral("INSERT INTO categories (group_id, term_id, name, kind) "
                              "VALUES (%1, %2, 'Exàmens', 'standard')")
                   .arg(group)
                   .arg(t));
        s.exec(
            QStringLiteral("INSERT INTO student_comments (student_id, term_id, body) VALUES (%1, %2, 'Bé')")
                .arg(student)
                .arg(t));
    }
    // The 1 counts the term alone, not the rows that go with it; a repeated deletion finds no
    // term.
    EXPECT_EQ(SettingsRepository::deleteTerm(s, id), 1);
    EXPECT_EQ(SettingsRepository::deleteTerm(s, id), 0);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM categories"), 1);
    EXPECT_EQ(integer(s, "SELECT COUNT(*) FROM student_comments"), 1);
}

TEST_F(SettingsRepositoryTest, WatchTermsFollowsWrites) {
    test::TempDir dir;
    AppDatabase database(dir.file("t.sqlite"), schemaOpener());
    SettingsRepository repo(database);
    QList<QList<Term>> seen;
    auto sub = repo.watchTerms().listen([&](const QList<Term>& v) { seen.append(v); });
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 1; }));
    // A new schema brings its own terms, so the test compares with the count before rather than
    // with a fixed number.
    const auto before = seen.first().size();
    test::await(database.transaction(
        [](Db& d) { return SettingsRepository::addTerm(d, "Extra", "2030-09-01", "2030-12-23"); }));
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.last().size(), before + 1);
    EXPECT_EQ(seen.last().last().name, "Extra");
}

TEST(TermForDayTest, PicksHoldingThenLatestEndedThenEarliest) {
    const QList<Term> terms = {term(1, "2024-09-01", "2024-12-23"), term(2, "2025-01-07", "2025-03-31")};
    struct Case {
        const char* day;
        qint64 expected;
    };
    // The first and last day belong to the term, so 2024-12-23 and 2024-09-01 give term 1.
    // 2024-12-30 falls in the gap and goes to term 1, the last to have ended. 2024-08-15 is before
    // both and goes to the earliest, term 1. 2025-06-01 is after both and goes to term 2, which
    // ended later.
    for (const Case& c : {Case{"2024-12-23", 1}, Case{"2024-09-01", 1}, Case{"2024-12-30", 1},
                          Case{"2024-08-15", 1}, Case{"2025-06-01", 2}, Case{"2025-02-01", 2}})
        EXPECT_EQ(termForDay(terms, c.day)->id, c.expected) << c.day;
    EXPECT_FALSE(termForDay({}, "2025-01-01"));
}

TEST(TermForDayTest, TiesGoToTheFirstInListOrder) {
    // Overlapping terms: the first holding one wins, not the one that starts later.
    EXPECT_EQ(
        termForDay({term(1, "2024-10-01", "2024-12-31"), term(2, "2024-09-01", "2024-12-31")}, "2024-11-01")
            ->id,
        1);
    // Both terms ended on 2024-06-30, before the day, so they tie as latest ended and term 3 wins
    // by its place.
    EXPECT_EQ(
        termForDay({term(3, "2024-01-01", "2024-06-30"), term(4, "2024-02-01", "2024-06-30")}, "2024-08-01")
            ->id,
        3);
    // Both terms start on 2025-01-01, after the day, so they tie as earliest. Term 5 wins by its
    // place, although term 6 ends sooner.
    EXPECT_EQ(
        termForDay({term(5, "2025-01-01", "2025-03-01"), term(6, "2025-01-01", "2025-02-01")}, "2024-08-01")
            ->id,
        5);
}
