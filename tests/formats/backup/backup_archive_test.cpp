/*
 * Tests writing, opening and reading backup archives, and the names given to backup files. Most
 * archives are built in memory with writeZipArchive and then damaged, enlarged or given odd
 * contents, so that openBackup must refuse them with the right kind of error. Photos are read in a
 * second step from the opened backup, with limits of their own. Written archives are also checked
 * with the system's unzip, which has to be installed for that test to pass.
 */
#include "formats/backup/auto_backup_name.h"
#include "formats/backup/backup_archive.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// The smallest document that opens without an error. One test cuts off its last character to put
// padding before the closing brace, so it has to end in exactly one brace.
const QByteArray kDocument = R"({"format":"notara-tavik-backup","formatVersion":1,"schemaVersion":5,)"
                             R"("exportedAt":"2025-01-31T17:05:09.123Z","tables":{},"photoMeta":{}})";

// The format is right and "tables" is an object, so a case built with this can fail only through
// the fields it passes in the middle.
QByteArray document(const QByteArray& middle) {
    return R"({"format":"notara-tavik-backup",)" + middle + R"(,"tables":{}})";
}

// Without deflate the JSON lies in the archive as plain bytes, which lets a test find and change a
// piece of it.
QByteArray zipOf(const QByteArray& json, bool deflate = true) {
    return writeZipArchive({{QStringLiteral("notara.json"), json, deflate}}, QDateTime::currentDateTime());
}

// Answers the kind of error that opening raises. If nothing is raised the failure is recorded
// here, and the value returned is one that no test expects.
BackupError kindOf(const QByteArray& bytes, const BackupLimits& limits = {}) {
    try {
        openBackup(bytes, limits);
    } catch (const BackupException& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no failure";
    return BackupError::restoreFailed;
}

// Runs the system's unzip on the bytes written to a file; answers its standard output.
QByteArray unzip(const test::TempDir& dir, const QByteArray& zip, const QStringList& args) {
    const QString path = dir.file(QStringLiteral("copia.brevalo"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(zip);
    file.close();
    QProcess process;
    // The path goes after the options, as unzip wants it.
    process.start(QStringLiteral("unzip"), args + QStringList{path});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

QByteArray unzipMember(const test::TempDir& dir, const QByteArray& zip, const QString& member) {
    const QString path = dir.file(QStringLiteral("copia.brevalo"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(zip);
    file.close();
    QProcess process;
    // With -p unzip writes the bare contents to standard output, with no names or messages, so
    // they can be compared byte for byte. The member's name must follow the archive's path, which
    // the helper above, putting the path last, cannot do.
    process.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, member});
    EXPECT_TRUE(process.waitForFinished(60000));
    return process.readAllStandardOutput();
}

} // namespace

TEST(BackupArchiveTest, AStandardUnzipReadsTheDocumentFirstAndThePhotosUnchanged) {
    test::TempDir dir;
    QByteArray photo(5000, Qt::Uninitialized);
    // 251 is prime and does not divide 7919, so the bytes run through all values from 0 to 250
    // before repeating. Zero bytes and values above 127 are among them, and any treatment as text
    // would show.
    for (int i = 0; i < photo.size(); ++i)
        photo[i] = char((i * 7919) % 251);
    const QByteArray zip =
        writeBackupArchive(kDocument, {{12, photo}, {3, QByteArray("jpeg")}}, QDateTime::currentDateTime());
    ASSERT_TRUE(zip.startsWith("PK\x03\x04"));
    // The option -Z1 lists bare names, one per line, in the archive's order: the document comes
    // first, and 12 before 3 shows that photos are not sorted by number.
    const QString listing = QString::fromUtf8(unzip(dir, zip, {QStringLiteral("-Z1")}));
    EXPECT_EQ(listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("notara.json"), QStringLiteral("photos/12.jpg"),
                           QStringLiteral("photos/3.jpg")}));
    EXPECT_TRUE(unzip(dir, zip, {QStringLiteral("-t")}).contains("No errors detected"));
    EXPECT_EQ(unzipMember(dir, zip, QStringLiteral("notara.json")), kDocument);
    EXPECT_EQ(unzipMember(dir, zip, QStringLiteral("photos/12.jpg")), photo);
}

TEST(BackupArchiveTest, EachReadingCheckGivesItsKind) {
    const QByteArray good = zipOf(kDocument);
    const QByteArray otherZip =
        writeZipArchive({{QStringLiteral("foto.jpg"), QByteArray("x"), true}}, QDateTime::currentDateTime());
    struct Case {
        const char* what;
        QByteArray bytes;
        BackupError kind;
    };
    // The kinds follow the order of the checks. What is no readable zip, lacks notara.json or
    // names another format is not a backup; broken JSON or UTF-8 is corrupt before any field is
    // looked at. The format comes before the versions, so a document without it is not a backup
    // even though schemaVersion is missing too. A higher version is newer, while 0, 5.0 or a
    // missing or unreadable field is corrupt.
    const QList<Case> cases = {
        {"a text file", QByteArray("Hola, això no és un zip"), BackupError::notABackup},
        {"three bytes", QByteArray("PK\x03"), BackupError::notABackup},
        {"a truncated zip", good.left(good.size() / 2), BackupError::notABackup},
        {"a zip without notara.json", otherZip, BackupError::notABackup},
        {"a JSON array", zipOf("[]"), BackupError::corrupt},
        {"not JSON", zipOf("{\"format\": "), BackupError::corrupt},
        {"bad UTF-8", zipOf("{\"format\":\"\xff\xfe\"}"), BackupError::corrupt},
        {"another format", zipOf(R"({"format":"altre","formatVersion":1,"schemaVersion":5})"),
         BackupError::notABackup},
        {"no format", zipOf(R"({"formatVersion":1})"), BackupError::notABackup},
        {"formatVersion 2",
         zipOf(document(R"("formatVersion":2,"schemaVersion":5,"exportedAt":"2025-01-31T17:05:09Z")")),
         BackupError::newerVersion},
        {"schemaVersion 6",
         zipOf(document(R"("formatVersion":1,"schemaVersion":6,"exportedAt":"2025-01-31T17:05:09Z")")),
         BackupError::newerVersion},
        {"schemaVersion 0",
         zipOf(document(R"("formatVersion":1,"schemaVersion":0,"exportedAt":"2025-01-31T17:05:09Z")")),
         BackupError::corrupt},
        {"schemaVersion 5.0",
         zipOf(document(R"("formatVersion":1,"schemaVersion":5.0,"exportedAt":"2025-01-31T17:05:09Z")")),
         BackupError::corrupt},
        {"no exportedAt", zipOf(document(R"("formatVersion":1,"schemaVersion":5)")), BackupError::corrupt},
        {"an unreadable exportedAt",
         zipOf(document(R"("formatVersion":1,"schemaVersion":5,"exportedAt":"ahir")")), BackupError::corrupt},
        {"tables as a list",
         zipOf(
             R"({"format":"notara-tavik-backup","formatVersion":1,"schemaVersion":5,"exportedAt":"2025-01-31T17:05:09Z","tables":[]})"),
         BackupError::corrupt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kindOf(c.bytes), c.kind) << c.what;
}

TEST(BackupArchiveTest, ADocumentThatFailsItsCrcIsCorrupt) {
    // Stored without deflate, so that the date can be found in the raw bytes and changed without
    // breaking the compression.
    QByteArray zip = zipOf(kDocument, false);
    const qsizetype at = zip.indexOf("2025-01-31T17");
    ASSERT_GT(at, 0);
    // The year 2025 becomes 3025, still a valid date in valid JSON, so only the CRC can give the
    // change away.
    zip[at] = '3'; // the stored bytes change, the recorded CRC does not
    try {
        openBackup(zip);
        FAIL() << "no failure";
    } catch (const BackupException& e) {
        EXPECT_EQ(e.kind(), BackupError::corrupt);
        EXPECT_TRUE(e.message().contains(QStringLiteral("El JSON no coincideix amb el CRC del zip")))
            << e.message().toStdString();
    }
}

TEST(BackupArchiveTest, AZipBombIsRefusedWithoutInflatingIt) {
    // 300 MiB of spaces deflate to a few hundred KiB; reading stops at the document's limit.
    const QByteArray bomb = zipOf(kDocument.left(kDocument.size() - 1) + QByteArray(300 << 20, ' ') + "}");
    // The padding sits before the closing brace and keeps the JSON valid, and the file itself is
    // small, so the inflated size alone is at fault. The kind tells the two limits apart: corrupt
    // for the document, not a backup for a file over maxFileBytes.
    ASSERT_LT(bomb.size(), 2 << 20);
    EXPECT_EQ(kindOf(bomb), BackupError::corrupt);
    // A file too big to be a backup is not opened at all.
    BackupLimits small;
    small.maxFileBytes = 100;
    EXPECT_EQ(kindOf(zipOf(kDocument), small), BackupError::notABackup);
}

// The zip reader builds a directory entry for every entry an end record declares, before any check
// of ours: a 173 MiB file of two million empty entries took 600 MB to open. The count is bounded
// first, taking every end record in the file's tail, since the reader tries each one it finds.
TEST(BackupArchiveTest, AnArchiveOfTooManyEntriesIsRefusedBeforeItIsOpened) {
    QList<ZipEntryIn> entries{{QStringLiteral("notara.json"), kDocument, true}};
    for (int i = 0; i < 4; ++i)
        entries.append({QStringLiteral("x%1").arg(i), QByteArray(), false});
    const QByteArray five = writeZipArchive(entries, QDateTime::currentDateTime());
    // The same archive with an end record in its comment that declares one entry.
    QByteArray decoy = five;
    // An end record without a comment is 22 bytes long, so the real one has to start exactly 22
    // bytes before the end.
    const qsizetype end = decoy.lastIndexOf("PK\x05\x06");
    ASSERT_EQ(end, decoy.size() - 22);
    // Offset 20 holds the low byte of the comment's length. The bytes added next are 4 + 4 + 4 +
    // 10 = 22 long, so the false end record counts as the real one's comment.
    decoy[end + 20] = char(22);
    decoy += QByteArray("PK\x05\x06", 4) + QByteArray(4, '\0') + QByteArray("\x01\x00\x01\x00", 4) +
             QByteArray(10, '\0');

    BackupLimits limits;
    // One less than the five entries. The decoy declares 1 in its last end record and 5 in the one
    // before, and the larger number decides.
    limits.maxEntries = 4;
    EXPECT_EQ(kindOf(five, limits), BackupError::notABackup);
    EXPECT_EQ(kindOf(decoy, limits), BackupError::notABackup);
    // The limit itself is still allowed: five entries pass with maxEntries at 5, with or without
    // the decoy.
    limits.maxEntries = 5;
    EXPECT_NO_THROW(openBackup(five, limits));
    EXPECT_NO_THROW(openBackup(decoy, limits));

    // Past 65 535 entries the count is in the 64-bit end record that a locator points to.
    const auto le = [](quint64 v, int size) {
        QByteArray out;
        // Lowest byte first, as zip stores numbers. Shifting a 64-bit value by 64 or more is
        // undefined, so bytes from the ninth on are written as zero, which le(0, 10) relies on.
        for (int i = 0; i < size; ++i)
            out += char(i < 8 ? (v >> (8 * i)) & 0xFF : 0);
        return out;
    };
    // The record is 56 bytes long and its size field leaves out the first 12, hence 44. The two
    // counts, for this disk and in total, differ on purpose: the larger one, 2 000 001, has to
    // come out.
    const QByteArray record64 = le(0x06064b50, 4) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 8) +
                                le(2'000'000, 8) + le(2'000'001, 8) + le(0, 8) + le(0, 8);
    const QByteArray locator = le(0x07064b50, 4) + le(0, 4) + le(0, 8) + le(1, 4);
    // Both counts are 0xFFFF, the mark that the real number is in the 64-bit record.
    const QByteArray endRecord = le(0x06054b50, 4) + le(0, 4) + le(0xFFFF, 2) + le(0xFFFF, 2) + le(0, 10);
    EXPECT_EQ(largestDeclaredZipEntries(record64 + locator + endRecord), 2'000'001u);
    // Offset 0 now holds the locator itself and not a 64-bit record, so the 16-bit count of 65 535
    // stands.
    EXPECT_EQ(largestDeclaredZipEntries(locator + endRecord), 0xFFFFu); // the locator points at no record
}

TEST(BackupArchiveTest, PhotosOfTheFileStudentsAreReadDamagedOnesCounted) {
    const QByteArray meta = R"({"format":"notara-tavik-backup","formatVersion":1,"schemaVersion":5,)"
                            R"("exportedAt":"2025-01-31T17:05:09Z","tables":{},"photoMeta":{)"
                            R"("1":{"updatedAt":1700000000,"syncUpdatedAt":5,"syncDevice":"dev"},)"
                            R"("2":{"updatedAt":"ahir","syncUpdatedAt":null,"syncDevice":7},)"
                            R"("3":{"updatedAt":1},"x":{}}})";
    QByteArray zip = writeZipArchive({{QStringLiteral("notara.json"), meta, true},
                                      {QStringLiteral("photos/1.jpg"), QByteArray("FOTO-U"), false},
                                      {QStringLiteral("photos/2.jpg"), QByteArray("FOTO-DOS"), false},
                                      {QStringLiteral("photos/3.jpg"), QByteArray("FOTO-TRES"), false},
                                      {QStringLiteral("photos/9.jpg"), QByteArray("FOTO-NOU"), false},
                                      {QStringLiteral("photos/4.png"), QByteArray("FOTO-PNG"), false}},
                                     QDateTime::currentDateTime());
    // The photo is stored, so one changed byte breaks its CRC and nothing else in the archive.
    zip[zip.indexOf("FOTO-TRES")] = 'X';
    OpenedBackup opened = openBackup(zip);
    // Photo 9 is not asked for, and photo 4 exists only as a .png, which is not taken for a photo.
    const BackupPhotos photos = readBackupPhotos(opened, {1, 2, 3, 4});
    EXPECT_EQ(photos.photos.keys(), (QList<qint64>{1, 2}));
    EXPECT_EQ(photos.photos.value(2), QByteArray("FOTO-DOS"));
    // Only the damaged photo 3 counts; the missing photo 4 does not.
    EXPECT_EQ(photos.unreadable, 1);
    // Photo 3 has valid metadata, but it is left out because its photo could not be read.
    EXPECT_EQ(photos.meta.keys(), (QList<qint64>{1, 2}));
    EXPECT_EQ(photos.meta.value(1), (PhotoMeta{QStringLiteral("dev"), 5, 1700000000}));
    // Fields of the wrong type, such as a text for updatedAt or a number for syncDevice, fall back
    // to their defaults without costing the photo.
    EXPECT_EQ(photos.meta.value(2), PhotoMeta{});
}

TEST(BackupArchiveTest, InflatedPhotosHaveLimitsOfTheirOwnAndTogether) {
    // Repeated letters shrink to very little, so the limits below can only be hit by counting
    // inflated bytes.
    const QByteArray big(64 * 1024, 'a');
    QList<ZipEntryIn> entries{{QStringLiteral("notara.json"), kDocument, true}};
    for (int id = 1; id <= 4; ++id)
        entries.append({photoEntryName(id), big, true});
    const QByteArray zip = writeZipArchive(entries, QDateTime::currentDateTime());
    BackupLimits limits;
    // Each photo of 64 KiB is over 32 KiB, so all four are counted as unreadable and the rest of
    // the backup stays usable.
    limits.maxPhotoBytes = 32 * 1024;
    OpenedBackup tooBigEach = openBackup(zip, limits);
    EXPECT_EQ(readBackupPhotos(tooBigEach, {1, 2, 3, 4}, limits).unreadable, 4);

    limits.maxPhotoBytes = 1 << 20;
    // Each photo now fits, but together they make 256 KiB, over the 200 KiB allowed. Passing the
    // total ends the reading with an error instead of leaving photos out.
    limits.maxTotalBytes = 200 * 1024;
    OpenedBackup tooBigTogether = openBackup(zip, limits);
    try {
        readBackupPhotos(tooBigTogether, {1, 2, 3, 4}, limits);
        FAIL() << "no failure";
    } catch (const BackupException& e) {
        EXPECT_EQ(e.kind(), BackupError::corrupt);
    }
}

TEST(BackupArchiveTest, NamesOfManualAndAutomaticBackups) {
    // The local date, not the UTC one.
    EXPECT_EQ(backupFileName(QDateTime(QDate(2025, 3, 5), QTime(0, 30))),
              QStringLiteral("brevalo-copia-2025-03-05.brevalo"));
    // Automatic names carry the moment in UTC to the second, unlike the manual ones, and a device
    // tag only when one is given.
    const QDateTime moment(QDate(2025, 1, 31), QTime(7, 5, 9), Qt::UTC);
    EXPECT_EQ(autoBackupName(moment, std::nullopt), QStringLiteral("copia-auto-20250131-070509.brevalo"));
    EXPECT_EQ(autoBackupName(moment, QStringLiteral("ab12")),
              QStringLiteral("copia-auto-20250131-070509-ab12.brevalo"));
    // Parsing has to give back the moment and tag that made the name. The time 246000 further down
    // means 24 hours and 60 minutes after midnight on 31 January, which is 01:00 on 1 February.
    const auto parsed = parseAutoBackupName(QStringLiteral("copia-auto-20250131-070509-ab12.brevalo"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->time, moment);
    EXPECT_EQ(parsed->deviceTag, QStringLiteral("ab12"));
    // Out-of-range values carry over.
    EXPECT_EQ(parseAutoBackupName(QStringLiteral("copia-auto-20250131-246000.brevalo"))->time,
              QDateTime(QDate(2025, 2, 1), QTime(1, 0), Qt::UTC));
    // The whole name has to match: capitals in the tag, a date one digit short, an empty tag,
    // another extension or a character in front all refuse it. The names ending in a line break
    // are there because a "$" in a regular expression also matches just before one.
    for (const char* name : {"copia-auto-20250131-070509-ABC.brevalo", "copia-auto-2025013-070509.brevalo",
                             "copia-auto-20250131-070509-.brevalo", "copia-auto-20250131-070509.zip",
                             "~copia-auto-20250131-070509.brevalo", "copia-auto-20250131-070509.brevalo\n",
                             "copia-auto-20250131-070509-ab12.brevalo\n"})
        EXPECT_FALSE(parseAutoBackupName(QString::fromLatin1(name))) << name;
    // A tag may have at most 32 characters, so 33 are refused and 32 accepted.
    EXPECT_FALSE(parseAutoBackupName(QStringLiteral("copia-auto-20250131-070509-") +
                                     QString(33, QLatin1Char('a')) + QStringLiteral(".brevalo")));
    EXPECT_TRUE(parseAutoBackupName(QStringLiteral("copia-auto-20250131-070509-") +
                                    QString(32, QLatin1Char('a')) + QStringLiteral(".brevalo")));
    // Only letters and digits count, in lower case, and the first eight are kept: 3f2a9b7cdd01
    // becomes 3f2a9b7c.
    EXPECT_EQ(deviceTagOf(QStringLiteral("3F2A-9B7C-DD01")), QStringLiteral("3f2a9b7c"));
    // With nothing left the tag is "0", since an empty one would make a name that parsing refuses.
    EXPECT_EQ(deviceTagOf(QStringLiteral("--·--")), QStringLiteral("0"));
}
