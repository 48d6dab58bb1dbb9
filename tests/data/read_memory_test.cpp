// A backup or a sync state costs memory for what it keeps, not for how many values its text holds:
// every document within the byte caps, however its values are made up, is read or refused as
// damaged in a process whose memory may grow by 1 GiB.
#include "data/backup/backup_codec.h"
#include "data/schema/schema.h"
#include "formats/student_photo.h"
#include "formats/sync_state/sync_gzip.h"
#include "formats/sync_state/sync_state.h"
#include "support/backup_year.h"
#include "support/memory_bound.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <zlib.h>

#include <cstring>
#include <limits>

using namespace brevalo;

namespace {

constexpr qint64 kGiB = 1024LL * 1024 * 1024;

const std::string kBackupHead = R"({"format":"notara-tavik-backup","formatVersion":1,"schemaVersion":5,)"
                                R"("exportedAt":"2025-01-31T17:05:09.123Z",)";
const std::string kStateHead =
    R"({"format":"notara-tavik-sync","formatVersion":1,"schemaVersion":5,"deviceId":"d","createdAt":1,)";

// Where an item holds "########", each copy has its own number there.
constexpr std::string_view kNumberMark = "########";

// `open` + `item` repeated (comma-separated) until the text would pass `maxBytes` or its values
// `maxValues` + `close`.
std::string filled(const std::string& open, const std::string& item, qint64 valuesPerItem, qint64 maxValues,
                   qint64 maxBytes, const std::string& close) {
    std::string out = open;
    const qint64 room = maxBytes - qint64(open.size() + close.size());
    const qint64 count = std::min(room / qint64(item.size() + 1), maxValues / valuesPerItem);
    const size_t mark = item.find(kNumberMark);
    out.reserve(size_t(room));
    for (qint64 i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        out += item;
        if (mark != std::string::npos) {
            const std::string number = std::to_string(i);
            out.replace(out.size() - item.size() + mark, kNumberMark.size(),
                        std::string(kNumberMark.size() - number.size(), '0') + number);
        }
    }
    out += close;
    return out;
}

// Deflated quickly: the texts are a few hundred megabytes of one pattern.
QByteArray gzipFast(const std::string& text) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(text.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    const QByteArray exact(out.constData(), qsizetype(z.total_out));
    deflateEnd(&z);
    return exact;
}

// 0: refused as damaged; 1: read; 2: another failure.
int backupOutcome(const QByteArray& zip) {
    try {
        decodeBackup(zip);
        return 1;
    } catch (const BackupException& e) {
        return e.kind() == BackupError::corrupt ? 0 : 2;
    }
}

int stateOutcome(const QByteArray& gzipped) {
    try {
        SyncState::decode(gzipped, kSyncSchemaVersion);
        return 1;
    } catch (const SyncStateException& e) {
        return e.error() == SyncStateError::corrupt ? 0 : 2;
    }
}

struct Body {
    const char* what;
    // Inside the top-level object after the header: the member that fills the document.
    std::string open;
    std::string item;
    qint64 valuesPerItem; // keys counted
    std::string close;
    int backup; // expected outcomes; -1: read or refused, either
    int state;
    // Filled to the byte cap whatever the values: what the rows kept take must stop the reading
    // before it gets to the bound on values.
    bool toByteCap = false;
};

const std::string kLongKey(1000, 'k');
// Names of a thousand bytes that differ only at their end.
const std::string kNumberedKey = std::string(1000 - kNumberMark.size(), 'k') + std::string(kNumberMark);
const std::string kGroupRow =
    R"({"id":1,"name":"1r A","subject":"","color":0,"archived":false,"sortOrder":0,"createdAt":0})";

// A row of 26 members, each a text in lists in lists: every value its own small block.
const std::string kNestedListsRow = [] {
    std::string row = "{";
    for (char k = 'a'; k <= 'z'; ++k)
        row += std::string(k == 'a' ? "" : ",") + '"' + k + R"(":[[[[""]]]])";
    return row + "}";
}();

const Body kBodies[] = {
    {"empty texts in an unknown key", R"("x":[)", R"("")", 1, R"(],"tables":{}})", 1, 1},
    {"empty objects in an unknown key", R"("x":[)", "{}", 1, R"(],"tables":{}})", 1, 1},
    {"empty arrays in an unknown key", R"("x":[)", "[]", 1, R"(],"tables":{}})", 1, 1},
    {"zeros in an unknown key", R"("x":[)", "0", 1, R"(],"tables":{}})", 1, 1},
    {"unknown keys", R"("x":{)", R"("a":0)", 2, R"(},"tables":{}})", 1, 1},
    {"long keys", R"("x":{)", "\"" + kLongKey + "\":0", 2, R"(},"tables":{}})", 1, 1},
    {"deep arrays", R"("x":[)", "[[[[[[0]]]]]]", 7, R"(],"tables":{}})", 1, 1},
    {"empty rows of an unknown table", R"("tables":{"x":[)", "{}", 1, "]}}", 1, 0},
    {"empty rows of a known table", R"("tables":{"groups":[)", "{}", 1, "]}}", 0, 0},
    {"rows of unknown members", R"("tables":{"groups":[)", R"({"a":0,"b":0,"c":0})", 7, "]}}", 0, 0},
    {"whole rows", R"("tables":{"groups":[)", kGroupRow, 17, "]}}", -1, -1},
    {"one long text", R"("tables":{"groups":[{"id":1,"name":")", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0,
     R"("}]}})", 0, -1},
    {"one long key", R"("x":{")", "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", 0, R"(":0},"tables":{}})", 0,
     0},
    {"rows of nested lists", R"("tables":{"groups":[)", kNestedListsRow, 157, "]}}", 0, 0, true},
    // A token that fails to parse: the reason given is a few words, not the token again.
    {"one long number", R"("x":)", "1111111111111111111111111111111111111111", 0, R"(,"tables":{}})", 0, 0},
    {"one long text ending in a control byte", R"("x":")", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0,
     "\x1f\",\"tables\":{}}", 0, 0},
    {"one long text where a colon goes", R"("x":{"a" ")", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0,
     R"("},"tables":{}})", 0, 0},
    // Each table found by its name at once, not among all those before it.
    {"many tables of long names", R"("tables":{)", "\"" + kNumberedKey + "\":[]", 2, "}}", 1, 1},
};

// The document of a body, as large as the byte cap and the value bound let it be.
std::string documentOf(const Body& b, const std::string& head, qint64 maxBytes, qint64 maxValues) {
    // A long text or key is one value: its pieces are joined without commas.
    if (b.valuesPerItem == 0) {
        std::string out = head + b.open;
        out.append(size_t(maxBytes) - out.size() - b.close.size(), b.item[0]);
        return out + b.close;
    }
    return filled(head + b.open, b.item, b.valuesPerItem,
                  b.toByteCap ? std::numeric_limits<qint64>::max() : maxValues - 40, maxBytes, b.close);
}

void expectOutcome(const test::ChildOutcome& outcome, int expected, const char* what) {
    EXPECT_EQ(outcome.end, test::ChildEnd::exited) << what << " (code " << outcome.code << ")";
    if (expected >= 0)
        EXPECT_EQ(outcome.code, expected) << what;
    else
        EXPECT_LE(outcome.code, 1) << what;
}

// One body at a time, a backup and a sync state apart: each document is a few hundred megabytes.
class ReadMemory : public ::testing::TestWithParam<std::size_t> {};

} // namespace

TEST_P(ReadMemory, ABackupWithinTheByteCapIsReadOrRefusedWithinAGibibyte) {
    const Body& b = kBodies[GetParam()];
    QByteArray zip;
    {
        const std::string doc =
            documentOf(b, kBackupHead, kMaxBackupDocumentBytes, BackupLimits{}.document.values);
        zip = writeZipArchive({{QStringLiteral("notara.json"), QByteArray::fromStdString(doc), true}},
                              QDateTime::currentDateTime());
    }
    expectOutcome(test::runWithinMemory(kGiB, [&] { return backupOutcome(zip); }), b.backup, b.what);
}

TEST_P(ReadMemory, ASyncStateWithinTheByteCapIsReadOrRefusedWithinAGibibyte) {
    const Body& b = kBodies[GetParam()];
    const QByteArray gz =
        gzipFast(documentOf(b, kStateHead, kMaxSyncStateBytes, kSyncStateJsonBounds.values));
    expectOutcome(test::runWithinMemory(kGiB, [&] { return stateOutcome(gz); }), b.state, b.what);
}

INSTANTIATE_TEST_SUITE_P(Bodies, ReadMemory, ::testing::Range(std::size_t(0), std::size(kBodies)));

namespace {

// A GIF whose header claims `side` x `side` pixels and whose picture data ends at once: the
// toolkit's reader makes the whole picture all the same, and cannot make it smaller as it reads.
QByteArray bareGif(int side, bool transparent) {
    QByteArray gif("GIF89a");
    const auto le16 = [&](int v) {
        gif += char(v & 0xFF);
        gif += char(v >> 8);
    };
    le16(side);
    le16(side);
    gif += QByteArray("\x80\0\0", 3); // a table of two colours
    gif += QByteArray("\0\0\0\xff\xff\xff", 6);
    if (transparent)
        gif += QByteArray("\x21\xf9\x04\x01\0\0\0\0", 8); // colour 0 is transparent
    gif += char(0x2C);
    le16(0);
    le16(0);
    le16(side);
    le16(side);
    gif += char(0);
    gif += QByteArray("\x02\x01\x2c\x00", 4); // code size 2; a clear code and the end code
    gif += char(0x3B);
    return gif;
}

// A backup of one group of 24 students, each with `picture` as their photo.
QByteArray backupWithPhotos(const QByteArray& picture) {
    QTemporaryDir dir;
    Db db(dir.filePath(QStringLiteral("notara.sqlite")));
    openSchema(db);
    test::fillYear(db, {.groups = 1, .studentsPerGroup = 24, .activitiesPerGroup = 1, .photoBytes = 100});
    const QDateTime now = QDateTime::currentDateTime();
    BackupContent content = collectBackup(db, now);
    EXPECT_EQ(content.photos.size(), 24);
    for (auto& photo : content.photos)
        photo.second = picture;
    return writeBackupArchive(content.documentJson, content.photos, now);
}

} // namespace

// The photos of a backup are decoded on every processor at once; what they take together is bounded
// however many there are, and a picture the reader cannot shrink while reading, far larger than a
// stored photo needs, is left out before it is decoded, as one that is no image is.
TEST(ReadMemoryOfPhotos, ABackupsPhotosAreDecodedWithinAGibibyteOnManyProcessors) {
    const struct {
        const char* what;
        QByteArray picture;
        int unreadable; // of the 24
    } cases[] = {
        {"8000 x 8000 GIFs", bareGif(8000, false), 24},
        {"4000 x 4000 transparent GIFs", bareGif(4000, true), 0},
    };
    for (const auto& c : cases) {
        const QByteArray zip = backupWithPhotos(c.picture);
        const test::ChildOutcome outcome = test::runWithinMemory(kGiB, [&] {
            // As the program does at start, on a machine of sixteen processors.
            setImageDecodeLimit();
            QThreadPool::globalInstance()->setMaxThreadCount(16);
            try {
                return decodeBackup(zip).unreadablePhotos;
            } catch (const BackupException&) {
                return 99;
            }
        });
        EXPECT_EQ(outcome.end, test::ChildEnd::exited) << c.what << " (code " << outcome.code << ")";
        EXPECT_EQ(outcome.code, c.unreadable) << c.what;
    }
}
