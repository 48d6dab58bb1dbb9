#include "data/reports/grades_archive.h"

#include "data/reports/report_fixture.h"
#include "data/schema_test_support.h"
#include "support/qstring_printer.h"
#include "support/unzip_check.h"
#include "support/xlsx_readback.h"

#include <gtest/gtest.h>
#include <zip.h>

using namespace brevalo;

namespace {

struct ArchiveEntry {
    QString name;
    QByteArray bytes;
};

// Every entry, read with libzip with its consistency checks on.
QList<ArchiveEntry> readZip(const QByteArray& bytes) {
    QList<ArchiveEntry> out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error) : nullptr;
    EXPECT_NE(archive, nullptr) << zip_error_strerror(&error);
    if (!archive)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, i, ZIP_FL_ENC_UTF_8, &st);
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        QByteArray content(qsizetype(st.size), '\0');
        EXPECT_EQ(zip_fread(file, content.data(), st.size), zip_int64_t(st.size));
        zip_fclose(file);
        out.append({QString::fromUtf8(st.name), content});
    }
    zip_close(archive);
    return out;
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
    for (const ArchiveEntry& e : entries)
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
