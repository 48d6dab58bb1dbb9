/*
 * Checks where the application keeps its data and how an existing database gets there. Folder
 * resolution and roaming detection are driven by made-up environments and a registry held in
 * memory, so the Windows rules can be tested on other systems. The moves work on real files in a
 * temporary folder, where short texts take the place of databases and the tests compare what is
 * left in the previous, current and legacy folders. The last tests open real connections through
 * the chosen folder and, outside Windows, look at the permissions of what gets written.
 */
#include "base/app_error.h"
#include "base/error_log.h"
#include "data/app_database.h"
#include "data/app_folder.h"
#include "data/connection_native.h"
#include "data/database_files.h"
#include "data/local_folder_store.h"
#include "data/windows_profile_io.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <functional>
#include <stdexcept>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// Creates the parent folders and replaces an existing file. A failed open ends only this helper,
// not the test that called it. The file is closed on return, so its bytes can be read or stamped
// right after.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray content(const QString& path) {
    QFile file(path);
    // A marker text rather than an empty array, so that a missing file and an empty one compare
    // differently.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Hidden entries and sub-folders are listed too, so a forgotten marker or staging file makes a
// comparison fail. A folder that does not exist gives an empty list, the same as an empty folder.
QStringList names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

const QString kPolicies = "SOFTWARE\\Policies\\Microsoft\\Windows\\System";
const QString kProfiles = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// A registry held in maps. A value that was not put in reads as nullopt, which is how the tests
// express an absent policy or an unreadable profile entry.
class FakeRegistry : public RegistryReader {
public:
    QMap<QString, quint64> numbers; // "key|name"
    QMap<QString, QString> strings; // "key|name"
    // Null until a profile is added, which is different from a list with no entries.
    std::optional<QStringList> profiles;

    std::optional<quint64> readNumber(Root root, const QString& key, const QString& name) const override {
        EXPECT_EQ(root, Root::LocalMachine);
        const auto it = numbers.constFind(key + '|' + name);
        return it == numbers.constEnd() ? std::nullopt : std::optional<quint64>(*it);
    }
    std::optional<QString> readString(Root, const QString& key, const QString& name) const override {
        const auto it = strings.constFind(key + '|' + name);
        return it == strings.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    std::optional<QStringList> subkeys(Root, const QString& key) const override {
        return key == kProfiles ? profiles : std::nullopt;
    }
    // The order of the calls is the order subkeys() returns, and the case where the first matching
    // entry decides relies on it. Without a central path no value is stored at all, which the
    // tests keep apart from a blank one.
    void addProfile(const QString& sid, const QString& path, std::optional<QString> central) {
        if (!profiles)
            profiles = QStringList();
        profiles->append(sid);
        strings.insert(kProfiles + '\\' + sid + "|ProfileImagePath", path);
        if (central)
            strings.insert(kProfiles + '\\' + sid + "|CentralProfile", *central);
    }
};

const QString kRoaming = "C:\\Users\\anna\\AppData\\Roaming";
const QString kLocal = "C:\\Users\\anna\\AppData\\Local";
// The same place as Brevalo under kRoaming but with forward slashes, so finding that it lies
// inside APPDATA must not depend on the separator.
const QString kSupport = "C:/Users/anna/AppData/Roaming/Brevalo";

} // namespace

TEST(AppFoldersTest, ResolutionFromEnvironment) {
    struct Case {
        const char* what;
        Environment env;
        bool roams;
        AppFolders expected;
    };
    const QString localData = kLocal + "\\Brevalo";
    // The expected folders are the one in use, the previous one to move from, and whether the data
    // roams. A previous folder exists only when two distinct folders are known. In the third case
    // LOCALAPPDATA differs from APPDATA just in case, slashes and a trailing slash, so both count
    // as one folder: nothing to move from and roaming false, although the profile roams. The
    // lower-case variable names in the second case must be found as well.
    const Case cases[] = {
        {"ordinary profile: local data, roaming folder is the previous one",
         {{"APPDATA", kRoaming}, {"LOCALAPPDATA", kLocal}},
         false,
         {localData, kSupport, false}},
        {"roaming profile: the other way round",
         {{"appdata", kRoaming}, {"LocalAppData", kLocal}},
         true,
         {kSupport, localData, true}},
        {"LOCALAPPDATA equal to APPDATA",
         {{"APPDATA", kRoaming}, {"LOCALAPPDATA", "c:/users/anna/appdata/roaming/"}},
         true,
         {kSupport, std::nullopt, false}},
        {"no LOCALAPPDATA", {{"APPDATA", kRoaming}}, false, {kSupport, std::nullopt, false}},
        {"empty APPDATA",
         {{"APPDATA", ""}, {"LOCALAPPDATA", kLocal}},
         false,
         {kSupport, std::nullopt, false}},
        {"support folder outside APPDATA",
         {{"APPDATA", "D:\\Roaming"}, {"LOCALAPPDATA", kLocal}},
         false,
         {kSupport, std::nullopt, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AppFolders got = resolveAppFolders(c.env, c.roams, kSupport);
        EXPECT_EQ(got.dataDirectory, c.expected.dataDirectory);
        EXPECT_EQ(got.previousDirectory, c.expected.previousDirectory);
        EXPECT_EQ(got.roaming, c.expected.roaming);
    }
}

TEST(AppFoldersTest, RoamingProfileFromEnvironmentAndRegistry) {
    struct Case {
        const char* what;
        Environment env;
        std::function<void(FakeRegistry&)> registry;
        bool redirected;
        bool roaming;
    };
    const Environment ordinary{{"APPDATA", kRoaming}, {"USERPROFILE", "C:\\Users\\anna"}};
    const auto none = [](FakeRegistry&) {};
    // A redirected APPDATA is enough to count as roaming, without the registry. With APPDATA or
    // USERPROFILE missing there is nothing to compare, and a local path such as H:\AppData is then
    // not taken as redirected.
    const Case cases[] = {
        {"ordinary", ordinary, none, false, false},
        {"network APPDATA", {{"APPDATA", "\\\\srv\\perfils\\anna\\AppData"}}, none, true, true},
        {"APPDATA outside USERPROFILE",
         {{"APPDATA", "H:\\AppData"}, {"USERPROFILE", "C:\\Users\\anna"}},
         none,
         true,
         true},
        {"no USERPROFILE", {{"APPDATA", "H:\\AppData"}}, none, false, false},
        {"no APPDATA", {{"USERPROFILE", "C:\\Users\\anna"}}, none, false, false},
        {"policy DeleteRoamingCache = 1", ordinary,
         [](FakeRegistry& r) { r.numbers.insert(kPolicies + "|DeleteRoamingCache", 1); }, false, true},
        {"policy DeleteRoamingCache = 0", ordinary,
         [](FakeRegistry& r) { r.numbers.insert(kPolicies + "|DeleteRoamingCache", 0); }, false, false},
        {"central profile of this user", ordinary,
         [](FakeRegistry& r) {
             // This entry has a central profile but the path of another account, so it must not
             // settle the answer. The next one is the user's, spelled with other case and slashes,
             // and has to match all the same.
             r.addProfile("S-1-5-18", "C:\\Windows\\system32\\config\\systemprofile", QString("\\\\srv\\x"));
             r.addProfile("S-1-5-21-1", "c:/users/ANNA", QString("\\\\srv\\perfils\\anna"));
         },
         false, true},
        {"blank central profile", ordinary,
         [](FakeRegistry& r) { r.addProfile("S-1-5-21-1", "C:\\Users\\anna", QString("  ")); }, false, false},
        {"no central profile value", ordinary,
         [](FakeRegistry& r) { r.addProfile("S-1-5-21-1", "C:\\Users\\anna", std::nullopt); }, false, false},
        {"first matching entry decides", ordinary,
         [](FakeRegistry& r) {
             // The blank value in the first match ends the search with false. Had the search gone
             // on, the second entry would have given true.
             r.addProfile("S-1", "C:\\Users\\anna", QString(""));
             r.addProfile("S-2", "C:\\Users\\anna", QString("\\\\srv\\x"));
         },
         false, false},
        {"unreadable subkey is skipped", ordinary,
         [](FakeRegistry& r) {
             // Listed without any values, so reading its path gives nullopt. addProfile then
             // appends to this list instead of starting a new one.
             r.profiles = QStringList{"S-broken"};
             r.addProfile("S-1-5-21-1", "C:\\Users\\anna", QString("\\\\srv\\x"));
         },
         false, true},
        {"central profile of another user", ordinary,
         [](FakeRegistry& r) { r.addProfile("S-1-5-21-2", "C:\\Users\\joan", QString("\\\\srv\\x")); }, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRegistry registry;
        c.registry(registry);
        EXPECT_EQ(appDataRedirected(c.env), c.redirected);
        EXPECT_EQ(windowsRoamingProfile(c.env, registry), c.roaming);
    }
    FakeRegistry registry;
    registry.addProfile("S-1", "C:\\Users\\anna", QString("\\\\srv\\x"));
    // With no user folder, null or empty, no entry can be the user's, even though the registry
    // holds one with a central profile.
    EXPECT_FALSE(registryRoamingProfile(std::nullopt, registry));
    EXPECT_FALSE(registryRoamingProfile(QString(), registry));
}

TEST(MoveFileTest, MoveFileIfMissing) {
    test::TempDir dir;
    // Destination missing, its folder too: created and moved.
    put(dir.file("old/google.bin"), "token");
    moveFileIfMissing(dir.file("old/google.bin"), dir.file("new/deeper/google.bin"));
    EXPECT_EQ(content(dir.file("new/deeper/google.bin")), "token");
    EXPECT_FALSE(QFile::exists(dir.file("old/google.bin")));

    // Destination exists: it wins and the source goes.
    put(dir.file("old/google.bin"), "older");
    moveFileIfMissing(dir.file("old/google.bin"), dir.file("new/deeper/google.bin"));
    EXPECT_EQ(content(dir.file("new/deeper/google.bin")), "token");
    EXPECT_FALSE(QFile::exists(dir.file("old/google.bin")));

    // No source: nothing happens.
    moveFileIfMissing(dir.file("old/absent"), dir.file("new/absent"));
    EXPECT_FALSE(QFile::exists(dir.file("new/absent")));

    // A destination that cannot be created is reported.
    put(dir.file("old/a"), "a");
    // A plain file where a folder is needed makes creating the path fail without relying on
    // permissions, which would not stop a privileged user.
    put(dir.file("blocker"), "file");
    EXPECT_THROW(moveFileIfMissing(dir.file("old/a"), dir.file("blocker/sub/a")), FileSystemFailure);
    // A failed move leaves the source whole, so it can be tried again.
    EXPECT_EQ(content(dir.file("old/a")), "a");
}

TEST(MoveFileTest, MoveFolderContents) {
    test::TempDir dir;
    const QString from = dir.file("prev/Còpies de seguretat");
    const QString to = dir.file("cur/Còpies de seguretat");
    put(from + "/copia-auto-1.brevalo", "one");
    put(from + "/copia-auto-2.brevalo", "two-old");
    put(to + "/copia-auto-2.brevalo", "two-new");
    // The first file moves. The second exists on both sides, so the destination's text stays and
    // the source copy is dropped, which is what lets the source folder end empty.
    moveFolderContents(from, to);
    EXPECT_EQ(names(to), QStringList({"copia-auto-1.brevalo", "copia-auto-2.brevalo"}));
    EXPECT_EQ(content(to + "/copia-auto-2.brevalo"), "two-new");
    EXPECT_FALSE(QFileInfo::exists(from)); // ended empty, so removed

    // A sub-folder is not a plain file: it stays, and so does the folder.
    put(from + "/a.txt", "a");
    QDir().mkpath(from + "/sub");
    moveFolderContents(from, to);
    EXPECT_EQ(names(from), QStringList({"sub"}));
    EXPECT_EQ(content(to + "/a.txt"), "a");

    // A missing folder, or one that cannot receive files, fails nothing.
    moveFolderContents(dir.file("absent"), to);
    put(from + "/b.txt", "b");
    put(dir.file("blocker"), "x");
    // Unlike moveFileIfMissing, which throws when the destination cannot be made, moving a
    // folder's contents carries on quietly and leaves the files where they were.
    EXPECT_NO_THROW(moveFolderContents(from, dir.file("blocker/sub")));
    EXPECT_EQ(content(from + "/b.txt"), "b");
}

namespace {

// A previous folder, a current folder and a legacy folder in a temporary place.
class DatabaseMoveTest : public ::testing::Test {
protected:
    QString previous() const { return m_dir.file("Roaming/Brevalo"); }
    QString current() const { return m_dir.file("Local/Brevalo"); }
    QString legacy() const { return m_dir.file("Roaming/Notara Tavik/Notara Tavik"); }
    AppFolders folders() const { return AppFolders{current(), previous(), false}; }
    QString db(const QString& folder, const QString& suffix = {}) const {
        return folder + "/notara.sqlite" + suffix;
    }
    // Lies beside the current database and holds the stamp of the previous set taken when the copy
    // began. While it exists, a move is unfinished, and comparing the stamp tells whether the
    // previous files may be removed.
    QString marker() const { return current() + "/notara.sqlite.de-la-carpeta-antiga"; }

    test::TempDir m_dir;
};

} // namespace

TEST_F(DatabaseMoveTest, OrdinaryMoveCopiesThenRemovesThePreviousSet) {
    put(db(previous()), "main");
    put(db(previous(), "-wal"), "wal");
    EXPECT_EQ(findDesktopDirectory(folders(), std::nullopt), current());
    // The full listing also proves that neither the marker nor a staging file outlives a finished
    // move.
    EXPECT_EQ(names(current()), QStringList({"notara.sqlite", "notara.sqlite-wal"}));
    EXPECT_EQ(content(db(current())), "main");
    EXPECT_EQ(content(db(current(), "-wal")), "wal");
    EXPECT_TRUE(names(previous()).isEmpty());

    // A second opening finds nothing left to do.
    put(db(current()), "changed since");
    EXPECT_EQ(findDesktopDirectory(folders(), std::nullopt), current());
    EXPECT_EQ(content(db(current())), "changed since");
}

TEST_F(DatabaseMoveTest, MarkerDecidesWhetherThePreviousSetGoes) {
    // The app stopped after the copy, before the removal: the stamp still matches.
    put(db(previous()), "main");
    put(db(previous(), "-shm"), "shm");
    put(db(current()), "main");
    // Stamped after the previous files are written, since a later write to them would make the
    // marker stale.
    put(marker(), databaseSetStamp(previous()).toUtf8());
    moveDatabase(previous(), current());
    EXPECT_FALSE(QFile::exists(db(previous())));
    EXPECT_FALSE(QFile::exists(db(previous(), "-shm")));
    EXPECT_FALSE(QFile::exists(marker()));

    // The previous copy changed after the copy began: it stays, the local one is used.
    put(db(previous()), "written meanwhile");
    // A stamp that does not match the previous set, as if that set had been written to after the
    // copy.
    put(marker(), "4:0");
    EXPECT_EQ(findDesktopDirectory(folders(), std::nullopt), current());
    EXPECT_EQ(content(db(previous())), "written meanwhile");
    EXPECT_EQ(content(db(current())), "main");
    EXPECT_FALSE(QFile::exists(marker()));

    // Both hold a database and there is no marker: nothing moves.
    moveDatabase(previous(), current());
    EXPECT_EQ(content(db(previous())), "written meanwhile");
    EXPECT_EQ(content(db(current())), "main");

    // A marker without a previous database is dropped.
    QFile::remove(db(previous()));
    put(marker(), "1:1");
    moveDatabase(previous(), current());
    EXPECT_FALSE(QFile::exists(marker()));
}

// In write-ahead-log mode the latest commits may be in "-wal" alone: a log that changed, appeared
// or went since the copy began keeps the previous set, though the main file is untouched.
TEST_F(DatabaseMoveTest, ACompanionThatChangedKeepsThePreviousSet) {
    // The log grows, a journal appears, the log goes. The stamp therefore has to cover which
    // companions exist as well as their state.
    const std::function<void()> changes[] = {
        [&] { put(db(previous(), "-wal"), "wal with a later commit"); },
        [&] { put(db(previous(), "-journal"), "journal"); },
        [&] { QFile::remove(db(previous(), "-wal")); },
    };
    for (const auto& change : changes) {
        put(db(previous()), "main");
        put(db(previous(), "-wal"), "wal");
        // Clears the journal left by the second change, so that each round starts from the same
        // two files.
        QFile::remove(db(previous(), "-journal"));
        put(db(current()), "main");
        // The order matters: stamp first, then change, so the marker describes the set as it was
        // before the change.
        put(marker(), databaseSetStamp(previous()).toUtf8());
        change();
        moveDatabase(previous(), current());
        EXPECT_EQ(content(db(previous())), "main");
        EXPECT_FALSE(QFile::exists(marker()));
        QFile::remove(db(current()));
    }
    // Unchanged, the whole set goes.
    put(db(previous(), "-wal"), "wal");
    put(db(current()), "main");
    put(marker(), databaseSetStamp(previous()).toUtf8());
    moveDatabase(previous(), current());
    EXPECT_TRUE(names(previous()).isEmpty());
}

TEST_F(DatabaseMoveTest, InterruptedCopyIsRedone) {
    put(db(previous()), "complete main");
    put(db(previous(), "-journal"), "journal");
    // Left by a copy that stopped half-way: a stale marker and partial staging files.
    put(marker(), "1:1");
    // There is no main database in the current folder, only staging files, so the marker cannot
    // mean that the copy was completed and the copy starts over.
    put(db(current()) + ".migracio", "compl");
    // The previous set has no "-wal", so this leftover must be discarded. Renamed into place, it
    // would put a foreign log next to the new main file.
    put(db(current(), "-wal") + ".migracio", "stale wal");
    EXPECT_EQ(findDesktopDirectory(folders(), std::nullopt), current());
    EXPECT_EQ(names(current()), QStringList({"notara.sqlite", "notara.sqlite-journal"}));
    EXPECT_EQ(content(db(current())), "complete main");
    EXPECT_TRUE(names(previous()).isEmpty());
}

TEST_F(DatabaseMoveTest, FailedMoveKeepsUsingThePreviousFolder) {
    put(db(previous()), "main");
    // Takes the name of the parent folder, so the current folder cannot be created.
    put(m_dir.file("Local"), "a file where the folder should be");
    const AppFolders blocked{m_dir.file("Local/Brevalo"), previous(), false};
    // The failure is not thrown to the caller: the previous folder is returned, and the app can go
    // on with the database it already has.
    EXPECT_EQ(findDesktopDirectory(blocked, legacy()), previous());
    EXPECT_EQ(content(db(previous())), "main");
}

TEST_F(DatabaseMoveTest, LegacyFolderIsCopiedOnlyOnce) {
    put(db(legacy()), "legacy");
    put(db(legacy(), "-wal"), "legacy wal");
    // A stale companion in the destination must not be read as part of the copy.
    put(db(current(), "-shm"), "stale shm");
    const AppFolders only{current(), std::nullopt, false};
    EXPECT_EQ(findDesktopDirectory(only, legacy()), current());
    EXPECT_EQ(content(db(current())), "legacy");
    EXPECT_EQ(content(db(current(), "-wal")), "legacy wal");
    // The legacy set has no "-shm", so the one found in the destination belongs to some other
    // database and has to go.
    EXPECT_FALSE(QFile::exists(db(current(), "-shm")));
    EXPECT_EQ(content(db(legacy())), "legacy"); // the legacy files stay

    // The start-up recovery sets the broken database aside; reopening must not bring the legacy
    // one back.
    ASSERT_TRUE(setAsideDatabase(current(), QDateTime(QDate(2025, 3, 5), QTime(9, 7, 3))));
    // The legacy database is still there and the current folder has none, the same situation as
    // the first call, yet nothing is copied. That the copy was made must therefore be remembered
    // apart from the database itself.
    EXPECT_EQ(findDesktopDirectory(only, legacy()), current());
    EXPECT_FALSE(QFile::exists(db(current())));
    EXPECT_FALSE(QFile::exists(db(current(), "-wal")));
}

TEST_F(DatabaseMoveTest, LegacyFolderIsIgnoredOnceTheDataFolderHasADatabase) {
    put(db(legacy()), "legacy");
    put(db(current()), "mine");
    const AppFolders only{current(), std::nullopt, false};
    // Copies nothing, but still uses up the one chance: after the current database is removed, the
    // next opening does not bring the legacy one in.
    EXPECT_FALSE(copyLegacyDataOnce(legacy(), current()));
    EXPECT_EQ(content(db(current())), "mine");
    QFile::remove(db(current()));
    EXPECT_EQ(findDesktopDirectory(only, legacy()), current());
    EXPECT_FALSE(QFile::exists(db(current())));
}

TEST(LegacyFolderTest, LegacyFolderLiesInAppData) {
    // A missing or an empty APPDATA gives no legacy folder at all, rather than a path relative to
    // the working directory.
    EXPECT_EQ(legacyDirectory({}), std::nullopt);
    EXPECT_EQ(legacyDirectory({{"APPDATA", ""}}), std::nullopt);
    EXPECT_EQ(legacyDirectory({{"APPDATA", "/data/roaming"}}), "/data/roaming/Notara Tavik/Notara Tavik");
}

TEST_F(DatabaseMoveTest, DatabaseDirectoryIsTheLastChosenFolder) {
    put(db(previous()), "main");
    put(m_dir.file("Local"), "a file where the folder should be");
    EXPECT_EQ(chooseDatabaseDirectory(AppFolders{current(), previous(), false}, std::nullopt), previous());
    // The last choice is kept outside the fixture, since this function takes no argument. A test
    // has to choose a folder before it reads it, or it could see the choice of an earlier test.
    EXPECT_EQ(databaseDirectory(), previous());
    // With the obstacle gone, the second choice completes the move that failed, and the remembered
    // folder follows it.
    QFile::remove(m_dir.file("Local"));
    EXPECT_EQ(chooseDatabaseDirectory(AppFolders{current(), previous(), false}, std::nullopt), current());
    EXPECT_EQ(databaseDirectory(), current());
}

TEST_F(DatabaseMoveTest, ConnectionOpensTheDatabaseInTheChosenFolder) {
    {
        // SQLite creates a missing file but not a missing folder. The inner block closes this
        // connection before the move, so no open handle or companion file gets in the way.
        QDir().mkpath(previous());
        Db seed(db(previous()));
        seed.exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (42)");
    }
    bool opened = false;
    // The folder is passed as a function, so the move is part of opening the connection and is
    // done before the database file is opened.
    auto connection = openConnection([&] { return chooseDatabaseDirectory(folders(), std::nullopt); },
                                     [&](Db&) { opened = true; });
    AppDatabase database(connection);
    auto value = database.run([](Db& session) {
        auto st = session.prepare("SELECT x FROM t");
        st.executeStep();
        return std::make_pair(st.getColumn(0).getInt(), session.path());
    });
    // result() blocks until the statement has finished, so the values checked below, opened among
    // them, are set by then.
    EXPECT_EQ(value.result().first, 42);
    EXPECT_EQ(value.result().second, db(current()));
    EXPECT_TRUE(opened);
    EXPECT_EQ(databaseDirectory(), current());
    EXPECT_FALSE(QFile::exists(db(previous())));
}

TEST_F(DatabaseMoveTest, ConnectionFailsEveryStatementWhenNoFolderCanBeChosen) {
    auto connection = openConnection([]() -> QString { throw FileSystemFailure("no folder"); }, {});
    AppDatabase database(connection);
    // Both statements are queued before either is waited for, so the failed opening has to reach
    // the second one too.
    auto first = database.run([](Db&) { return 1; });
    auto second = database.run([](Db&) { return 2; });
    EXPECT_THROW(first.waitForFinished(), RemoteFailure);
    EXPECT_THROW(second.waitForFinished(), RemoteFailure);
}

#ifndef Q_OS_WIN
namespace {

// The permission bits of a file or folder, as the system keeps them.
unsigned modeOf(const QString& path) {
    // Masking with perms::all keeps the nine permission bits and drops special ones such as
    // set-group-id, which a folder may inherit from its parent.
    return unsigned(std::filesystem::status(std::filesystem::path(path.toStdString())).permissions() &
                    std::filesystem::perms::all);
}

} // namespace

// Grades, notes and support plans are the teacher's alone, whatever the umask: the data folder is
// 0700 and the database, its companions, the automatic copies and the error log 0600.
TEST_F(DatabaseMoveTest, DataFilesAreTheirOwnersAlone) {
    // Under this mask new files would come out as 0644 and folders as 0755, so the stricter modes
    // expected below cannot come from the environment. The old mask is put back at the end because
    // it applies to the whole process.
    const mode_t before = ::umask(022);
    // A folder and a database an earlier run left open to everyone.
    QDir().mkpath(current());
    put(db(current(), "-shm"), "");
    // Qt writes these flags as four hex digits for owner, current user, group and others, so
    // 0x6644 is mode 0644 and 0x7755 below is 0755.
    QFile::setPermissions(db(current(), "-shm"), QFile::Permissions(0x6644));
    QFile::setPermissions(current(), QFile::Permissions(0x7755));

    auto connection = openConnection([&] { return current(); }, {});
    AppDatabase database(connection);
    auto writing = database.run([](Db& session) {
        // Write-ahead logging makes SQLite keep "-wal" and "-shm" files beside the database. They
        // normally go when the last connection closes, so the modes are checked while database is
        // still open.
        session.exec("PRAGMA journal_mode = WAL");
        session.exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1)");
    });
    writing.waitForFinished();
    EXPECT_EQ(modeOf(current()), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        ASSERT_TRUE(QFile::exists(db(current(), suffix))) << suffix;
        EXPECT_EQ(modeOf(db(current(), suffix)), 0600u) << suffix;
    }

    // An automatic copy, and its marker's kind of file.
    LocalFolderStore store(current() + "/Còpies de seguretat");
    store.uploadFileNow("copia-auto-1.brevalo", "copy");
    EXPECT_EQ(modeOf(current() + "/Còpies de seguretat/copia-auto-1.brevalo"), 0600u);

    // The error log, in a data folder it makes itself.
    const QString logFolder = m_dir.file("Fresh/Brevalo");
    {
        ErrorLog::Options options;
        options.folder = [logFolder]() -> std::optional<QString> { return logFolder; };
        options.clock = [] { return QDateTime(QDate(2026, 1, 1), QTime(9, 0)); };
        ErrorLog log(options);
        log.record(std::runtime_error("x"), std::nullopt, "test");
        log.read().waitForFinished();
    }
    EXPECT_EQ(modeOf(logFolder), 0700u);
    EXPECT_EQ(modeOf(logFolder + "/registre-errors.txt"), 0600u);
    ::umask(before);
}
#endif
