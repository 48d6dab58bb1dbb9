#include "data/reports/grades_archive.h"

#include "data/reports/group_exports.h"
#include "data/reports/report_fixture.h"
#include "data/repositories/term_results_service.h"
#include "data/schema_test_support.h"
#include "support/qstring_printer.h"
#include "support/unzip_check.h"
#include "support/xlsx_readback.h"
#include "support/zip_entries.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

using test::ZipEntryRead;

// A workbook's parts, byte for byte, but the one that holds the second it was made in (the
// parts' own times in the package are not compared either).
QMap<QString, QByteArray> partsBesidesTheirTime(const QByteArray& xlsx) {
    QMap<QString, QByteArray> parts;
    for (const test::ZipEntryRead& part : test::readZipEntries(xlsx))
        if (part.name != QStringLiteral("docProps/core.xml"))
            parts.insert(part.name, part.bytes);
    return parts;
}

QList<ZipEntryRead> readZip(const QByteArray& bytes) {
    return test::readZipEntries(bytes);
}

} // namespace

TEST(GradesArchive, NothingToExportGivesNoArchive) {
    schema_test::SchemaDb file;
    test::seed::students(*file, test::seed::group(*file, QStringLiteral("Buit")), 3);
    EXPECT_EQ(buildGradesArchive(*file, catalan(), QDateTime::currentDateTime()), std::nullopt);
}

TEST(GradesArchive, OneWorkbookPerGroupAndTermWithData) {
    schema_test::SchemaDb file;
    Db& db = *file;
    test::ReportTerm::build(db);
    // A namesake, archived, with one attendance mark only; a group with nothing; a slash in a name.
    const qint64 twin = test::seed::group(db, QStringLiteral("1r a"), {.archived = true});
    const qint64 pupil = test::seed::student(db, twin, QStringLiteral("Marta"));
    test::ReportTerm::mark(db, twin, pupil, AttendanceStatus::present, QStringLiteral("2024-11-01"));
    test::seed::group(db, QStringLiteral("Sense dades"));
    const qint64 slash = test::seed::group(db, QStringLiteral("2n A/B"));
    const auto terms = SettingsRepository::getTerms(db);
    const qint64 third = terms.value(2).id;
    test::ReportTerm::insertActivity(
        db, test::ReportTerm::insertBlock(db, slash, third, QStringLiteral("B"), 100),
        QStringLiteral("Sense notes"), QStringLiteral("2025-04-10"), 10);

    const auto zip = buildGradesArchive(db, catalan(), QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
    ASSERT_TRUE(zip.has_value());
    const auto entries = readZip(*zip);
    QStringList names;
    for (const ZipEntryRead& e : entries)
        names << e.name;
    EXPECT_EQ(names, (QStringList{"Notes - 1r A - 1r trimestre 2024-25.xlsx",
                                  "Notes - 1r A - 2n trimestre 2024-25.xlsx", // points only
                                  "Notes - 1r a - 1r trimestre 2024-25 (2).xlsx",
                                  "Notes - 2n A-B - 3r trimestre 2024-25.xlsx"}));
    // Each entry is the group's workbook, read back by a reader of its own.
    const auto first = test::readXlsx(entries[0].bytes);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].text(5, 1), QStringLiteral("Àlex"));
    const auto twinBook = test::readXlsx(entries[2].bytes);
    EXPECT_EQ(twinBook[1].text(3, 1), QStringLiteral("Marta"));

    EXPECT_EQ(test::unzipTestFailure(*zip), QString());
}

// The archive made while the rows are still being read holds, in order, exactly the workbooks that
// each group and term's own load and encoding give: absences, lates, justified marks, NP and Ex,
// rubric grades, a student who left for another group, a group without data and one without
// students.
TEST(GradesArchive, EntriesEqualEachPairsOwnWorkbook) {
    schema_test::SchemaDb file;
    Db& db = *file;
    const test::ReportTerm t = test::ReportTerm::build(db);
    const qint64 other = test::seed::group(db, QStringLiteral("2n B"));
    const qint64 empty = test::seed::group(db, QStringLiteral("Buit"));
    test::seed::students(db, empty, 3);
    test::seed::group(db, QStringLiteral("Sense alumnes"));
    test::seed::student(db, other, QStringLiteral("Marta"));
    // Bea moves: her marks and grades stay with the first group's rows.
    db.exec(QStringLiteral("UPDATE students SET group_id = %1 WHERE id = %2").arg(other).arg(t.zuloaga));
    test::ReportTerm::mark(db, other, t.zuloaga, AttendanceStatus::late, QStringLiteral("2024-11-04"), 0,
                           true);
    test::ReportTerm::mark(db, t.group, t.abad, AttendanceStatus::absent, QStringLiteral("2025-01-13"), 0,
                           true);

    const auto zip = buildGradesArchive(db, catalan(), QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
    QList<QByteArray> expected;
    for (const ClassGroup& g : GroupsRepository::getGroups(db, true))
        for (const Term& term : SettingsRepository::getTerms(db))
            if (const auto results = TermResultsService::load(db, g.id, term.id);
                results && termHasData(*results))
                expected.append(buildGroupExcel(*results, catalan()));
    ASSERT_TRUE(zip.has_value());
    const auto entries = readZip(*zip);
    ASSERT_EQ(entries.size(), expected.size());
    ASSERT_EQ(entries.size(), 3); // 1r A: first and second term; 2n B: first term
    for (qsizetype i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(partsBesidesTheirTime(entries[i].bytes) == partsBesidesTheirTime(expected[i]))
            << entries[i].name.toStdString();
    EXPECT_EQ(test::unzipTestFailure(*zip), QString());
}
