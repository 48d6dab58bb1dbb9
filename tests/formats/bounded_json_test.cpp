// JSON from outside files: nesting and value counts are refused while the text is read, before a
// value is built, so a small hostile file costs neither the stack nor gigabytes of memory.
#include "formats/backup/backup_archive.h"
#include "formats/bounded_json.h"
#include "formats/sync_state/sync_gzip.h"
#include "formats/sync_state/sync_state.h"
#include "support/memory_bound.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace brevalo;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

std::string nested(int depth, const std::string& inside = "1") {
    return std::string(size_t(depth), '[') + inside + std::string(size_t(depth), ']');
}

// Many empty arrays side by side: `[],[],…[]`.
std::string emptyArrays(int count) {
    std::string out;
    out.reserve(size_t(count) * 3);
    for (int i = 0; i < count; ++i)
        out += i == 0 ? "[]" : ",[]";
    return out;
}

bool refused(const std::string& text, const JsonBounds& bounds) {
    try {
        (void)parseBoundedJson<nlohmann::json>(text.data(), text.data() + text.size(), bounds);
    } catch (const JsonOutOfBounds&) {
        return true;
    }
    return false;
}

std::string syncStateAround(const std::string& rowValue, const std::string& moreRows = {}) {
    return R"({"format":"notara-tavik-sync","formatVersion":1,"schemaVersion":5,"deviceId":"d","createdAt":1,)"
           R"("tables":{"groups":[{"uid":"g1","name":)" +
           rowValue + "}" + moreRows + "]}}";
}

QByteArray backupAround(const std::string& rowValue) {
    const std::string doc = R"({"format":"notara-tavik-backup","formatVersion":1,"schemaVersion":5,)"
                            R"("exportedAt":"2025-01-31T17:05:09.123Z","tables":{"groups":[{"id":1,"name":)" +
                            rowValue + "}]}}";
    return writeZipArchive({{QStringLiteral("notara.json"), QByteArray::fromStdString(doc), true}},
                           QDateTime::currentDateTime());
}

// 0: refused as corrupt; 1: read; 2: another failure.
int decodeOutcome(const QByteArray& gzipped) {
    try {
        SyncState::decode(gzipped);
        return 1;
    } catch (const SyncStateException& e) {
        return e.error() == SyncStateError::corrupt ? 0 : 2;
    }
}

int openOutcome(const QByteArray& zip) {
    try {
        openBackup(zip);
        return 1;
    } catch (const BackupException& e) {
        return e.kind() == BackupError::corrupt ? 0 : 2;
    }
}

} // namespace

TEST(BoundedJson, DepthAndValueCountAreCheckedAtTheirEdges) {
    const struct {
        const char* what;
        std::string text;
        JsonBounds bounds;
        bool refused;
    } cases[] = {
        {"as deep as allowed", nested(8), {8, 100}, false},
        {"one level deeper", nested(9), {8, 100}, true},
        {"objects count as levels", R"({"a":{"b":[{"c":1}]}})", {3, 100}, true},
        {"scalars add no level", R"({"a":{"b":[1,"x",null]}})", {3, 100}, false},
        {"as many values as allowed", "[1,2,3,[]]", {8, 5}, false},
        {"one value more", "[1,2,3,[],4]", {8, 5}, true},
        {"keys are no values", R"({"a":1,"b":2})", {8, 3}, false},
        {"100 000 levels", nested(100'000), {8, 1'000'000}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refused(c.text, c.bounds), c.refused) << c.what;
    // Broken JSON stays a parse error of its own.
    EXPECT_THROW(refused("[1,", {8, 100}), nlohmann::json::parse_error);
}

// The hostile states and backups of a review: each refused as corrupt or read, in a process whose
// memory may grow by a few tens of megabytes only (none crashes its stack either).
TEST(BoundedJson, HostileStatesAndBackupsStayWithinTensOfMegabytes) {
    const struct {
        const char* what;
        std::function<int()> work;
        int expected;
    } cases[] = {
        {"a state nested 100 000 deep (3.6 KB gzipped)",
         [] {
             return decodeOutcome(gzipEncode(QByteArray::fromStdString(syncStateAround(nested(100'000)))));
         },
         0},
        {"a state of 200 KB of nested arrays and objects",
         [] {
             std::string deep;
             for (int i = 0; i < 33'000; ++i)
                 deep += R"([{"a":)";
             deep += "1";
             for (int i = 0; i < 33'000; ++i)
                 deep += "}]";
             return decodeOutcome(gzipEncode(QByteArray::fromStdString(syncStateAround(deep))));
         },
         0},
        {"a state of 200 KB of empty arrays is read",
         [] {
             return decodeOutcome(
                 gzipEncode(QByteArray::fromStdString(syncStateAround("[" + emptyArrays(67'000) + "]"))));
         },
         1},
        {"a backup nested 100 000 deep", [] { return openOutcome(backupAround(nested(100'000))); }, 0},
        {"a backup of 202 KB of empty arrays is opened",
         [] { return openOutcome(backupAround("[" + emptyArrays(67'000) + "]")); }, 1},
    };
    for (const auto& c : cases) {
        const test::ChildOutcome outcome = test::runWithinMemory(64 * kMiB, c.work);
        EXPECT_EQ(outcome.end, test::ChildEnd::exited) << c.what << " (code " << outcome.code << ")";
        EXPECT_EQ(outcome.code, c.expected) << c.what;
    }
}

TEST(BoundedJson, TheFormatsBoundTheirDocumentsAndValues) {
    // A value count past the format's bound is refused as corrupt like any unreadable document.
    BackupLimits small;
    small.document = {8, 10};
    try {
        openBackup(backupAround("[1,2,3,4,5,6,7,8,9,10,11]"), small);
        ADD_FAILURE() << "opened";
    } catch (const BackupException& e) {
        EXPECT_EQ(e.kind(), BackupError::corrupt);
    }
    EXPECT_EQ(openOutcome(backupAround(nested(4))), 1); // a row value as deep as the bound allows
    EXPECT_EQ(openOutcome(backupAround(nested(5))), 0);
    EXPECT_EQ(decodeOutcome(gzipEncode(QByteArray::fromStdString(syncStateAround(nested(4))))), 1);
    EXPECT_EQ(decodeOutcome(gzipEncode(QByteArray::fromStdString(syncStateAround(nested(5))))), 0);
}

// The texts are read by the plain parser's grammar: what it takes or refuses, where and with which
// error, is the same; only a failure's reason is short whatever the token it failed on.
TEST(BoundedJson, BrokenTextsFailAsThePlainParserSaysWithAShortReason) {
    const std::string longText(1 << 20, 'x');
    const std::string longNumber(1 << 20, '7');
    const std::string texts[] = {
        "",
        " ",
        "[1,2,{\"a\":[true,false,null,-1.5e3,\"\\u00e9\"]},{}]",
        "{\"a\":1,\"b\":{}} ",
        "{\"a\":1,}",
        "[1,]",
        "[1 2]",
        "{\"a\" 1}",
        "{1:2}",
        "{\"a\":1",
        "[\"a\"] x",
        "]",
        "nul",
        "\xEF\xBB\xBF[1]",
        "[1e999]",
        "[\"" + longText + "\x01\"]",
        "[" + longNumber + "]",
        "{\"a\" \"" + longText + "\"}",
        "[1] \"" + longText + "\"",
        "[\"" + longText + "\\q\"]",
    };
    const auto failure = [](const auto& parse) -> std::pair<int, std::string> {
        try {
            parse();
        } catch (const nlohmann::json::parse_error& e) {
            return {e.id, std::to_string(e.byte)};
        } catch (const nlohmann::json::exception& e) {
            return {e.id, std::string()};
        }
        return {0, std::string()};
    };
    for (const std::string& text : texts) {
        const auto plain = failure([&] { [[maybe_unused]] const auto v = nlohmann::json::parse(text); });
        const auto bounded = failure([&] {
            (void)parseBoundedJson<nlohmann::json>(text.data(), text.data() + text.size(), {8, 100});
        });
        EXPECT_EQ(bounded, plain) << text.substr(0, 60);
        try {
            (void)parseBoundedJson<nlohmann::json>(text.data(), text.data() + text.size(), {8, 100});
        } catch (const nlohmann::json::exception& e) {
            EXPECT_LT(std::strlen(e.what()), 300u) << text.substr(0, 60);
        }
    }
}
