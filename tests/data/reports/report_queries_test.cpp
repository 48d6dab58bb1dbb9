/*
 * Reads back seeded photos, comments, points and results through the report queries and compares
 * them with known values. The first two tests share a fixture and call the static functions
 * directly on its Db. The last one goes through an AppDatabase on a temporary file and awaits each
 * result. Its deleted point is read as a row first, so that it can be handed back later.
 */
#include "data/reports/report_queries.h"

#include "data/reports/report_fixture.h"
#include "data/repositories/gradebook_repository.h"
#include "data/repositories/groups_repository.h"
#include "data/schema/schema.h"
#include "data/schema_test_support.h"
#include "support/qstring_printer.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// The members are initialised in declaration order: file has to exist before db refers into it,
// and t is built by writing through db. Moving one of them up would use something not yet
// constructed.
struct ReportQueriesTest : ::testing::Test {
    schema_test::SchemaDb file;
    Db& db = *file;
    test::ReportTerm t = test::ReportTerm::build(db);
};

} // namespace

TEST_F(ReportQueriesTest, PhotosAndCommentsOfOneStudentOrTheGroup) {
    // Length 10 counts the four escaped bytes, the five characters of " foto" and the literal's
    // closing zero, so the round trip also covers a zero byte.
    const QByteArray jpeg("\xFF\xD8\xFF\xE0 foto", 10);
    GroupsRepository::setPhoto(db, t.abad, jpeg);
    GradebookRepository::setComment(db, t.abad, t.term, QStringLiteral("Molt bé"));
    // Another group's student must not leak into this group's maps.
    const qint64 other = test::seed::group(db, QStringLiteral("2n B"));
    const qint64 stranger = test::seed::student(db, other, QStringLiteral("Pau"));
    GroupsRepository::setPhoto(db, stranger, jpeg);
    GradebookRepository::setComment(db, stranger, t.term, QStringLiteral("Altre"));

    EXPECT_EQ(ReportQueries::photo(db, t.abad), jpeg);
    // A missing photo is nullopt, while a missing comment further down is an empty string. QString
    // equality treats null and empty alike, so that check accepts either.
    EXPECT_EQ(ReportQueries::photo(db, t.mas), std::nullopt);
    EXPECT_EQ(ReportQueries::comment(db, t.abad, t.term), QStringLiteral("Molt bé"));
    EXPECT_EQ(ReportQueries::comment(db, t.mas, t.term), QString());
    // The group map holds only students who have a photo: Mas is absent from it, not mapped to an
    // empty value.
    EXPECT_EQ(ReportQueries::photosForGroup(db, t.group), (QHash<qint64, QByteArray>{{t.abad, jpeg}}));
    EXPECT_EQ(ReportQueries::commentsForGroup(db, t.group, t.term),
              (QHash<qint64, QString>{{t.abad, QStringLiteral("Molt bé")}}));

    const auto reports = ReportQueries::loadGroupReports(
        db, TermResultsService::load(db, t.group, t.term).value(), catalan(), QStringLiteral("2025-03-10"));
    QStringList names;
    for (const StudentReportData& r : reports)
        names << r.lastName;
    // The indexes used below rely on this order, which puts Abad at 0 and Mas at 1.
    EXPECT_EQ(names, (QStringList{"Abad", "Mas", "Puig; Vila", "Zuloaga"}));
    EXPECT_EQ(reports[0].photo, jpeg);
    EXPECT_EQ(reports[0].comment, QStringLiteral("Molt bé"));
    EXPECT_EQ(reports[1].photo, std::nullopt);
}

TEST_F(ReportQueriesTest, PointsIncludeBothEndsAndCoursesKeepTheirTerms) {
    const auto points =
        ReportQueries::groupPoints(db, t.group, QStringLiteral("2024-09-01"), QStringLiteral("2024-12-23"));
    QStringList days;
    for (const PointEvent& p : points)
        days << p.day;
    // The first and last days equal the limits passed in, so both ends are inclusive. Two events
    // on 2024-10-11 stay two entries.
    EXPECT_EQ(days, (QStringList{"2024-09-01", "2024-10-11", "2024-10-11", "2024-12-23"}));

    // An empty term list means no terms, not all of them.
    EXPECT_TRUE(ReportQueries::courseResults(db, t.group, {}).isEmpty());
    EXPECT_TRUE(ReportQueries::termFinals(db, t.group, {}).isEmpty());
    Term gone;
    gone.id = 999'999;
    const Term first = SettingsRepository::getTerms(db).value(0);
    // The unknown term comes first on purpose. Each result carries its own term, so the one that
    // remains must name first and not the entry at the same position in the request.
    const auto results = ReportQueries::courseResults(db, t.group, {gone, first});
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].term.id, first.id);
    const TermFinals finals = ReportQueries::termFinals(db, t.group, {first});
    // Finals are looked up by term id and then by student id. They were requested for first but
    // are read under t.term, so both must be the same term. Puig's value is nullopt, which keeps
    // "no final" apart from a final of zero.
    EXPECT_NEAR(*finals.at(t.term).at(t.abad), 7.6, 1e-9);
    EXPECT_EQ(finals.at(t.term).at(t.puig), std::nullopt);
}

TEST(ReportQueriesAsync, LoadsAReportInOneReadAndRestoresADeletedPoint) {
    // Declared before the database so that it is destroyed after it.
    test::TempDir dir;
    AppDatabase database(dir.file(QStringLiteral("r.sqlite")), schemaOpener());
    const auto t = test::await(database.transaction([](Db& db) { return test::ReportTerm::build(db); }));
    const ReportQueries queries(database);

    const auto report = test::await(queries.loadStudentReport(t.group, catalan(), t.abad, t.term));
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->pointRows.size(), 2);
    // An unknown term and an unknown student both answer nullopt instead of failing.
    EXPECT_EQ(test::await(queries.loadStudentReport(t.group, catalan(), t.abad, 999'999)), std::nullopt);
    EXPECT_EQ(test::await(queries.loadStudentReport(t.group, catalan(), 999'999, t.term)), std::nullopt);

    // A point whose reason is deleted meanwhile comes back without it, keeping its label and value.
    const PointEvent deleted = test::await(database.transaction([&](Db& db) {
        PointReasonsCompanion reason;
        reason.label = QStringLiteral("Ajuda");
        reason.value = 2;
        const qint64 reasonId = insertInto(db, reason);
        PointEventsCompanion p;
        p.studentId = t.mas;
        p.groupId = t.group;
        p.reasonId = reasonId;
        p.label = QStringLiteral("Ajuda");
        p.value = 2;
        p.day = QStringLiteral("2024-11-11");
        const qint64 id = insertInto(db, p);
        // The row is read while the reason still exists, so the copy keeps its reasonId. The point
        // and then the reason are deleted, which leaves the copy naming a reason that is gone by
        // the time it is restored.
        const PointEvent row = selectRows<PointEvent>(db, QStringLiteral("WHERE id = ?"), {id}).value(0);
        executeSql(db, QStringLiteral("DELETE FROM point_events WHERE id = ?"), {id});
        executeSql(db, QStringLiteral("DELETE FROM point_reasons WHERE id = ?"), {reasonId});
        return row;
    }));
    EXPECT_TRUE(test::await(queries.restorePoint(deleted)));
    const auto back =
        test::await(queries.groupPoints(t.group, QStringLiteral("2024-11-11"), QStringLiteral("2024-11-11")));
    ASSERT_EQ(back.size(), 1);
    // The point returns under its old id; only the link to the reason is lost.
    EXPECT_EQ(back[0].id, deleted.id);
    EXPECT_EQ(back[0].reasonId, std::nullopt);
    EXPECT_EQ(back[0].label, QStringLiteral("Ajuda"));
    EXPECT_EQ(back[0].value, 2);
}
