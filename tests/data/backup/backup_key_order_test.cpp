// The keys of a backup's document may come in any order: the rows are read before the header is
// judged, yet they are judged by it as a whole document would be.
#include "data/backup/backup_codec.h"

#include <gtest/gtest.h>

using namespace brevalo;

namespace {

// Packs the document as the single entry of a zip, with no photo entries beside it.
QByteArray backupOf(const std::string& document) {
    return writeZipArchive({{QStringLiteral("notara.json"), QByteArray::fromStdString(document), true}},
                           QDateTime::currentDateTime());
}

// The header after the tables.
std::string tablesFirst(const std::string& tables, int schemaVersion, int formatVersion = 1) {
    // Puts tables and photoMeta ahead of format and both versions, so a reader going front to back
    // meets the rows before it can know how to judge them.
    return R"({"tables":)" + tables + R"(,"photoMeta":{},"format":"notara-tavik-backup","formatVersion":)" +
           std::to_string(formatVersion) + R"(,"schemaVersion":)" + std::to_string(schemaVersion) +
           R"(,"exportedAt":"2025-01-31T17:05:09.123Z"})";
}

// The student has no supportPlan, which schema 4 allows and schema 5 does not. The unknown key
// junk nests arrays and objects, so passing over it means skipping a whole subtree.
const std::string kStudentWithoutPlan =
    R"({"groups":[{"id":1,"name":"1r A","subject":"","color":0,"archived":false,"sortOrder":0,)"
    R"("createdAt":0}],"students":[{"id":7,"groupId":1,"firstName":"Joan","lastName":"Puig","notes":"",)"
    R"("sortOrder":0,"createdAt":0,"junk":[[1,2],{"a":[]}]}]})";

// Gives nullopt when the file decodes. An exception of another type is not caught and fails the
// test.
std::optional<BackupError> kindOf(const QByteArray& bytes) {
    try {
        decodeBackup(bytes);
    } catch (const BackupException& e) {
        return e.kind();
    }
    return std::nullopt;
}

} // namespace

TEST(BackupKeyOrder, FieldsAVersionLackedAreFilledOnceTheVersionIsKnown) {
    const BackupData v4 = decodeBackup(backupOf(tablesFirst(kStudentWithoutPlan, 4)));
    ASSERT_EQ(v4.rowsOf<Student>().size(), 1);
    EXPECT_FALSE(v4.rowsOf<Student>().first().supportPlan);
    EXPECT_EQ(v4.rowsOf<Student>().first().firstName, QStringLiteral("Joan"));
    // Under schema 5 the same rows are refused, since a missing supportPlan is filled in only for
    // versions that lacked it.
    EXPECT_EQ(kindOf(backupOf(tablesFirst(kStudentWithoutPlan, 5))), BackupError::corrupt);
}

TEST(BackupKeyOrder, TheHeaderIsJudgedBeforeTheRowsWhereverItStands) {
    // Both tables are malformed, so a verdict other than corrupt shows that the header was judged
    // first.
    const std::string broken = R"({"groups":[{"id":"uno"}],"students":{}})";
    // In the last case substr(1) drops the opening brace, which leaves one object with tables
    // twice: the bad row 7 sits in the first and must not count.
    const struct {
        const char* what;
        std::string document;
        std::optional<BackupError> kind;
    } cases[] = {
        {"a newer schema", tablesFirst(broken, 6), BackupError::newerVersion},
        {"a newer format", tablesFirst(broken, 5, 2), BackupError::newerVersion},
        {"another format", R"({"tables":{"groups":[1]},"format":"x"})", BackupError::notABackup},
        {"broken rows", tablesFirst(broken, 5), BackupError::corrupt},
        {"a table named again stands in for the first",
         tablesFirst(R"({"groups":[{"id":"uno"}],"groups":[]})", 5), std::nullopt},
        {"tables named again", R"({"tables":{"groups":[7]},)" + tablesFirst("{}", 5).substr(1), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kindOf(backupOf(c.document)), c.kind) << c.what;
}
