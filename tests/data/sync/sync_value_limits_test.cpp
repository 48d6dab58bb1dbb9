// Rows and photos from another device that no form of the program could have made: decimals and
// days past their columns, and a term that ends before it starts, are skipped with a notice;
// photos are checked as a picked one is.
#include "data/sync/change_tracking.h"
#include "formats/student_photo.h"
#include "support/jpeg_photo.h"
#include "support/sync_devices.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace brevalo;
using brevalo::test::SyncDevice;

namespace {

// A fixed merge time, far above the change time of 10 that the remote rows carry, keeps the result
// independent of the real clock.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1750000000000);

// The days are taken as raw JSON so that a test can pass text that is not a date. The uid doubles
// as the name.
SyncJson termRow(const std::string& uid, const SyncJson& start, const SyncJson& end) {
    return {{"uid", uid},        {"updatedAt", 10}, {"device", "remote"}, {"name", uid},
            {"startDay", start}, {"endDay", end},   {"sortOrder", 0}};
}

// The row refers to group "g1" and term "t0", so both must be accepted in the same merge for a
// block to be judged on its own numbers.
SyncJson blockRow(const std::string& uid, const SyncJson& weight, const SyncJson& base,
                  const SyncJson& value) {
    return {{"uid", uid},         {"updatedAt", 10},     {"device", "remote"}, {"group", "g1"},
            {"term", "t0"},       {"name", uid},         {"weight", weight},   {"kind", "standard"},
            {"pointsBase", base}, {"pointValue", value}, {"sortOrder", 0}};
}

// The category is always "b0", which therefore has to be a valid block; otherwise activities would
// be lost with their parent and not for their own values.
SyncJson activityRow(const std::string& uid, const SyncJson& day, const SyncJson& maxScore,
                     const SyncJson& weight) {
    return {{"uid", uid},        {"updatedAt", 10},   {"device", "remote"},   {"category", "b0"},
            {"name", uid},       {"day", day},        {"maxScore", maxScore}, {"weight", weight},
            {"type", "numeric"}, {"description", ""}, {"sortOrder", 0},       {"createdAt", 1}};
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The hash is computed from the bytes themselves, so a photo made here passes the hash check
// unless a test alters it. The last member is empty because nothing has been shrunk yet.
SyncDownloadedPhoto download(const QString& uid, const QByteArray& bytes) {
    SyncPhotoMeta meta;
    meta.hash = sha256Hex(bytes);
    meta.updatedAt = 100;
    meta.device = QStringLiteral("remote");
    return {bytes, SyncPhotoDownload{uid, meta}, std::nullopt};
}

QByteArray jpegOf(int width, int height) {
    return test::jpegOfSize(width, height, Qt::darkMagenta);
}

} // namespace

TEST(SyncValueLimitsTest, RowsWithDecimalsOrDaysPastTheirColumnsAreSkippedWithANotice) {
    SyncDevice d;
    const SyncJson group = {{"uid", "g1"},    {"updatedAt", 10}, {"device", "remote"},
                            {"name", "1r A"}, {"subject", ""},   {"color", 1},
                            {"archived", 0},  {"sortOrder", 0},  {"createdAt", 1}};
    // Rows sit on both sides of each limit. Weight 100 passes in b0 and 100.5 fails in b2; base 10
    // passes in b1 and 10.01 fails in b4; point value 0.01 passes in b1 and 0 fails in b5. The day
    // 2024-02-29 exists but 2023-02-29 does not, "2025-10-1" lacks a digit, and t7 shows that a
    // term of a single day is allowed.
    const auto r = d.merge(
        test::remoteState({
            {"groups", {group}},
            {"terms",
             {termRow("t0", "2025-09-08", "2025-12-19"), termRow("t1", "0001-01-01", "9999-12-31"),
              termRow("t2", "not-a-date", "2025-12-19"), termRow("t3", "2025-09-08", "99999-99-99"),
              termRow("t4", "-0001-01-01", "2025-12-19"), termRow("t5", "2023-02-29", "2025-12-19"),
              termRow("t6", "2025-12-19", "2025-09-08"), termRow("t7", "2025-12-19", "2025-12-19")}},
            {"categories",
             {blockRow("b0", 100, 0, 10), blockRow("b1", 0, 10, 0.01), blockRow("b2", 100.5, 5, 0.5),
              blockRow("b3", -1e308, 5, 0.5), blockRow("b4", 50, 10.01, 0.5), blockRow("b5", 50, 5, 0)}},
            {"activities",
             {activityRow("a0", "2024-02-29", 1000, 1000), activityRow("a1", "2025-10-01", 0.5, 0.5),
              activityRow("a2", "2025-10-01", 0, 1), activityRow("a3", "2025-10-01", 1e308, 1),
              activityRow("a4", "2025-10-01", 10, 0), activityRow("a5", "2025-10-1", 10, 1)}},
        }),
        kNow);
    // In LIKE, the underscore stands for exactly one character, so this picks t0 to t7 and leaves
    // out longer uids such as those of the default terms.
    EXPECT_EQ(
        d.text("SELECT group_concat(uid) FROM (SELECT uid FROM terms WHERE uid LIKE 't_' ORDER BY uid)"),
        "t0,t1,t7");
    EXPECT_EQ(d.text("SELECT group_concat(uid) FROM (SELECT uid FROM categories ORDER BY uid)"), "b0,b1");
    EXPECT_EQ(d.text("SELECT group_concat(uid) FROM (SELECT uid FROM activities ORDER BY uid)"), "a0,a1");
    const QStringList skipped = r.noticesOf(SyncNotice::dataSkipped);
    // One notice for each refused row: five terms (t2 to t6), four blocks (b2 to b5) and four
    // activities (a2 to a5).
    EXPECT_EQ(skipped.size(), 13) << skipped.join('\n').toStdString();
    // A term that ends before it starts, as the term form refuses it.
    const QStringList endsBefore = skipped.filter(QStringLiteral("t6"));
    ASSERT_EQ(endsBefore.size(), 1);
    EXPECT_TRUE(endsBefore.first().contains(QStringLiteral("endDay"))) << endsBefore.first().toStdString();
}

TEST(SyncValueLimitsTest, DownloadedPhotosAreCheckedAsAPickedOne) {
    const QByteArray small = test::jpegPhoto(2000, 3);
    QByteArray padded = jpegOf(2000, 1000);
    // Zeros after the end of the JPEG data leave the picture readable but add 4 MiB to the file,
    // so the byte size alone makes it too big to keep.
    padded.append(QByteArray(4 * 1024 * 1024, '\0'));
    const QByteArray notAnImage(4096, 'x');
    SyncDownloadedPhoto mismatched = download(QStringLiteral("s4"), small);
    // A hash of the right length that does not belong to these bytes.
    mismatched.download.meta.hash = QString(64, u'0');

    const SyncCheckedPhotos checked =
        checkDownloadedPhotos({download(QStringLiteral("s1"), small), download(QStringLiteral("s2"), padded),
                               download(QStringLiteral("s3"), notAnImage), mismatched});
    // The three kept photos stay in the order given, s1, s2 and s4; s3 cannot be read as an image
    // and is reported separately.
    ASSERT_EQ(checked.photos.size(), 3);
    EXPECT_EQ(checked.photos[0].download.uid, QStringLiteral("s1"));
    EXPECT_FALSE(checked.photos[0].shrunk.has_value());
    EXPECT_EQ(checked.photos[1].download.uid, QStringLiteral("s2"));
    ASSERT_TRUE(checked.photos[1].shrunk.has_value());
    EXPECT_LE(checked.photos[1].shrunk->size(), kMaxKeptStudentPhotoBytes);
    QBuffer buffer;
    // The data has to be set before opening, since QBuffer ignores setData() while it is open.
    buffer.setData(*checked.photos[1].shrunk);
    buffer.open(QIODevice::ReadOnly);
    // The 2000 by 1000 picture is reduced to a long side of 512 with its 2:1 shape kept.
    EXPECT_EQ(QImageReader(&buffer).size(), QSize(512, 256));
    // Left for the hash check to turn away, as before.
    EXPECT_EQ(checked.photos[2].download.uid, QStringLiteral("s4"));
    ASSERT_EQ(checked.notImages.size(), 1);
    EXPECT_TRUE(checked.notImages[0].contains(QStringLiteral("s3")));
}

// The shrunk copy is stored as this device's own later change, so that it replaces the big one
// everywhere instead of being fetched again at every sync.
TEST(SyncValueLimitsTest, AShrunkPhotoIsStoredAsThisDevicesLaterChange) {
    SyncDevice d;
    d.exec("INSERT INTO \"groups\" (name) VALUES ('1r A')");
    // The uid must equal that of the download, because it is what ties the photo to this student;
    // the group just inserted has id 1.
    d.exec("INSERT INTO students (group_id, first_name, uid) VALUES (1, 'Anna', 's1')");
    QByteArray padded = jpegOf(1024, 1024);
    padded.append(QByteArray(1024 * 1024, '\0'));
    const SyncCheckedPhotos checked = checkDownloadedPhotos({download(QStringLiteral("s1"), padded)});
    ASSERT_EQ(checked.photos.size(), 1);
    ASSERT_TRUE(checked.photos[0].shrunk.has_value());
    SyncEngine engine(*d.db);
    // Taken before the photo is written, so it describes the database as it was without it.
    const QString fingerprint = localSyncFingerprint(*d.db);
    const SyncPhotosApplied applied = engine.applyPhotos(checked.photos, fingerprint);
    EXPECT_EQ(applied.written, 1);
    EXPECT_TRUE(applied.mismatched.isEmpty());
    EXPECT_EQ(d.integer("SELECT length(bytes) FROM student_photos"), checked.photos[0].shrunk->size());
    // The download carries change time 100. A later time makes the shrunk copy win over the remote
    // one when the two are merged.
    EXPECT_GT(d.integer("SELECT sync_updated_at FROM student_photos"), 100);
    EXPECT_EQ(d.text("SELECT sync_device FROM student_photos"), d.deviceId());
    // Still to be sent: the stored fingerprint does not take it in.
    EXPECT_NE(applied.fingerprint, localSyncFingerprint(*d.db));
    // The hash is that of the stored bytes and not of the download, so it differs from the hash
    // the remote state holds for this student.
    EXPECT_EQ(engine.localPhotoHashes().value(QStringLiteral("s1")), sha256Hex(*checked.photos[0].shrunk));
}
