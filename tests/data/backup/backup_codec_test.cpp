/*
 * Checks the backup format from both ends: what an export writes, what decoding accepts or
 * refuses, and whether a restored database exports the same content again. Exports start from a
 * database filled with a made-up school year, and the helpers unpack the JSON document from the
 * resulting archive. Decoding tests go the other way, building a small document by hand, changing
 * one thing and zipping it. An ordered JSON type is used throughout, since the order of keys and
 * tables is part of what is compared.
 */
#include "../schema_test_support.h"
#include "data/backup/backup_codec.h"
#include "data/backup/backup_restore.h"
#include "data/backup/row_json_writer.h"
#include "data/tables/row_json.h"
#include "data/tables/table_ops.h"
#include "support/backup_year.h"

#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace brevalo;
using namespace brevalo::schema_test;

namespace {

// The milliseconds are not zero, so an export that dropped them would not match the expected text.
const QDateTime kExportTime(QDate(2025, 1, 31), QTime(17, 5, 9, 123), Qt::UTC);

// Unpacks the archive and parses its document without the decoder, so the export tests see what
// was written and not what decoding makes of it.
nlohmann::ordered_json documentOf(const QByteArray& backup) {
    OpenedBackup opened = openBackup(backup);
    const auto entry = opened.zip->find(QStringLiteral("notara.json"));
    const QByteArray json = *opened.zip->checkedContent(*entry, 1 << 30);
    return nlohmann::ordered_json::parse(json.toStdString());
}

// Wraps a handmade document in a real archive, so that a refusal comes from the document's content
// and not from the container.
QByteArray zipOf(const nlohmann::ordered_json& document) {
    return writeZipArchive(
        {{QStringLiteral("notara.json"), QByteArray::fromStdString(document.dump()), true}},
        QDateTime::currentDateTime());
}

// The smallest header the decoder accepts, with no tables in it. The schema version is a parameter
// because it decides which columns may be missing from a row.
nlohmann::ordered_json emptyDocument(int schemaVersion) {
    nlohmann::ordered_json d;
    d["format"] = "notara-tavik-backup";
    d["formatVersion"] = 1;
    d["schemaVersion"] = schemaVersion;
    d["exportedAt"] = "2025-01-31T17:05:09.123Z";
    d["tables"] = nlohmann::ordered_json::object();
    return d;
}

// Returns the kind of failure a decode ends in. If nothing is thrown the test is marked as failed;
// ADD_FAILURE is used because FAIL returns without a value and cannot stand in a function that
// must give one. The fallback kind differs from the one the callers expect.
BackupError kindOf(const QByteArray& bytes) {
    try {
        decodeBackup(bytes);
    } catch (const BackupException& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no failure";
    return BackupError::restoreFailed;
}

} // namespace

TEST(BackupCodecTest, TheDocumentHasItsKeysTablesAndPhotoMetaInOrder) {
    SchemaDb s;
    test::fillYear(*s, {.groups = 1, .studentsPerGroup = 2, .activitiesPerGroup = 1, .photoBytes = 100});
    executeSql(*s, QStringLiteral("INSERT INTO settings (key, value) VALUES ('themePreference', 'dark'), "
                                  "('syncAccount', 'a@b.cat'), ('lastBackupAt', '2025-01-01T10:00:00'), "
                                  "('onboardingDone', 'true')"));
    // The time is passed in Madrid's zone, an hour ahead in January: 18:05:09.123 there has to
    // come out as 17:05:09.123Z.
    const auto doc = documentOf(exportBackup(*s, kExportTime.toTimeZone(QTimeZone("Europe/Madrid"))));
    QStringList keys;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys,
              (QStringList{"format", "formatVersion", "schemaVersion", "exportedAt", "tables", "photoMeta"}));
    EXPECT_EQ(doc["format"], "notara-tavik-backup");
    EXPECT_EQ(doc["formatVersion"], 1);
    EXPECT_EQ(doc["schemaVersion"], 5);
    EXPECT_EQ(doc["exportedAt"], "2025-01-31T17:05:09.123Z");
    QStringList tables;
    for (auto it = doc["tables"].begin(); it != doc["tables"].end(); ++it)
        tables << QString::fromStdString(it.key());
    EXPECT_EQ(tables, backupTableOrder());
    // The comparison above would still hold if a table were dropped from both sides; the fixed
    // number catches that.
    EXPECT_EQ(tables.size(), 21);
    // A whole real keeps its fraction; keys follow the columns.
    const std::string level = doc["tables"]["rubric_levels"][0].dump();
    // A plain 10 would read back as an integer, so the text is searched instead of the parsed
    // value.
    EXPECT_NE(level.find(R"("score":10.0,)"), std::string::npos) << level;
    EXPECT_EQ(doc["tables"]["groups"][0].begin().key(), "id");
    QStringList settingKeys;
    for (const auto& row : doc["tables"]["settings"])
        settingKeys << QString::fromStdString(row["key"].get<std::string>());
    // The list is taken from the code itself, so a key added to it later is checked here without a
    // change to the test.
    for (const QString& local : deviceLocalSettingKeys())
        EXPECT_FALSE(settingKeys.contains(local)) << local.toStdString();
    EXPECT_TRUE(settingKeys.contains("lastBackupAt"));
    EXPECT_TRUE(settingKeys.contains("onboardingDone"));
    // One entry for each of the two students.
    ASSERT_EQ(doc["photoMeta"].size(), 2u);
    EXPECT_EQ(doc["photoMeta"].begin().value()["updatedAt"], 1760000000);
}

TEST(BackupCodecTest, TheStreamedRowsAreTheRowTypesJsonForm) {
    SchemaDb s;
    test::fillYear(*s, {.groups = 2, .studentsPerGroup = 4, .activitiesPerGroup = 3, .photoBytes = 0});
    // Adds a control character, a DEL and an accented letter, which a handwritten JSON writer
    // could escape differently from the library.
    executeSql(*s, QStringLiteral("INSERT INTO settings (key, value) VALUES ('ctrl', ?)"),
               {QStringLiteral("a\u0001b\u007f\u00e9")});
    // Runs the body once per row type; the empty tag argument is there to let the compiler deduce
    // R.
    forEachBackupRowType([&]<class R>(std::type_identity<R>) {
        std::string streamed;
        appendTableRows(*s, R::table(), streamed);
        // Starts as an array on purpose: a default JSON value would dump as null for a table
        // without rows, where [] is expected.
        auto expected = nlohmann::ordered_json::array();
        for (const R& row : selectRows<R>(*s))
            expected.push_back(rowToJson(row));
        // Compares text, not parsed values, so spacing, key order, escapes and number forms must
        // agree to the byte.
        EXPECT_EQ(streamed, expected.dump()) << R::table().sqlName.toStdString();
    });
}

TEST(BackupCodecTest, AnEmptyDatabaseGivesEmptyTablesAndOneEntry) {
    SchemaDb s;
    deleteEverything(*s);
    const QByteArray backup = exportBackup(*s, kExportTime);
    const auto doc = documentOf(backup);
    // A table without rows is still written, as an empty array, and is not left out.
    EXPECT_EQ(doc["tables"]["grades"], nlohmann::ordered_json::array());
    EXPECT_EQ(doc["photoMeta"], nlohmann::ordered_json::object());
    // The one entry is the document that was just read; with no photos nothing else is stored.
    EXPECT_EQ(openBackup(backup).zip->entryCount(), 1);
}

TEST(BackupCodecTest, ARealisticYearSurvivesExportRestoreAndExportAgain) {
    SchemaDb first;
    test::fillYear(*first,
                   {.groups = 4, .studentsPerGroup = 12, .activitiesPerGroup = 9, .photoBytes = 3000});
    const QByteArray backup = exportBackup(*first, kExportTime);
    const BackupData data = decodeBackup(backup);
    // The counts follow from the filling: 4 groups, 4 * 12 = 48 students and 4 * 12 * 9 = 432
    // grades.
    EXPECT_EQ(data.summary(), (BackupSummary{kExportTime, 4, 48, 4 * 12 * 9, 0}));
    EXPECT_EQ(data.photos.size(), 48);

    SchemaDb second;
    restoreBackup(*second, data);
    // The parsed documents are compared table by table, so a mismatch names its table.
    const auto before = documentOf(backup);
    const auto after = documentOf(exportBackup(*second, kExportTime));
    for (const QString& table : backupTableOrder()) {
        // Settings are left out because the restore itself changes them, as checked at the end.
        if (table == QLatin1String("settings"))
            continue;
        EXPECT_EQ(before["tables"][table.toStdString()], after["tables"][table.toStdString()])
            << table.toStdString();
    }
    EXPECT_EQ(before["photoMeta"], after["photoMeta"]);
    const BackupData again = decodeBackup(exportBackup(*second, kExportTime));
    // The document holds just the photos' metadata, so the images need a comparison of their own.
    EXPECT_EQ(again.photos, data.photos);
    // The file's settings are back; the restore adds the export time as the last backup.
    QStringList settings;
    for (const auto& row : after["tables"]["settings"])
        settings << QString::fromStdString(row["key"].get<std::string>() + "=" +
                                           row["value"].get<std::string>());
    // The value mixes an accent with a joined emoji, which breaks if text is cut or converted
    // wrongly on the way.
    EXPECT_TRUE(settings.contains(QStringLiteral("teacherName=Núria 👩‍🏫 Puig")));
    EXPECT_TRUE(settings.contains(QStringLiteral("lastBackupAt=2025-01-31T17:05:09.123Z")));
}

TEST(BackupCodecTest, ColumnsAddedLaterTakeTheirDefaultsOnlyInOlderFiles) {
    nlohmann::ordered_json competency = {
        {"id", 1}, {"groupId", 1}, {"code", "CE1"}, {"description", ""}, {"sortOrder", 0}};
    nlohmann::ordered_json student = {
        {"id", 1},     {"groupId", 1},   {"firstName", "Anna"},       {"lastName", ""},
        {"notes", ""}, {"sortOrder", 0}, {"createdAt", 1700000000000}};
    nlohmann::ordered_json group = {{"id", 1},
                                    {"name", "1r"},
                                    {"subject", ""},
                                    {"color", 1},
                                    {"archived", false},
                                    {"sortOrder", 0},
                                    {"createdAt", 1700000000000}};
    auto v2 = emptyDocument(2);
    // The braces put the row into an array of one, the shape a table has in the document.
    v2["tables"]["groups"] = {group};
    v2["tables"]["competencies"] = {competency};
    const BackupData old = decodeBackup(zipOf(v2));
    // The row has no origin field, and version 2 is old enough for the default to be filled in.
    EXPECT_EQ(old.rowsOf<Competency>().value(0).origin, QString());

    auto v4 = emptyDocument(4);
    v4["tables"]["groups"] = {group};
    v4["tables"]["students"] = {student};
    EXPECT_FALSE(decodeBackup(zipOf(v4)).rowsOf<Student>().value(0).supportPlan);
    // Nothing but the version number changes. A file that claims version 5 has to bring that
    // version's columns itself, so the same rows are now refused.
    v4["schemaVersion"] = 5;
    EXPECT_EQ(kindOf(zipOf(v4)), BackupError::corrupt);

    auto missing = emptyDocument(5);
    // A table missing altogether is read as empty even at the newest version; a table of the wrong
    // shape, tried next, is not forgiven.
    EXPECT_TRUE(decodeBackup(zipOf(missing)).rowsOf<ClassGroup>().isEmpty());
    missing["tables"]["groups"] = nlohmann::ordered_json::object();
    EXPECT_EQ(kindOf(zipOf(missing)), BackupError::corrupt);
    // An array as required, but its element is a number where a row object belongs.
    missing["tables"]["groups"] = {1};
    EXPECT_EQ(kindOf(zipOf(missing)), BackupError::corrupt);
    missing["tables"]["groups"] = {group};
    // A fraction in a whole-number column is refused, not rounded.
    missing["tables"]["groups"][0]["id"] = 1.5;
    EXPECT_EQ(kindOf(zipOf(missing)), BackupError::corrupt);
}

// Values none of the program's screens or tables could have written make a file corrupt, whatever
// table they are in; values at the limits restore.
TEST(BackupCodecTest, RowsPastTheLimitsOfTheirColumnsMakeTheFileCorrupt) {
    const nlohmann::ordered_json group = {{"id", 1},
                                          {"name", "1r"},
                                          {"subject", ""},
                                          {"color", 1},
                                          {"archived", false},
                                          {"sortOrder", 0},
                                          {"createdAt", 1700000000000},
                                          {"syncUpdatedAt", 5}};
    const nlohmann::ordered_json student = {
        {"id", 1},     {"groupId", 1},   {"firstName", "Anna"},        {"lastName", ""},
        {"notes", ""}, {"sortOrder", 0}, {"createdAt", 1700000000000}, {"supportPlan", false}};
    // Each case overwrites one field of one valid row and says whether the file must then be
    // refused. The text in what is printed on failure.
    const struct {
        const char* what;
        const char* table;
        const char* field;
        nlohmann::ordered_json value;
        bool corrupt;
    } cases[] = {
        {"the last ARGB colour", "groups", "color", 0xFFFF'FFFFLL, false},
        {"a negative colour", "groups", "color", -5, true},
        {"a colour past ARGB", "groups", "color", 1LL << 32, true},
        {"a name of 80", "groups", "name", std::string(80, 'n'), false},
        {"a name of 81", "groups", "name", std::string(81, 'n'), true},
        {"80 accented letters", "groups", "name",
         [] {
             // Each letter takes two bytes in UTF-8 but one UTF-16 unit, so 160 bytes still count
             // as 80 and pass.
             std::string s;
             for (int i = 0; i < 80; ++i)
                 s += "\xC3\xA0";
             return s;
         }(),
         false},
        {"a name of 40 emoji (80 units)", "groups", "name",
         [] {
             // Each emoji takes two UTF-16 units, so 40 of them fill the limit of 80 exactly.
             std::string s;
             for (int i = 0; i < 40; ++i)
                 s += "\xF0\x9F\x98\x80";
             return s;
         }(),
         false},
        {"a name of 41 emoji (82 units)", "groups", "name",
         [] {
             // One emoji more gives 82 units. Counting characters would give 41 and wrongly let it
             // through.
             std::string s;
             for (int i = 0; i < 41; ++i)
                 s += "\xF0\x9F\x98\x80";
             return s;
         }(),
         true},
        {"the longest note", "students", "notes", std::string(size_t(kLongTextMaxLength), 'x'), false},
        {"a longer note", "students", "notes", std::string(size_t(kLongTextMaxLength) + 1, 'x'), true},
        {"a change stamp at the last moment", "groups", "syncUpdatedAt", kLatestStamp, false},
        {"a change stamp past it", "groups", "syncUpdatedAt", std::numeric_limits<qint64>::max(), true},
        {"a stamp beyond a signed integer", "groups", "syncUpdatedAt", std::numeric_limits<quint64>::max(),
         true},
    };
    for (const auto& c : cases) {
        // The document is rebuilt for every case, so a bad value cannot leak into the next one.
        auto doc = emptyDocument(5);
        doc["tables"]["groups"] = {group};
        doc["tables"]["students"] = {student};
        // Both rows are valid until this line, which ties the verdict to the one field replaced.
        doc["tables"][c.table][0][c.field] = c.value;
        const QByteArray file = zipOf(doc);
        if (c.corrupt) {
            EXPECT_EQ(kindOf(file), BackupError::corrupt) << c.what;
        } else {
            // A value at its limit must keep its row; a decoder that silently skipped the row
            // would give 0.
            EXPECT_EQ(decodeBackup(file).rowCount(QString::fromLatin1(c.table)), 1) << c.what;
        }
    }
}

TEST(BackupCodecTest, ACopyTooBigToRestoreIsNotMade) {
    SchemaDb s;
    test::fillYear(*s, {.groups = 1, .studentsPerGroup = 3, .activitiesPerGroup = 1, .photoBytes = 20000});
    const QByteArray whole = exportBackup(*s, kExportTime);
    // Three photos of 20000 bytes make 60000, so the size shows that they are in the file and
    // count towards the cap.
    EXPECT_GT(whole.size(), 60000);
    // The cap is inclusive: a copy of exactly that size is made, and one byte less, tried next,
    // makes the export throw.
    EXPECT_EQ(exportBackup(*s, kExportTime, whole.size()).size(), whole.size());
    try {
        exportBackup(*s, kExportTime, whole.size() - 1);
        ADD_FAILURE() << "made";
    } catch (const AppError& e) {
        // The message is in Catalan; the words looked for say that the copy has not been made.
        EXPECT_TRUE(e.message().contains(QStringLiteral("no s'ha fet"))) << e.message().toStdString();
    }
    // One cap for every way a copy travels.
    EXPECT_EQ(BackupLimits{}.maxFileBytes, kMaxBackupFileBytes);
}
