/*
 * Loads the demo group into a fresh database and checks the rows with SQL, after first testing on
 * its own the window of class days from which the dates are taken. The load receives its moment as
 * an argument, so dates, counts and scores can be written as fixed expectations. Most tests load
 * without a curriculum; one passes the catalogue and sees the activities linked to criteria
 * instead of competencies.
 */
#include "data/demo/demo_data.h"

#include "data/schema_test_support.h"
#include "data/tables/table_ops.h"
#include "domain/days.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace brevalo;
using namespace brevalo::test;
using schema_test::column;
using schema_test::integer;
using schema_test::SchemaFile;

namespace {

// Only the two days are set; the other fields keep their defaults.
Term termRow(const QString& start, const QString& end) {
    Term t;
    t.startDay = start;
    t.endDay = end;
    return t;
}

QDateTime at(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(11, 0));
}

// db refers into file, so file must stay declared first: members are built in declaration order
// and destroyed in reverse.
struct DemoDataTest : ::testing::Test {
    SchemaFile file; // the default terms of 2024-25
    Db& db = file.db;
    qint64 count(const QString& sql) { return integer(db, sql); }
};

} // namespace

TEST(DemoClassDaysTest, WindowClippedToTheTerm) {
    struct Case {
        const char* what;
        Term term;
        const char* today;
        int count;
        const char* first;
        const char* last;
    };
    // Any 35 consecutive days hold 25 weekdays, hence the count in the first three cases. From
    // Monday 2025-09-01 the window runs to Sunday 2025-10-05, so its last class day is Friday
    // 2025-10-03. A term without a weekday still gives one day, never an empty list.
    const QList<Case> cases = {
        {"a Wednesday mid-term: five weeks ending today", termRow("2025-01-07", "2025-03-31"), "2025-02-12",
         25, "2025-01-09", "2025-02-12"},
        {"after the term: its last 35 days", termRow("2024-09-01", "2024-12-23"), "2025-01-03", 25,
         "2024-11-19", "2024-12-23"},
        {"before the term: its first 35 days", termRow("2025-09-01", "2025-12-23"), "2025-07-02", 25,
         "2025-09-01", "2025-10-03"},
        {"a weekend term: its end alone", termRow("2025-03-08", "2025-03-09"), "2025-03-20", 1, "2025-03-09",
         "2025-03-09"},
    };
    for (const Case& c : cases) {
        const QList<QString> days = demoClassDays(c.term, c.today);
        // Stops the test on a wrong count, because first and last must not be called on an empty
        // list.
        ASSERT_EQ(days.size(), c.count) << c.what;
        EXPECT_EQ(days.first(), c.first) << c.what;
        EXPECT_EQ(days.last(), c.last) << c.what;
    }
}

TEST_F(DemoDataTest, ShapesOfOneLoad) {
    // Taken before the load and compared at the end: loading the demo must neither add nor change
    // a setting.
    const qint64 settingsBefore = count("SELECT COUNT(*) FROM settings");
    const QString settingsText =
        column(db, "SELECT key || '=' || value FROM settings ORDER BY key").join('\n');
    // No catalogue is given, so the load creates its own two competencies, CE1 and CE2. The day is
    // that of the first window case, which gives class days from 2025-01-09 to 2025-02-12.
    const qint64 groupId = loadDemoData(db, std::nullopt, at(2025, 2, 12));

    // The colour is compared as the decimal 4278225275. It does not fit a signed 32-bit integer,
    // so a narrower read or write would show up as another number.
    EXPECT_EQ(
        schema_test::text(db, QStringLiteral("SELECT name || '|' || subject || '|' || color FROM groups "
                                             "WHERE id = %1")
                                  .arg(groupId)),
        QStringLiteral("2n ESO B · Demo|Matemàtiques|%1").arg(0xFF00897BLL));
    const QList<Student> students = selectRows<Student>(db, "WHERE group_id = ? ORDER BY id", {groupId});
    ASSERT_EQ(students.size(), 24);
    QSet<QString> firstNames, surnames;
    // Both surnames of a student go into one set. Its 48 entries for 24 students mean that no
    // surname repeats, not even between first and second place.
    for (const Student& s : students) {
        firstNames.insert(s.firstName);
        const QStringList parts = s.lastName.split(' ');
        ASSERT_EQ(parts.size(), 2) << s.lastName.toStdString();
        surnames.insert(parts.at(0));
        surnames.insert(parts.at(1));
    }
    EXPECT_EQ(firstNames.size(), 24);
    EXPECT_EQ(surnames.size(), 48);

    // The weights add up to 100. SQLite prints a real number with its decimal part, so "50.0" also
    // shows that the value is not stored as an integer.
    EXPECT_EQ(
        column(db, "SELECT name || ':' || weight || ':' || kind || ':' || point_value || ':' || points_base "
                   "FROM categories ORDER BY sort_order"),
        (QStringList{"Exàmens:50.0:standard:0.5:5.0", "Treballs:30.0:standard:0.5:5.0",
                     "Actitud:20.0:dailyPoints:0.5:5.0"}));
    EXPECT_EQ(count("SELECT COUNT(DISTINCT c.term_id) FROM categories c JOIN terms t ON t.id = c.term_id "
                    "WHERE t.start_day = '2025-01-07'"),
              1);

    const QList<QString> days = demoClassDays(termRow("2025-01-07", "2025-03-31"), "2025-02-12");
    const QStringList activities =
        column(db, "SELECT a.name || ':' || c.name || ':' || a.max_score || ':' || a.day FROM activities a "
                   "JOIN categories c ON c.id = a.category_id ORDER BY a.sort_order");
    // Activities are five class days apart, so they fall on the same weekday: index 2 is Monday
    // 2025-01-13, index 7 Monday 2025-01-20, and index 22 Monday 2025-02-10.
    EXPECT_EQ(activities, (QStringList{"Examen: nombres enters:Exàmens:10.0:" + days.at(2),
                                       "Problemes de fraccions:Treballs:10.0:" + days.at(7),
                                       "Projecte: estadística de la classe:Treballs:10.0:" + days.at(12),
                                       "Examen: fraccions i decimals:Exàmens:20.0:" + days.at(17),
                                       "Dossier d'equacions:Treballs:10.0:" + days.at(22)}));

    // One grade for each of 24 students in 5 activities. The 117 normal ones lie within the
    // activity's maximum and in steps of half a point; the other 3 have a status and no score.
    EXPECT_EQ(count("SELECT COUNT(*) FROM grades"), 120);
    EXPECT_EQ(count("SELECT COUNT(*) FROM grades g JOIN activities a ON a.id = g.activity_id WHERE "
                    "g.status = 'normal' AND g.score >= 0 AND g.score <= a.max_score AND g.score * 2 = "
                    "CAST(g.score * 2 AS INTEGER)"),
              117);
    EXPECT_EQ(column(db,
                     "SELECT a.sort_order || ':' || g.status FROM grades g JOIN activities a ON a.id = "
                     "g.activity_id WHERE g.status != 'normal' AND g.score IS NULL ORDER BY a.sort_order"),
              (QStringList{"0:notSubmitted", "2:exempt", "3:notSubmitted"}));
    // The scores spread: not all the same.
    EXPECT_GT(count("SELECT COUNT(DISTINCT score) FROM grades"), 5);

    EXPECT_EQ(column(db, "SELECT code FROM competencies ORDER BY sort_order"), (QStringList{"CE1", "CE2"}));
    // The project exam at position 3 counts for both competencies, and no activity is left without
    // one.
    EXPECT_EQ(column(db,
                     "SELECT c.code || ':' || a.sort_order FROM activity_competencies l JOIN competencies c "
                     "ON c.id = l.competency_id JOIN activities a ON a.id = l.activity_id "
                     "ORDER BY c.code, a.sort_order"),
              (QStringList{"CE1:0", "CE1:1", "CE1:3", "CE2:2", "CE2:3", "CE2:4"}));

    // 24 students on 10 days. The window has 25 class days, so mid(15) leaves the last ten, from
    // 2025-01-30 to 2025-02-12.
    EXPECT_EQ(count("SELECT COUNT(*) FROM attendance_records"), 240);
    const QList<QString> lastTen = days.mid(15);
    EXPECT_EQ(column(db, "SELECT DISTINCT day FROM attendance_records ORDER BY day"),
              QStringList(lastTen.begin(), lastTen.end()));
    // Only an absence can be justified.
    EXPECT_EQ(count("SELECT COUNT(*) FROM attendance_records WHERE justified = 1 AND status != 'absent'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM point_events"), 30);
    // Days are stored as year-month-day text, so comparing them as strings follows the calendar.
    EXPECT_EQ(count("SELECT COUNT(*) FROM point_events WHERE day < '2025-01-09' OR day > '2025-02-12'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM point_events WHERE reason_id IS NULL"), 0);

    EXPECT_EQ(count("SELECT COUNT(*) FROM settings"), settingsBefore);
    EXPECT_EQ(column(db, "SELECT key || '=' || value FROM settings ORDER BY key").join('\n'), settingsText);
}

// A second load adds another group beside the first, with the same name, students and scores.
// Nothing in it may depend on chance or on rows already present.
TEST_F(DemoDataTest, EveryLoadIsTheSame) {
    const qint64 first = loadDemoData(db, std::nullopt, at(2025, 2, 12));
    const qint64 second = loadDemoData(db, std::nullopt, at(2025, 2, 12));
    // A missing score needs the IFNULL: joining text with NULL gives NULL and would lose the
    // student's name as well. The order by grade id also compares the sequence in which grades
    // were written.
    auto rows = [&](qint64 g) {
        return column(db,
                      QStringLiteral("SELECT s.first_name || ' ' || s.last_name || ':' || "
                                     "IFNULL(gr.score, '-') FROM students s JOIN grades gr ON gr.student_id "
                                     "= s.id WHERE s.group_id = %1 ORDER BY gr.id")
                          .arg(g));
    };
    EXPECT_NE(first, second);
    EXPECT_EQ(rows(first), rows(second));
    EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE name = '2n ESO B · Demo'"), 2);
}

TEST_F(DemoDataTest, WithoutActiveReasonsThePointsCarryTheirOwnLabels) {
    // With all reasons archived there is none to link to, so the events must hold label and value
    // themselves and leave reason_id empty.
    db.exec("UPDATE point_reasons SET archived = 1");
    loadDemoData(db, std::nullopt, at(2025, 2, 12));
    EXPECT_EQ(
        column(db, "SELECT DISTINCT label || ':' || value || ':' || IFNULL(reason_id, '-') FROM point_events "
                   "ORDER BY value"),
        (QStringList{"Distreu la classe:-1:-", "Participa:1:-"}));
}

TEST_F(DemoDataTest, InJulyTheDatesFallInTheNewSchoolYearsFirstTerm) {
    // The 2024-25 terms are over by 2 July, so the load has to create the next year's terms, and
    // only once. Its dates then lie ahead of the loading day, in the first 35 days of the new
    // term.
    loadDemoData(db, std::nullopt, at(2025, 7, 2));
    EXPECT_EQ(count("SELECT COUNT(*) FROM terms WHERE start_day = '2025-09-01'"), 1);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM (SELECT day FROM activities UNION ALL SELECT day FROM attendance_records "
              "UNION ALL SELECT day FROM point_events) WHERE day < '2025-09-01' OR day > '2025-10-03'"),
        0);
    // The last class day of that window has a record for all 24 students.
    EXPECT_EQ(count("SELECT COUNT(*) FROM attendance_records WHERE day = '2025-10-03'"), 24);
}

TEST_F(DemoDataTest, TheCurriculumLinksCriteriaByCode) {
    const CurriculumCatalog catalog =
        loadCurriculum(QString::fromLatin1(esoCurriculumAsset), CurriculumStage::eso);
    loadDemoData(db, catalog, at(2025, 2, 12));
    // More than the two competencies that a load without a catalogue creates. The activities link
    // to criteria here, so the table that links them to competencies stays empty.
    EXPECT_GT(count("SELECT COUNT(*) FROM competencies"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM activity_competencies"), 0);
    const QStringList links =
        column(db, "SELECT a.sort_order || ':' || e.code FROM activity_evaluation_criteria l "
                   "JOIN activities a ON a.id = l.activity_id JOIN evaluation_criteria e ON "
                   "e.id = l.criterion_id ORDER BY a.sort_order, e.code");
    EXPECT_FALSE(links.isEmpty());
    // The first activity must reach the criterion with code 1.1; the links are found by code, as
    // ids differ between databases.
    EXPECT_TRUE(links.contains("0:1.1")) << links.join(',').toStdString();
}

TEST_F(DemoDataTest, AFailureHalfwayLeavesNothing) {
    // ABORT undoes only the failing insert and leaves an open transaction in place. That no group
    // remains therefore depends on the load rolling back all its work. The trigger is temporary
    // and belongs to this connection alone.
    db.exec("CREATE TEMP TRIGGER no_students BEFORE INSERT ON students BEGIN SELECT RAISE(ABORT, 'x'); END");
    EXPECT_ANY_THROW(loadDemoData(db, std::nullopt, at(2025, 2, 12)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM groups"), 0);
}
