/*
 * Tests the gzip layer, the JSON state format on top of it, and the file names given to photos.
 * Inputs are built from a small valid state or a well-formed gzip member, then damaged in one
 * place, so that a failure can be tied to that change. failureOf turns the exception a call throws
 * into text, which lets tables of bad inputs be compared with the wording a user or a log would
 * see. The later tests write states and read them back, once through the gzip program and Qt's
 * JSON parser, and finally search for the memory bound at which reader and writer must agree.
 */
#include "base/app_error.h"
#include "formats/sync_state/sync_gzip.h"
#include "formats/sync_state/sync_photo_ref.h"
#include "formats/sync_state/sync_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

using namespace brevalo;

namespace {

// The production encoder makes the member, so the byte offsets damaged below count from what it
// really writes.
QByteArray gz(const std::string& text) {
    return gzipEncode(QByteArray::fromStdString(text));
}

// A gzip member whose content is `zeros` zero bytes followed by `tail`, made in slices.
QByteArray gzipZeros(qint64 zeros, const QByteArray& tail = {}) {
    z_stream z;
    // Zeroed allocator fields make zlib use its own malloc and free; they must be set before
    // deflateInit2 reads them.
    std::memset(&z, 0, sizeof z);
    // 15 is the 32 KiB window and the added 16 asks zlib for a gzip header and trailer instead of
    // its own. Level 1 favours speed, which matters for 200 MiB of zeros.
    deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray block(1 << 20, '\0');
    char buf[1 << 16];
    // Compresses one slice and appends whatever output is ready. A full output buffer means
    // deflate may hold more, so the loop runs again until some room is left; stopping earlier
    // would lose bytes.
    const auto feed = [&](const QByteArray& in, int flush) {
        // The cast is needed because zlib's next_in may be declared non-const; deflate only reads
        // from it.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, qsizetype(sizeof buf - z.avail_out));
        } while (z.avail_out == 0);
    };
    // One shared block serves for each slice, so the content is never in memory as a whole. The
    // last slice can be shorter: 209715201 zeros make 200 full blocks and then one of 1 byte,
    // after which left falls below zero and the loop ends.
    for (qint64 left = zeros; left > 0; left -= block.size())
        feed(block.left(qsizetype(std::min<qint64>(left, block.size()))), Z_NO_FLUSH);
    // This call is needed even with an empty tail, because Z_FINISH is what writes the end of the
    // stream and the gzip trailer.
    feed(tail, Z_FINISH);
    deflateEnd(&z);
    return out;
}

// Holds the required fields and leaves out tombstones and photos, which are optional. Its
// schemaVersion equals the limit of 5 that the tests pass to decode, so raising it by one is
// enough to be refused.
SyncJson minimalState() {
    return SyncJson::parse(R"({"format":"notara-tavik-sync","formatVersion":1,"schemaVersion":5,
        "deviceId":"d1","createdAt":10,"tables":{}})");
}

QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const SyncStateException& e) {
        return e.toString();
    } catch (const Failure& e) {
        return e.message();
    }
    return QStringLiteral("<none>");
}

} // namespace

TEST(SyncGzip, BadInputsFailWithTheirMessage) {
    QByteArray good = gz("{\"a\":1}");
    QByteArray badCrc = good;
    // A gzip member ends in 8 bytes, the CRC and then the length, both little-endian. Offset size
    // - 8 is therefore the first CRC byte, and XOR with a non-zero value is sure to change it.
    badCrc[badCrc.size() - 8] = char(badCrc[badCrc.size() - 8] ^ 0x55);
    QByteArray badLength = good;
    // The last byte is the highest of the stored length, so the trailer now claims over 2 billion
    // bytes for a text of 7.
    badLength[badLength.size() - 1] = char(0x7f);
    // Removes the 8-byte trailer and the last 4 bytes of compressed data, then pads with zeros, so
    // the deflate stream has no proper end.
    QByteArray truncated = good.left(good.size() - 12) + QByteArray(4, '\0');
    // The two magic bytes are right, but 17 bytes cannot hold a member: the header takes at least
    // 10 and the trailer 8.
    QByteArray shortGzip("\x1f\x8b", 2);
    shortGzip += QByteArray(15, 'x');
    QByteArray brokenDeflate = good;
    // Offset 10 is the first compressed byte after a header without optional fields. The low three
    // bits of 0xff select block type 3, which deflate reserves, so inflating fails at once.
    brokenDeflate[10] = char(0xff);
    brokenDeflate[11] = char(0xff);

    const struct {
        const char* what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"17 bytes", shortGzip, "No és un fitxer gzip"},
        {"not gzip", QByteArray(40, 'x'), "No és un fitxer gzip"},
        {"empty", QByteArray(), "No és un fitxer gzip"},
        {"trailer crc", badCrc, "El CRC del gzip no quadra"},
        {"trailer length", badLength, "El CRC del gzip no quadra"},
        {"cut short", truncated, "Gzip fet malbé: les dades s'acaben abans d'hora"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { gunzipChecked(c.bytes); }), c.message) << c.what;
    // Only the start is compared here, because more detail may follow it.
    EXPECT_TRUE(failureOf([&] { gunzipChecked(brokenDeflate); }).startsWith("Dades gzip no vàlides"));
    EXPECT_EQ(gunzipChecked(good), QByteArray("{\"a\":1}"));
}

TEST(SyncGzip, InflatedSizeIsCappedAt200MiB) {
    // Exactly the cap passes; one byte more fails with the size message, before the damaged tail
    // after it is ever reached.
    EXPECT_EQ(gunzipChecked(gzipZeros(kMaxSyncStateBytes)).size(), kMaxSyncStateBytes);
    // The cap is 200 × 1024 × 1024 = 209715200, so this content is the smallest that must be
    // refused.
    QByteArray over = gzipZeros(kMaxSyncStateBytes + 1);
    over += QByteArray(64, char(0xff));
    EXPECT_EQ(failureOf([&] { gunzipChecked(over); }), "L'estat descomprimit passa de 209715200 bytes");
}

TEST(SyncState, DecodeRefusesBadStates) {
    // Replaces a field or adds a missing one, on a fresh state for each call, so the cases cannot
    // affect one another.
    const auto with = [](const char* key, SyncJson value) {
        SyncJson s = minimalState();
        s[key] = std::move(value);
        return s.dump();
    };
    const auto without = [](const char* key) {
        SyncJson s = minimalState();
        s.erase(key);
        return s.dump();
    };
    // Each case changes one thing in a readable state, apart from the first two, which are not
    // state objects. A version given as text counts as missing and is not converted, and a
    // createdAt of 1.5 is refused, not rounded.
    const struct {
        const char* what;
        std::string json;
        std::optional<int> max;
        // Compared as a prefix, so the parser's own wording after its error id is left free.
        QString failure;
    } cases[] = {
        {"empty text", "", 5, "SyncStateException(corrupt: FormatFailure: [json.exception.parse_error.101]"},
        {"array", "[]", 5, "SyncStateException(corrupt: FormatFailure: No és un objecte)"},
        {"other format", with("format", "x"), 5,
         "SyncStateException(corrupt: FormatFailure: No és un estat de sincronia)"},
        {"no version", without("formatVersion"), 5,
         "SyncStateException(corrupt: FormatFailure: Falta la versió)"},
        {"text version", with("schemaVersion", "5"), 5,
         "SyncStateException(corrupt: FormatFailure: Falta la versió)"},
        {"newer format", with("formatVersion", 2), 5, "SyncStateException(newerVersion: format 2)"},
        {"newer schema", with("schemaVersion", 6), 5, "SyncStateException(newerVersion: esquema 6)"},
        {"no device", without("deviceId"), 5, "SyncStateException(corrupt: FormatFailure: Falten camps)"},
        {"real createdAt", with("createdAt", 1.5), 5,
         "SyncStateException(corrupt: FormatFailure: Falten camps)"},
        {"tables array", with("tables", SyncJson::array()), 5,
         "SyncStateException(corrupt: FormatFailure: Falten camps)"},
        {"tombstones object", with("tombstones", SyncJson::object()), 5,
         "SyncStateException(corrupt: FormatFailure: Falten camps)"},
        {"row not object", with("tables", SyncJson::parse(R"({"groups":[1]})")), 5,
         "SyncStateException(corrupt: FormatFailure: Fila no vàlida a la taula groups)"},
        {"tombstone",
         with("tombstones", SyncJson::parse(R"([{"table":"groups","key":"k","deletedAt":"1"}])")), 5,
         "SyncStateException(corrupt: FormatFailure: Làpida no vàlida)"},
        {"photo", with("photos", SyncJson::parse(R"({"u":{"hash":"h","updatedAt":1,"device":3}})")), 5,
         "SyncStateException(corrupt: FormatFailure: Foto no vàlida)"},
        {"erased", with("erased", true), 5, "SyncStateException(erased: S'han esborrat les dades del Drive)"},
    };
    for (const auto& c : cases) {
        // The text is compressed properly first, so the gzip layer passes it and the failure comes
        // from the content.
        const QString failure = failureOf([&] { SyncState::decode(gz(c.json), c.max); });
        EXPECT_TRUE(failure.startsWith(c.failure)) << c.what << ": " << failure.toStdString();
    }
    // Not gzip at all is corrupt too; the gzip layer's message is kept.
    EXPECT_EQ(failureOf([] { SyncState::decode("plain"); }),
              "SyncStateException(corrupt: FormatFailure: No és un fitxer gzip)");
    // Without a limit any schema is read.
    EXPECT_EQ(SyncState::decode(gz(with("schemaVersion", 6))).schemaVersion, 6);
}

TEST(SyncState, OptionalPartsDefaultAndRoundTrip) {
    const SyncState bare = SyncState::decode(gz(minimalState().dump()), 5);
    EXPECT_TRUE(bare.tombstones.empty());
    EXPECT_TRUE(bare.photos.empty());

    SyncState s;
    s.deviceId = "dev";
    // Too large for 32 bits, so a narrowed field would show up in the createdAt check below.
    s.createdAt = 1700000000000;
    s.tables.emplace_back(
        "groups", std::vector<SyncJson>{SyncJson::parse(R"({"uid":"g","updatedAt":3,"name":"1r A"})")});
    s.tombstones.push_back({"students", "s1", 7});
    // One photo without rowUpdatedAt and one with it, so both forms go through the encoder and the
    // decoder.
    s.photos.emplace_back("s2", SyncPhotoMeta{QString(64, 'a'), 9, "dev", std::nullopt});
    s.photos.emplace_back("s3", SyncPhotoMeta{QString(64, 'b'), 9, "dev", 1234});
    const SyncState back = SyncState::decode(s.encode(), 5);
    EXPECT_TRUE(back.sameDataAs(s));
    EXPECT_EQ(back.photos, s.photos);
    // sameDataAs does not look at the writer or the creation time, so these two need checks of
    // their own.
    EXPECT_EQ(back.deviceId, "dev");
    EXPECT_EQ(back.createdAt, s.createdAt);
}

TEST(SyncState, EncodedStateReadsBackWithOtherTools) {
    SyncState s;
    s.deviceId = "dev";
    s.createdAt = 5;
    s.tables.emplace_back(
        "groups", std::vector<SyncJson>{SyncJson::parse(R"({"uid":"g","updatedAt":3,"name":"Àlgebra"})")});
    s.photos.emplace_back("s2", SyncPhotoMeta{QString(64, 'a'), 9, "dev", std::nullopt});
    QProcess gzip;
    gzip.start("gzip", {"-dc"});
    // Needs a gzip program on the path; without one the test stops here.
    ASSERT_TRUE(gzip.waitForStarted());
    gzip.write(s.encode());
    // Closing the channel gives gzip its end of input. Without it the program would keep waiting
    // for more and waitForFinished would time out.
    gzip.closeWriteChannel();
    ASSERT_TRUE(gzip.waitForFinished());
    ASSERT_EQ(gzip.exitCode(), 0);
    const QByteArray text = gzip.readAllStandardOutput();
    QJsonParseError error;
    // QJsonObject sorts its keys, so the order of the fields has to be checked on the raw text
    // instead.
    const QJsonObject doc = QJsonDocument::fromJson(text, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // Keys in the documented order, rowUpdatedAt only when there is one.
    EXPECT_TRUE(text.startsWith(
        R"({"format":"notara-tavik-sync","formatVersion":1,"schemaVersion":5,"deviceId":"dev","createdAt":5,"tables":)"));
    EXPECT_EQ(doc["tables"]["groups"][0]["name"].toString(), "Àlgebra");
    EXPECT_FALSE(doc["photos"]["s2"].toObject().contains("rowUpdatedAt"));
    // The state has no tombstones, yet the key is still written, as an array.
    EXPECT_TRUE(doc["tombstones"].isArray());
}

TEST(SyncState, ErasedMarkerIsRecognisedWhateverTheLimit) {
    const QByteArray marker = encodeErasedMarker(1000, "dev");
    for (const std::optional<int> max : {std::optional<int>(), std::optional<int>(5)})
        EXPECT_EQ(failureOf([&] { SyncState::decode(marker, max); }),
                  "SyncStateException(erased: S'han esborrat les dades del Drive)");
    EXPECT_TRUE(isErasedMarker(marker));
    EXPECT_FALSE(isErasedMarker(gz(minimalState().dump())));
    QByteArray noise(300, '\0');
    // The fixed seed gives the same noise on each run, and 300 bytes are exactly 75 words of 4.
    // Bytes that are not gzip must give false, not an exception.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    EXPECT_FALSE(isErasedMarker(noise));
}

TEST(SyncState, SameDataIgnoresWriterAndEmptyTablesButNotOrder) {
    const auto row = [](const char* uid) {
        // The nested ft object is there so that key order can be varied below the top level too.
        return SyncJson{{"uid", uid}, {"updatedAt", 1}, {"ft", {{"a", 1}, {"b", 2}}}};
    };
    SyncState a;
    a.deviceId = "a";
    a.createdAt = 1;
    a.tables.emplace_back("groups", std::vector<SyncJson>{row("1"), row("2")});
    SyncState b = a;
    b.deviceId = "b";
    b.createdAt = 2;
    // A table with no rows counts the same as a table that is absent.
    b.tables.emplace_back("terms", std::vector<SyncJson>{});
    EXPECT_TRUE(a.sameDataAs(b));
    // Key order inside a row does not matter; nested objects compare the same way.
    SyncJson reordered = {{"ft", {{"b", 2}, {"a", 1}}}, {"updatedAt", 1}, {"uid", "1"}};
    b.tables[0].second[0] = reordered;
    EXPECT_TRUE(a.sameDataAs(b));
    // Unlike keys, rows have an order that counts: the same two rows exchanged are different data.
    SyncState swapped = a;
    std::swap(swapped.tables[0].second[0], swapped.tables[0].second[1]);
    EXPECT_FALSE(a.sameDataAs(swapped));
    SyncState tomb = a;
    tomb.tombstones.push_back({"groups", "3", 4});
    EXPECT_FALSE(a.sameDataAs(tomb));
    SyncState photo = a;
    photo.photos.emplace_back("1", SyncPhotoMeta{"h", 1, "a", std::nullopt});
    SyncState photo2 = photo;
    // Both states have the same photo and differ only in this optional time, which is enough to
    // make them unequal.
    photo2.photos[0].second.rowUpdatedAt = 5;
    EXPECT_FALSE(photo.sameDataAs(photo2));
    SyncState schema = a;
    schema.schemaVersion = 4;
    EXPECT_FALSE(a.sameDataAs(schema));
}

TEST(SyncState, CanonicalJsonSortsKeysAtEveryDepth) {
    // The object inside the array has its keys out of order too, so sorting must reach through
    // arrays.
    const SyncJson v = SyncJson::parse(R"({"b":1,"a":{"d":[{"z":1,"y":2}],"c":2.5}})");
    EXPECT_EQ(canonicalJson(v), R"({"a":{"c":2.5,"d":[{"y":2,"z":1}]},"b":1})");
}

TEST(SyncPhotoRef, FileNamesParseBack) {
    const QString hash(64, 'e');
    // The uid contains a hyphen itself, so the name cannot be split at the first one after the
    // prefix; the hash is known by its length of 64.
    EXPECT_EQ(syncPhotoFileName("abc-def", hash), "foto-abc-def-" + hash + ".jpg");
    const auto ref = SyncPhotoRef::fromFileName("foto-abc-def-" + hash + ".jpg");
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->uid, "abc-def");
    EXPECT_EQ(ref->hash, hash);
    // One digit short, and then upper-case digits: neither is accepted as a hash.
    EXPECT_FALSE(SyncPhotoRef::fromFileName("foto-abc-def-" + QString(63, 'e') + ".jpg"));
    EXPECT_FALSE(SyncPhotoRef::fromFileName("foto-abc-def-" + QString(64, 'E') + ".jpg"));
    EXPECT_FALSE(SyncPhotoRef::fromFileName("estat.json.gz"));
}

// The writer counts the rows as the reader will: whatever bound the reader holds them to, a state
// the writer lets go is read, and one the reader would refuse as damaged is not uploaded.
TEST(SyncState, AStateIsUploadedOnlyWhenItsRowsReadWithinTheReadersBound) {
    SyncState s;
    s.deviceId = "dev";
    s.createdAt = 5;
    std::vector<SyncJson> grades;
    // Row 15, for example, gets uid gr15, activity a3, student s15 and value 4.
    for (int i = 0; i < 400; ++i)
        grades.push_back(SyncJson::parse(
            QStringLiteral(
                R"({"uid":"gr%1","updatedAt":%1,"activityUid":"a%2","studentUid":"s%3","value":"%4",)"
                R"("fieldTimes":{"value":%1,"comment":%1},"comment":""})")
                .arg(i)
                .arg(i % 12)
                .arg(i % 30)
                .arg(i % 11)
                .toStdString()));
    s.tables.emplace_back("grades", std::move(grades));
    const QByteArray plain = s.encode();
    // Counts a SyncStateException as "does not fit". The check at the top of the range shows that
    // the bytes themselves are readable, so the bound is what makes the difference.
    const auto readsWithin = [&](qint64 bound) {
        try {
            SyncState::decode(plain, std::nullopt, bound);
            return true;
        } catch (const SyncStateException&) {
            return false;
        }
    };
    // The least bound the reader reads these rows within.
    qint64 low = 0, high = 64 << 20;
    ASSERT_TRUE(readsWithin(high));
    while (high - low > 1) {
        const qint64 mid = (low + high) / 2;
        (readsWithin(mid) ? high : low) = mid;
    }
    // The writer must accept exactly that bound and, below, refuse one byte less; a writer that
    // counted differently would fail one of the two.
    EXPECT_EQ(SyncState::decode(s.encode(high), std::nullopt, high).rowsOf("grades")->size(), 400u);
    EXPECT_EQ(
        failureOf([&] { s.encode(high - 1); }),
        "Les dades ocuparien massa memòria perquè els ordinadors les puguin llegir en sincronitzar, i no "
        "s'han pujat.");
}
