/*
 * Checks what a device exports and how photos travel. An exported state carries only a photo's
 * metadata with its hash; merge compares that with the local photo and lists the downloads, and
 * applyPhotos then takes the bytes, verifies them against the hash and stores them. Most photo
 * tests export the device's own state and replace its photo list, so that the photo is the only
 * difference. The fingerprint returned by applyPhotos tells whether local changes are still
 * waiting for upload.
 */
#include "data/sync/change_tracking.h"
#include "support/sync_devices.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace brevalo;
using brevalo::test::quiet;
using brevalo::test::SyncDevice;

namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1750000000000);

// Gives 64 lower-case hex digits, the form in which hashes are compared and stored in the
// metadata.
QString sha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Returns a reference into the state, so the state must outlive it; a missing table gives the
// static empty list instead, which lives as long as the program.
const std::vector<SyncJson>& rowsOf(const SyncState& s, const char* table) {
    static const std::vector<SyncJson> none;
    const auto* rows = s.rowsOf(table);
    return rows ? *rows : none;
}

// A student "s" in a group, and a photo of it with the given bytes and stamps.
void studentWithPhoto(SyncDevice& d, const QByteArray& bytes, qint64 at, const QString& device) {
    // OR IGNORE keeps an existing group and student, so a second call would only replace the
    // photo.
    quiet(d, R"(INSERT OR IGNORE INTO "groups" (id, name, uid, sync_updated_at) VALUES (1, 'G', 'g', 1);
               INSERT OR IGNORE INTO students (id, group_id, first_name, uid, sync_updated_at) VALUES (1, 1, 'A', 's', 1))");
    // Muted triggers leave the given stamp and device alone. The photo's own updated_at is always
    // 77, which tells it apart from the sync stamp in later checks.
    withSyncApplying(*d, [&] {
        auto st = d->prepare(
            "INSERT OR REPLACE INTO student_photos (student_id, bytes, updated_at, sync_updated_at, "
            "sync_device) VALUES (1, ?, 77, ?, ?)");
        st.bind(1, bytes.constData(), int(bytes.size()));
        // qint64 and int64_t can be distinct types of equal width, and the cast selects the
        // matching bind overload.
        st.bind(2, static_cast<int64_t>(at));
        st.bind(3, device.toStdString());
        st.exec();
    });
}

} // namespace

TEST(SyncExport, RowsWithoutIdentityAndLocalSettingsStayHome) {
    SyncDevice d;
    d.exec(R"(INSERT INTO "groups" (name) VALUES ('G');
              INSERT INTO students (group_id, first_name) VALUES (1, 'A');
              INSERT INTO categories (group_id, term_id, name) VALUES (1, 1, 'B');
              INSERT INTO activities (category_id, name, day) VALUES (1, 'Act', '2025-01-01');
              INSERT INTO grades (activity_id, student_id, score) VALUES (1, 1, 7.5);
              INSERT INTO settings (key, value) VALUES ('teacherName', 'Marta'), ('themePreference', 'dark'))");
    // The activity loses its identity, and with it the grade, whose key is made of the uids of its
    // activity and student. Neither can be named to another device.
    quiet(d, "UPDATE activities SET uid = NULL");
    const SyncState s = d.exported(kNow);
    EXPECT_TRUE(rowsOf(s, "grades").empty());
    EXPECT_TRUE(rowsOf(s, "activities").empty());
    ASSERT_EQ(rowsOf(s, "settings").size(), 1u);
    EXPECT_EQ(rowsOf(s, "settings")[0]["key"], "teacherName");
    // During a merge the grade is reported with its rowid.
    SyncState remote = s;
    // Only a grade is left in the remote state, which makes the merge look at the local grades and
    // come across the one without a key.
    remote.tables.clear();
    remote.tables.emplace_back(
        "grades", std::vector<SyncJson>{SyncJson{{"activity", "a"}, {"student", "b"}, {"updatedAt", 1}}});
    const auto r = d.merge(remote, kNow);
    EXPECT_TRUE(
        r.noticesOf(SyncNotice::dataSkipped).contains("grades: fila 1 sense identificador de sincronia"));
}

TEST(SyncExport, RowMapsCarryLinksDataAndOnlyOlderFieldTimes) {
    SyncDevice d;
    // The row is stamped 100. Of its field times only name, at 40, is older and exported; subject
    // equals the row's stamp, color is not a number and sortOrder, at 120, is later. The student's
    // unreadable text must simply give no field times.
    quiet(d, R"(INSERT INTO "groups" (id, name, uid, sync_updated_at, sync_device, sync_field_times)
                VALUES (1, 'G', 'g', 100, 'dev', '{"name":40,"subject":100,"color":"x","sortOrder":120}');
                INSERT INTO students (id, group_id, first_name, uid, sync_updated_at, sync_device, sync_field_times)
                VALUES (1, 1, 'A', 's', 100, 'dev', 'not json'))");
    const SyncState s = d.exported(kNow);
    const SyncJson& g = rowsOf(s, "groups")[0];
    // Comparing the dumped text also fixes the order of the keys. createdAt is taken from the
    // result, because the database sets it on insertion.
    EXPECT_EQ(g.dump(),
              R"({"uid":"g","updatedAt":100,"device":"dev","name":"G","subject":"","color":4281944491,)"
              R"("archived":0,"sortOrder":0,"createdAt":)" +
                  std::to_string(g["createdAt"].get<qint64>()) + R"(,"fieldTimes":{"name":40}})");
    const SyncJson& st = rowsOf(s, "students")[0];
    // Links leave as the parent's uid, since row ids such as groupId mean nothing on another
    // device.
    EXPECT_EQ(st["group"], "g");
    EXPECT_FALSE(st.contains("fieldTimes"));
    EXPECT_FALSE(st.contains("groupId"));
}

TEST(SyncExport, LargeTablesAreReadWholeInPages) {
    SyncDevice d;
    d.exec("INSERT INTO \"groups\" (name) VALUES ('G')");
    // The table is empty, so the ids run from 1 to 10000 and the deletion below leaves 9999 rows.
    d.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
           "INSERT INTO students (group_id, first_name) SELECT 1, 'A' || i FROM n");
    // A gap right at a page boundary must not end the reading early.
    d.exec("DELETE FROM students WHERE id = 5001");
    SyncEngine engine(*d);
    EXPECT_EQ(engine.loadRows(*syncTableByName("students")).size(), 9999);
}

TEST(SyncExport, EqualDataExportsEqualStatesWithPendingPhotos) {
    SyncDevice d;
    d.exec("INSERT INTO \"groups\" (name) VALUES ('B'), ('A')");
    // Inserted against the expected order, so that the export has to sort: groups comes first
    // further down.
    d.exec("INSERT INTO sync_tombstones VALUES ('students', 'z', 5), ('groups', 'y', 5)");
    SyncEngine engine(*d);
    // A photo known from elsewhere but not stored here. It must stay in the exported state, yet
    // not be listed among the local photos.
    const SyncPhotoMeta remote{QString(64, 'c'), 9, "other", std::nullopt};
    const auto first = engine.exportWithFingerprint(kNow, {{"s", remote}});
    // A minute later only createdAt differs, and sameDataAs must disregard it.
    const auto second = engine.exportWithFingerprint(kNow.addSecs(60), {{"s", remote}});
    EXPECT_TRUE(first.state.sameDataAs(second.state));
    EXPECT_NE(first.state.createdAt, second.state.createdAt);
    EXPECT_EQ(first.fingerprint, localSyncFingerprint(*d));
    // Uids are random, so which group comes first is unknown; only the ascending order can be
    // checked.
    EXPECT_LT(rowsOf(first.state, "groups")[0]["uid"].get<std::string>(),
              rowsOf(first.state, "groups")[1]["uid"].get<std::string>());
    EXPECT_EQ(first.state.tombstones[0].table, "groups");
    ASSERT_EQ(first.state.photos.size(), 1u);
    EXPECT_EQ(first.state.photos[0].second, remote);
    EXPECT_TRUE(first.localPhotos.isEmpty());
}

TEST(SyncPhotos, TheLaterPhotoWinsThenTheDeviceThenTheHash) {
    const QByteArray x("photo-x"), y("photo-y");
    // The last tie is decided by the hash, so the expected winner is worked out from the real
    // hashes and not written down.
    const QString bigger = sha(x) > sha(y) ? "x" : "y";
    const struct {
        const char* what;
        qint64 localAt, remoteAt;
        const char* localDevice;
        const char* remoteDevice;
        bool download;
    } cases[] = {
        {"remote later", 10, 20, "b", "a", true},
        {"local later", 20, 10, "a", "b", false},
        {"same time, greater remote device", 10, 10, "a", "b", true},
        {"same time, smaller remote device", 10, 10, "b", "a", false},
        {"same time and device: greater hash", 10, 10, "a", "a", bigger == "y"},
    };
    for (const auto& c : cases) {
        SyncDevice d;
        studentWithPhoto(d, x, c.localAt, c.localDevice);
        SyncState s = d.exported(kNow);
        s.photos = {{"s", SyncPhotoMeta{sha(y), c.remoteAt, c.remoteDevice, 88}}};
        const auto r = d.merge(s, kNow);
        EXPECT_EQ(r.photoDownloads.size(), c.download ? 1 : 0) << c.what;
        if (!c.download)
            continue;
        EXPECT_EQ(r.photoDownloads[0].ref().fileName(), syncPhotoFileName("s", sha(y)));
        SyncEngine engine(*d, d.hashes);
        const auto applied = engine.applyPhotos({{y, r.photoDownloads[0]}}, "fp");
        EXPECT_EQ(applied.written, 1);
        EXPECT_EQ(*engine.photoBytes("s"), y);
        // The stored row takes over the remote stamps, including the row time 88 in place of the
        // local 77: the first case gives "a:20:88".
        EXPECT_EQ(
            d.text("SELECT sync_device || ':' || sync_updated_at || ':' || updated_at FROM student_photos"),
            QStringLiteral("%1:%2:88").arg(c.remoteDevice).arg(c.remoteAt));
        // Written with the triggers muted, it is not this device's change.
        EXPECT_FALSE(isSyncApplying(*d));
    }
}

TEST(SyncPhotos, SameBytesNewerStampCopiesOnlyTheMetadata) {
    SyncDevice d;
    studentWithPhoto(d, "same", 10, "a");
    SyncState s = d.exported(kNow);
    // The hash is the same, so there is nothing to fetch; the stamp 30 beats 10 and only the row's
    // metadata changes, which counts as one update.
    s.photos = {{"s", SyncPhotoMeta{sha("same"), 30, "b", 99}}};
    const auto r = d.merge(s, kNow);
    EXPECT_TRUE(r.photoDownloads.isEmpty());
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(d.text("SELECT sync_device || ':' || sync_updated_at || ':' || updated_at FROM student_photos"),
              "b:30:99");
}

TEST(SyncPhotos, DeletionsHereWinOnlyWhenLater) {
    // The remote photo is stamped 30: a deletion at 40 stands, one at 20 gives way to the
    // download.
    for (const qint64 deletedAt : {40, 20}) {
        SyncDevice d;
        studentWithPhoto(d, "p", 10, "a");
        quiet(
            d,
            QStringLiteral(
                "DELETE FROM student_photos; INSERT INTO sync_tombstones VALUES ('student_photos', 's', %1)")
                .arg(deletedAt));
        SyncState s = d.exported(kNow);
        s.photos = {{"s", SyncPhotoMeta{sha("p"), 30, "b", std::nullopt}}};
        const auto r = d.merge(s, kNow);
        EXPECT_EQ(r.photoDownloads.size(), deletedAt == 40 ? 0 : 1) << deletedAt;
        if (deletedAt == 20) {
            SyncEngine engine(*d);
            EXPECT_EQ(engine.applyPhotos({{"p", r.photoDownloads[0]}}, "fp").written, 1);
            // Storing the photo must remove the older tombstone, or the row and its deletion would
            // exist side by side.
            EXPECT_EQ(d.integer("SELECT count(*) FROM sync_tombstones"), 0);
        }
    }
}

TEST(SyncPhotos, DamagedDownloadsAndUnknownStudentsAreNotStored) {
    SyncDevice d;
    quiet(d, R"(INSERT INTO "groups" (id, name, uid) VALUES (1, 'G', 'g');
               INSERT INTO students (id, group_id, first_name, uid) VALUES (1, 1, 'A', 's'))");
    const SyncPhotoDownload good{"s", SyncPhotoMeta{sha("real"), 5, "b", std::nullopt}};
    const SyncPhotoDownload stranger{"nobody", SyncPhotoMeta{sha("real"), 5, "b", std::nullopt}};
    SyncEngine engine(*d);
    const QString before = localSyncFingerprint(*d);
    // The bytes "damaged" do not have the expected hash, so s is reported as mismatched. The other
    // bytes are correct but no student has that uid, which is passed over without a report.
    const auto applied = engine.applyPhotos({{"damaged", good}, {"real", stranger}}, before);
    EXPECT_EQ(applied.written, 0);
    EXPECT_EQ(applied.mismatched, QSet<QString>{"s"});
    EXPECT_EQ(d.integer("SELECT count(*) FROM student_photos"), 0);
    // With no change since the export, the fingerprint after the writes is handed back;
    // otherwise the one given, so that the pending change is still uploaded.
    const QString after = engine.applyPhotos({{"real", good}}, before).fingerprint;
    EXPECT_EQ(after, localSyncFingerprint(*d));
    EXPECT_NE(after, before);
    EXPECT_EQ(engine.applyPhotos({}, "given").fingerprint, "given");
}

TEST(SyncPhotos, UnchangedPhotosAreHashedOnceAndStudentsWithoutUidNever) {
    SyncDevice d;
    studentWithPhoto(d, "abcd", 10, "a");
    // Student 2 has a photo but no uid, so it can neither be exported nor appear among the hashes.
    quiet(d, R"(INSERT INTO students (id, group_id, first_name) VALUES (2, 1, 'B');
               UPDATE students SET uid = NULL WHERE id = 2;
               INSERT INTO student_photos (student_id, bytes, sync_updated_at) VALUES (2, x'00', 1))");
    SyncEngine engine(*d);
    EXPECT_EQ(engine.localPhotoHashes(), (SyncPhotoHashes{{"s", sha("abcd")}}));
    // Same stamp, device and length: the cached hash stands without reading the bytes again.
    quiet(d, "UPDATE student_photos SET bytes = CAST('wxyz' AS BLOB) WHERE student_id = 1");
    EXPECT_EQ(engine.localPhotoHashes().value("s"), sha("abcd"));
    EXPECT_EQ(engine.hashCache().size(), 1);
    // A new stamp makes it read them.
    quiet(d, "UPDATE student_photos SET sync_updated_at = 11 WHERE student_id = 1");
    EXPECT_EQ(engine.localPhotoHashes().value("s"), sha("wxyz"));
    const SyncState s = d.exported(kNow);
    ASSERT_EQ(s.photos.size(), 1u);
    EXPECT_EQ(s.photos[0].first, "s");
    // The photo's own time, not the sync stamp, which is 11 by now.
    EXPECT_EQ(s.photos[0].second.rowUpdatedAt, 77);
}
