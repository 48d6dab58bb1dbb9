/*
 * Treats Windows paths as text: they are normalized, compared, and cut down to the part below a
 * folder, whatever their case or separators. Environment lookups ignore case too, and tell an
 * empty value from a missing one. Joining a name to a folder takes a single plain name and throws
 * on anything that could lead elsewhere.
 */
#include "platform/file_system.h"
#include "platform/windows_paths.h"

#include <gtest/gtest.h>

using namespace brevalo;

TEST(WindowsPathsTest, NormalizeResolvesSeparatorsDotsAndTrailingSlashes) {
    EXPECT_EQ(winpath::normalize("C:/Users/anna/AppData/"), "C:\\Users\\anna\\AppData");
    EXPECT_EQ(winpath::normalize("C:\\Users\\.\\anna\\..\\joan"), "C:\\Users\\joan");
    EXPECT_EQ(winpath::normalize("C:\\..\\Users"), "C:\\Users");
    // The two leading backslashes mark a network path and stay, while the doubled one further in
    // shrinks to one.
    EXPECT_EQ(winpath::normalize("\\\\server\\share\\\\perfils"), "\\\\server\\share\\perfils");
}

TEST(WindowsPathsTest, EqualityAndContainmentFollowWindowsRules) {
    struct Case {
        const char* folder;
        const char* path;
        bool equal;
        bool within;
    };
    // Containment is strict, so a folder is not within itself, and it goes by whole components:
    // Annabel is not below Anna. Dots are resolved first, which takes Anna\..\Joan out of Anna.
    const Case cases[] = {
        {"C:\\Users\\Anna", "c:/users/anna", true, false},
        {"C:\\Users\\Anna\\", "C:\\Users\\Anna", true, false},
        {"C:\\Users\\Anna", "C:\\Users\\Anna\\AppData\\Roaming", false, true},
        {"C:/Users/Anna", "C:\\USERS\\anna\\AppData", false, true},
        {"C:\\Users\\Anna", "C:\\Users\\Annabel\\AppData", false, false},
        {"C:\\Users\\Anna", "D:\\Users\\Anna\\AppData", false, false},
        {"C:\\Users\\Anna", "C:\\Users\\Anna\\..\\Joan\\AppData", false, false},
        {"\\\\srv\\perfils\\anna", "\\\\SRV\\Perfils\\anna\\AppData", false, true},
        {"\\\\srv\\perfils\\anna", "\\srv\\perfils\\anna\\AppData", false, false},
        {"", "C:\\Users", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " | " + c.path);
        EXPECT_EQ(winpath::equals(c.folder, c.path), c.equal);
        EXPECT_EQ(winpath::isWithin(c.folder, c.path), c.within);
    }
    // The remainder keeps the path's own capitals, though the folder matched regardless of case.
    EXPECT_EQ(winpath::relativeBelow("C:\\Users\\anna\\AppData\\Roaming",
                                     "c:/users/anna/appdata/roaming/Brevalo/x"),
              "Brevalo\\x");
}

TEST(WindowsPathsTest, EnvironmentNamesAreCaseInsensitive) {
    const Environment env{{"AppData", "C:\\R"}, {"EMPTY", ""}};
    EXPECT_EQ(environmentValue(env, "APPDATA"), "C:\\R");
    EXPECT_EQ(environmentValue(env, "EMPTY"), "");
    EXPECT_EQ(nonEmptyEnvironmentValue(env, "empty"), std::nullopt);
    EXPECT_EQ(environmentValue(env, "LOCALAPPDATA"), std::nullopt);
}

TEST(FileSystemTest, OnlyPlainNamesJoinAFolder) {
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "..\\..\\x", "C:x", "/etc/passwd"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(files::isPlainFileName(bad));
        EXPECT_THROW(files::childPath("/tmp/f", bad), std::exception);
    }
    // Built as a QString because a C string would end at the null and pass as "a".
    EXPECT_FALSE(files::isPlainFileName(QString("a") + QChar(0) + "b"));
    for (const char* good : {"notara.sqlite", "~copia-auto-1.brevalo", "..notes", "a b.txt"})
        EXPECT_TRUE(files::isPlainFileName(good)) << good;
    EXPECT_EQ(files::childPath("/tmp/f", "x"), "/tmp/f/x");
}
