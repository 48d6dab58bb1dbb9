// Backups carrying values no form of the program could have stored, and photos as big as a file may
// carry: read as corrupt, or checked as a picked photo is.
#include "../schema_test_support.h"
#include "data/backup/backup_codec.h"
#include "data/backup/backup_restore.h"
#include "formats/student_photo.h"
#include "support/backup_year.h"
#include "support/jpeg_photo.h"

#include <nlohmann/json.hpp>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <limits>

using namespace brevalo;
using namespace brevalo::schema_test;

namespace {

const QDateTime kExportTime(QDate(2025, 1, 31), QTime(17, 5, 9, 123), Qt::UTC);

// The document of a small year, every table holding a row.
nlohmann::json yearDocument() {
    SchemaDb s;
    test::fillYear(*s, {.groups = 1, .studentsPerGroup = 2, .activitiesPerGroup = 1, .photoBytes = 0});
    ZipArchiveReader zip(exportBackup(*s, kExportTime));
    const std::optional<QByteArray> text =
        zip.checkedContent(*zip.find(QStringLiteral("notara.json")), kMaxBackupDocumentBytes);
    return nlohmann::json::parse(text->toStdString());
}

QByteArray zipOf(const nlohmann::json& document, const QList<ZipEntryIn>& photos = {}) {
    QList<ZipEntryIn> entries{
        {QStringLiteral("notara.json"), QByteArray::fromStdString(document.dump()), true}};
    entries += photos;
    return writeZipArchive(entries, QDateTime::currentDateTime());
}

bool readsAsCorrupt(const QByteArray& file) {
    try {
        decodeBackup(file);
    } catch (const BackupException& e) {
        return e.kind() == BackupError::corrupt;
    }
    return false;
}

QSize imageSize(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

QByteArray jpegOf(int width, int height) {
    return test::jpegOfSize(width, height, Qt::darkCyan);
}

} // namespace

TEST(BackupValueLimitsTest, DecimalsAndDaysPastTheirColumnsMakeTheFileCorrupt) {
    const nlohmann::json document = yearDocument();
    const double huge = 1e308;
    const struct {
        const char* table;
        const char* field;
        nlohmann::json value;
        bool corrupt;
    } cases[] = {
        {"activities", "maxScore", 1000, false},
        {"activities", "maxScore", 0.01, false},
        {"activities", "maxScore", 1000.5, true},
        {"activities", "maxScore", 0, true},
        {"activities", "maxScore", -1, true},
        {"activities", "maxScore", huge, true},
        {"activities", "weight", 1000, false},
        {"activities", "weight", 0.5, false},
        {"activities", "weight", 0, true},
        {"activities", "weight", -huge, true},
        {"grades", "score", 0, false},
        {"grades", "score", 1000, false},
        {"grades", "score", nullptr, false},
        {"grades", "score", 1000.01, true},
        {"grades", "score", -0.5, true},
        {"grades", "score", huge, true},
        {"categories", "weight", 0, false},
        {"categories", "weight", 100, false},
        {"categories", "weight", 100.5, true},
        {"categories", "weight", -1, true},
        {"categories", "pointsBase", 0, false},
        {"categories", "pointsBase", 10, false},
        {"categories", "pointsBase", 10.01, true},
        {"categories", "pointValue", 10, false},
        {"categories", "pointValue", 0.25, false},
        {"categories", "pointValue", 0, true},
        {"rubric_levels", "score", 0, false},
        {"rubric_levels", "score", 10, false},
        {"rubric_levels", "score", 10.5, true},
        {"rubric_levels", "score", -0.1, true},
        {"rubric_criteria", "weight", 100, false},
        {"rubric_criteria", "weight", 0.1, false},
        {"rubric_criteria", "weight", 100.5, true},
        {"rubric_criteria", "weight", 0, true},
        {"activities", "day", "2024-02-29", false},
        {"activities", "day", "0001-01-01", false},
        {"activities", "day", "9999-12-31", false},
        {"activities", "day", "2023-02-29", true},
        {"activities", "day", "not-a-date", true},
        {"activities", "day", "99999-99-99", true},
        {"activities", "day", "-0001-01-01", true},
        {"activities", "day", "0000-01-01", true},
        {"activities", "day", "2024-9-1", true},
        {"terms", "startDay", "2025-13-01", true},
        {"terms", "endDay", "2025-12-32", true},
        // A term that ends before it starts: the term form refuses it.
        {"terms", "endDay", "0001-01-01", true},
        {"terms", "startDay", "9999-12-31", true},
        {"terms", "endDay", "9999-12-31", false},
        {"attendance_records", "day", "", true},
        {"point_events", "day", "2025-10-15 ", true},
        {"point_events", "day", "2025-10-15", false},
    };
    for (const auto& c : cases) {
        nlohmann::json doc = document;
        auto& rows = doc["tables"][c.table];
        ASSERT_FALSE(rows.empty()) << c.table;
        rows[0][c.field] = c.value;
        const QByteArray file = zipOf(doc);
        const std::string what = std::string(c.table) + "." + c.field + " = " + c.value.dump();
        if (c.corrupt)
            EXPECT_TRUE(readsAsCorrupt(file)) << what;
        else
            EXPECT_EQ(decodeBackup(file).rowCount(QString::fromLatin1(c.table)), qsizetype(rows.size()))
                << what;
    }
}

// The tester's file: photos of 16 MiB that zip to a few kilobytes. Each comes back at the stored
// size, one that is no image is counted as unreadable, and the restored data back up again.
TEST(BackupValueLimitsTest, BigRestoredPhotosAreShrunkAndNonImagesLeftOut) {
    nlohmann::json document = yearDocument();
    const auto& students = document["tables"]["students"];
    ASSERT_EQ(students.size(), 2u);
    const qint64 first = students[0]["id"].get<qint64>();
    const qint64 second = students[1]["id"].get<qint64>();
    constexpr int k16MiB = 16 * 1024 * 1024;
    // A real photo with 16 MiB of nothing after its end, and 16 MiB of nothing at all.
    QByteArray padded = jpegOf(1600, 1200);
    padded.append(QByteArray(k16MiB - padded.size(), '\0'));
    const QByteArray blank(k16MiB, '\0');
    const QByteArray small = test::jpegPhoto(3000, 5);
    ASSERT_EQ(padded.size(), k16MiB);

    const QByteArray file = zipOf(document, {{photoEntryName(first), padded, true}});
    const BackupData data = decodeBackup(file);
    ASSERT_TRUE(data.photos.contains(first));
    EXPECT_LE(data.photos.value(first).size(), kMaxKeptStudentPhotoBytes);
    EXPECT_EQ(imageSize(data.photos.value(first)), QSize(512, 384));
    EXPECT_EQ(data.unreadablePhotos, 0);

    const BackupData mixed = decodeBackup(
        zipOf(document, {{photoEntryName(first), blank, true}, {photoEntryName(second), small, true}}));
    EXPECT_FALSE(mixed.photos.contains(first));
    EXPECT_FALSE(mixed.photoMeta.contains(first));
    // A photo already at the stored size comes back byte for byte.
    EXPECT_EQ(mixed.photos.value(second), small);
    EXPECT_EQ(mixed.unreadablePhotos, 1);

    SchemaDb target;
    restoreBackup(*target, data);
    EXPECT_LE(integer(*target, "SELECT max(length(bytes)) FROM student_photos"), kMaxKeptStudentPhotoBytes);
    EXPECT_NO_THROW(requireBackupWouldBeMade(*target, kExportTime));
}

// The last check of a restore, before it commits: the backup of what it leaves would be made.
TEST(BackupValueLimitsTest, TheCheckBeforeARestoreCommitsIsTheBackupsOwnCap) {
    SchemaDb s;
    test::fillYear(*s, {.groups = 1, .studentsPerGroup = 4, .activitiesPerGroup = 1, .photoBytes = 20000});
    const qint64 whole = exportBackup(*s, kExportTime).size();
    EXPECT_NO_THROW(requireBackupWouldBeMade(*s, kExportTime, whole));
    EXPECT_THROW(requireBackupWouldBeMade(*s, kExportTime, whole - 1), AppError);
    // The plain sum of the parts is no proof: a document that deflates well still fits.
    EXPECT_NO_THROW(requireBackupWouldBeMade(*s, kExportTime, whole + 16));
}
