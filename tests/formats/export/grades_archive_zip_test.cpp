/*
 * Builds a grades archive in memory and has two independent readers open it, libzip and unzip, so
 * the writer is not judged by its own idea of the format. Entry names are tested first on their
 * own, then inside the archive, where clashes have to be solved the same way.
 */
#include "formats/export/grades_archive_zip.h"

#include "base/app_error.h"
#include "support/qstring_printer.h"
#include "support/unzip_check.h"

#include <gtest/gtest.h>
#include <zip.h>

using namespace brevalo;

TEST(GradesArchiveZip, NumbersNamesThatClashWhateverTheirCase) {
    // The set carries over from call to call, which is what makes the later names clash. The third
    // is spelled differently but equal apart from case, so it gets (3). The slash becomes a
    // hyphen, as in a ZIP name it would mean a folder.
    QSet<QString> used;
    EXPECT_EQ(uniqueEntryName(QStringLiteral("Notes - 1r A - 1r trimestre 2024-25"), used),
              QStringLiteral("Notes - 1r A - 1r trimestre 2024-25"));
    EXPECT_EQ(uniqueEntryName(QStringLiteral("Notes - 1r A - 1r trimestre 2024-25"), used),
              QStringLiteral("Notes - 1r A - 1r trimestre 2024-25 (2)"));
    EXPECT_EQ(uniqueEntryName(QStringLiteral("NOTES - 1R A - 1R TRIMESTRE 2024-25"), used),
              QStringLiteral("NOTES - 1R A - 1R TRIMESTRE 2024-25 (3)"));
    EXPECT_EQ(uniqueEntryName(QStringLiteral("Notes - 2n A/B - 1r"), used),
              QStringLiteral("Notes - 2n A-B - 1r"));
}

TEST(GradesArchiveZip, WritesAnArchiveThatOtherReadersAccept) {
    // The names differ only in À and à, so ignoring case has to work beyond ASCII.
    const QList<ArchiveWorkbook> books = {{QStringLiteral("Notes - Àlgebra - 1r"), QByteArray(5000, 'a')},
                                          {QStringLiteral("Notes - àlgebra - 1r"), QByteArray("dos")}};
    const QDateTime when(QDate(2025, 3, 4), QTime(10, 20, 30));
    const QByteArray zipBytes = encodeGradesArchive(books, when);

    // libzip: names in UTF-8, in order, each entry intact and deflated.
    zip_error_t error;
    zip_error_init(&error);
    // The source reads straight from zipBytes without owning it, so the bytes must outlive the
    // archive.
    zip_source_t* source = zip_source_buffer_create(zipBytes.constData(), zipBytes.size(), 0, &error);
    ASSERT_NE(source, nullptr);
    // ZIP_CHECKCONS adds stricter consistency checks when opening.
    zip_t* archive = zip_open_from_source(source, ZIP_CHECKCONS, &error);
    ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);
    ASSERT_EQ(zip_get_num_entries(archive, 0), 2);
    const QString expectedNames[] = {QStringLiteral("Notes - Àlgebra - 1r.xlsx"),
                                     QStringLiteral("Notes - àlgebra - 1r (2).xlsx")};
    for (int i = 0; i < 2; ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(archive, i, ZIP_FL_ENC_UTF_8, &st), 0);
        EXPECT_EQ(QString::fromUtf8(st.name), expectedNames[i]);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
        EXPECT_EQ(qint64(st.size), books[i].bytes.size());
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        ASSERT_NE(file, nullptr);
        QByteArray content(qsizetype(st.size), '\0');
        EXPECT_EQ(zip_fread(file, content.data(), st.size), zip_int64_t(st.size));
        zip_fclose(file);
        EXPECT_EQ(content, books[i].bytes);
    }
    zip_close(archive);

    // unzip -t checks every CRC on its own.
    EXPECT_EQ(test::unzipTestFailure(zipBytes), QString());
}
