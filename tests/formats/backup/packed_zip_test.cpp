#include "formats/backup/packed_zip.h"

#include "base/app_error.h"
#include "support/qstring_printer.h"
#include "support/unzip_check.h"
#include "support/zip_entries.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace brevalo;

namespace {

QByteArray noise(qsizetype size) {
    QByteArray out(size, '\0');
    QRandomGenerator generator(7);
    for (char& c : out)
        c = char(generator.bounded(256));
    return out;
}

} // namespace

// Entries packed apart (as the workers do) make an archive that libzip and the unzip tool read back
// byte for byte: UTF-8 names, an empty entry, incompressible bytes, a stored entry, the date.
TEST(PackedZip, ArchiveOfPackedEntriesReadsBackIntact) {
    const QList<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("Notes - Àlgebra - 1r.xlsx"), QByteArray(70000, 'a') + "fi"},
        {QStringLiteral("buit.txt"), QByteArray()},
        {QStringLiteral("soroll.bin"), noise(100000)},
        {QStringLiteral("Ñandú/ça.txt"), QByteArray("dos")},
    };
    QList<NamedPackedEntry> entries;
    for (const auto& [name, bytes] : cases)
        entries.append({name, packZipEntry(bytes)});
    PackedZipEntry stored{QByteArray("tal qual"), 0, 8, false};
    stored.crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(stored.data.constData()), 8));
    entries.append({QStringLiteral("guardat.txt"), stored});
    const QDateTime when(QDate(2025, 3, 4), QTime(10, 20, 31));

    const QByteArray zip = writePackedZip(entries, when);

    const QList<test::ZipEntryRead> read = test::readZipEntries(zip);
    ASSERT_EQ(read.size(), cases.size() + 1);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(read[i].name, cases[i].first);
        EXPECT_EQ(read[i].bytes, cases[i].second) << i;
        EXPECT_EQ(read[i].method, ZIP_CM_DEFLATE);
        // Two-second steps, local time.
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(read[i].mtime), when.addSecs(-1));
    }
    EXPECT_EQ(read.last().bytes, QByteArray("tal qual"));
    EXPECT_EQ(read.last().method, ZIP_CM_STORE);
    EXPECT_EQ(test::unzipTestFailure(zip), QString());
}

TEST(PackedZip, EmptyArchiveAndDatesOutsideTheFormat) {
    const QByteArray empty = writePackedZip({}, QDateTime::currentDateTime());
    EXPECT_EQ(empty.size(), 22);
    EXPECT_TRUE(test::readZipEntries(empty).isEmpty());

    // Before 1980 the format has no date: the earliest it has is written.
    const QByteArray old = writePackedZip({{QStringLiteral("a.txt"), packZipEntry("a")}},
                                          QDateTime(QDate(1970, 1, 2), QTime(0, 0)));
    const QList<test::ZipEntryRead> read = test::readZipEntries(old);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(read[0].mtime), QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
}
