#include "data/reports/grades_archive.h"

#include "data/reports/group_exports.h"
#include "data/reports/report_fixture.h"
#include "data/repositories/term_results_service.h"
#include "data/schema_test_support.h"
#include "support/qstring_printer.h"
#include "support/temp_dir.h"
#include "support/unzip_check.h"
#include "support/wait.h"
#include "support/xlsx_readback.h"
#include "support/zip_entries.h"

#include <QMap>

#include <mutex>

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

// Each group and term's own load and encoding, in archive order, for the pairs with data.
QList<QByteArray> ownWorkbooks(Db& db) {
    QList<QByteArray> books;
    for (const ClassGroup& g : GroupsRepository::getGroups(db, true))
        for (const Term& term : SettingsRepository::getTerms(db))
            if (const auto results = TermResultsService::load(db, g.id, term.id);
                results && termHasData(*results))
                books.append(buildGroupExcel(*results, catalan()));
    return books;
}

// Whether the archive's entries are those workbooks, one for one.
bool entriesAre(const QByteArray& zip, const QList<QByteArray>& books) {
    const auto entries = readZip(zip);
    if (entries.size() != books.size())
        return false;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (partsBesidesTheirTime(entries[i].bytes) != partsBesidesTheirTime(books[i]))
            return false;
    return true;
}

// Several groups with a term of data each, in a file with a write-ahead log.
QList<test::ReportTerm> walGroups(Db& db, int count) {
    db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    QList<test::ReportTerm> groups;
    for (int i = 0; i < count; ++i)
        groups.append(test::ReportTerm::build(db, QStringLiteral("Grup %1").arg(i + 1)));
    return groups;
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
    // Read on the caller's connection alone, and spread over connections of its own.
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        schema_test::SchemaDb file;
        Db& db = *file;
        db.exec(QStringLiteral("PRAGMA journal_mode = %1").arg(QLatin1String(journal)));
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
        const QList<QByteArray> expected = ownWorkbooks(db);
        ASSERT_TRUE(zip.has_value());
        const auto entries = readZip(*zip);
        ASSERT_EQ(entries.size(), expected.size());
        ASSERT_EQ(entries.size(), 3); // 1r A: first and second term; 2n B: first term
        for (qsizetype i = 0; i < entries.size(); ++i)
            EXPECT_TRUE(partsBesidesTheirTime(entries[i].bytes) == partsBesidesTheirTime(expected[i]))
                << entries[i].name.toStdString();
        EXPECT_EQ(test::unzipTestFailure(*zip), QString());
    }
}

// The connections the archive reads on all see one state of the data: grades changed and committed
// once the first pair is read, while most groups are still to be read, show in no pair.
TEST(GradesArchive, SpreadReadsSeeOneStateWhateverCommitsMeanwhile) {
    schema_test::SchemaDb file;
    Db& db = *file;
    walGroups(db, 8);
    QList<std::pair<qint64, qint64>> pairs;
    for (const ClassGroup& g : GroupsRepository::getGroups(db, true))
        for (const Term& term : SettingsRepository::getTerms(db))
            pairs.append({g.id, term.id});
    auto resultsOf = [&](Db& from) {
        QList<GroupTermResults> out;
        for (const TermResultsInput& input : TermResultsService::readInputs(from, pairs))
            out.append(computeTermResults(input));
        return out;
    };
    const QList<GroupTermResults> before = resultsOf(db);

    SnapshotReaders readers(SnapshotReaders::sharedFile(db), 3);
    readers.pin(db);
    Db writer(db.path());
    std::mutex writing;
    bool written = false;
    std::vector<std::optional<GroupTermResults>> read(size_t(pairs.size()));
    readTermResultsInputs(readers.connections(), pairs, [&](qsizetype i, TermResultsInput&& input) {
        {
            std::lock_guard lock(writing);
            if (!written)
                writer.exec(QStringLiteral("UPDATE grades SET score = score + 1 WHERE score IS NOT NULL"));
            written = true;
        }
        read[size_t(i)] = computeTermResults(input);
    });

    const QList<GroupTermResults> after = resultsOf(db);
    ASSERT_EQ(before.size(), pairs.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        ASSERT_TRUE(read[size_t(i)].has_value()) << i;
        EXPECT_TRUE(*read[size_t(i)] == before[i]) << "pair " << i;
        if (!before[i].activities.isEmpty()) {
            EXPECT_FALSE(after[i] == before[i]) << "pair " << i; // the write did change it
        }
    }
}

// The archive of a database object: the same workbooks, from one state even while the grades of
// every group change meanwhile; then the new state.
TEST(GradesArchive, FromTheAppDatabaseHoldsOneStateOfTheData) {
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("notara.sqlite"));
    QList<QByteArray> old;
    {
        Db db(path);
        openSchema(db, [] { return QDateTime(QDate(2025, 3, 10), QTime(10, 0)); });
        walGroups(db, 6);
        old = ownWorkbooks(db);
    }
    AppDatabase database(path, schemaOpener());
    auto archive = buildGradesArchive(database, catalan());
    const auto raised = database.run([](Db& db) {
        db.exec(QStringLiteral("UPDATE grades SET score = score + 1 WHERE score IS NOT NULL"));
    });
    const auto zip = test::await(archive);
    test::await(raised);
    QList<QByteArray> changed;
    {
        Db db(path);
        changed = ownWorkbooks(db);
    }
    ASSERT_TRUE(zip.has_value());
    EXPECT_TRUE(entriesAre(*zip, old) || entriesAre(*zip, changed));
    const auto later = test::await(buildGradesArchive(database, catalan()));
    ASSERT_TRUE(later.has_value());
    EXPECT_TRUE(entriesAre(*later, changed));
    EXPECT_EQ(test::unzipTestFailure(*later), QString());
}
