/*
 * Runs the set-aside functions against real files in a temporary folder: renaming the database and
 * its companions to a dated stem, putting them back, counting the copies and deleting them. Tests
 * write small files with put, call the function, then compare the complete listing from names, so
 * a leftover or lost file shows as well as a wrong result. The moment is passed in where a name or
 * an age depends on it, which keeps results independent of the clock.
 */
#include "base/app_error.h"
#include "data/database_files.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace brevalo;
using namespace std::chrono_literals;

namespace {

// The ASSERT macros need a void function and leave only put itself, so the calling test goes on
// after a failure here. An invalid modified, the default, keeps the time the write gave the file.
void put(const QString& path, const QByteArray& bytes, const QDateTime& modified = {}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.flush(); // a later flush would touch the modification time again
    if (modified.isValid()) {
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
}

// A file that cannot be opened gives a marker instead of empty bytes, so it cannot pass for an
// empty file.
QByteArray content(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Folders and hidden entries are listed too, in name order, so one comparison covers everything in
// the folder.
QStringList names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Month, day, hour, minute and second are all single digits, so the stem must pad each with a
// zero: 9:07:03 becomes 090703.
const QDateTime kMoment(QDate(2025, 3, 5), QTime(9, 7, 3));
const QString kStem = "notara-apartada-20250305-090703";

} // namespace

TEST(SetAsideTest, SetsAsideTheFilesThatExist) {
    test::TempDir dir;
    EXPECT_EQ(setAsideStem(kMoment), kStem);
    EXPECT_EQ(setAsideStem(QDateTime(QDate(2031, 12, 31), QTime(23, 59, 59))),
              "notara-apartada-20311231-235959");

    put(dir.file("notara.sqlite"), "main");
    put(dir.file("notara.sqlite-wal"), "wal");
    EXPECT_EQ(setAsideDatabase(dir.path(), kMoment), kStem);
    // Only the companion that existed is renamed; the absent ones are no error. The exact list
    // also proves that the old names are gone.
    EXPECT_EQ(names(dir.path()), QStringList({kStem + ".sqlite", kStem + ".sqlite-wal"}));
    EXPECT_EQ(content(dir.file(kStem + ".sqlite-wal")), "wal");
}

TEST(SetAsideTest, WithoutMainFileNothingMoves) {
    test::TempDir dir;
    put(dir.file("notara.sqlite-wal"), "wal");
    put(dir.file("notara.sqlite-shm"), "shm");
    // Without the main file there is no database to set aside, so the companions keep their names
    // and the result is empty rather than a stem.
    EXPECT_EQ(setAsideDatabase(dir.path(), kMoment), std::nullopt);
    EXPECT_EQ(names(dir.path()), QStringList({"notara.sqlite-shm", "notara.sqlite-wal"}));
}

TEST(SetAsideTest, FailureOnTheMainFileRestoresTheCompanions) {
    test::TempDir dir;
    put(dir.file("notara.sqlite"), "main");
    put(dir.file("notara.sqlite-journal"), "journal");
    put(dir.file("notara.sqlite-wal"), "wal");
    // A folder in the way of the main file's new name.
    ASSERT_TRUE(QDir(dir.path()).mkdir(kStem + ".sqlite"));
    // The main file cannot be renamed onto a folder. Whatever was already renamed has to return to
    // its own name, or the main file would stand without its journal or WAL.
    EXPECT_THROW(setAsideDatabase(dir.path(), kMoment), FileSystemFailure);
    EXPECT_EQ(content(dir.file("notara.sqlite")), "main");
    EXPECT_EQ(content(dir.file("notara.sqlite-journal")), "journal");
    EXPECT_EQ(content(dir.file("notara.sqlite-wal")), "wal");
    EXPECT_FALSE(QFile::exists(dir.file(kStem + ".sqlite-wal")));
}

TEST(SetAsideTest, PutBackReplacesTheNewDatabase) {
    test::TempDir dir;
    put(dir.file("notara.sqlite"), "broken");
    put(dir.file("notara.sqlite-wal"), "broken wal");
    const auto stem = setAsideDatabase(dir.path(), kMoment);
    ASSERT_TRUE(stem);
    // The failed restore left a new, empty database.
    put(dir.file("notara.sqlite"), "empty");
    // The set-aside copy has no -shm, so putting it back must also remove this one; otherwise the
    // old database would sit beside a companion of the new one.
    put(dir.file("notara.sqlite-shm"), "empty shm");
    putBackDatabase(dir.path(), *stem);
    EXPECT_EQ(names(dir.path()), QStringList({"notara.sqlite", "notara.sqlite-wal"}));
    EXPECT_EQ(content(dir.file("notara.sqlite")), "broken");
    EXPECT_EQ(content(dir.file("notara.sqlite-wal")), "broken wal");

    // Only stems of ours are accepted.
    EXPECT_THROW(putBackDatabase(dir.path(), "../notara-apartada-20250305-090703"), FileSystemFailure);
    EXPECT_THROW(putBackDatabase(dir.path(), "x"), FileSystemFailure);
    // A refused stem must be rejected before the live database is touched.
    EXPECT_EQ(content(dir.file("notara.sqlite")), "broken");
}

TEST(SetAsideTest, CountingAndDeletingRecogniseOnlyExactNames) {
    test::TempDir dir;
    put(dir.file(kStem + ".sqlite"), "a");
    // The same stem as the file above: a database counts once however many files it has. The first
    // file on its own would already count.
    put(dir.file(kStem + ".sqlite-wal"), "a");
    put(dir.file("notara-apartada-20250101-000000.sqlite"), "b");
    // Not recognised: other case, three-digit year, unknown suffix, a trailing line break, a folder,
    // the live database.
    const QStringList strangers{
        "Notara-apartada-20250305-090703.sqlite",       "notara-apartada-202-0305-090703.sqlite",
        "notara-apartada-20250305-090703.sqlite-old",   "notara-apartada-20250101-000000.sqlite\n",
        "notara-apartada-20250101-000000.sqlite-wal\n", "notara.sqlite"};
    // The first name differs from a recognised one only in case, so the test needs a
    // case-sensitive file system to keep both files.
    for (const QString& name : strangers)
        put(dir.file(name), "keep");
    ASSERT_TRUE(QDir(dir.path()).mkdir("notara-apartada-20240101-000000.sqlite"));

    EXPECT_EQ(countSetAsideDatabases(dir.path()), 2);
    EXPECT_EQ(countSetAsideDatabases(dir.file("absent")), 0);
    EXPECT_EQ(deleteSetAsideDatabases(dir.file("absent")), 0);

    // Two databases, though three files go.
    EXPECT_EQ(deleteSetAsideDatabases(dir.path()), 2);
    QStringList expected = strangers;
    expected.append("notara-apartada-20240101-000000.sqlite");
    expected.sort();
    EXPECT_EQ(names(dir.path()), expected);
}

TEST(SetAsideTest, AgeComesFromTheNameOnly) {
    test::TempDir dir;
    const QDateTime now(QDate(2025, 6, 20), QTime(12, 0, 0));
    // The two stems lie on either side of the 30-day limit but on the same date: 2025-05-21 at
    // 11:59:59 and at 13:00:00. Comparing dates without times could not tell them apart.
    const QString old = setAsideStem(now.addSecs(-(30 * 86400 + 1)));
    const QString young = setAsideStem(now.addSecs(-(29 * 86400 + 23 * 3600)));
    // File times say the opposite of the names.
    put(dir.file(old + ".sqlite"), "old", now);
    put(dir.file(old + ".sqlite-shm"), "old", now);
    put(dir.file(young + ".sqlite"), "young", now.addYears(-2));
    EXPECT_EQ(deleteSetAsideDatabases(dir.path(), 30 * 24h, now), 1);
    EXPECT_EQ(names(dir.path()), QStringList({young + ".sqlite"}));
}

// No copy of ours is named with a date that never was: such a name gives it no age to keep it by,
// so it goes with the old ones instead of staying for good.
TEST(SetAsideTest, AnImpossibleDateIsAgedOut) {
    test::TempDir dir;
    const QDateTime now(QDate(2025, 6, 20), QTime(12, 0, 0));
    const QString young = setAsideStem(now.addSecs(-3600));
    put(dir.file(young + ".sqlite"), "young");
    // Each stem has the right number of digits but no valid moment: month 13, 30 February, hour
    // 25, and all zeros.
    for (const char* stem : {"notara-apartada-20251345-000000", "notara-apartada-20250230-120000",
                             "notara-apartada-20250101-250000", "notara-apartada-00000000-000000"}) {
        put(dir.file(QString::fromLatin1(stem) + ".sqlite"), "x");
        put(dir.file(QString::fromLatin1(stem) + ".sqlite-wal"), "x");
    }
    // Four stems with two files each count as four. The copy that is one hour old stays, so the
    // limit still protects names with a real date.
    EXPECT_EQ(deleteSetAsideDatabases(dir.path(), 30 * 24h, now), 4);
    EXPECT_EQ(names(dir.path()), QStringList({young + ".sqlite"}));
}

TEST(SetAsideTest, StartUpCleanUpNeverFails) {
    test::TempDir dir;
    const QDateTime now(QDate(2025, 6, 20), QTime(12, 0, 0));
    const QString old = setAsideStem(now.addDays(-31));
    const QString young = setAsideStem(now.addDays(-1));
    put(dir.file(old + ".sqlite"), "old");
    put(dir.file(young + ".sqlite"), "young");
    // The folder comes from a callable, so an exception while finding it is raised inside the
    // function, which can contain it. No limit is passed here: the built-in one must fall between
    // 1 and 31 days.
    clearOldSetAsideDatabases([&] { return std::optional<QString>(dir.path()); }, now);
    EXPECT_EQ(names(dir.path()), QStringList({young + ".sqlite"}));

    EXPECT_NO_THROW(clearOldSetAsideDatabases([] { return std::optional<QString>(); }, now));
    EXPECT_NO_THROW(clearOldSetAsideDatabases(
        []() -> std::optional<QString> { throw FileSystemFailure("no folder"); }, now));
}
