/*
 * Checks the report that hands a group over at the end of a school year, first against the seeded
 * database and then through its separate rules. load() reads the year of the fixture's group
 * together with the notes given, and names() reduces the report to surnames so that membership and
 * order can be compared in one step. The rule tests build competencies and averages by hand and
 * need no database.
 */
#include "data/reports/handover_data.h"
#include "data/reports/handover_queries.h"

#include "data/reports/report_fixture.h"
#include "data/schema_test_support.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

struct HandoverTest : ::testing::Test {
    schema_test::SchemaDb file;
    Db& db = *file;
    // Seeds through db, so both file and db have to be declared above it.
    test::ReportTerm t = test::ReportTerm::build(db);

    HandoverReportData load(const HandoverNotes& notes = {}, int year = 2024) {
        // value() throws when there is no report, so tests that expect none call
        // loadHandoverReport directly.
        return loadHandoverReport(db, t.group, year, QStringLiteral("2026-12-15"), notes).value();
    }
    QStringList names(const HandoverReportData& report) {
        QStringList out;
        for (const HandoverStudent& s : report.students)
            out << s.lastName;
        return out;
    }
};

Competency competency(qint64 id, const QString& code, const QString& origin = {}) {
    Competency c;
    c.id = id;
    c.code = code;
    c.description = QStringLiteral("Descripció de ") + code;
    c.origin = origin;
    return c;
}

// Fills in nothing but the averages of one student; a competency left out of the list has no value
// in that term.
GroupTermResults termWithAverages(qint64 student, const QList<std::pair<qint64, double>>& averages) {
    GroupTermResults r;
    StudentTermData data;
    for (const auto& [id, value] : averages)
        data.competencyAverages.insert(id, value);
    r.byStudent.insert(student, data);
    return r;
}

} // namespace

TEST_F(HandoverTest, ReadsTheYearAndListsWhoBelongs) {
    // Every student joined after the school year ended.
    executeSql(db, QStringLiteral("UPDATE students SET created_at = ?"),
               {QDateTime(QDate(2025, 9, 1), QTime(12, 0)).toSecsSinceEpoch()});
    // Both notes carry outer spaces, and the report is expected to give them back trimmed.
    HandoverNotes notes;
    notes.group = QStringLiteral("  Grup molt participatiu.  ");
    // The key of a student note is derived from the whole Student row, so the rows are read first
    // and the right one is picked by id.
    const auto students = GroupsRepository::getStudents(db, t.group);
    for (const Student& s : students)
        if (s.id == t.zuloaga)
            notes =
                notes.withStudentNote(handoverStudentKey(s), QStringLiteral(" Cal reforçar la lectura. "));

    const HandoverReportData report = load(notes);
    EXPECT_EQ(report.groupName, QStringLiteral("1r A"));
    EXPECT_EQ(report.subject, QStringLiteral("Matemàtiques"));
    EXPECT_EQ(report.schoolYear(), QStringLiteral("2024-25"));
    EXPECT_EQ(report.scale, GradeScale::catalan);
    EXPECT_EQ(report.groupNote, QStringLiteral("Grup molt participatiu."));
    // The three terms of 2024-25 have results (the default terms), in start order.
    EXPECT_EQ(report.terms, (QStringList{"1r trimestre", "2n trimestre", "3r trimestre"}));
    // Jan, with nothing in the year, is left out.
    EXPECT_EQ(names(report), (QStringList{"Abad", "Mas", "Zuloaga"}));

    const HandoverStudent& alex = report.students[0];
    // One entry for each term in report.terms, in the same order. The size is asserted because the
    // first entry is read next.
    ASSERT_EQ(alex.termFinals.size(), 3);
    EXPECT_NEAR(*alex.termFinals[0], 7.6, 1e-9);
    // The morning missed on 2024-10-02 counts as one absence although the second list of that day
    // has him present.
    EXPECT_EQ(alex.absences, 1);
    EXPECT_EQ(alex.lates, 0);
    EXPECT_NEAR(*alex.attendanceRate, 2.0 / 3, 1e-9);
    EXPECT_EQ(alex.positivePoints, 4); // 1 + 1 in the first term, 2 in the second
    // Kept as a positive amount: the single event of -1 gives 1.
    EXPECT_EQ(alex.negativePoints, 1);
    const HandoverStudent& carla = report.students[1];
    EXPECT_EQ(carla.lates, 1);
    EXPECT_EQ(report.students[2].note, QStringLiteral("Cal reforçar la lectura."));
    EXPECT_EQ(report.students[2].positivePoints, 0); // her one event is worth 0
    EXPECT_EQ(report.students[2].negativePoints, 0);

    // One late mark in the year is enough to be listed.
    test::ReportTerm::mark(db, t.group, t.puig, AttendanceStatus::late, QStringLiteral("2025-02-01"));
    EXPECT_EQ(names(load(notes)), (QStringList{"Abad", "Mas", "Puig; Vila", "Zuloaga"}));
}

TEST_F(HandoverTest, AYearWithoutTermsGradesNobody) {
    // An unknown group gives no report at all, unlike a known group in a year without data.
    EXPECT_EQ(loadHandoverReport(db, 999'999, 2024, QStringLiteral("2026-12-15"), {}), std::nullopt);
    // Only a student created before the year ended is listed when the year holds nothing.
    executeSql(db, QStringLiteral("UPDATE students SET created_at = ?"),
               {QDateTime(QDate(2021, 9, 1), QTime(12, 0)).toSecsSinceEpoch()});
    // 0 is the start of 1970, well before the end of the year 2019 asked for below; the others
    // were created in 2021. Their marks of 2024-25 do not count for that year.
    executeSql(db, QStringLiteral("UPDATE students SET created_at = 0 WHERE id = ?"), {t.puig});
    const HandoverReportData report = load({}, 2019);
    EXPECT_TRUE(report.terms.isEmpty());
    EXPECT_EQ(names(report), (QStringList{"Puig; Vila"}));
    EXPECT_TRUE(report.students[0].termFinals.isEmpty());
    // With no terms there are no finals, so everyone listed is ungraded.
    const HandoverSummary summary = summarizeHandover(report);
    EXPECT_EQ(summary.ungraded, summary.studentCount);
}

TEST(HandoverRules, WeakPointsAreTheTwoLowestBelowFive) {
    const QList<Competency> competencies = {
        competency(1, QStringLiteral("C1")), competency(2, QStringLiteral("C2")),
        competency(3, QStringLiteral("C3")), competency(4, QStringLiteral("C4")),
        competency(5, QStringLiteral("C5"))};
    // C1 averages 3.0 over two terms, C2 3.0, C3 2.0, C4 4.95 (rounds to 5.0), C5 has no value.
    const QList<GroupTermResults> terms = {termWithAverages(7, {{1, 2.0}, {2, 3.0}, {3, 2.0}, {4, 4.95}}),
                                           termWithAverages(7, {{1, 4.0}})};
    // C1 averages (2.0 + 4.0) / 2 = 3.0. A term without a value is left out of the mean, so C3
    // stays at 2.0 and is not halved.
    const auto weak = weakPointsOf(7, terms, competencies);
    ASSERT_EQ(weak.size(), 2);
    EXPECT_EQ(weak[0].code, QStringLiteral("C3"));
    EXPECT_EQ(weak[1].code, QStringLiteral("C1")); // ties with C2 at 3.0: the earlier one
    EXPECT_NEAR(weak[1].average, 3.0, 1e-9);
    EXPECT_EQ(weak[0].label, QStringLiteral("Descripció de C3"));

    // The average is rounded to one decimal before it is compared with 5: 4.95 becomes 5.0 and is
    // not weak, while 4.94 becomes 4.9 and is.
    EXPECT_TRUE(weakPointsOf(7, {termWithAverages(7, {{4, 4.95}})}, competencies).isEmpty());
    EXPECT_EQ(weakPointsOf(7, {termWithAverages(7, {{4, 4.94}})}, competencies).size(), 1);
}

TEST(HandoverRules, SubjectAndCourseChoices) {
    ClassGroup group;
    group.subject = QStringLiteral("  Física ");
    EXPECT_EQ(handoverSubject(group, {}), QStringLiteral("Física"));
    // A subject on the group wins, so it has to be empty for the competencies' origins to be
    // consulted.
    group.subject.clear();
    const QString origin = QStringLiteral("Llengua catalana · 1r cicle");
    // The subject is the part of the origin before the separator. The third origin has none and is
    // ignored, so it does not spoil the agreement of the other two.
    EXPECT_EQ(handoverSubject(group, {competency(1, "C1", origin), competency(2, "C2", origin),
                                      competency(3, "C3", QStringLiteral("sense separador"))}),
              QStringLiteral("Llengua catalana"));
    // Two different subjects leave no single answer, so the result is empty instead of the first
    // one found.
    EXPECT_EQ(handoverSubject(group, {competency(1, "C1", origin),
                                      competency(2, "C2", QStringLiteral("Matemàtiques · 1r cicle"))}),
              QString());

    // Without any courses the year passed last is the only choice. In the next call the group has
    // its own years, which come out newest first, and 2025 is not added.
    EXPECT_EQ(handoverCourseChoices(std::nullopt, 2025), (QList<int>{2025}));
    EXPECT_EQ(handoverCourseChoices(GroupCourses{{2022, 2024}, 2023}, 2025), (QList<int>{2024, 2023, 2022}));
}
